// The browser game in Debian's chromium, headless, with a phone's screen:
// a static server on 127.0.0.1 for the built site, pages that record every
// console error and uncaught exception, and helpers that read the game's
// state and touch the screen as a finger would.
'use strict';
const path = require('path');
const puppeteer = require('puppeteer-core');
const { start } = require('../../scripts/web-server.js');

const ROOT = path.resolve(__dirname, '../..');
const SITE = process.env.SKATER_WEB_SITE || path.join(ROOT, 'build-web/site');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function launch() {
  const server = await start(SITE, 0, '127.0.0.1');
  const args = ['--use-gl=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
                '--mute-audio', '--no-first-run', '--no-default-browser-check'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // root cannot use the sandbox
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args });
  const base = `http://127.0.0.1:${server.address().port}/`;
  return {
    base, browser,
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// A page on the game, in `context` (a fresh profile per test keeps each
// test's IndexedDB its own). `problems` collects console errors and
// uncaught exceptions; `lines` every console line.
async function openGame(context, base, query = '', { beforeLoad, waitForLevel = true } = {}) {
  const page = await context.newPage();
  await page.setViewport(PHONE);
  const problems = [];
  const lines = [];
  page.on('console', (m) => {
    lines.push(m.text());
    if (m.type() === 'error') problems.push('console error: ' + m.text());
  });
  page.on('pageerror', (e) => problems.push('uncaught: ' + e.message));
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  await page.goto(base + query);
  if (waitForLevel) await waitForMenu(page);
  return { page, problems, lines };
}

async function waitForMenu(page, timeout = 60000) {
  await page.waitForFunction(() => window.skaterStats && window.skaterStats.firstLevelFrameMs !== null, { timeout });
}

// The rider and level as the game has them: riding, sideways offset,
// level number, coin total, game clock (null before a level is loaded).
async function probe(page) {
  return page.evaluate(() => {
    const out = Module._malloc(40);
    const ok = Module._skater_probe(out);
    const v = [0, 1, 2, 3, 4].map((i) => Module.getValue(out + 8 * i, 'double'));
    Module._free(out);
    return ok ? { riding: v[0] === 1, offset: v[1], level: v[2], coins: v[3], time: v[4] } : null;
  });
}

// Where the active interface object `name` is on the page, in CSS pixels
// from the top left (null when there is none).
async function objectRect(page, name) {
  return page.evaluate((name) => {
    const out = Module._malloc(32);
    const text = Module._malloc(256);
    Module.stringToUTF8(name, text, 256);
    const ok = Module._skater_object_rect(text, out);
    const v = [0, 1, 2, 3].map((i) => Module.getValue(out + 8 * i, 'double'));
    Module._free(out);
    Module._free(text);
    if (!ok) return null;
    const canvas = Module.canvas;
    const scale = canvas.width / canvas.clientWidth;
    return { x: v[0] / scale, y: (canvas.height - v[1] - v[3]) / scale, width: v[2] / scale, height: v[3] / scale };
  }, name);
}

// Reads a file of the game's data folder (null when missing).
async function readDataFile(page, name) {
  return page.evaluate((name) => {
    try {
      return Array.from(Module.FS.readFile('/data/' + name));
    } catch (e) {
      return null;
    }
  }, name);
}

async function waitForStorageFlush(page) {
  await page.waitForFunction(() => {
    const s = Module.skaterStorage;
    return s && s.done >= s.started && !s.busy;
  }, { timeout: 30000 });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

module.exports = { launch, openGame, waitForMenu, probe, objectRect, readDataFile, waitForStorageFlush, sleep, ROOT, SITE };
