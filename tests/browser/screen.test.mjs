// The till's screen in Chromium: what a cashier sees and does, by keyboard.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { cell, goTo, screenshot, startTill } from './till.mjs';

const SHEETS = ['销售', '进货', '出货', '日结', '会员', '积分', '操作', '汇总', '编码'];
const WATER = '6901234000011';  // 农夫山泉550ml in the demo shop
const PROTECTED = 'The cell or chart that you are trying to change is protected and therefore read-only.';

async function expectText(page, address, expected) {
  await page.waitForFunction(([a, t]) => document.querySelector(`[data-cell="${a}"]`)?.textContent === t,
    [address, expected], { timeout: 10000 });
}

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
    assert.equal(await textOf(page, 'D13'), '');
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
