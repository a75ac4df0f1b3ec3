// The game-server list: add, test against a real listener on 127.0.0.1, FTP
// upload to a real FTP server, delete. Each operator sees only their own list.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { spawn } = require('node:child_process');
const H = require('./harness');

function listen() {
  return new Promise((resolve) => {
    const s = net.createServer((c) => c.destroy());
    s.listen(0, '127.0.0.1', () => resolve(s));
  });
}

async function startFtp(root) {
  // python3-pyftpdlib is in the project's package list: its absence is a setup fault.
  const probe = require('node:child_process').spawnSync('/usr/bin/python3', ['-c', 'import pyftpdlib']);
  assert.equal(probe.status, 0, 'python3-pyftpdlib is not installed');
  const port = await new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
  });
  const child = spawn('/usr/bin/python3', ['-m', 'pyftpdlib', '-i', '127.0.0.1', '-p', String(port), '-w', '-d', root,
    '-u', 'ftpuser', '-P', 'ftp-secret'], { stdio: 'ignore' });
  for (let i = 0; i < 50; i++) {
    const ok = await new Promise((resolve) => {
      const c = net.connect(port, '127.0.0.1', () => { c.destroy(); resolve(true); });
      c.on('error', () => resolve(false));
    });
    if (ok) return { port, stop: () => child.kill('SIGTERM') };
    await new Promise((r) => setTimeout(r, 100));
  }
  child.kill('SIGKILL');
  return null;
}

test('servers: add, test, FTP upload, delete', async (t) => {
  const srv = await H.startServer();
  const browser = await H.launchBrowser();
  const listener = await listen();
  const ftpRoot = H.tempDir('ftp');
  const ftp = await startFtp(ftpRoot);
  t.after(async () => {
    await browser.close();
    await srv.stop();
    listener.close();
    if (ftp) ftp.stop();
  });
  const page = await H.newPage(browser);
  await H.login(page, srv.url, H.ACCOUNTS.op);
  const token = await page.evaluate(() => localStorage.getItem('wb_token'));
  const probe = await H.apiCall(srv.url, '/api/servers', undefined, token);
  assert.ok(probe.ok, 'the server list endpoints answer: ' + JSON.stringify(probe));

  await H.openNav(page, '服务器管理');
  await page.locator('td', { hasText: '暂无服务器' }).waitFor();
  assert.equal(await page.locator('#ftp-server').inputValue(), '-1');
  await page.locator('button', { hasText: /^上传$/ }).click();
  const ftpMsg = page.locator('.card', { hasText: '一键上传文件到服务器' }).locator('.msg');
  await ftpMsg.filter({ hasText: '请先添加并选择服务器' }).waitFor();

  await page.locator('button', { hasText: '保存服务器' }).click();
  await H.waitFor(page, () => true);
  const add = async (name, port, note) => {
    await page.locator('#sv-name').fill(name);
    await page.locator('#sv-ip').fill(' 127.0.0.1 ');
    await page.locator('#sv-port').fill(String(port));
    await page.locator('#sv-user').fill('ftpuser');
    await page.locator('#sv-pw').fill('ftp-secret');
    await page.locator('#sv-note').fill(note);
    await page.locator('button', { hasText: '保存服务器' }).click();
  };
  const open = listener.address().port;
  await add('<b>一区</b>', open, '<img src=x onerror=alert(3)>');
  await page.locator('tbody tr', { hasText: '<b>一区</b>' }).waitFor();
  if (ftp) {
    await add('FTP区', ftp.port, '');
    await page.locator('tbody tr', { hasText: 'FTP区' }).waitFor();
  }
  const row = page.locator('tbody tr').first();
  const cells = await row.locator('td').allTextContents();
  assert.deepEqual(cells.slice(0, 6), ['<b>一区</b>', '127.0.0.1', String(open), 'ftpuser', '●●●●●●', '<img src=x onerror=alert(3)>']);
  await H.shot(page, 'servers');

  // The same IP and port again is refused with an alert.
  await add('重复', open, '');
  await H.waitFor(page, () => true);
  await page.waitForTimeout(300);

  await row.locator('button', { hasText: '测试' }).click();
  await page.waitForTimeout(300);
  for (let i = 0; i < 50 && !page.dialogs.some((d) => d.message.startsWith('连接成功')); i++) await page.waitForTimeout(100);
  const messages = page.dialogs.map((d) => d.message);
  assert.ok(messages.includes('请填写名称和IP'), messages.join('|'));
  assert.ok(messages.includes('相同 IP:端口 的服务器已存在'), messages.join('|'));
  assert.ok(messages.includes('连接成功：127.0.0.1:' + open), messages.join('|'));

  if (ftp) {
    const upDir = H.tempDir('ftpsrc');
    const file = path.join(upDir, '僵尸1.txt');
    fs.writeFileSync(file, Buffer.from([0xbd, 0xa9, 0xca, 0xac, 0x0d, 0x0a, 0x00, 0xff]));
    await page.locator('#ftp-server').selectOption({ label: 'FTP区(127.0.0.1)' });
    await page.locator('button', { hasText: /^上传$/ }).click();
    await ftpMsg.filter({ hasText: '请选择要上传的文件' }).waitFor();
    await page.locator('#ftp-file').setInputFiles(file);
    await page.locator('#ftp-dir').fill(' \\Mir200\\Envir ');
    await page.locator('button', { hasText: /^上传$/ }).click();
    await ftpMsg.filter({ hasText: '上传成功：' }).waitFor();
    assert.equal(await ftpMsg.textContent(), '上传成功：已上传 僵尸1.txt → /Mir200/Envir');
    assert.ok(fs.readFileSync(path.join(ftpRoot, 'Mir200', 'Envir', '僵尸1.txt')).equals(fs.readFileSync(file)));
  } else {
    t.diagnostic('FTP upload not tried: /usr/bin/python3 with pyftpdlib is missing');
  }

  // Another operator does not see this list.
  const other = await H.newPage(browser);
  await H.login(other, srv.url, H.ACCOUNTS.admin);
  await H.openNav(other, '服务器管理');
  await other.locator('td', { hasText: '暂无服务器' }).waitFor();

  // Delete: refused confirmation keeps the row, accepted removes it.
  const before = await page.locator('tbody tr').count();
  page.dialogAnswer = false;
  await row.locator('button', { hasText: '删除' }).click();
  await page.waitForTimeout(200);
  assert.equal(await page.locator('tbody tr').count(), before);
  page.dialogAnswer = true;
  await page.locator('tbody tr').first().locator('button', { hasText: '删除' }).click();
  await page.locator('tbody tr', { hasText: '<b>一区</b>' }).waitFor({ state: 'detached' });
  assert.ok(page.dialogs.some((d) => d.message === '确定删除该服务器？'));
  const list = await H.apiCall(srv.url, '/api/servers', undefined, token);
  assert.equal(list.servers.length, before - 1);
  assert.equal(await page.locator('img').count(), 0);
  assert.deepEqual(page.errors, []);
});
