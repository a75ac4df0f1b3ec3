// Shared pieces of the browser tests: the real `lanzhoukit --web` on a free
// loopback port with a temporary home and accounts, and Debian's Chromium.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const net = require('node:net');
const { spawn, spawnSync } = require('node:child_process');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '..', '..');
const REALDATA = path.resolve(ROOT, '..', 'shared', 'realdata');

function findBinary() {
  if (process.env.LZK_BIN) return path.resolve(process.env.LZK_BIN);
  for (const dir of ['build', 'build-nogui']) {
    const p = path.join(ROOT, dir, 'lanzhoukit');
    if (fs.existsSync(p)) return p;
  }
  throw new Error('lanzhoukit not built: set LZK_BIN or build into build/');
}
const BIN = findBinary();

function screenDir() {
  const dir = process.env.LZK_SCREEN_DIR || path.join(path.dirname(BIN), 'screens');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
}

function tempDir(label) {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'lzk-web-' + label + '-'));
}

// Runs a lanzhoukit verb with the given home; returns {status, stdout (Buffer), stderr}.
function runCli(home, args, input) {
  const r = spawnSync(BIN, args, {
    env: Object.assign({}, process.env, { LANZHOU_HOME: home }),
    input: input === undefined ? '' : input,
    timeout: 60000,
  });
  if (r.error) throw r.error;
  return { status: r.status, stdout: r.stdout, stderr: r.stderr.toString('utf8') };
}
function cliText(home, args) {
  const r = runCli(home, args);
  if (r.status !== 0) throw new Error('lanzhoukit ' + args.join(' ') + ' failed: ' + r.stderr);
  return r.stdout.toString('utf8');
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

const ACCOUNTS = {
  admin: { name: 'boss', password: 'Admin-pass-1', admin: true },
  op: { name: 'ops01', password: 'Operator-pass-2', admin: false },
};

function addAccount(home, acc) {
  const args = ['accounts', 'add', acc.name];
  if (acc.admin) args.push('--admin');
  const r = runCli(home, args, acc.password + '\n' + acc.password + '\n');
  if (r.status !== 0) throw new Error('accounts add ' + acc.name + ' failed: ' + r.stderr);
}

// Starts the web edition; resolves to {home, url, stop()}.
async function startServer() {
  const home = tempDir('home');
  addAccount(home, ACCOUNTS.admin);
  addAccount(home, ACCOUNTS.op);
  const port = await freePort();
  const child = spawn(BIN, ['--web', '--port', String(port), '--no-browser'], {
    env: Object.assign({}, process.env, { LANZHOU_HOME: home }),
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let out = '';
  let err = '';
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('web edition did not start: ' + out + err)), 20000);
    child.stdout.on('data', (d) => {
      out += d.toString('utf8');
      const m = /请在浏览器打开：(http:\/\/\S+)/.exec(out);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    child.stderr.on('data', (d) => { err += d.toString('utf8'); });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error('web edition ended with ' + code + ': ' + out + err)); });
  });
  const stop = () => new Promise((resolve) => {
    if (child.exitCode !== null) { resolve(); return; }
    child.on('exit', () => resolve());
    child.kill('SIGINT');
    setTimeout(() => { if (child.exitCode === null) child.kill('SIGKILL'); }, 5000);
  });
  return { home, url: url.replace(/\/$/, ''), stop, child };
}

async function launchBrowser() {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: process.env.LZK_CHROMIUM || '/usr/bin/chromium', args, headless: true });
  // The page runs under its Content-Security-Policy: anything it refuses
  // (an inline style or script the policy does not name) fails the test
  // when the browser is closed.
  browser.cspViolations = [];
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    if (browser.cspViolations.length) {
      throw new Error('Content-Security-Policy violations:\n' + browser.cspViolations.join('\n'));
    }
  };
  return browser;
}

function isCspViolation(text) {
  return /Content Security Policy/i.test(text);
}

// A new 1366×768 page that records dialogs, console errors and page errors.
// Dialogs are answered by `page.dialogAnswer` (default: accept).
async function newPage(browser, viewport) {
  const context = await browser.newContext({ viewport: viewport || { width: 1366, height: 768 }, acceptDownloads: true });
  const page = await context.newPage();
  page.dialogs = [];
  page.errors = [];
  page.dialogAnswer = true;
  page.on('dialog', async (d) => {
    page.dialogs.push({ type: d.type(), message: d.message() });
    if (page.dialogAnswer) await d.accept(); else await d.dismiss();
  });
  page.on('console', (m) => {
    if (m.type() === 'error') page.errors.push(m.text());
    if (isCspViolation(m.text()) && browser.cspViolations) browser.cspViolations.push(m.text());
  });
  page.on('pageerror', (e) => page.errors.push(String(e)));
  return page;
}

async function login(page, url, acc) {
  await page.goto(url + '/');
  await page.locator('#login-user').fill(acc.name);
  await page.locator('#login-pass').fill(acc.password);
  await page.locator('#login-btn').click();
  await page.locator('#main').waitFor({ state: 'visible' });
  await page.locator('.card-title', { hasText: '快捷入口' }).waitFor();
}

async function openNav(page, label) {
  await page.locator('.nav-item', { hasText: label }).click();
}

// A JSON call from outside the page, with the page's token when given.
async function apiCall(url, p, body, token) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers['X-Token'] = token;
  const r = await fetch(url + p, body === undefined ? { headers } : { method: 'POST', headers, body: JSON.stringify(body) });
  return r.json();
}

// Waits until fn(arg), run in the page, is true. Playwright's own
// waitForFunction polls by evaluating a string in the page, which the
// page's Content-Security-Policy refuses; this polls from here instead.
async function waitFor(page, fn, arg, timeoutMs = 30000) {
  const until = Date.now() + timeoutMs;
  for (;;) {
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > until) throw new Error('waitFor: timed out on ' + String(fn));
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(screenDir(), 'web_' + name + '.png') });
}

function copyTree(src, dst) {
  fs.cpSync(src, dst, { recursive: true, preserveTimestamps: true });
  // Real data is read-only: the copies must be writable.
  const walk = (p) => {
    const st = fs.statSync(p);
    fs.chmodSync(p, st.mode | 0o200);
    if (st.isDirectory()) for (const e of fs.readdirSync(p)) walk(path.join(p, e));
  };
  walk(dst);
}

module.exports = {
  ROOT, REALDATA, BIN, ACCOUNTS, runCli, cliText, startServer, launchBrowser, newPage, login, openNav,
  apiCall, shot, tempDir, copyTree, screenDir, isCspViolation, waitFor,
};
