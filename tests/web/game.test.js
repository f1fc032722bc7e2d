// The browser game in a real browser with a phone's touch screen: the
// menu, touch taps and drags, the bot, saves kept in IndexedDB across a
// reload (and readable by the desktop's save command), and what the page
// does without WebGL 2, without storage, or with a damaged save.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const h = require('./harness.js');

const DESKTOP_SKATER = process.env.SKATER_DESKTOP_BIN || path.join(h.ROOT, 'build/app/skater');
let env;

before(async () => { env = await h.launch(); });
after(async () => { if (env) await env.close(); });

async function fresh() { return env.browser.createBrowserContext(); }

// Fraction of the pixels of a page region (CSS pixels) that pass `kind`,
// measured on a real screenshot decoded by the browser itself.
async function regionFraction(page, rect, kind) {
  const shot = await page.screenshot({ encoding: 'base64' });
  return page.evaluate(async (shot, rect, kind) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + shot;
    await image.decode();
    const scale = image.width / window.innerWidth;
    const c = document.createElement('canvas');
    c.width = image.width;
    c.height = image.height;
    const g = c.getContext('2d');
    g.drawImage(image, 0, 0);
    const px = g.getImageData(Math.round(rect.x * scale), Math.round(rect.y * scale),
                              Math.max(1, Math.round(rect.width * scale)), Math.max(1, Math.round(rect.height * scale))).data;
    let hits = 0;
    for (let i = 0; i < px.length; i += 4) {
      const [r, gr, b] = [px[i], px[i + 1], px[i + 2]];
      const green = gr > 130 && gr > r + 50 && gr > b + 30;
      const white = r > 200 && gr > 200 && b > 200;
      if ((kind === 'green' && green) || (kind === 'white' && white)) hits++;
    }
    return hits / (px.length / 4);
  }, shot, rect, kind);
}

async function tapCentre(page, rect) {
  await page.touchscreen.tap(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// Holds a finger `dx` CSS pixels to one side of where it went down until
// the rider's offset passes `until`; returns the last offset seen.
async function steer(page, dx, until) {
  const x = 195, y = 420;  // the middle of the road, clear of the interface
  await page.touchscreen.touchStart(x, y);
  for (let i = 1; i <= 4; i++) await page.touchscreen.touchMove(x + (dx * i) / 4, y);
  let offset = (await h.probe(page)).offset;
  for (let i = 0; i < 400 && !until(offset); i++) offset = (await h.probe(page)).offset;
  await page.touchscreen.touchEnd();
  return offset;
}

async function waitUntilRiding(page) {
  await page.waitForFunction(() => {
    const out = Module._malloc(40);
    Module._skater_probe(out);
    const riding = Module.getValue(out, 'double') === 1;
    Module._free(out);
    return riding;
  }, { timeout: 20000 });
}

test('the main menu shows the START button where the interface puts it', async () => {
  const context = await fresh();
  const { page, problems } = await h.openGame(context, env.base);
  const start = await h.objectRect(page, 'StartButton');
  assert.ok(start, 'a START button is on the menu');
  assert.ok(start.width > 100 && start.y > 844 / 2, `the button is wide and in the lower half: ${JSON.stringify(start)}`);
  const inner = { x: start.x + 4, y: start.y + 4, width: start.width - 8, height: start.height - 8 };
  assert.ok(await regionFraction(page, inner, 'green') > 0.6, 'green where the button is');
  assert.ok(await regionFraction(page, inner, 'white') > 0.02, 'its label on it');
  const above = { x: start.x, y: start.y - 40, width: start.width, height: 30 };
  assert.ok(await regionFraction(page, above, 'green') < 0.05, 'no button above it');
  assert.deepEqual(problems, []);
  await context.close();
});

test('a tap on START starts the level and a drag steers the rider both ways', async () => {
  const context = await fresh();
  const { page, problems } = await h.openGame(context, env.base);
  assert.equal((await h.probe(page)).riding, false, 'the rider waits on the menu');
  await tapCentre(page, await h.objectRect(page, 'StartButton'));
  await waitUntilRiding(page);
  assert.equal((await h.probe(page)).offset, 0, 'the rider starts in the middle');
  // A small drag steers slowly, so the rider is let go well before the road's edge.
  const right = await steer(page, 8, (offset) => offset > 0.3);
  assert.ok(right > 0.3, `a drag to the right moves the rider right: offset ${right}`);
  const left = await steer(page, -8, (offset) => offset < -0.3);
  assert.ok(left < -0.3, `a drag to the left moves it left: offset ${left}`);
  assert.deepEqual(problems, []);
  await context.close();
});

test('the bot plays two levels, progress survives a reload and the save file decodes on the desktop', async () => {
  const context = await fresh();
  const { page, problems, lines } = await h.openGame(context, env.base, '?autoplay&levels=2&fast');
  for (let i = 0; i < 240 && !lines.some((l) => l.startsWith('summary:')); i++) await h.sleep(500);
  const attempts = lines.filter((l) => l.startsWith('attempt '));
  assert.equal(attempts.length, 2, lines.join('\n'));
  assert.match(attempts[0], /^attempt 1: level 1 \(index 0\) completed, coins \+\d+, total \d+/);
  const total = Number(/total (\d+)/.exec(attempts[1])[1]);
  await h.waitForStorageFlush(page);

  // A reload reads everything back from IndexedDB.
  await page.goto(env.base);
  await h.waitForMenu(page);
  const state = await h.probe(page);
  assert.equal(state.level, 3, 'two levels done: the menu offers the third');
  assert.equal(state.coins, total, 'the coin total is kept');
  const prefs = JSON.parse(Buffer.from(await h.readDataFile(page, 'preferences.json')).toString());
  assert.equal(JSON.stringify(prefs).includes('"LEVEL_NO"'), true, JSON.stringify(prefs));

  const levels = await h.readDataFile(page, 'levels.dat');
  assert.ok(levels && levels.length > 0, 'the level save file was written');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'skater-web-'));
  const file = path.join(dir, 'levels.dat');
  fs.writeFileSync(file, Buffer.from(levels));
  const shown = execFileSync(DESKTOP_SKATER, ['save', 'show', file], { encoding: 'utf8' });
  assert.match(shown, /MorvaneNamespace/, shown);
  fs.rmSync(dir, { recursive: true, force: true });
  assert.deepEqual(problems, []);
  await context.close();
});

test('?tour plays Skater Tour: its bot rides a level, reports its shop and saves in a folder of its own', async () => {
  const context = await fresh();
  const { page, problems, lines } = await h.openGame(context, env.base, '?tour&autoplay&levels=1&fast', {
    waitForLevel: false,
  });
  for (let i = 0; i < 240 && !lines.some((l) => l.startsWith('summary:')); i++) await h.sleep(500);
  const attempts = lines.filter((l) => l.startsWith('attempt '));
  assert.equal(attempts.length, 1, lines.join('\n'));
  assert.match(attempts[0], /^attempt 1: .*; shop \d+ coins, owns .*, wears /);
  await h.waitForStorageFlush(page);
  const shop = await h.readDataFile(page, 'tour/configuration.dat');
  assert.ok(shop && shop.length > 0, 'the tour keeps its shop save under tour/');
  assert.equal(await h.readDataFile(page, 'configuration.dat'), null, "the game's own folder is left alone");
  assert.deepEqual(problems, []);
  await context.close();
});

test('while the page is hidden the game clock stands still', async () => {
  const context = await fresh();
  const { page, problems } = await h.openGame(context, env.base);
  const setHidden = (hidden) => page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await h.sleep(300);
  await setHidden(true);
  const hiddenAt = (await h.probe(page)).time;
  await h.sleep(1500);
  assert.equal((await h.probe(page)).time, hiddenAt, 'no game time passes while hidden');
  await setHidden(false);
  await h.sleep(1000);
  const later = (await h.probe(page)).time;
  assert.ok(later > hiddenAt && later - hiddenAt < 1.2, `the clock goes on from where it stood: ${hiddenAt} then ${later}`);
  assert.deepEqual(problems, []);
  await context.close();
});

test('without WebGL 2 the page says so in words', async () => {
  const context = await fresh();
  const { page, problems } = await h.openGame(context, env.base, '', {
    waitForLevel: false,
    beforeLoad: () => {
      const real = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === 'webgl2' ? null : real.call(this, kind, ...rest);
      };
    },
  });
  await page.waitForFunction(() => document.getElementById('problem').style.display === 'block', { timeout: 10000 });
  const text = await page.$eval('#problem', (e) => e.textContent);
  assert.match(text, /needs WebGL 2/);
  assert.deepEqual(problems, []);
  await context.close();
});

test('with storage refused the game plays and says once that progress will not be kept', async () => {
  const context = await fresh();
  const { page, problems, lines } = await h.openGame(context, env.base, '', {
    beforeLoad: () => { Object.defineProperty(window, 'indexedDB', { get() { throw new Error('storage is switched off'); } }); },
  });
  const notice = await page.$eval('#notice', (e) => ({ shown: e.dataset.shown === 'yes', text: e.textContent }));
  assert.ok(notice.shown, 'a notice is shown');
  assert.match(notice.text, /Progress will not be kept/);
  assert.equal(lines.filter((l) => /Progress will not be kept/.test(l)).length, 1, 'said once');
  await tapCentre(page, await h.objectRect(page, 'StartButton'));
  await waitUntilRiding(page);
  assert.deepEqual(problems, []);
  await context.close();
});

test('a damaged save file in IndexedDB is kept aside and the game starts from a fresh record', async () => {
  const context = await fresh();
  const { page } = await h.openGame(context, env.base);
  await h.waitForStorageFlush(page);
  await page.evaluate(() => new Promise((resolve, reject) => {
    Module.FS.writeFile('/data/levels.dat', 'not a save file');
    Module.FS.syncfs(false, (e) => (e ? reject(e) : resolve()));
  }));
  const problems = [];
  const lines = [];
  page.on('console', (m) => { lines.push(m.text()); if (m.type() === 'error') problems.push(m.text()); });
  await page.goto(env.base);
  await h.waitForMenu(page);
  const aside = await h.readDataFile(page, 'levels.dat.damaged');
  assert.equal(Buffer.from(aside || []).toString(), 'not a save file', 'the damaged bytes are kept');
  assert.deepEqual(problems, [], 'a damaged save set aside is no error');
  assert.ok(lines.some((l) => /"\/data\/levels\.dat".*kept as "\/data\/levels\.dat\.damaged"/.test(l)),
            'the console says what was kept where:\n' + lines.join('\n'));
  assert.equal((await h.probe(page)).level, 1);
  await h.waitForStorageFlush(page);
  await page.goto(env.base);
  await h.waitForMenu(page);
  assert.ok(await h.readDataFile(page, 'levels.dat.damaged'), 'the kept copy is in IndexedDB too');
  assert.deepEqual(problems, [], 'the fresh record loads without complaint');
  await context.close();
});
