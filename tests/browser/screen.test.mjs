// The till's screen in Chromium: what a cashier sees and does, by keyboard.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { cell, expectText, goTo, screenshot, startTill } from './till.mjs';

const SHEETS = ['销售', '进货', '出货', '日结', '会员', '积分', '操作', '汇总', '编码'];
const WATER = '6901234000011';  // 农夫山泉550ml in the demo shop
const PROTECTED = 'The cell or chart that you are trying to change is protected and therefore read-only.';

async function textOf(page, address) {
  return (await cell(page, address).textContent()) ?? '';
}

describe('the till screen', () => {
  let till;
  let page;
  before(async () => {
    till = await startTill();
    page = till.page;
    await till.open();
  });
  after(async () => till?.stop());

  test('shows the sales sheet with its Chinese texts, the nine sheets and the caption', async () => {
    assert.deepEqual(await page.locator('[data-sheet]').evaluateAll((tabs) => tabs.map((t) => t.dataset.sheet)), SHEETS);
    await expectText(page, 'B2', 'Vendalo收银机');
    assert.equal(await textOf(page, 'C11'), '编码');
    assert.equal(await textOf(page, 'D11'), '名称');
    await page.waitForFunction(() => document.title === 'Vendalo收银机');
    assert.equal(await page.locator('[data-control="CommandButton1"]').textContent(), '结账');
    const file = await screenshot(page, 'sales-sheet');
    assert.ok(file.endsWith('.png'));
  });

  test('a code typed with Enter fills its line and the cursor goes down', async () => {
    await goTo(page, 'C12');
    await page.keyboard.type(WATER);
    await page.keyboard.press('Enter');
    await expectText(page, 'D12', '农夫山泉550ml');
    assert.equal(await textOf(page, 'E12'), '瓶');
    assert.equal(await page.locator('.c.cur').getAttribute('data-cell'), 'C13');
  });

  test('a locked cell refuses an edit with the message, answered by keyboard', async () => {
    await goTo(page, 'D13');
    await page.keyboard.type('x');
    await page.keyboard.press('Enter');
    const box = page.getByRole('dialog');
    await box.waitFor();
    assert.match(await box.textContent(), new RegExp(PROTECTED.replace(/[.]/g, '\\.')));
    assert.deepEqual(await box.getByRole('button').allTextContents(), ['确定']);
    await page.keyboard.press('Enter');
    await box.waitFor({ state: 'detached' });
    await expectText(page, 'D13', '');  // what was typed is taken back
  });

  test('sheets switch by keys and the view follows', async () => {
    await page.locator('#scroller').focus();
    await page.keyboard.press('Control+PageDown');
    await page.waitForFunction(() => document.querySelector('[data-sheet="进货"]').getAttribute('aria-selected') === 'true');
    await cell(page, 'A1').waitFor();
    await page.keyboard.press('Control+PageUp');
    await page.waitForFunction(() => document.querySelector('[data-sheet="销售"]').getAttribute('aria-selected') === 'true');
    await expectText(page, 'C11', '编码');
  });

  test('a block copies as tab-separated text, and a pasted block with a locked cell is refused whole', async () => {
    await till.browser.grantPermissions(['clipboard-read', 'clipboard-write']);
    await goTo(page, 'C11');
    await page.keyboard.press('Shift+ArrowRight');
    await page.keyboard.press('Control+c');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '编码\t名称');
    await goTo(page, 'I30');
    await page.evaluate(() => navigator.clipboard.writeText('7\tx'));  // J30 is open, K30 locked
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('Control+v');
    const box = page.getByRole('dialog');
    await box.waitFor();
    await page.keyboard.press('Escape');
    await page.keyboard.press('Enter');
    await box.waitFor({ state: 'detached' });
    assert.equal(await textOf(page, 'J30'), '');
    assert.equal(await textOf(page, 'K30'), '');
  });

  test('twenty codes at scanner speed become twenty lines in order', async () => {
    const codes = ['6901234000011', '6901234000042', '6901234000059', '6901234000066', '6901234000080'];
    const names = ['农夫山泉550ml', '康师傅红烧牛肉面', '可口可乐330ml', '旺旺雪饼', '海天酱油500ml'];
    await goTo(page, 'C13');
    for (let i = 0; i < 20; i++) {
      await page.keyboard.type(codes[i % codes.length], { delay: 0 });
      await page.keyboard.press('Enter');
    }
    await expectText(page, 'D32', names[19 % names.length]);
    for (let i = 0; i < 20; i++) assert.equal(await textOf(page, `D${13 + i}`), names[i % names.length], `line ${13 + i}`);
    assert.equal(await page.getByRole('dialog').count(), 0);
  });
});

describe('a sale on the till screen', () => {
  let till;
  let page;
  before(async () => {
    till = await startTill();
    page = till.page;
    await till.open();
  });
  after(async () => till?.stop());

  test('a quantity over the stock gets the message, answered by its letter, and the quantity is cut to the stock', async () => {
    await goTo(page, 'C12');
    await page.keyboard.type(WATER + '\n');
    await expectText(page, 'D12', '农夫山泉550ml');
    await goTo(page, 'G12');
    await page.keyboard.type('999\n');
    const box = page.getByRole('dialog');
    await box.waitFor();
    assert.match(await box.textContent(), /编码为6901234000011的农夫山泉550ml库存量不足，数量被修改为\d+/);
    assert.deepEqual(await box.getByRole('button').allTextContents(), ['取消', '重试(T)', '继续(C)']);
    const stock = (await box.textContent()).match(/数量被修改为(\d+)/)[1];
    await page.keyboard.press('c');
    await box.waitFor({ state: 'detached' });
    await expectText(page, 'G12', stock);
  });

  test('a checkout stores the receipt and shows the next number', async () => {
    const receipt = Number(await textOf(page, 'H10'));
    await goTo(page, 'G12');
    await page.keyboard.type('2\n');
    await expectText(page, 'H12', '4.00');
    await goTo(page, 'F9');
    await page.keyboard.type('10\n');
    await page.locator('[data-control="CommandButton1"]').click();
    await expectText(page, 'H10', String(receipt + 1));
    await expectText(page, 'C12', '');
    await screenshot(page, 'after-checkout');
  });
});
