// UI texts: an admin saves and resets them, an operator is refused, and a text
// holding markup is shown as text.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const H = require('./harness');

test('UI texts: save and reset as admin, refused as operator, markup shown as text', async (t) => {
  const srv = await H.startServer();
  const browser = await H.launchBrowser();
  t.after(async () => { await browser.close(); await srv.stop(); });
  const admin = await H.newPage(browser);
  await H.login(admin, srv.url, H.ACCOUNTS.admin);
  await H.openNav(admin, '界面文字');
  const inputs = admin.locator('[data-key]');
  await inputs.first().waitFor();
  const token = await admin.evaluate(() => localStorage.getItem('wb_token'));
  const items = (await H.apiCall(srv.url, '/api/ui', undefined, token)).items;
  assert.equal(await inputs.count(), items.length);
  await H.shot(admin, 'uitext');

  const [key, , def] = items[0];
  const [key2] = items[1];
  const markup = '<img src=x onerror=alert(7)><b>粗体</b>';
  await admin.locator(`[data-key="${key}"]`).fill('测试文字');
  await admin.locator(`[data-key="${key2}"]`).fill(markup);
  const msg = admin.locator('.card .msg');
  // The texts take effect at once; whether they were also stored is the
  // reply's `ok` (the shared text store may be unreachable), and the message says which.
  const saved = admin.waitForResponse((r) => r.url().endsWith('/api/ui_save'));
  await admin.locator('button', { hasText: '保存全部修改' }).click();
  const savedReply = await (await saved).json();
  await msg.filter({ hasText: savedReply.ok ? '已保存并在线生效' : '保存失败' }).waitFor();
  assert.equal(await msg.getAttribute('class'), savedReply.ok ? 'msg ok' : 'msg err');

  // Opening the page again shows the stored texts, the markup as text.
  await H.openNav(admin, '仪表盘');
  await H.openNav(admin, '界面文字');
  await admin.locator(`[data-key="${key}"]`).waitFor();
  assert.equal(await admin.locator(`[data-key="${key}"]`).inputValue(), '测试文字');
  assert.equal(await admin.locator(`[data-key="${key2}"]`).inputValue(), markup);

  // An operator sees the texts but cannot change them.
  const op = await H.newPage(browser);
  await H.login(op, srv.url, H.ACCOUNTS.op);
  await H.openNav(op, '界面文字');
  await op.locator(`[data-key="${key2}"]`).waitFor();
  assert.equal(await op.locator(`[data-key="${key2}"]`).inputValue(), markup);
  await op.locator(`[data-key="${key}"]`).fill('操作员改的');
  const opSave = op.waitForResponse((r) => r.url().endsWith('/api/ui_save'));
  await op.locator('button', { hasText: '保存全部修改' }).click();
  const opReply = await (await opSave).json();
  assert.equal(opReply.ok, false);
  const opMsg = op.locator('.card .msg');
  await opMsg.filter({ hasText: opReply.msg }).waitFor();
  assert.equal(await opMsg.getAttribute('class'), 'msg err');
  await op.evaluate(() => { document.querySelector('.card .msg').textContent = ''; });
  await op.locator('button', { hasText: '恢复默认文字' }).click();
  await opMsg.filter({ hasText: opReply.msg }).waitFor();
  assert.equal(await opMsg.getAttribute('class'), 'msg err');
  const after = (await H.apiCall(srv.url, '/api/ui', undefined, token)).items;
  assert.equal(after.find((x) => x[0] === key)[1], '测试文字');

  // Reset asks first; declined changes nothing, accepted restores the defaults.
  admin.dialogAnswer = false;
  await admin.locator('button', { hasText: '恢复默认文字' }).click();
  await admin.waitForTimeout(200);
  assert.equal(await admin.locator(`[data-key="${key}"]`).inputValue(), '测试文字');
  admin.dialogAnswer = true;
  const reset = admin.waitForResponse((r) => r.url().endsWith('/api/ui_reset'));
  await admin.locator('button', { hasText: '恢复默认文字' }).click();
  if ((await (await reset).json()).ok) {
    await H.waitFor(admin, ([k, d]) => document.querySelector(`[data-key="${k}"]`).value === d, [key, def]);
  } else {
    await msg.filter({ hasText: '恢复失败' }).waitFor();
  }
  const reread = (await H.apiCall(srv.url, '/api/ui', undefined, token)).items;
  assert.equal(reread.find((x) => x[0] === key)[1], def);
  assert.ok(admin.dialogs.every((d) => d.message === '恢复所有界面文字为默认？'));
  assert.equal(admin.dialogs.length, 2);
  for (const p of [admin, op]) {
    assert.equal(await p.locator('img').count(), 0);
    assert.deepEqual(p.errors, []);
  }
  assert.ok(op.dialogs.every((d) => d.message === '恢复所有界面文字为默认？'));
});

test('UI texts: multi-line texts keep their breaks, and only changed texts are sent', async (t) => {
  const srv = await H.startServer();
  const browser = await H.launchBrowser();
  t.after(async () => { await browser.close(); await srv.stop(); });
  const admin = await H.newPage(browser);
  await H.login(admin, srv.url, H.ACCOUNTS.admin);
  await H.openNav(admin, '界面文字');
  await admin.locator('[data-key]').first().waitFor();
  const token = await admin.evaluate(() => localStorage.getItem('wb_token'));
  const items = (await H.apiCall(srv.url, '/api/ui', undefined, token)).items;
  const multi = items.filter((x) => x[1].includes('\n'));
  assert.ok(multi.length > 0, 'the catalogue has texts with line breaks');
  // Each is edited in a text area that holds the text with its breaks.
  for (const [key, cur] of multi) {
    const el = admin.locator(`[data-key="${key}"]`);
    assert.equal(await el.evaluate((e) => e.tagName), 'TEXTAREA', key);
    assert.equal(await el.inputValue(), cur, key);
  }

  // Nothing changed: nothing is sent.
  let sent = [];
  admin.on('request', (r) => { if (r.url().endsWith('/api/ui_save')) sent.push(r.postDataJSON()); });
  const msg = admin.locator('.card .msg');
  await admin.locator('button', { hasText: '保存全部修改' }).click();
  await msg.filter({ hasText: '没有改动的文字' }).waitFor();
  assert.deepEqual(sent, []);

  // One single-line text changed: only it is sent, the multi-line texts stay as they were.
  const single = items.find((x) => !x[1].includes('\n') && !x[2].includes('\n'));
  await admin.locator(`[data-key="${single[0]}"]`).fill('只改这一条');
  const saved = admin.waitForResponse((r) => r.url().endsWith('/api/ui_save'));
  await admin.locator('button', { hasText: '保存全部修改' }).click();
  const reply = await (await saved).json();
  assert.deepEqual(sent, [{ texts: { [single[0]]: '只改这一条' } }]);
  await msg.filter({ hasText: reply.ok ? '已保存并在线生效' : '保存失败' }).waitFor();
  const after = new Map((await H.apiCall(srv.url, '/api/ui', undefined, token)).items.map((x) => [x[0], x[1]]));
  for (const [key, cur] of multi) assert.equal(after.get(key), cur, key);

  // A multi-line text changed in its text area keeps its breaks when saved.
  const [mkey, mcur] = multi[0];
  const edited = mcur + '\n第二段';
  await admin.locator(`[data-key="${mkey}"]`).fill(edited);
  sent = [];
  const saved2 = admin.waitForResponse((r) => r.url().endsWith('/api/ui_save'));
  await admin.locator('button', { hasText: '保存全部修改' }).click();
  await saved2;
  assert.deepEqual(sent, [{ texts: { [mkey]: edited } }]);
  const again = new Map((await H.apiCall(srv.url, '/api/ui', undefined, token)).items.map((x) => [x[0], x[1]]));
  assert.equal(again.get(mkey), edited);
  assert.deepEqual(admin.errors, []);
});
