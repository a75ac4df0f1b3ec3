// Every page on a phone (390×844) and on a laptop (1280×800): the page body
// never scrolls sideways, the navigation gets out of the way on the phone,
// wide tables scroll inside their card, and the page runs under its
// Content-Security-Policy (a refused inline style is caught). Pictures of
// each page at both sizes go to the screens folder.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const H = require('./harness');

const TREE = path.join(H.REALDATA, 'server_layout', 'mrzhqiang__randall-gee');
const PAGES = ['仪表盘', '爆率调整', '脚本编辑', '装备系统', '版本管理', '服务器管理', '界面文字'];
const SIZES = [
  { label: 'phone', width: 390, height: 844 },
  { label: 'laptop', width: 1280, height: 800 },
];

// How far the page body reaches past the window, in pixels (0 when it fits).
function overflow(page) {
  return page.evaluate(() => Math.max(document.documentElement.scrollWidth, document.body.scrollWidth) - window.innerWidth);
}

test('every page fits a phone and a laptop without sideways scrolling', async (t) => {
  const srv = await H.startServer();
  const browser = await H.launchBrowser();
  t.after(async () => { await browser.close(); await srv.stop(); });

  // Content that makes the pages wide: a real server tree with its port
  // rows, a server with long fields, an uploaded drop file with a long name.
  const work = H.tempDir('layout');
  const tree = path.join(work, 'randall');
  if (fs.existsSync(TREE)) H.copyTree(TREE, tree);
  const first = await H.newPage(browser);
  await H.login(first, srv.url, H.ACCOUNTS.admin);
  const token = await first.evaluate(() => localStorage.getItem('wb_token'));
  if (fs.existsSync(TREE)) {
    assert.equal((await H.apiCall(srv.url, '/api/version_add', { path: tree }, token)).ok, true);
  }
  const added = await H.apiCall(srv.url, '/api/server_add', {
    name: '一区-很长的服务器名称用来撑宽表格', ip: '127.0.0.1', port: '2121', user: 'administrator-account',
    pw: 'pw', note: '备注也写得很长，看看表格在手机上是否在卡片里横向滚动',
  }, token);
  assert.equal(added.ok, true, JSON.stringify(added));
  const longName = '超长的爆率文件名称_用来测试手机上的文件表格是否会撑破页面宽度_怪物掉落.txt';
  const up = await H.apiCall(srv.url, '/api/mon_upload', {
    files: [{ name: longName, content_b64: Buffer.from('1/10 金币 100\n').toString('base64') }],
  }, token);
  assert.equal(up.ok, true, JSON.stringify(up));

  for (const size of SIZES) {
    const page = await H.newPage(browser, { width: size.width, height: size.height });
    await H.login(page, srv.url, H.ACCOUNTS.admin);
    const nav = await page.locator('#nav').boundingBox();
    const content = await page.locator('#content').boundingBox();
    if (size.width < 700) {
      // The navigation is a bar above the content, not a column beside it.
      assert.ok(nav.width <= size.width, 'nav fits the width: ' + JSON.stringify(nav));
      assert.ok(nav.height < 80, 'nav is one bar: ' + JSON.stringify(nav));
      assert.ok(content.x < 20 && content.y >= nav.y + nav.height - 1, 'content under the bar: ' + JSON.stringify(content));
    } else {
      assert.ok(nav.width >= 150 && nav.height > 300, 'nav is a column: ' + JSON.stringify(nav));
      assert.ok(content.x >= nav.x + nav.width - 1, 'content beside the column: ' + JSON.stringify(content));
    }
    for (const [i, label] of PAGES.entries()) {
      await H.openNav(page, label);
      await page.locator('#content .card').first().waitFor();
      await page.waitForLoadState('networkidle');
      assert.equal(await overflow(page), 0, size.label + ' ' + label + ': the page scrolls sideways');
      await page.screenshot({ path: path.join(H.screenDir(), `web_layout_${size.label}_${i + 1}.png`), fullPage: true });
    }

    // The server table's buttons can be reached: the table scrolls inside its card.
    await H.openNav(page, '服务器管理');
    const del = page.locator('button', { hasText: '删除' }).first();
    await del.waitFor();
    await del.scrollIntoViewIfNeeded();
    const box = await del.boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= size.width, size.label + ': delete button in reach: ' + JSON.stringify(box));
    assert.equal(await overflow(page), 0);

    // The version page: the version cards keep a readable width.
    if (fs.existsSync(TREE)) {
      await H.openNav(page, '版本管理');
      const ver = page.locator('.ver').first();
      await ver.waitFor();
      assert.ok((await ver.boundingBox()).width >= 120, size.label + ': version card width');
      const portInput = page.locator('input[data-line]').first();
      assert.ok((await portInput.boundingBox()).x + 60 <= size.width, size.label + ': port input in sight');
    }

    // UI texts: the editable column is the widest.
    await H.openNav(page, '界面文字');
    await page.locator('[data-key]').first().waitFor();
    const widths = await page.evaluate(() => [...document.querySelectorAll('.ui-table th')].map((e) => e.getBoundingClientRect().width));
    assert.equal(widths.length, 3);
    assert.ok(widths[1] > widths[0] && widths[1] > widths[2], size.label + ': editable column widths ' + widths);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }

  // The policy is in force: an inline style the page did not ship is refused,
  // and the harness sees the refusal.
  const probe = await H.newPage(browser);
  await probe.goto(srv.url + '/');
  const before = browser.cspViolations.length;
  const applied = await probe.evaluate(() => {
    const d = document.createElement('div');
    d.innerHTML = '<span id="csp-probe" style="color: rgb(1, 2, 3)">x</span>';
    document.body.appendChild(d);
    return getComputedStyle(document.getElementById('csp-probe')).color;
  });
  assert.notEqual(applied, 'rgb(1, 2, 3)');
  await probe.waitForTimeout(200);
  assert.ok(browser.cspViolations.length > before, 'the refused style was reported');
  browser.cspViolations.length = before;
});
