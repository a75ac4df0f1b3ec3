// The web edition's page: a login screen and seven pages drawn from the JSON API.
// The script is kept in three parts joined in name order into one script at
// build time (inline_page.cmake): this one opens the function that holds the
// whole page, app_3_admin.js closes it.
// Every text that comes from the server is placed as a text node or a property
// value, never parsed as markup: names and texts come from other operators.
'use strict';

(function () {
  const TOKEN_KEY = 'wb_token';
  const TIERS = [
    ['currency', '货币类'],
    ['ultimate', '终极装备'],
    ['mid', '中档装备'],
    ['consumable', '消耗品'],
    ['normal', '普通物品'],
  ];
  const PAGES = [
    ['dash', '仪表盘'],
    ['mon', '爆率调整'],
    ['script', '脚本编辑'],
    ['equip', '装备系统'],
    ['version', '版本管理'],
    ['server', '服务器管理'],
    ['ui', '界面文字'],
  ];

  const state = {
    token: readToken(),
    user: null,
    templates: [],
    schemes: [],
    files: [],
    sel: new Set(),
    page: 'dash',
    // Bumped on every page switch so a late reply cannot draw over a newer page.
    gen: 0,
  };

  // ---------------------------------------------------------------- helpers

  function readToken() {
    try { return localStorage.getItem(TOKEN_KEY) || ''; } catch (e) { return ''; }
  }
  function storeToken(t) {
    try {
      if (t) localStorage.setItem(TOKEN_KEY, t); else localStorage.removeItem(TOKEN_KEY);
    } catch (e) { /* storage may be off; the token still lives in memory */ }
  }

  // Builds an element. Strings and numbers among the children become text nodes.
  function h(tag, attrs, ...children) {
    const el = document.createElement(tag);
    if (attrs) {
      for (const [k, v] of Object.entries(attrs)) {
        if (v === undefined || v === null || v === false) continue;
        if (k === 'class') el.className = v;
        else if (k === 'style') el.style.cssText = v;
        else if (k.startsWith('on')) el.addEventListener(k.slice(2), v);
        else if (k === 'value' || k === 'checked' || k === 'selected') el[k] = v;
        else el.setAttribute(k, v === true ? '' : String(v));
      }
    }
    append(el, children);
    return el;
  }
  function append(el, children) {
    for (const c of children) {
      if (c === undefined || c === null || c === false) continue;
      if (Array.isArray(c)) append(el, c);
      else if (c instanceof Node) el.appendChild(c);
      else el.appendChild(document.createTextNode(String(c)));
    }
  }
  const $ = (id) => document.getElementById(id);
  const text = (v) => (v === undefined || v === null ? '' : String(v));

  function card(title, ...children) {
    return h('div', { class: 'card' }, title ? h('div', { class: 'card-title' }, title) : null, ...children);
  }
  function btn(label, color, onclick, extra) {
    return h('button', Object.assign({ type: 'button', class: 'btn btn-' + color, onclick }, extra || {}), label);
  }
  function smallBtn(label, color, onclick) {
    return btn(label, color + ' btn-sm', onclick);
  }
  function input(value, attrs) {
    return h('input', Object.assign({ type: 'text', value: text(value) }, attrs || {}));
  }
  function select(options, attrs) {
    // options: [value, label] pairs
    const s = h('select', attrs || {});
    for (const [v, l] of options) s.appendChild(h('option', { value: text(v) }, text(l)));
    return s;
  }
  function msgLine() {
    const el = h('div', { class: 'msg' });
    el.show = (t, kind) => {
      el.textContent = text(t);
      el.className = 'msg' + (kind === 'err' ? ' err' : kind === 'ok' ? ' ok' : '');
    };
    return el;
  }
  function emptyText(t) {
    return h('div', { class: 'empty' }, t);
  }
  function table(headers, rows) {
    return h('table', null,
      h('thead', null, h('tr', null, headers.map((x) => h('th', null, x)))),
      h('tbody', null, rows));
  }
  // The leading decimal number of a text, NaN when it has none.
  function leadingNumber(t) {
    return parseFloat(text(t).trim());
  }

  // ------------------------------------------------------------------ API

  async function api(path, body, method) {
    const m = method || (body === undefined ? 'GET' : 'POST');
    const headers = { 'Content-Type': 'application/json' };
    if (state.token) headers['X-Token'] = state.token;
    let reply;
    try {
      const r = await fetch(path, { method: m, headers, body: body === undefined ? undefined : JSON.stringify(body) });
      reply = await r.json();
    } catch (e) {
      return { ok: false, msg: '网络错误:' + (e && e.message ? e.message : e) };
    }
    if (reply && reply.need_login) {
      showLogin();
      return null;
    }
    return reply || { ok: false, msg: '' };
  }
  function q(path, params) {
    const u = new URLSearchParams(params);
    return path + '?' + u.toString();
  }

  function saveBlob(blob, name) {
    const url = URL.createObjectURL(blob);
    const a = h('a', { href: url, download: name || 'file' });
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  // Fetches a file's bytes with the token and saves them under its own name.
  // Returns an error text, or '' when the file was handed to the browser.
  async function downloadFile(name) {
    const headers = {};
    if (state.token) headers['X-Token'] = state.token;
    let r;
    try {
      r = await fetch(q('/api/download', { name }), { headers });
    } catch (e) {
      return '网络错误:' + (e && e.message ? e.message : e);
    }
    if (r.status === 403) {
      showLogin();
      return '';
    }
    if (!r.ok) return '下载失败：' + name;
    saveBlob(await r.blob(), name);
    return '';
  }

  function bytesToB64(buf) {
    const bytes = new Uint8Array(buf);
    let bin = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(bin);
  }
  async function fileToB64(f) {
    return bytesToB64(await f.arrayBuffer());
  }

  async function copyText(t) {
    if (!t) return;
    let done = false;
    if (navigator.clipboard && navigator.clipboard.writeText) {
      try { await navigator.clipboard.writeText(t); done = true; } catch (e) { done = false; }
    }
    if (!done) {
      const ta = h('textarea', { style: 'position:fixed;left:-9999px;top:0' });
      ta.value = t;
      document.body.appendChild(ta);
      ta.select();
      try { document.execCommand('copy'); } catch (e) { /* nothing more to try */ }
      ta.remove();
    }
    alert('已复制');
  }

  // --------------------------------------------------------------- screens

  function showLogin() {
    state.token = '';
    state.user = null;
    storeToken('');
    state.gen++;
    $('main').hidden = true;
    $('content').replaceChildren();
    $('login').hidden = false;
    $('login-pass').value = '';
    $('login-user').focus();
  }

  async function doLogin() {
    const msg = $('login-msg');
    const u = $('login-user').value.trim();
    const p = $('login-pass').value;
    const show = (t) => { msg.textContent = t; msg.className = 'msg err'; };
    if (!u || !p) { show('请输入账号和密码'); return; }
    show('');
    const r = await api('/api/login', { u, p });
    if (!r) return;
    if (!r.ok) { show(r.msg || '登录失败'); return; }
    state.token = text(r.token);
    storeToken(state.token);
    enterMain(r.user);
  }

  function enterMain(user) {
    state.user = user || {};
    $('login').hidden = true;
    $('login-msg').textContent = '';
    $('main').hidden = false;
    $('who-name').textContent = text(state.user.username);
    openPage('dash');
    loadTemplates();
  }

  async function loadTemplates() {
    const r = await api('/api/templates');
    if (r && r.ok) {
      state.templates = r.templates || [];
      state.schemes = r.schemes || [];
    }
  }

  function drawNav() {
    const nav = $('nav');
    nav.replaceChildren(...PAGES.map(([key, label]) =>
      h('button', {
        type: 'button',
        class: 'nav-item' + (key === state.page ? ' active' : ''),
        'data-page': key,
        onclick: () => openPage(key),
      }, label)));
  }

  // Draws a page afresh. A page function gets a `live` test that turns false
  // once another page has been opened, and returns nothing.
  function openPage(key) {
    state.page = key;
    const gen = ++state.gen;
    drawNav();
    const content = $('content');
    content.replaceChildren();
    window.scrollTo(0, 0);
    const live = () => gen === state.gen;
    const draw = (...nodes) => { if (live()) content.replaceChildren(...nodes); };
    PAGE_FUNCS[key](draw, live);
  }

  // ---------------------------------------------------------------- 仪表盘

  async function pageDash(draw) {
    const r = await api('/api/dash');
    if (!r) return;
    const files = r.files || [];
    const name = text(state.user && state.user.username);
    const stats = files.length
      ? h('div', { class: 'stats' }, files.map((f) =>
        h('div', { class: 'stat' },
          h('div', { class: 'stat-num' }, text(f.drops)),
          h('div', { class: 'stat-label' }, text(f.name) + ' 掉落条数'))))
      : emptyText('暂无上传文件，请到「爆率调整」页面上传');
    draw(
      card('欢迎回来，' + name,
        h('div', null, '使用说明：', h('button', { type: 'button', class: 'link', onclick: () => drawHelp(draw) }, '点击查看'))),
      card('已上传爆率文件', stats),
      card('快捷入口', h('div', { class: 'quick' },
        btn('上传并调整爆率', 'blue', () => openPage('mon')),
        btn('脚本模板生成', 'green', () => openPage('script')),
        btn('装备回收/合成', 'amber', () => openPage('equip')),
        btn('版本管理/端口', 'gray', () => openPage('version')),
        btn('服务器管理', 'gray', () => openPage('server')))));
  }

  function drawHelp(draw) {
    const lines = [
      '【网页版说明】',
      '',
      '1. 网页版与桌面版功能相同：在浏览器里完成爆率、脚本、装备、版本和服务器的日常管理。',
      '2. 爆率调整：上传爆率文件(可多选)→选择调整方式→一键调整→下载。',
      '3. 脚本编辑：73套模板一键生成，支持智能写脚本、语法检查、排版。',
      '4. 装备系统：装备回收/自动回收/装备合成可视化配置，物品库可导入。',
      '5. 版本管理：导入传奇版本目录，一键设置端口(开新区)/加地图/加NPC。',
      '6. 服务器管理：3389服务器清单(仅本人可见)+一键FTP上传爆率文件。',
      '7. 文件保存在本程序目录，上传的爆率文件仅本人可见。',
      '8. 退出请点右上角「退出」，关闭浏览器不影响已登录(24小时内有效)。',
    ];
    draw(card('网页版使用说明',
      h('pre', { class: 'help' }, lines.join('\n')),
      btn('返回', 'gray', () => openPage('dash'))));
  }

