// The till's screen as the shopkeeper uses it: a login asked when the screen
// opens, a purchase line typed on 进货, a query page run by a marked criterion.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { ADMIN, answerLogin, cell, expectText, goTo, screenshot, startTill } from './till.mjs';

const WRONG_LOGIN = '代码或密码不对，请重新输入。';
const MARKED_RED = 'rgb(255, 0, 0)';

async function showSheet(page, name) {
  await page.locator(`[data-sheet="${name}"]`).click();
  await page.waitForFunction((n) => document.querySelector(`[data-sheet="${n}"]`).getAttribute('aria-selected') === 'true', name);
  await cell(page, 'A1').waitFor();
}

// Answers the box on screen with Enter, after checking its text.
async function acknowledge(page, text) {
  const box = page.getByRole('dialog');
  await box.waitFor();
  assert.match(await box.textContent(), new RegExp(text));
  const id = await box.getAttribute('id');
  await page.keyboard.press('Enter');
  await page.locator('#' + id).waitFor({ state: 'detached' });  // another box may follow
}

describe('the shopkeeper at the till screen', () => {
  let till;
  let page;
  before(async () => {
    till = await startTill();
    page = till.page;
    await page.goto(till.url);
    await page.locator('[data-sheet="销售"]').waitFor();
  });
  after(async () => till?.stop());

  test('the screen asks for a login; a wrong password is told and asked again; the operator shows', async () => {
    const box = page.getByRole('dialog');
    await box.waitFor();
    assert.match(await box.textContent(), /操作员代码：/);
    await answerLogin(page, { code: ADMIN.code, password: 'not-the-password' });
    await acknowledge(page, WRONG_LOGIN);
    await box.waitFor();
    assert.match(await box.textContent(), /操作员代码：/);
    await page.keyboard.type(ADMIN.code);
    await page.keyboard.press('Enter');
    const password = page.locator('[role="dialog"] input');
    await password.waitFor();
    assert.equal(await password.getAttribute('type'), 'password');
    await page.keyboard.type(ADMIN.password);
    assert.ok(!(await page.locator('body').innerText()).includes(ADMIN.password), 'the password is never shown');
    await page.keyboard.press('Enter');
    await box.waitFor({ state: 'detached' });
    await expectText(page, 'G8', ADMIN.code);
    await screenshot(page, 'sales-sheet-logged-in');
  });

  test('a purchase line typed on 进货 is completed from the last purchase and saved', async () => {
    await showSheet(page, '进货');
    await goTo(page, 'C8');
    await page.keyboard.type('6901234000011\n');
    await expectText(page, 'D8', '农夫山泉550ml');
    assert.equal(await cell(page, 'E8').textContent(), '瓶');
    await goTo(page, 'F8');
    await page.keyboard.type('1.2\t48\n');
    await expectText(page, 'G8', '48');
    await goTo(page, 'J8');  // the selling price
    await page.keyboard.type('2\n');
    await page.waitForFunction(() => /^2(\.0+)?$/.test(document.querySelector('[data-cell="J8"]')?.textContent));
    await page.locator('[data-control="CommandButton1"]').click();
    await acknowledge(page, '已保存1行进货。');
    await expectText(page, 'C8', '');
    await screenshot(page, 'purchase-sheet');
  });

  test('a query page marks a criterion by key and by double-click, and its query finds by it', async () => {
    await showSheet(page, '会员');
    await goTo(page, 'C3');  // under 姓名
    await page.keyboard.press('F2');  // Chinese comes through the input method, into the editor
    await page.keyboard.insertText('李');
    await page.keyboard.press('Enter');
    await expectText(page, 'C3', '李');
    await goTo(page, 'C3');
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction((red) => getComputedStyle(document.querySelector('[data-cell="C3"]')).backgroundColor === red, MARKED_RED);
    await cell(page, 'C3').dblclick();  // unmarks
    await page.waitForFunction((red) => getComputedStyle(document.querySelector('[data-cell="C3"]')).backgroundColor !== red, MARKED_RED);
    await page.keyboard.press('Control+Enter');
    await page.waitForFunction((red) => getComputedStyle(document.querySelector('[data-cell="C3"]')).backgroundColor === red, MARKED_RED);
    await page.locator('[data-control="CommandButton1"]').click();
    await expectText(page, 'C8', '李娜');
    assert.equal(await cell(page, 'B8').textContent(), '1002');
    assert.equal(await cell(page, 'C9').textContent(), '');
    await screenshot(page, 'member-query');
  });

  test('a double-click outside the criteria edits the cell', async () => {
    await cell(page, 'F20').dblclick();
    await page.locator('#editor:not([hidden])').waitFor();
    await page.keyboard.press('Escape');
  });
});
