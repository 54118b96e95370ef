// Who may reach the till's screen: only the holder of this start's token,
// from the screen's own origin.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import http from 'node:http';
import { startTill } from './till.mjs';

// A plain request, so that any Host header can be sent.
function get(url, headers) {
  return new Promise((resolve, reject) => {
    const req = http.get(url, { headers, agent: false }, (res) => {
      res.resume();
      resolve(res.statusCode);
    });
    req.on('error', reject);
  });
}

describe('the screen server refuses strangers', () => {
  let till;
  let base;
  let cookie;
  before(async () => {
    till = await startTill();
    base = new URL(till.url).origin;
    const first = await fetch(till.url, { redirect: 'manual' });
    assert.equal(first.status, 303);
    cookie = first.headers.get('set-cookie').split(';')[0];
  });
  after(async () => till?.stop());

  const cases = [
    ['no token', () => ({ path: '/', headers: {} }), 403],
    ['a wrong token in the address', () => ({ path: '/?token=0000', headers: {} }), 403],
    ['a wrong cookie', () => ({ path: '/screen.js', headers: { cookie: 'till_screen=bad' } }), 403],
    ['the cookie from another origin', () => ({ path: '/', headers: { cookie, origin: 'http://evil.example' } }), 403],
    ['the cookie with another Host', () => ({ path: '/', headers: { cookie, host: 'evil.example' } }), 403],
    ['the cookie, the page', () => ({ path: '/', headers: { cookie } }), 200],
    ['the cookie, a file outside the page', () => ({ path: '/../CMakeLists.txt', headers: { cookie } }), 404],
  ];
  for (const [name, request, status] of cases) {
    test(name, async () => {
      const { path, headers } = request();
      assert.equal(await get(base + path, headers), status);
    });
  }

  test('the token moves from the address into an HttpOnly cookie', async () => {
    const res = await fetch(till.url, { redirect: 'manual' });
    assert.equal(res.headers.get('location'), '/');
    assert.match(res.headers.get('set-cookie'), /HttpOnly; SameSite=Strict/);
  });

  test('a WebSocket from a page of another origin is refused', async () => {
    const page = await till.browser.newPage();
    await page.goto('about:blank');
    const opened = await page.evaluate((url) => new Promise((resolve) => {
      const ws = new WebSocket(url);
      ws.onopen = () => resolve(true);
      ws.onerror = () => resolve(false);
    }), base.replace('http', 'ws') + '/ws');
    assert.equal(opened, false);
    await page.close();
  });
});
