// The script page and the equipment tabs: what the page sends and shows must
// be what the command-line generators make of the same input.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const H = require('./harness');

// The command line ends its output with one line feed; the page shows the script alone.
const cliScript = (home, args) => H.cliText(home, args).replace(/\n$/, '');

test('templates and the smart script', async (t) => {
  const srv = await H.startServer();
  const browser = await H.launchBrowser();
  t.after(async () => { await browser.close(); await srv.stop(); });
  const page = await H.newPage(browser);
  await H.login(page, srv.url, H.ACCOUNTS.op);
  await H.openNav(page, '脚本编辑');
  const title = page.locator('.card-title', { hasText: '模板一键生成' });
  await title.waitFor();
  const list = H.cliText(srv.home, ['scripts', 'templates']).split('\n').filter((l) => l);
  assert.equal(await title.textContent(), '模板一键生成（' + list.length + '套）');
  await H.shot(page, 'scripts');

  // The first template with a parameter whose default is not empty.
  const tpl = await H.apiCall(srv.url, '/api/templates', undefined, await page.evaluate(() => localStorage.getItem('wb_token')));
  const index = tpl.templates.findIndex((x) => x.params.some((p) => p[2] !== ''));
  assert.ok(index >= 0);
  const chosen = tpl.templates[index];
  const emptied = chosen.params.find((p) => p[2] !== '');
  await page.locator('#tpl-cat').selectOption(chosen.category);
  await page.locator('#tpl-name').selectOption(String(index));
  for (const p of chosen.params) {
    assert.equal(await page.locator(`input[data-key="${p[0]}"]`).inputValue(), p[2]);
  }
  await page.locator(`input[data-key="${emptied[0]}"]`).fill('');
  const req = page.waitForRequest((r) => r.url().endsWith('/api/gen_template'));
  await page.locator('button', { hasText: '生成脚本' }).click();
  const sent = (await req).postDataJSON();
  assert.equal(sent.index, index);
  assert.equal(sent.params[emptied[0]], '');
  assert.equal(Object.keys(sent.params).length, chosen.params.length);
  const want = cliScript(srv.home, ['scripts', 'template', String(index), emptied[0] + '=']);
  await H.waitFor(page, () => document.getElementById('tpl-out').value !== '');
  assert.equal(await page.locator('#tpl-out').inputValue(), want);
  assert.notEqual(want, cliScript(srv.home, ['scripts', 'template', String(index)]));

  // Copy alerts; download saves script.txt with the result.
  await page.locator('button', { hasText: '复制结果' }).click();
  await H.waitFor(page, () => true);
  const dl = page.waitForEvent('download');
  await page.locator('button', { hasText: '下载结果' }).click();
  const d = await dl;
  assert.equal(d.suggestedFilename(), 'script.txt');
  assert.equal(fs.readFileSync(await d.path(), 'utf8'), want);
  assert.ok(page.dialogs.some((x) => x.message === '已复制'));

  // Smart script: a blank description is refused before any request.
  const smartMsg = page.locator('.card', { hasText: '智能写脚本' }).locator('.msg');
  await page.locator('button', { hasText: '智能生成' }).click();
  await smartMsg.filter({ hasText: '请先描述需求' }).waitFor();
  const desc = '做一个比奇城仓库NPC，支持存取装备和查看背包';
  await page.locator('#smart-desc').fill(desc);
  const reply = page.waitForResponse((r) => r.url().endsWith('/api/smart_script'));
  await page.locator('button', { hasText: '智能生成' }).click();
  const smart = await (await reply).json();
  assert.equal(smart.ok, true);
  await H.waitFor(page, () => document.getElementById('smart-out').value !== '');
  assert.equal(await page.locator('#smart-out').inputValue(), cliScript(srv.home, ['scripts', 'smart', desc]));
  assert.equal(await smartMsg.textContent(), smart.note);
  assert.equal(await smartMsg.evaluate((e) => getComputedStyle(e).color), 'rgb(5, 150, 105)');
  assert.deepEqual(page.errors, []);
});

test('each equipment tab generates its script', async (t) => {
  const srv = await H.startServer();
  const browser = await H.launchBrowser();
  t.after(async () => { await browser.close(); await srv.stop(); });
  const page = await H.newPage(browser);
  await H.login(page, srv.url, H.ACCOUNTS.op);
  await H.openNav(page, '装备系统');
  const tab = (label) => page.locator('.tab', { hasText: label }).click();
  const expectFor = (req) => {
    const f = path.join(H.tempDir('equip'), 'req.json');
    fs.writeFileSync(f, JSON.stringify(req));
    return cliScript(srv.home, ['scripts', 'equipment', f]);
  };
  const waitChange = (id, initial) => H.waitFor(page, ([i, s]) => document.getElementById(i).textContent !== s, [id, initial]);

  // 装备回收: with no rows the page alerts; two rows, one removed again.
  await page.locator('.tab.active', { hasText: '装备回收' }).waitFor();
  await page.locator('button', { hasText: '生成装备回收NPC脚本' }).click();
  await H.waitFor(page, () => true);
  const entry = page.locator('tr.entry input');
  for (const [name, extra] of [['裁决之杖', ' 祝福油 '], ['骨玉权杖', ''], ['龙纹剑', '']]) {
    await entry.nth(0).fill(name);
    await entry.nth(1).fill('');
    await entry.nth(6).fill(extra);
    await page.locator('tr.entry button', { hasText: '添加' }).click();
  }
  await page.locator('tbody tr', { hasText: '骨玉权杖' }).locator('button', { hasText: '删' }).click();
  assert.equal(await entry.nth(0).inputValue(), '');
  assert.equal(await entry.nth(7).inputValue(), '0');
  await page.locator('#rc-npc').fill('');
  let req = page.waitForRequest((r) => r.url().endsWith('/api/equip_gen'));
  await page.locator('button', { hasText: '生成装备回收NPC脚本' }).click();
  let body = (await req).postDataJSON();
  assert.deepEqual(body, {
    kind: 'recycle', npc: '回收商人',
    items: [['裁决之杖', '0', '10', '1', '10', '200', '祝福油', '0'], ['龙纹剑', '0', '10', '1', '10', '200', '', '0']],
  });
  await waitChange('rc-out', '生成的回收脚本将显示在这里');
  assert.equal(await page.locator('#rc-out').textContent(), expectFor(body));
  assert.ok(page.dialogs.some((d) => d.message === '请先添加至少一件装备'));
  await H.shot(page, 'equip_recycle');

  // 自动回收: the first quality is chosen at first; rows get the defaults.
  await tab('自动回收');
  assert.equal(await page.locator('#au-quality').inputValue(), '普通');
  await page.locator('#au-list').fill('裁决之杖 50000 100 5\n\n  骨玉权杖\t40000  \n');
  await page.locator('#au-reward').selectOption('CREDITPOINT');
  req = page.waitForRequest((r) => r.url().endsWith('/api/equip_gen'));
  const autoReply = page.waitForResponse((r) => r.url().endsWith('/api/equip_gen'));
  await page.locator('button', { hasText: '生成自动回收脚本' }).click();
  body = (await req).postDataJSON();
  assert.deepEqual(body, {
    kind: 'auto', npc: '自动回收使者', quality: '普通', reward: 'CREDITPOINT', enabled: true,
    items: [['裁决之杖', '50000', '100', '5', '10', '200'], ['骨玉权杖', '40000', '10', '1', '10', '200']],
  });
  await waitChange('au-out', '生成的自动回收脚本将显示在这里');
  // The web edition has its own auto-recycle script; the page shows it whole.
  const auto = await page.locator('#au-out').textContent();
  assert.equal(auto, (await (await autoReply).json()).script);
  const autoLines = auto.split('\n');
  assert.equal(autoLines[2], '; 最低品质：普通，奖励类型：元宝，默认状态：已开启');
  assert.ok(autoLines.includes('裁决之杖 → 50000金币+100元宝+5金刚石+10声望+200经验\\'), auto);
  assert.ok(autoLines.includes('骨玉权杖 → 40000金币+10元宝+1金刚石+10声望+200经验\\'), auto);
  await H.shot(page, 'equip_auto');

  // 装备合成
  await tab('装备合成');
  const centry = page.locator('tr.entry input, tr.entry select');
  await centry.nth(0).fill('屠龙');
  await centry.nth(1).fill('黑铁矿x5,金条X2, 技能书 ');
  await centry.nth(5).fill('');
  await centry.nth(7).selectOption('战士');
  await centry.nth(8).fill('声望x100');
  await page.locator('tr.entry button', { hasText: '添加' }).click();
  assert.equal(await centry.nth(1).inputValue(), '黑铁矿x5');
  assert.equal(await page.locator('tbody tr').first().locator('td').nth(5).textContent(), '80%');
  req = page.waitForRequest((r) => r.url().endsWith('/api/equip_gen'));
  await page.locator('button', { hasText: '生成装备合成NPC脚本' }).click();
  body = (await req).postDataJSON();
  assert.deepEqual(body.items, [['屠龙', '黑铁矿x5,金条X2, 技能书', '100000', '50', '2', '80', '30', '战士', '声望x100']]);
  await waitChange('cp-out', '生成的合成脚本将显示在这里');
  assert.equal(await page.locator('#cp-out').textContent(), expectFor(body));
  await H.shot(page, 'equip_compose');

  // 物品库管理: add, import, reset, each matching the server's list.
  await tab('物品库管理');
  const heading = page.locator('.card-title', { hasText: '物品库（' });
  await heading.waitFor();
  const count = async () => Number(/（(\d+)个）/.exec(await heading.textContent())[1]);
  const before = await count();
  await page.locator('#it-name').fill('测试神剑');
  await page.locator('button', { hasText: /^添加$/ }).click();
  await page.locator('#it-list div', { hasText: '测试神剑' }).waitFor();
  assert.equal(await count(), before + 1);
  await page.locator('#it-bulk').fill('1.测试宝甲\n测试头盔 3\n测试戒指x5\n测试神剑');
  await page.locator('button', { hasText: '批量导入' }).click();
  await page.locator('.msg', { hasText: '导入完成' }).waitFor();
  assert.equal(await count(), before + 4);
  await H.shot(page, 'equip_items');
  page.dialogAnswer = true;
  await page.locator('button', { hasText: '恢复默认' }).click();
  // The tab is empty while it is redrawn.
  await H.waitFor(page, (n) => {
    const e = document.querySelector('.split .card-title');
    return e !== null && /（(\d+)个）/.exec(e.textContent)[1] === String(n);
  }, before);
  assert.ok(page.dialogs.some((d) => d.message === '恢复为内置默认物品？'));
  assert.equal(await page.locator('#it-list div', { hasText: '测试神剑' }).count(), 0);
  assert.deepEqual(page.errors, []);
});
