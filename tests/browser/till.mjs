// Starts a till on a fresh demo shop with its screen, and a headless Chromium on it.
//   TILL_BUILD_DIR   the build folder (default: build/default of this tree)
//   TILL_ARTIFACTS   where screenshots go (default: <build>/browser-artifacts)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const buildDir = process.env.TILL_BUILD_DIR || path.resolve(here, '../../build/default');
export const artifacts = process.env.TILL_ARTIFACTS || path.join(buildDir, 'browser-artifacts');
const bin = (name) => path.join(buildDir, 'bin', name);
const START_TIMEOUT_MS = 30000;
export const ADMIN = { code: 'admin', password: 'till-test-pw' };

const CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run'];

function run(program, args, env) {
  const r = spawnSync(program, args, { env, encoding: 'utf8', timeout: START_TIMEOUT_MS });
  if (r.status !== 0) throw new Error(`${program} ${args.join(' ')} failed (${r.status}): ${r.stdout}${r.stderr}`);
  return r.stdout;
}

// A till of its own: registry, runtime folder and shop in a fresh folder.
//   extraEnv      variables for the till's processes (PATH, settings)
//   beforeStart   called with the shop's folder once it is made, before the till starts
// The browser is up before the till starts: `startedAt` (performance.now())
// is when tillstart came back, the workbook open.
export async function startTill(extraEnv = {}, { beforeStart } = {}) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'till-screen-'));
  const runtime = path.join(root, 'run');
  fs.mkdirSync(runtime, { mode: 0o700 });
  const env = { ...process.env, TILL_REGISTRY: path.join(root, 'registry'), TILL_RUNTIME_DIR: runtime,
    TILL_NO_BROWSER: '1', ...extraEnv };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const shop = path.join(root, 'shop');
  run(bin('tillshop'), ['new', shop, '--demo', '--admin-code', ADMIN.code, '--admin-password', ADMIN.password], env);
  if (beforeStart) await beforeStart(shop);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'till-chromium-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, args: CHROMIUM_FLAGS, bypassCSP: true, viewport: { width: 1280, height: 800 },
  });
  const page = browser.pages()[0] || await browser.newPage();
  try {
    run(path.join(shop, 'tillstart'), [], env);
  } catch (error) {
    await browser.close();
    throw error;
  }
  const startedAt = performance.now();
  const screenFile = fs.readdirSync(runtime).find((f) => f.endsWith('.screen'));
  if (!screenFile) throw new Error('the till printed no screen address');
  const url = fs.readFileSync(path.join(runtime, screenFile), 'utf8').trim();
  const hostPid = Number(screenFile.split('.')[0]);
  return {
    url, page, browser, shop, env, hostPid, startedAt,
    // Opens the screen, which asks for a login: answered with `login`
    // ({ code, password }), or cancelled when none is given.
    async open(login) {
      await page.goto(url);
      await page.locator('[data-sheet="销售"]').waitFor();
      await page.locator('[data-cell="A1"]').waitFor();
      await answerLogin(page, login);
    },
    async stop() {
      await browser.close().catch(() => {});
      try { process.kill(hostPid, 'SIGTERM'); } catch { /* already gone */ }
      fs.rmSync(profile, { recursive: true, force: true });
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

// Answers the login the screen asks for: the code, then the password in its
// masked field, each with Enter; Escape cancels when no login is given.
export async function answerLogin(page, login) {
  const box = page.getByRole('dialog');
  await box.waitFor();
  if (!login) {
    await page.keyboard.press('Escape');
    await box.waitFor({ state: 'detached' });
    return;
  }
  await page.locator('[role="dialog"] input[type="text"]').waitFor();
  await page.keyboard.type(login.code);
  await page.keyboard.press('Enter');
  await page.locator('[role="dialog"] input[type="password"]').waitFor();
  await page.keyboard.type(login.password);
  await page.keyboard.press('Enter');
}

// Waits until a cell shows `expected`.
export async function expectText(page, address, expected) {
  await page.waitForFunction(([a, t]) => document.querySelector(`[data-cell="${a}"]`)?.textContent === t,
    [address, expected], { timeout: 10000 });
}

export const cell = (page, address) => page.locator(`[data-cell="${address}"]`);

// Moves the cursor to a cell by clicking it.
export async function goTo(page, address) {
  await cell(page, address).click();
}

export async function screenshot(page, name) {
  fs.mkdirSync(artifacts, { recursive: true });
  const file = path.join(artifacts, name + '.png');
  await page.screenshot({ path: file });
  return file;
}
