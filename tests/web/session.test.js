// Login, the main screen, and what a stale token does; pictures of the login
// screen, the dashboard and the help card.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const H = require('./harness');

test('login, pages, stale token back to the login screen', async (t) => {
  const srv = await H.startServer();
  const browser = await H.launchBrowser();
  t.after(async () => { await browser.close(); await srv.stop(); });
  const page = await H.newPage(browser);
  const iconRequests = [];
  page.on('request', (r) => { if (r.url().includes('favicon')) iconRequests.push(r.url()); });

  await page.goto(srv.url + '/');
  assert.equal(await page.title(), '岚舟百宝箱 - 网页版');
  await page.locator('#login').waitFor({ state: 'visible' });
  await H.shot(page, 'login');

  // The page loads nothing besides itself.
  const external = await page.evaluate(() =>
    [...document.querySelectorAll('script[src], link[href]')].map((e) => e.getAttribute('src') || e.getAttribute('href')));
  assert.deepEqual(external, ['data:,']);

  const msg = page.locator('#login-msg');
  const cases = [
    ['', '', '请输入账号和密码'],
    ['   ', 'x', '请输入账号和密码'],
    [H.ACCOUNTS.admin.name, '', '请输入账号和密码'],
  ];
  for (const [u, p, want] of cases) {
    await page.locator('#login-user').fill(u);
    await page.locator('#login-pass').fill(p);
    await page.locator('#login-btn').click();
    await msg.filter({ hasText: want }).waitFor();
    assert.equal(await msg.evaluate((e) => getComputedStyle(e).color), 'rgb(220, 38, 38)');
  }
  // A wrong password shows the server's refusal.
  await page.locator('#login-user').fill(H.ACCOUNTS.admin.name);
  await page.locator('#login-pass').fill('wrong-password');
  const reply = page.waitForResponse((r) => r.url().endsWith('/api/login'));
  await page.locator('#login-btn').click();
  const refusal = await (await reply).json();
  assert.equal(refusal.ok, false);
  await msg.filter({ hasText: refusal.msg || '登录失败' }).waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem('wb_token')), null);

  // Blanks around the name are trimmed.
  await page.locator('#login-user').fill('  ' + H.ACCOUNTS.admin.name + ' ');
  await page.locator('#login-pass').fill(H.ACCOUNTS.admin.password);
  await page.locator('#login-btn').click();
  await page.locator('.card-title', { hasText: '快捷入口' }).waitFor();
  assert.equal(await page.locator('#who-name').textContent(), H.ACCOUNTS.admin.name);
  assert.equal(await page.locator('.card-title').first().textContent(), '欢迎回来，' + H.ACCOUNTS.admin.name);
  await page.locator('text=暂无上传文件，请到「爆率调整」页面上传').waitFor();
  const token = await page.evaluate(() => localStorage.getItem('wb_token'));
  assert.match(token, /^[0-9a-f]{32}$/);
  assert.deepEqual(
    await page.locator('.nav-item').allTextContents(),
    ['仪表盘', '爆率调整', '脚本编辑', '装备系统', '版本管理', '服务器管理', '界面文字']);
  await H.shot(page, 'dashboard');

  await page.locator('button.link', { hasText: '点击查看' }).click();
  const help = await page.locator('pre.help').textContent();
  const lines = help.split('\n');
  assert.equal(lines[0], '【网页版说明】');
  assert.equal(lines[1], '');
  assert.equal(lines.length, 10);
  lines.slice(2).forEach((l, i) => assert.ok(l.startsWith(i + 1 + '. '), l));
  assert.equal(lines[9], '8. 退出请点右上角「退出」，关闭浏览器不影响已登录(24小时内有效)。');
  await H.shot(page, 'help');
  await page.locator('button', { hasText: '返回' }).click();
  await page.locator('.card-title', { hasText: '快捷入口' }).waitFor();

  // The quick buttons open their pages.
  await page.locator('.quick button', { hasText: '版本管理/端口' }).click();
  await page.locator('.nav-item.active', { hasText: '版本管理' }).waitFor();
  await page.locator('.card-title', { hasText: '当前版本信息' }).waitFor();

  // A reload with a valid token goes straight to the main screen.
  await page.reload();
  await page.locator('.card-title', { hasText: '快捷入口' }).waitFor();

  // The token dies on the server (another tab logs out): the next page the
  // operator opens returns to the login screen and the stored token is gone.
  const out = await H.apiCall(srv.url, '/api/logout', {}, token);
  assert.equal(out.ok, true);
  await H.openNav(page, '爆率调整');
  await page.locator('#login').waitFor({ state: 'visible' });
  assert.equal(await page.locator('#main').isVisible(), false);
  assert.equal(await page.evaluate(() => localStorage.getItem('wb_token')), null);

  // A stale token found at start-up leads straight to the login screen too.
  await page.evaluate((tk) => localStorage.setItem('wb_token', tk), token);
  await page.reload();
  await page.locator('#login').waitFor({ state: 'visible' });
  assert.equal(await page.evaluate(() => localStorage.getItem('wb_token')), null);

  // 退出 logs out on the server as well.
  await H.login(page, srv.url, H.ACCOUNTS.op);
  const opToken = await page.evaluate(() => localStorage.getItem('wb_token'));
  await page.locator('#logout-btn').click();
  await page.locator('#login').waitFor({ state: 'visible' });
  assert.equal(await page.evaluate(() => localStorage.getItem('wb_token')), null);
  const me = await H.apiCall(srv.url, '/api/me', undefined, opToken);
  assert.equal(me.need_login, true);

  assert.deepEqual(iconRequests, []);
  assert.deepEqual(page.errors, []);
});
