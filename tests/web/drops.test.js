// Drop files in the browser: upload real files, adjust them in each mode and
// download the results; the bytes must equal what `lanzhoukit drops` writes
// for copies of the same files. A hostile file name shows as text.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const H = require('./harness');

const MONITEMS = path.join(H.REALDATA, 'monitems');
const KEYWORD = '药';

// A few real files from different sources, each name once. Every line that
// holds the keyword has numerator 1 and stands outside a #CHILD group: there
// the desktop keyword rule (which the drops verb follows) and the web scaling
// agree.
function pickRealFiles(home) {
  const picked = new Map();
  for (const src of fs.readdirSync(MONITEMS).sort()) {
    const dir = path.join(MONITEMS, src);
    let n = 0;
    for (const name of fs.readdirSync(dir).sort()) {
      const p = path.join(dir, name);
      if (n >= 2 || picked.has(name) || !name.endsWith('.txt') || !fs.statSync(p).isFile()) continue;
      if (fs.statSync(p).size < 200) continue;
      const dump = H.cliText(home, ['drops', 'dump', p]).split('\n').slice(1).filter((l) => l.trim());
      const lines = dump.map((l) => JSON.parse(l));
      const drops = lines.filter((l) => l.kind === 'drop');
      if (!drops.some((l) => l.item.includes(KEYWORD))) continue;
      if (drops.some((l) => l.item.includes(KEYWORD) && (l.num !== 1 || l.group !== null))) continue;
      picked.set(name, p);
      n++;
    }
  }
  return picked;
}

// Copies of the originals, changed by a drops verb, read back per name.
function expectedBytes(home, files, verbArgs) {
  const dir = H.tempDir('expect');
  for (const [name, p] of files) {
    // Real data is read-only; the copies must be writable.
    fs.copyFileSync(p, path.join(dir, name));
    fs.chmodSync(path.join(dir, name), 0o644);
  }
  const r = H.runCli(home, ['drops', ...verbArgs, dir, '--save']);
  assert.equal(r.status, 0, r.stderr);
  const out = new Map();
  for (const name of files.keys()) out.set(name, fs.readFileSync(path.join(dir, name)));
  return out;
}

test('drop files: upload, adjust in every mode, download', async (t) => {
  if (!fs.existsSync(MONITEMS)) { t.skip('real drop files are absent'); return; }
  const srv = await H.startServer();
  const browser = await H.launchBrowser();
  t.after(async () => { await browser.close(); await srv.stop(); });
  const files = pickRealFiles(srv.home);
  assert.ok(files.size >= 4, 'enough real files picked: ' + files.size);
  const upDir = H.tempDir('upload');
  for (const [name, p] of files) fs.copyFileSync(p, path.join(upDir, name));
  const uploadPaths = [...files.keys()].map((n) => path.join(upDir, n));

  const page = await H.newPage(browser);
  await H.login(page, srv.url, H.ACCOUNTS.admin);
  await H.openNav(page, '爆率调整');
  await page.locator('text=尚未上传爆率文件').waitFor();

  const msg = page.locator('.card', { hasText: '上传爆率文件（可多选）' }).locator('.msg');
  // The adjustment answers under its own buttons, in sight.
  const adjMsg = page.locator('#adj-msg');
  const inSight = () => adjMsg.evaluate((e) => {
    const r = e.getBoundingClientRect();
    return r.top >= 0 && r.bottom <= window.innerHeight;
  });
  // Checks before any request.
  await page.locator('button', { hasText: /^上传$/ }).click();
  await assert.doesNotReject(msg.filter({ hasText: '请先选择文件' }).waitFor());

  const upload = async () => {
    await page.locator('#mon-files').setInputFiles(uploadPaths);
    await page.locator('button', { hasText: /^上传$/ }).click();
    await msg.filter({ hasText: '上传成功：' + files.size + ' 个文件' }).waitFor();
  };
  const downloadAll = async () => {
    const got = new Map();
    const done = new Promise((resolve) => {
      page.on('download', async function onDl(d) {
        const p = await d.path();
        got.set(d.suggestedFilename(), fs.readFileSync(p));
        if (got.size === files.size) { page.off('download', onDl); resolve(); }
      });
    });
    await page.locator('button', { hasText: '下载全部调整后文件' }).click();
    await done;
    return got;
  };
  const adjust = async () => {
    await page.locator('.card', { hasText: '智能调整' }).locator('button:visible', { hasText: '一键调整' }).click();
    await adjMsg.filter({ hasText: '调整完成' }).waitFor();
    assert.equal(await adjMsg.evaluate((e) => getComputedStyle(e).color), 'rgb(5, 150, 105)');
    assert.ok(await inSight(), 'the adjustment message is in sight');
  };

  await upload();
  const rows = page.locator('.card', { hasText: '我的爆率文件' }).locator('tbody tr');
  assert.equal(await rows.count(), files.size);
  for (const [name, p] of files) {
    const row = page.locator(`tr[data-name="${name}"]`);
    assert.equal(await row.locator('td').nth(3).textContent(), fs.statSync(p).size + ' B');
  }
  // Unticked files are left out; a later upload ticks them all again.
  await page.locator('button', { hasText: '全不选' }).click();
  await page.locator('#mult-global').fill('2');
  await page.locator('.card', { hasText: '智能调整' }).locator('button:visible', { hasText: '一键调整' }).click();
  await adjMsg.filter({ hasText: '请至少勾选一个文件' }).waitFor();
  assert.ok(await inSight(), 'the refusal is in sight');

  const cases = [
    {
      label: 'global ×2',
      set: async () => {
        await page.locator('#mon-mode').selectOption('global');
        await page.locator('#mult-global').fill('2');
      },
      verb: ['scale', '2'],
    },
    {
      label: 'keyword ' + KEYWORD + ' ×0.5',
      set: async () => {
        await page.locator('#mon-mode').selectOption('keyword');
        await page.locator('#kw-text').fill(KEYWORD);
        await page.locator('#mult-kw').fill('0.5');
      },
      verb: ['keyword', KEYWORD, 'mult', '0.5'],
    },
    {
      label: 'tier 高爆服',
      set: async () => {
        await page.locator('#mon-mode').selectOption('tier');
        await page.locator('#tier-scheme').selectOption({ label: '高爆服' });
      },
      verb: ['scheme', '高爆服'],
      request: (body) => {
        assert.deepEqual(body.mult, { currency: 2, ultimate: 6, mid: 8, consumable: 5, normal: 5 });
      },
    },
  ];
  for (const c of cases) {
    await upload();
    await c.set();
    const req = page.waitForRequest((r) => r.url().endsWith('/api/mon_adjust'));
    await adjust();
    const body = (await req).postDataJSON();
    assert.deepEqual([...body.names].sort(), [...files.keys()].sort(), c.label);
    if (c.request) c.request(body);
    const resultRows = page.locator('.card', { hasText: '智能调整' }).locator('tbody tr');
    assert.equal(await resultRows.count(), files.size, c.label);
    const got = await downloadAll();
    const want = expectedBytes(srv.home, files, c.verb);
    for (const name of files.keys()) {
      assert.ok(got.has(name), c.label + ': downloaded ' + name);
      assert.ok(want.get(name).equals(got.get(name)), c.label + ': bytes of ' + name);
    }
    if (c.label.startsWith('tier')) await H.shot(page, 'drops');
  }

  // Input checks before any request.
  const checks = [
    ['global', async () => page.locator('#mult-global').fill('abc'), '请输入有效倍率'],
    ['global', async () => page.locator('#mult-global').fill('0'), '请输入有效倍率'],
    ['keyword', async () => page.locator('#kw-text').fill('  '), '请输入关键词'],
    ['keyword', async () => { await page.locator('#kw-text').fill('药'); await page.locator('#mult-kw').fill('x'); }, '请输入有效倍率'],
  ];
  let sent = 0;
  const count = (r) => { if (r.url().endsWith('/api/mon_adjust')) sent++; };
  page.on('request', count);
  for (const [mode, fill, text] of checks) {
    await page.locator('#mon-mode').selectOption(mode);
    await fill();
    await page.locator('.card', { hasText: '智能调整' }).locator('button:visible', { hasText: '一键调整' }).click();
    await adjMsg.filter({ hasText: text }).waitFor();
  }
  page.off('request', count);
  assert.equal(sent, 0);

  // In tier mode an emptied class input is sent as 1.
  await page.locator('#mon-mode').selectOption('tier');
  await page.locator('input[data-tier="mid"]').fill('');
  await page.locator('input[data-tier="normal"]').fill('0');
  const req = page.waitForRequest((r) => r.url().endsWith('/api/mon_adjust'));
  await adjust();
  const mult = (await req).postDataJSON().mult;
  assert.equal(mult.mid, 1);
  assert.equal(mult.normal, 1);

  // View, delete (confirmed and refused).
  const first = [...files.keys()][0];
  await page.locator(`tr[data-name="${first}"]`).locator('button', { hasText: '查看' }).click();
  const viewed = await page.locator('#mon-view').textContent();
  const apiView = await H.apiCall(srv.url, '/api/monfile?name=' + encodeURIComponent(first), undefined,
    await page.evaluate(() => localStorage.getItem('wb_token')));
  assert.equal(viewed, apiView.content);
  await page.locator('.card-title', { hasText: first }).waitFor();
  await page.locator('button', { hasText: '返回' }).click();
  await page.locator(`tr[data-name="${first}"]`).waitFor();
  page.dialogAnswer = false;
  await page.locator(`tr[data-name="${first}"]`).locator('button', { hasText: '删除' }).click();
  assert.equal(page.dialogs.at(-1).message, '确定删除文件 ' + first + ' ？');
  assert.equal(await page.locator(`tr[data-name="${first}"]`).count(), 1);
  page.dialogAnswer = true;
  await page.locator(`tr[data-name="${first}"]`).locator('button', { hasText: '删除' }).click();
  await page.locator(`tr[data-name="${first}"]`).waitFor({ state: 'detached' });
  assert.ok(!fs.existsSync(path.join(srv.home, 'web_uploads', H.ACCOUNTS.admin.name, first)));
  assert.deepEqual(page.errors, []);
});

test('a hostile file name is shown as text and runs nothing', async (t) => {
  const srv = await H.startServer();
  const browser = await H.launchBrowser();
  t.after(async () => { await browser.close(); await srv.stop(); });
  const dir = H.tempDir('xss');
  const name = '<img src=x onerror=alert(1)>.txt';
  fs.writeFileSync(path.join(dir, name), '1/10 金币 100\n');
  const page = await H.newPage(browser);
  await H.login(page, srv.url, H.ACCOUNTS.op);
  await H.openNav(page, '爆率调整');
  await page.locator('#mon-files').setInputFiles(path.join(dir, name));
  await page.locator('button', { hasText: /^上传$/ }).click();
  const row = page.locator('.card', { hasText: '我的爆率文件' }).locator('tbody tr').first();
  await row.waitFor();
  assert.equal(await row.locator('td').nth(1).textContent(), name);
  await H.openNav(page, '仪表盘');
  const label = page.locator('.stat-label').first();
  await label.waitFor();
  assert.equal(await label.textContent(), name + ' 掉落条数');
  await page.waitForTimeout(300);
  assert.equal(await page.locator('img').count(), 0);
  assert.deepEqual(page.dialogs, []);
  assert.deepEqual(page.errors, []);
});
