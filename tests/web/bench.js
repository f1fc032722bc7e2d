// The browser game's budgets, measured (not a test): the download (wasm +
// data + script, gzip), the first main-menu frame after a cold load in
// headless chromium with software WebGL, and the frame times of a level in
// play (the bot riding at the game's pace, drawn at the phone viewport).
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const h = require('./harness.js');

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : NaN;
};
const mb = (bytes) => (bytes / (1024 * 1024)).toFixed(2) + ' MB';

(async () => {
  let total = 0;
  for (const name of ['skater.wasm', 'skater.data', 'skater.js']) {
    const bytes = fs.readFileSync(path.join(h.SITE, name));
    const gz = zlib.gzipSync(bytes, { level: 9 }).length;
    total += gz;
    console.log(`download ${name}: ${mb(bytes.length)}, ${mb(gz)} gzip`);
  }
  console.log(`download total (gzip): ${mb(total)} (budget 8 MB) ${total <= 8 * 1024 * 1024 ? 'within' : 'OVER'}`);

  const env = await h.launch();
  try {
    const firsts = [];
    for (let i = 0; i < 3; i++) {
      const context = await env.browser.createBrowserContext();
      const { page } = await h.openGame(context, env.base, '?nofullscreen');
      firsts.push(await page.evaluate(() => window.skaterStats.firstLevelFrameMs));
      await context.close();
    }
    const first = percentile(firsts, 50);
    console.log(`first main-menu frame: ${firsts.map((t) => t.toFixed(0)).join(', ')} ms; median ${first.toFixed(0)} ms (budget 3000 ms) ${first <= 3000 ? 'within' : 'OVER'}`);

    const context = await env.browser.createBrowserContext();
    const { page, lines } = await h.openGame(context, env.base, '?autoplay&levels=1');
    for (let i = 0; i < 600 && !lines.some((l) => l.startsWith('attempt 1:')); i++) await h.sleep(500);
    const stats = await page.evaluate(() => window.skaterStats);
    await context.close();
    const work = stats.levelFrameWorkMs, gaps = stats.levelFrameIntervalsMs;
    console.log(`level in play: ${work.length} frames drawn`);
    console.log(`  frame work (simulate + draw, ms): p50 ${percentile(work, 50).toFixed(1)}, p99 ${percentile(work, 99).toFixed(1)}`);
    console.log(`  frame interval (ms): p50 ${percentile(gaps, 50).toFixed(1)}, p99 ${percentile(gaps, 99).toFixed(1)}`);
  } finally {
    await env.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
