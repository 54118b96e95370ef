// The till's screen measured in headless Chromium on a large store:
// 600,000 products and 1,000,000 sale lines (big_store.sql, inserted
// directly into a fresh demo store before the till starts).
//   - the sales sheet shown after start: from tillstart's return (the
//     workbook open) to the sales sheet's headings drawn (goal <= 1 s);
//   - a code typed with Enter to its line drawn, p50 and p95 over 200
//     entries (goal p95 <= 50 ms), timed in the page from the Enter key to
//     the product's name in the line;
//   - the purchase sheet scrolled from row 1 to row 60,000: the rows then
//     in the page (only those in view should be there);
//   - a query of the purchase page over ten thousand rows: its time and the
//     progress the busy sign showed meanwhile.
// Run: bash bench/screen/run.sh  (minutes: not part of the test run);
// ENTRIES=n times n entries instead of 200.
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { answerLogin, cell, goTo, screenshot, startTill } from '../../tests/browser/till.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const ENTRIES = Number(process.env.ENTRIES || 200);
const FIRST_LINE = 12;
const SCROLL_TARGET = 60000;
const ROW_HEIGHT = 22;  // as the page draws them
const productCode = (i) => '2' + String(i).padStart(12, '0');

function fillStore(shop) {
  const store = path.join(shop, 'Dava', 'shopdb.mdb');
  const r = spawnSync('sqlite3', [store, `.read ${path.join(here, 'big_store.sql')}`], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`sqlite3 failed: ${r.stderr}`);
}

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];

// Times one entry in the page: from the Enter key to the line's name drawn.
// The watch is in place (awaited) before the key goes.
async function timeEntry(page, code, row) {
  await page.keyboard.type(code);
  await page.evaluate((address) => {
    window.entryDrawn = new Promise((resolve) => {
      let t0 = 0;
      const filled = () => (document.querySelector(`[data-cell="${address}"]`)?.textContent ?? '') !== '';
      const observer = new MutationObserver(() => {
        if (t0 && filled()) {
          observer.disconnect();
          resolve(performance.now() - t0);
        }
      });
      document.addEventListener('keydown', (e) => { if (e.key === 'Enter') t0 = performance.now(); },
        { capture: true, once: true });
      observer.observe(document.getElementById('rows'), { childList: true, subtree: true, characterData: true });
      setTimeout(() => resolve(NaN), 10000);  // reported as not drawn
    });
  }, `D${row}`);
  await page.keyboard.press('Enter');
  return page.evaluate(() => window.entryDrawn);
}

const made = performance.now();
const till = await startTill({}, { beforeStart: fillStore });
const { page } = till;
try {
  console.log(`store made and till started in ${((performance.now() - made) / 1000).toFixed(1)} s`);
  await page.goto(till.url);
  await page.waitForFunction(() => document.querySelector('[data-cell="C11"]')?.textContent === '编码', null, { polling: 'raf' });
  const shown = performance.now() - till.startedAt;
  console.log(`sales sheet shown after the workbook is open: ${shown.toFixed(0)} ms (goal <= 1000 ms)`);
  await answerLogin(page);

  await goTo(page, `C${FIRST_LINE}`);
  const times = [];
  for (let i = 0; i < ENTRIES; i++) {
    const row = FIRST_LINE + i;
    const ms = await timeEntry(page, productCode(1 + ((i * 2999) % 600000)), row);
    if (Number.isNaN(ms)) throw new Error(`line ${row} was not drawn within 10 s`);
    times.push(ms);
  }
  times.sort((a, b) => a - b);
  console.log(`code + Enter to line drawn over ${ENTRIES} entries: p50 ${percentile(times, 50).toFixed(1)} ms, ` +
    `p95 ${percentile(times, 95).toFixed(1)} ms, max ${times[times.length - 1].toFixed(1)} ms (goal p95 <= 50 ms)`);

  await page.locator('[data-sheet="进货"]').click();
  await cell(page, 'A1').waitFor();
  const t0 = performance.now();
  await page.evaluate((y) => { document.getElementById('scroller').scrollTop = y; }, (SCROLL_TARGET - 1) * ROW_HEIGHT);
  await cell(page, `A${SCROLL_TARGET}`).waitFor();
  const scrolled = performance.now() - t0;
  const domRows = await page.locator('#rows .row').count();
  const domCells = await page.locator('#rows [data-cell]').count();
  const viewRows = await page.evaluate((h) => Math.ceil(document.getElementById('scroller').clientHeight / h), ROW_HEIGHT);
  console.log(`purchase sheet scrolled from row 1 to row ${SCROLL_TARGET}: drawn in ${scrolled.toFixed(0)} ms; ` +
    `${domRows} rows (${domCells} cells) in the page for ${viewRows} rows in view`);

  await page.evaluate(() => { document.getElementById('scroller').scrollTop = 0; });
  await goTo(page, 'C3');  // 编码 contains 200000001: 2000000010000 to 2000000019999 and a few more
  await page.keyboard.type('200000001\n');
  await goTo(page, 'C3');
  await page.keyboard.press('Control+Enter');
  await page.waitForFunction(() => getComputedStyle(document.querySelector('[data-cell="C3"]')).backgroundColor === 'rgb(255, 0, 0)');
  await page.evaluate(() => {
    window.progressSeen = [];
    new MutationObserver(() => window.progressSeen.push(document.getElementById('busy-text').textContent))
      .observe(document.getElementById('busy-text'), { childList: true, characterData: true, subtree: true });
  });
  const q0 = performance.now();
  await page.locator('[data-control="CommandButton2"]').click();  // 查询
  await page.waitForFunction(() => document.querySelector('[data-cell="C8"]')?.textContent === '2000000010000', null, { timeout: 120000 });
  await page.waitForFunction(() => document.getElementById('busy').hidden, null, { timeout: 120000 });
  const queried = performance.now() - q0;
  const seen = (await page.evaluate(() => window.progressSeen)).filter((t) => t.includes('%'));
  console.log(`purchase page query (about 10,000 rows): ${queried.toFixed(0)} ms; progress shown ${seen.length} times` +
    (seen.length ? `, last "${seen[seen.length - 1]}"` : ''));
} catch (error) {
  console.log(`failed; the screen is in ${await screenshot(page, 'bench-failure')}`);
  throw error;
} finally {
  await till.stop();
}
