// Versions, ports, maps and NPCs against copies of a real server tree: the
// files the page changes must equal what the versions verbs make of a second copy.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const H = require('./harness');

const TREE = path.join(H.REALDATA, 'server_layout', 'mrzhqiang__randall-gee');

function listFiles(root) {
  const out = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p); else out.push(path.relative(root, p));
    }
  };
  walk(root);
  return out.sort();
}

test('versions: import, select, ports, map and NPC', async (t) => {
  if (!fs.existsSync(TREE)) { t.skip('the real server tree is absent'); return; }
  const srv = await H.startServer();
  const browser = await H.launchBrowser();
  t.after(async () => { await browser.close(); await srv.stop(); });
  const work = H.tempDir('trees');
  const webTree = path.join(work, 'web', 'randall');
  const cliTree = path.join(work, 'cli', 'randall');
  H.copyTree(TREE, webTree);
  H.copyTree(TREE, cliTree);
  const cliHome = H.tempDir('clihome');

  const page = await H.newPage(browser);
  await H.login(page, srv.url, H.ACCOUNTS.admin);
  await H.openNav(page, '版本管理');
  await page.locator('text=未导入版本').waitFor();
  assert.equal(await page.locator('#ver-info').textContent(), '未选择版本');
  await page.locator('text=未检测到端口项，请先导入版本').waitFor();
  const msg = page.locator('#ver-msg-card .msg');

  await page.locator('button', { hasText: '导入版本' }).click();
  await msg.filter({ hasText: '请输入版本目录路径' }).waitFor();
  await page.locator('#ver-path').fill(path.join(work, 'missing'));
  await page.locator('button', { hasText: '导入版本' }).click();
  await H.waitFor(page, () => {
    const m = document.querySelector('#ver-msg-card .msg');
    return m.classList.contains('err') && m.textContent !== '请输入版本目录路径';
  });

  await page.locator('#ver-path').fill(webTree);
  await page.locator('button', { hasText: '导入版本' }).click();
  await msg.filter({ hasText: '导入成功：' }).waitFor();
  const r = H.runCli(cliHome, ['versions', 'add', cliTree]);
  assert.equal(r.status, 0, r.stderr);
  const name = (await msg.textContent()).replace('导入成功：', '');
  const entry = page.locator('.ver.current');
  assert.equal(await entry.locator('div').first().textContent(), name + ' ✓');
  assert.equal(await entry.evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(37, 99, 235)');

  // The information box and the port inputs match the verbs.
  const info = (await page.locator('#ver-info').textContent()).split('\n');
  assert.match(info[0], new RegExp('^版本：【' + name + '】 \\S'));
  assert.equal(info[1], '路径：' + webTree);
  const cliPorts = H.cliText(cliHome, ['versions', 'ports']).split('\n').filter((l) => l).map((l) => l.split('\t'));
  const inputs = page.locator('input[data-key]');
  assert.ok(cliPorts.length > 0);
  assert.equal(await inputs.count(), cliPorts.length);
  // One input per line, with the line's section beside it: key, line, value, section as the verb lists them.
  const shown = await inputs.evaluateAll((l) => l.map((e) => [e.dataset.key, e.dataset.line, e.value, e.dataset.section]));
  assert.deepEqual(shown, cliPorts.map((p) => [p[0], p[1], p[2], p[3] || '']));
  await page.locator('.row', { has: page.locator('input[data-line="17"]') }).locator('span', { hasText: '[DBServer]' }).waitFor();
  await H.shot(page, 'versions');

  // Saving with nothing changed sends nothing.
  let early = 0;
  const countSave = (x) => { if (x.url().endsWith('/api/ports_save')) early++; };
  page.on('request', countSave);
  await page.locator('button', { hasText: '保存端口到版本配置' }).click();
  await msg.filter({ hasText: '端口没有改动' }).waitFor();
  page.off('request', countSave);
  assert.equal(early, 0);

  // Change one line of a key that three sections hold (ServerPort of [DBServer]).
  const [key, line, , section] = cliPorts.find((p) => p[0] === 'ServerPort' && p[3] === 'DBServer');
  assert.equal(cliPorts.filter((p) => p[0] === key).length, 3);
  await page.locator(`input[data-line="${line}"][data-key="${key}"]`).fill(' 7301 ');
  const reply = page.waitForResponse((x) => x.url().endsWith('/api/ports_save'));
  await page.locator('button', { hasText: '保存端口到版本配置' }).click();
  const res = await reply;
  const sent = res.request().postDataJSON();
  // Only the changed line goes out, by its line and key; the reply names it.
  assert.deepEqual(sent.ports, [{ line: Number(line), key, value: '7301' }]);
  const saved = await res.json();
  assert.equal(saved.ok, true, JSON.stringify(saved));
  assert.deepEqual(saved.lines, [Number(line)]);
  await msg.filter({ hasText: saved.msgs[0] }).waitFor();
  assert.equal(await msg.getAttribute('class'), 'msg ok');
  const rr = H.runCli(cliHome, ['versions', 'set-port', section + '/' + key, '7301']);
  assert.equal(rr.status, 0, rr.stderr);
  await H.waitFor(page, (l) => document.querySelector(`input[data-line="${l}"]`).value === '7301', line);
  const after = await page.locator(`input[data-key="${key}"]`).evaluateAll((l) => l.map((e) => e.value));
  assert.deepEqual(after, cliPorts.filter((p) => p[0] === key).map((p) => (p[1] === line ? '7301' : p[2])));

  // Map and NPC, with their input checks.
  await page.locator('#map-name').fill('');
  await page.locator('button', { hasText: '写入版本MapInfo.txt' }).click();
  await msg.filter({ hasText: '请填写地图编号和名称' }).waitFor();
  await page.locator('#map-id').fill('7301');
  await page.locator('#map-name').fill('测试地图');
  await page.locator('#map-params').fill(' SAFE ');
  const mapReply = page.waitForResponse((z) => z.url().endsWith('/api/map_add'));
  await page.locator('button', { hasText: '写入版本MapInfo.txt' }).click();
  const mr = await (await mapReply).json();
  assert.equal(mr.ok, true, mr.msg);
  await msg.filter({ hasText: mr.msg }).waitFor();
  assert.equal(await msg.getAttribute('class'), 'msg ok');
  assert.equal(H.runCli(cliHome, ['versions', 'add-map', '7301', '测试地图', 'SAFE']).status, 0);

  await page.locator('#npc-name').fill('');
  await page.locator('button', { hasText: '写入版本配置' }).click();
  await msg.filter({ hasText: '请填写NPC名称' }).waitFor();
  const npcs = [
    ['测试老兵', '0', '330', '270', '', '普通NPC', []],
    ['测试商人', '3', '333', '333', 'shop01', '商人NPC', ['--merchant']],
  ];
  for (const [nm, map, x, y, script, type, flag] of npcs) {
    await page.locator('#npc-name').fill(nm);
    await page.locator('#npc-map').fill(map);
    await page.locator('#npc-x').fill(x);
    await page.locator('#npc-y').fill(y);
    await page.locator('#npc-script').fill(script);
    await page.locator('#npc-type').selectOption(type);
    const rq = page.waitForResponse((z) => z.url().endsWith('/api/npc_add'));
    await page.locator('button', { hasText: '写入版本配置' }).click();
    const rep = await (await rq).json();
    assert.equal(rep.ok, true, rep.msg);
    await msg.filter({ hasText: rep.msg }).waitFor();
    const args = ['versions', 'add-npc', nm, map, x, y];
    if (script) args.push(script, '0', '0');
    const rr = H.runCli(cliHome, args.concat(flag));
    assert.equal(rr.status, 0, rr.stderr);
  }

  // Every file of both trees is equal byte for byte.
  const files = listFiles(webTree);
  assert.deepEqual(files, listFiles(cliTree));
  let changed = 0;
  for (const f of files) {
    const a = fs.readFileSync(path.join(webTree, f));
    const b = fs.readFileSync(path.join(cliTree, f));
    assert.ok(a.equals(b), 'same bytes: ' + f);
    if (!a.equals(fs.existsSync(path.join(TREE, f)) ? fs.readFileSync(path.join(TREE, f)) : Buffer.alloc(0))) changed++;
  }
  assert.ok(changed >= 3, 'files changed by the page: ' + changed);

  // A second version; clicking an entry makes it current.
  const second = path.join(work, 'second', 'randall2');
  H.copyTree(TREE, second);
  await page.locator('#ver-path').fill(second);
  await page.locator('button', { hasText: '导入版本' }).click();
  await msg.filter({ hasText: '导入成功：' }).waitFor();
  assert.equal(await page.locator('.ver').count(), 2);
  await page.locator(`.ver[data-name="${name}"]`).click();
  await page.locator(`.ver.current[data-name="${name}"]`).waitFor();
  assert.equal(await page.locator('.ver.current').count(), 1);
  assert.deepEqual(page.errors, []);
});
