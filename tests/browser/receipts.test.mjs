// Receipts: the sales sheet's print becomes a PDF the screen offers, and goes
// to the printer set in the settings through lp (here a stand-in that
// records how it was called).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { expectText, goTo, startTill } from './till.mjs';

const PRINTER = 'till-receipts';
const WATER = '6901234000011';

// An lp that writes its arguments, one a line, and exits with `status`.
function fakeLp(status = 0) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'till-lp-'));
  const record = path.join(folder, 'calls');
  fs.writeFileSync(path.join(folder, 'lp'), `#!/bin/sh\nprintf '%s\\n' "$@" >> '${record}'\nexit ${status}\n`,
    { mode: 0o755 });
  return { folder, record };
}

// One line sold and checked out with the receipt ticked.
async function checkOut(page) {
  await goTo(page, 'C12');
  await page.keyboard.type(WATER + '\n');
  await page.waitForFunction(() => document.querySelector('[data-cell="D12"]')?.textContent === '农夫山泉550ml');
  await page.locator('[data-control="CheckBox1"]').check();  // 打印小票
  await goTo(page, 'F9');
  await page.keyboard.type('10\n');
  await page.locator('[data-control="CommandButton1"]:not(:disabled)').click();
}

describe('a receipt printed at checkout', () => {
  let till;
  let page;
  let lp;
  before(async () => {
    lp = fakeLp();
    till = await startTill({ PATH: `${lp.folder}:${process.env.PATH}`, TILL_PRINTER: PRINTER });
    page = till.page;
    await till.open();
  });
  after(async () => {
    await till?.stop();
    fs.rmSync(lp.folder, { recursive: true, force: true });
  });

  test('goes to lp with the printer from the settings, and the screen offers the PDF', async () => {
    await checkOut(page);
    const link = page.locator('[data-print]');
    await link.waitFor();
    const href = await link.getAttribute('href');
    assert.match(href, /^\/prints\/print-1\.pdf$/);
    const head = await page.evaluate(async (h) => (await (await fetch(h)).text()).slice(0, 5), href);
    assert.equal(head, '%PDF-');
    const args = fs.readFileSync(lp.record, 'utf8').trim().split('\n');
    assert.deepEqual(args.slice(0, 2), ['-d', PRINTER]);
    assert.equal(args.length, 3);
    assert.ok(args[2].endsWith('/print-1.pdf') && path.isAbsolute(args[2]), args[2]);
    assert.equal(fs.readFileSync(args[2]).subarray(0, 5).toString(), '%PDF-');
    await page.waitForFunction(() => document.querySelector('[data-cell="C12"]')?.textContent === '');  // the next sale
  });
});

describe('a receipt the printer refuses', () => {
  let till;
  let page;
  let lp;
  before(async () => {
    lp = fakeLp(1);
    till = await startTill({ PATH: `${lp.folder}:${process.env.PATH}`, TILL_PRINTER: PRINTER });
    page = till.page;
    await till.open();
  });
  after(async () => {
    await till?.stop();
    fs.rmSync(lp.folder, { recursive: true, force: true });
  });

  test('is told with the PDF kept, and the stored sale leaves the sheet for the next one', async () => {
    const receipt = Number(await page.locator('[data-cell="H10"]').textContent());
    await checkOut(page);
    const box = page.getByRole('dialog');
    await box.waitFor();
    assert.match(await box.textContent(), new RegExp(`打印机${PRINTER}没有接受打印，页面已保存在.*print-1\\.pdf`));
    await page.keyboard.press('Enter');
    await box.waitFor({ state: 'detached' });
    await page.waitForFunction((next) => document.querySelector('[data-cell="H10"]')?.textContent === String(next), receipt + 1);
    await expectText(page, 'C12', '');
    assert.equal(await page.locator('[data-print]').count(), 1);
  });
});
