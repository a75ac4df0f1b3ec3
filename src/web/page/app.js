// The web edition's page: a login screen and seven pages drawn from the JSON API.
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

  // -------------------------------------------------------------- 爆率调整

  function pageMon(draw, live) {
    const msg = msgLine();
    const chooser = h('input', { type: 'file', multiple: true, accept: '.txt', id: 'mon-files' });
    const listBox = h('div');
    const resultBox = h('div');
    const modeSel = select([['global', '全局倍率'], ['keyword', '按字符批量'], ['tier', '智能分档']], { id: 'mon-mode' });

    const setFiles = (files) => {
      state.files = files || [];
      state.sel = new Set(state.files.map((f) => text(f.name)));
      drawList();
    };

    function drawList() {
      if (!state.files.length) {
        listBox.replaceChildren(emptyText('尚未上传爆率文件'));
        return;
      }
      const rows = state.files.map((f) => {
        const name = text(f.name);
        const tick = h('input', {
          type: 'checkbox',
          checked: state.sel.has(name),
          onchange: (e) => { if (e.target.checked) state.sel.add(name); else state.sel.delete(name); },
        });
        return h('tr', { 'data-name': name },
          h('td', null, tick),
          h('td', null, name),
          h('td', null, text(f.drops)),
          h('td', null, text(f.size) + ' B'),
          h('td', null,
            smallBtn('查看', 'gray', () => viewFile(name)),
            smallBtn('下载', 'blue', async () => { const e = await downloadFile(name); if (e) msg.show(e, 'err'); }),
            smallBtn('删除', 'red', () => deleteFile(name))));
      });
      listBox.replaceChildren(
        table(['选', '文件名', '掉落条数', '大小', '操作'], rows),
        h('div', { class: 'row', style: 'margin-top:10px' },
          btn('全选', 'gray', () => { state.sel = new Set(state.files.map((f) => text(f.name))); drawList(); }),
          btn('全不选', 'gray', () => { state.sel = new Set(); drawList(); })));
    }

    async function upload() {
      const chosen = Array.from(chooser.files || []);
      if (!chosen.length) { msg.show('请先选择文件', 'err'); return; }
      let files;
      try {
        files = await Promise.all(chosen.map(async (f) => ({ name: f.name, content_b64: await fileToB64(f) })));
      } catch (e) {
        msg.show('上传失败', 'err');
        return;
      }
      const r = await api('/api/mon_upload', { files });
      if (!r) return;
      if (r.ok) {
        setFiles(r.files);
        msg.show('上传成功：' + files.length + ' 个文件', 'ok');
      } else {
        msg.show(r.msg || '上传失败', 'err');
      }
    }

    async function viewFile(name) {
      const headers = { 'Content-Type': 'application/json' };
      if (state.token) headers['X-Token'] = state.token;
      let r;
      try {
        r = await (await fetch(q('/api/monfile', { name }), { headers })).json();
      } catch (e) {
        return;
      }
      if (r && r.need_login) { showLogin(); return; }
      if (!r || !r.ok || !live()) return;
      draw(card(name,
        h('pre', { class: 'box', id: 'mon-view' }, text(r.content)),
        btn('返回', 'gray', () => openPage('mon')),
        btn('下载', 'blue', async () => { await downloadFile(name); })));
    }

    async function deleteFile(name) {
      if (!confirm('确定删除文件 ' + name + ' ？')) return;
      const r = await api('/api/mon_delete', { name });
      if (r && r.ok) setFiles(r.files);
      else if (r) msg.show(r.msg || '删除失败', 'err');
    }

    // --- adjustment
    const modeRows = {};
    const globalMult = input('2', { class: 'w90', id: 'mult-global' });
    modeRows.global = h('div', { class: 'row' },
      '倍率(如2=提高2倍,0.5=降低一半)：', globalMult, btn('一键调整', 'green', () => adjust()));
    const kwInput = input('', { class: 'w130', id: 'kw-text' });
    const kwMult = input('0.5', { class: 'w90', id: 'mult-kw' });
    modeRows.keyword = h('div', { class: 'row' },
      '关键词(如:圣战)：', kwInput, '倍率：', kwMult, btn('一键调整', 'green', () => adjust()));
    const schemeSel = select(state.schemes.map((s, i) => [i, text(s.name)]), { id: 'tier-scheme' });
    const schemeDesc = h('span', { class: 'hint' });
    const tierInputs = {};
    const tierRow = h('div', { class: 'row' });
    for (const [key, label] of TIERS) {
      tierInputs[key] = input('1', { class: 'w90', 'data-tier': key });
      tierRow.append(h('label', null, label + '×', tierInputs[key]));
    }
    const fillScheme = () => {
      const s = state.schemes[Number(schemeSel.value)];
      schemeDesc.textContent = s ? text(s.desc) : '';
      for (const [key] of TIERS) {
        const v = s && s.mult && s.mult[key] !== undefined && s.mult[key] !== null ? s.mult[key] : 1;
        tierInputs[key].value = text(v);
      }
    };
    schemeSel.addEventListener('change', fillScheme);
    fillScheme();
    modeRows.tier = h('div', null,
      h('div', { class: 'row' }, '方案：', schemeSel, schemeDesc),
      tierRow,
      h('div', { class: 'row' }, btn('一键调整', 'green', () => adjust())));
    const showMode = () => {
      for (const [k, el] of Object.entries(modeRows)) el.hidden = k !== modeSel.value;
    };
    modeSel.addEventListener('change', showMode);
    showMode();

    async function adjust() {
      const names = state.files.map((f) => text(f.name)).filter((n) => state.sel.has(n));
      if (!names.length) { msg.show('请至少勾选一个文件', 'err'); return; }
      const mode = modeSel.value;
      const body = { names, mode };
      if (mode === 'global') {
        const m = leadingNumber(globalMult.value);
        if (!m) { msg.show('请输入有效倍率', 'err'); return; }
        body.mult = m;
      } else if (mode === 'keyword') {
        const kw = kwInput.value.trim();
        if (!kw) { msg.show('请输入关键词', 'err'); return; }
        const m = leadingNumber(kwMult.value);
        if (!m) { msg.show('请输入有效倍率', 'err'); return; }
        body.keyword = kw;
        body.mult = m;
      } else {
        const mult = {};
        for (const [key] of TIERS) {
          const m = leadingNumber(tierInputs[key].value);
          mult[key] = m ? m : 1;
        }
        body.mult = mult;
      }
      msg.show('调整中...');
      const r = await api('/api/mon_adjust', body);
      if (!r) return;
      if (!r.ok) { msg.show(r.msg || '调整失败', 'err'); return; }
      state.files = r.files || state.files;
      drawList();
      const rows = (r.results || []).map((x) => h('tr', null,
        h('td', null, text(x.name)), h('td', null, text(x.changed)), h('td', null, text(x.drops))));
      resultBox.replaceChildren(
        h('div', { class: 'card-title', style: 'margin-top:16px' }, '调整结果'),
        table(['文件', '修改条数', '掉落总数'], rows),
        h('div', { class: 'row', style: 'margin-top:10px' }, btn('下载全部调整后文件', 'green', downloadAll)));
      msg.show('调整完成', 'ok');
    }

    async function downloadAll() {
      for (const f of state.files.slice()) {
        const e = await downloadFile(text(f.name));
        if (e) { msg.show(e, 'err'); return; }
        await new Promise((res) => setTimeout(res, 150));
      }
    }

    draw(
      card('上传爆率文件（可多选）',
        h('div', { class: 'row' }, chooser, btn('上传', 'blue', upload)), msg),
      card('我的爆率文件（勾选参与调整）', listBox),
      card('智能调整',
        h('div', { class: 'row' }, '调整方式：', modeSel),
        modeRows.global, modeRows.keyword, modeRows.tier, resultBox));
    listBox.replaceChildren(h('div', { class: 'empty' }, '加载中...'));
    api('/api/monfiles').then((r) => { if (r && live()) setFiles(r.files); });
  }

  // -------------------------------------------------------------- 脚本编辑

  async function pageScript(draw) {
    const r = await api('/api/templates');
    if (!r) return;
    if (r.ok) {
      state.templates = r.templates || [];
      state.schemes = r.schemes || state.schemes;
    }
    const tpls = state.templates;
    const cats = [];
    for (const t of tpls) if (!cats.includes(text(t.category))) cats.push(text(t.category));
    const catSel = select(cats.map((c) => [c, c]), { id: 'tpl-cat' });
    const tplSel = h('select', { id: 'tpl-name' });
    const desc = h('div', { class: 'hint', style: 'margin:6px 0 10px' });
    const paramBox = h('div', { class: 'row' });
    const out = h('textarea', { class: 'code', id: 'tpl-out', placeholder: '生成的脚本将显示在这里', spellcheck: 'false' });
    let paramInputs = [];

    const fillTemplates = () => {
      tplSel.replaceChildren();
      tpls.forEach((t, i) => {
        if (text(t.category) === catSel.value) tplSel.appendChild(h('option', { value: String(i) }, text(t.name)));
      });
      fillParams();
    };
    const fillParams = () => {
      const t = tpls[Number(tplSel.value)];
      desc.textContent = t ? text(t.desc) : '';
      paramInputs = [];
      paramBox.replaceChildren();
      for (const p of (t && t.params) || []) {
        const inp = input(text(p[2]), { class: 'w130', 'data-key': text(p[0]) });
        paramInputs.push([text(p[0]), inp]);
        paramBox.append(h('label', null, text(p[1]) + '：', inp));
      }
    };
    catSel.addEventListener('change', fillTemplates);
    tplSel.addEventListener('change', fillParams);
    fillTemplates();

    const generate = async () => {
      if (tplSel.value === '') return;
      const params = {};
      for (const [k, inp] of paramInputs) params[k] = inp.value;
      const g = await api('/api/gen_template', { index: Number(tplSel.value), params });
      if (g && g.ok) out.value = text(g.script);
    };

    const descArea = h('textarea', { id: 'smart-desc', rows: '4', placeholder: '描述需求，如：做一个比奇城仓库NPC，支持存取装备和查看背包' });
    const smartMsg = msgLine();
    const smartOut = h('textarea', { class: 'code', id: 'smart-out', spellcheck: 'false' });
    const smart = async () => {
      const d = descArea.value;
      if (!d.trim()) { smartMsg.show('请先描述需求', 'err'); return; }
      const g = await api('/api/smart_script', { desc: d });
      if (!g) return;
      if (g.ok) {
        smartOut.value = text(g.script);
        smartMsg.show(text(g.note), 'ok');
      } else {
        smartMsg.show(g.msg || '生成失败', 'err');
      }
    };
    const downloadResult = () => {
      const t = out.value || smartOut.value;
      if (!t) { alert('没有可下载的内容'); return; }
      saveBlob(new Blob([t], { type: 'text/plain;charset=utf-8' }), 'script.txt');
    };

    draw(
      card('模板一键生成（' + tpls.length + '套）',
        h('div', { class: 'row' }, '分类：', catSel, '模板：', tplSel),
        desc, paramBox,
        h('div', { class: 'row' },
          btn('生成脚本', 'green', generate),
          btn('复制结果', 'gray', () => copyText(out.value)),
          btn('下载结果', 'blue', downloadResult)),
        out),
      card('智能写脚本（AI场景识别）',
        descArea,
        h('div', { class: 'row', style: 'margin-top:10px' },
          btn('智能生成', 'amber', smart),
          btn('复制', 'gray', () => copyText(smartOut.value))),
        smartMsg, smartOut));
  }

  // -------------------------------------------------------------- 装备系统

  function pageEquip(draw, live) {
    const body = h('div');
    const tabs = [['recycle', '装备回收'], ['auto', '自动回收'], ['compose', '装备合成'], ['items', '物品库管理']];
    const tabBar = h('div', { class: 'tabs' });
    const choose = (key) => {
      tabBar.replaceChildren(...tabs.map(([k, l]) =>
        h('button', { type: 'button', class: 'tab' + (k === key ? ' active' : ''), 'data-tab': k, onclick: () => choose(k) }, l)));
      body.replaceChildren();
      TAB_FUNCS[key](body, live, () => choose(key));
    };
    draw(card('装备系统（回收/自动回收/合成）', tabBar, body));
    choose('recycle');
  }

  async function itemSuggestions(live) {
    const list = h('datalist', { id: 'item-names' });
    const r = await api('/api/items');
    if (r && r.ok && live()) {
      for (const n of r.items || []) list.appendChild(h('option', { value: text(n) }));
    }
    return list;
  }

  function resultPre(initial, id) {
    return h('pre', { class: 'box result', id }, initial);
  }

  async function equipGenerate(payload, pre) {
    const r = await api('/api/equip_gen', payload);
    if (r && r.ok) pre.textContent = text(r.script);
    else if (r) alert(r.msg || '生成失败');
  }

  async function tabRecycle(body, live) {
    const rows = [];
    const npc = input('回收商人', { class: 'w130', id: 'rc-npc' });
    const entry = [
      input('', { list: 'item-names', placeholder: '装备名' }),
      input('10000'), input('10'), input('1'), input('10'), input('200'),
      input('', { list: 'item-names' }), input('0'),
    ];
    const tbody = h('tbody');
    const entryRow = h('tr', { class: 'entry' }, entry.map((e) => h('td', null, e)),
      h('td', null, smallBtn('添加', 'blue', () => {
        const name = entry[0].value.trim();
        if (!name) return;
        const vals = entry.map((e, i) => {
          const v = e.value.trim();
          if (i === 0 || i === 6) return v;
          return v === '' ? '0' : v;
        });
        const tr = h('tr', null, vals.map((v) => h('td', null, v)),
          h('td', null, smallBtn('删', 'red', () => { rows.splice(rows.indexOf(rec), 1); tr.remove(); })));
        const rec = vals;
        rows.push(rec);
        tbody.insertBefore(tr, entryRow);
        entry[0].value = '';
        entry[6].value = '';
        entry[7].value = '0';
      })));
    tbody.appendChild(entryRow);
    const pre = resultPre('生成的回收脚本将显示在这里', 'rc-out');
    body.append(
      h('div', { class: 'row' }, 'NPC名称：', npc),
      h('div', { class: 'scroll' }, h('table', null,
        h('thead', null, h('tr', null, ['装备名', '金币', '元宝', '金刚石', '声望', '经验', '额外物品', '数量', ''].map((x) => h('th', null, x)))),
        tbody)),
      h('div', { class: 'row', style: 'margin-top:12px' },
        btn('生成装备回收NPC脚本', 'amber', () => {
          if (!rows.length) { alert('请先添加至少一件装备'); return; }
          equipGenerate({ kind: 'recycle', npc: npc.value.trim() || '回收商人', items: rows.map((r) => r.slice()) }, pre);
        }),
        btn('复制', 'gray', () => copyText(pre.textContent))),
      pre);
    const dl = await itemSuggestions(live);
    if (live()) body.append(dl);
  }

  function tabAuto(body) {
    const npc = input('自动回收使者', { class: 'w130', id: 'au-npc' });
    const quality = select(['普通', '优秀', '稀有', '史诗', '传说', '神话', '神器'].map((x) => [x, x]), { id: 'au-quality' });
    const reward = select([['GOLD', '金币'], ['CREDITPOINT', '元宝'], ['DIAMOND', '金刚石']], { id: 'au-reward' });
    const enabled = h('input', { type: 'checkbox', checked: true, id: 'au-enabled' });
    const list = h('textarea', { rows: '6', id: 'au-list' });
    list.value = '裁决之杖 50000 100 5\n骨玉权杖 40000 80 4\n龙纹剑 35000 70 4';
    const pre = resultPre('生成的自动回收脚本将显示在这里', 'au-out');
    const defaults = ['10000', '10', '1', '10', '200'];
    body.append(
      h('div', { class: 'row' }, 'NPC名称：', npc, '最低品质：', quality, '奖励类型：', reward,
        h('label', null, enabled, '启用自动回收')),
      h('div', { style: 'margin:8px 0 4px' }, '装备清单（每行：装备名 金币 元宝 金刚石）：'),
      list,
      h('div', { class: 'row', style: 'margin-top:12px' },
        btn('生成自动回收脚本', 'amber', () => {
          const items = list.value.split(/\r?\n|\r/).map((l) => l.trim()).filter((l) => l).map((l) => {
            const w = l.split(/\s+/).slice(0, 6);
            for (let i = 1; i < 6; i++) if (w[i] === undefined) w[i] = defaults[i - 1];
            return w;
          });
          if (!items.length) { alert('请填写至少一件装备'); return; }
          equipGenerate({
            kind: 'auto',
            npc: npc.value.trim() || '自动回收使者',
            quality: quality.value,
            reward: reward.value,
            enabled: enabled.checked,
            items,
          }, pre);
        }),
        btn('复制', 'gray', () => copyText(pre.textContent))),
      pre);
  }

  async function tabCompose(body, live) {
    const rows = [];
    const npc = input('合成大师', { class: 'w130', id: 'cp-npc' });
    const job = select(['无', '战士', '法师', '道士'].map((x) => [x, x]));
    const entry = [
      input('', { list: 'item-names', placeholder: '目标装备' }),
      input('黑铁矿x5'), input('100000'), input('50'), input('2'), input('80'), input('30'),
      job, input(''),
    ];
    const tbody = h('tbody');
    const entryRow = h('tr', { class: 'entry' }, entry.map((e) => h('td', null, e)),
      h('td', null, smallBtn('添加', 'blue', () => {
        const target = entry[0].value.trim();
        if (!target) return;
        const vals = entry.map((e) => (e.tagName === 'SELECT' ? e.value : e.value.trim()));
        for (const i of [2, 3, 4, 6]) if (vals[i] === '') vals[i] = '0';
        if (vals[5] === '') vals[5] = '80';
        const shown = vals.map((v, i) => (i === 5 ? v + '%' : v));
        const tr = h('tr', null, shown.map((v) => h('td', null, v)),
          h('td', null, smallBtn('删', 'red', () => { rows.splice(rows.indexOf(vals), 1); tr.remove(); })));
        rows.push(vals);
        tbody.insertBefore(tr, entryRow);
        entry[0].value = '';
        entry[8].value = '';
        entry[1].value = '黑铁矿x5';
      })));
    tbody.appendChild(entryRow);
    const pre = resultPre('生成的合成脚本将显示在这里', 'cp-out');
    body.append(
      h('div', { class: 'row' }, 'NPC名称：', npc),
      h('div', { class: 'scroll' }, h('table', null,
        h('thead', null, h('tr', null, ['目标装备', '所需材料(名x数,逗号分隔)', '金币', '元宝', '金刚石', '成功率%', '等级', '职业', '额外奖励', '']
          .map((x) => h('th', null, x)))),
        tbody)),
      h('div', { class: 'row', style: 'margin-top:12px' },
        btn('生成装备合成NPC脚本', 'amber', () => {
          if (!rows.length) { alert('请先添加至少一个配方'); return; }
          equipGenerate({ kind: 'compose', npc: npc.value.trim() || '合成大师', items: rows.map((r) => r.slice()) }, pre);
        }),
        btn('复制', 'gray', () => copyText(pre.textContent))),
      pre);
    const dl = await itemSuggestions(live);
    if (live()) body.append(dl);
  }

  async function tabItems(body, live, redraw, note) {
    const r = await api('/api/items');
    if (!r || !live()) return;
    const items = r.items || [];
    const msg = msgLine();
    const name = input('', { placeholder: '物品名称', id: 'it-name' });
    const bulk = h('textarea', { rows: '8', id: 'it-bulk', placeholder: '批量导入：每行一个物品名（支持 1.名字 / 名字 数量 / 名字x5）' });
    const again = async (text0) => {
      body.replaceChildren();
      await tabItems(body, live, redraw, text0);
    };
    body.append(h('div', { class: 'split' },
      h('div', null,
        h('div', { class: 'card-title' }, '物品库（' + items.length + '个）'),
        h('div', { class: 'items-list', id: 'it-list' }, items.map((n) => h('div', null, text(n))))),
      h('div', null,
        h('div', { class: 'card-title' }, '管理物品库'),
        h('div', { class: 'row' }, name, btn('添加', 'blue', async () => {
          const n = name.value.trim();
          if (!n) return;
          const x = await api('/api/items_op', { op: 'add', name: n });
          if (x && x.ok) await again();
          else if (x) msg.show(x.msg || '添加失败', 'err');
        })),
        bulk,
        h('div', { class: 'row', style: 'margin-top:10px' },
          btn('批量导入', 'blue', async () => {
            if (!bulk.value.trim()) return;
            const x = await api('/api/items_op', { op: 'import', names: bulk.value });
            if (x && x.ok) await again(['导入完成', 'ok']);
            else if (x) msg.show(x.msg || '导入失败', 'err');
          }),
          btn('恢复默认', 'red', async () => {
            if (!confirm('恢复为内置默认物品？')) return;
            const x = await api('/api/items_op', { op: 'reset' });
            if (x && x.ok) await again();
            else if (x) msg.show(x.msg || '恢复失败', 'err');
          })),
        msg)));
    if (note) msg.show(note[0], note[1]);
  }

  const TAB_FUNCS = { recycle: tabRecycle, auto: tabAuto, compose: tabCompose, items: tabItems };

  // -------------------------------------------------------------- 版本管理

  async function pageVersion(draw, live, note) {
    const [v, p] = await Promise.all([api('/api/versions'), api('/api/ports')]);
    if (!v || !p || !live()) return;
    const msg = msgLine();
    const versions = v.versions || [];
    const current = v.current;
    const path = input('', { placeholder: '输入版本目录路径，如 D:/传奇/Mir200 所在目录', id: 'ver-path', style: 'flex:1;min-width:320px' });
    const importVersion = async () => {
      const pth = path.value.trim();
      if (!pth) { msg.show('请输入版本目录路径', 'err'); return; }
      const r = await api('/api/version_add', { path: pth });
      if (!r) return;
      if (r.ok) pageVersion(draw, live, ['导入成功：' + text(r.ver && r.ver.name), 'ok']);
      else msg.show(r.msg || '导入失败', 'err');
    };
    const list = versions.length
      ? h('div', { class: 'vlist' }, versions.map((x) => {
        const name = text(x.name);
        const cur = current !== null && current !== undefined && name === text(current);
        return h('div', {
          class: 'ver' + (cur ? ' current' : ''),
          'data-name': name,
          onclick: async () => {
            const r = await api('/api/version_select', { name });
            if (r && live()) pageVersion(draw, live);
          },
        }, h('div', null, name + (cur ? ' ✓' : '')), h('div', { class: 'ver-engine' }, text(x.engine)));
      }))
      : emptyText('未导入版本');

    const info = h('pre', { class: 'box short', id: 'ver-info' }, text(p.info));
    const portBox = h('div');
    const drawPorts = (ports) => {
      const inputs = [];
      if (!ports.length) {
        portBox.replaceChildren(emptyText('未检测到端口项，请先导入版本'));
        return;
      }
      const grid = h('div', { class: 'stack' });
      for (const e of ports) {
        // One row per line: a key stands in several sections with its own value in each.
        const sec = text(e[3]);
        const inp = input(text(e[2]), { class: 'w90', 'data-key': text(e[0]), 'data-line': String(e[1]), 'data-section': sec });
        inputs.push([e[1], text(e[0]), inp, text(e[2]).trim()]);
        grid.append(h('div', { class: 'row' },
          h('span', { style: 'min-width:110px;color:#64748b' }, sec ? '[' + sec + ']' : ''),
          h('span', { style: 'min-width:110px' }, text(e[0])), inp));
      }
      portBox.replaceChildren(grid, btn('保存端口到版本配置', 'green', async () => {
        // Only the changed lines are sent, each by its line and key.
        const ports2 = [];
        for (const [line, k, inp, was] of inputs) {
          if (inp.value.trim() !== was) ports2.push({ line, key: k, value: inp.value.trim() });
        }
        if (!ports2.length) { msg.show('端口没有改动'); return; }
        const r = await api('/api/ports_save', { ports: ports2 });
        if (!r) return;
        const msgs = Array.isArray(r.msgs) ? r.msgs.map(text) : [];
        if (r.ok) msg.show(msgs.join('; '), 'ok');
        else msg.show(r.msg || msgs.join('; ') || '保存失败', 'err');
        const again = await api('/api/ports');
        if (again && live()) {
          info.textContent = text(again.info);
          drawPorts(again.ports || []);
        }
      }));
    };
    drawPorts(p.ports || []);

    const mapId = input('100', { id: 'map-id' });
    const mapName = input('新地图', { id: 'map-name' });
    const mapParams = input('', { placeholder: '如：安全区', id: 'map-params' });
    const showReply = (r) => {
      if (!r) return;
      msg.show(r.msg || '写入失败', r.ok ? 'ok' : 'err');
    };
    const npcF = {
      name: input('新NPC', { id: 'npc-name' }), map: input('0', { id: 'npc-map' }), x: input('330', { id: 'npc-x' }),
      y: input('270', { id: 'npc-y' }), script: input('', { id: 'npc-script' }), range: input('0', { id: 'npc-range' }),
      dir: input('0', { id: 'npc-dir' }),
    };
    const npcType = select([['普通NPC', '普通NPC'], ['商人NPC', '商人NPC']], { id: 'npc-type' });
    const lab = (t, el) => h('label', null, t, el);

    draw(
      card('版本管理（可导入多个，点击切换）',
        h('div', { class: 'row' }, path, btn('导入版本', 'green', importVersion)), list),
      card('当前版本信息', info),
      h('div', { class: 'cols' },
        card('一键设置端口（开新区）', portBox),
        card('一键增加地图', h('div', { class: 'stack' },
          lab('地图编号', mapId), lab('地图名称', mapName), lab('地图参数(可空)', mapParams)),
        btn('写入版本MapInfo.txt', 'green', async () => {
          const id = mapId.value.trim();
          const nm = mapName.value.trim();
          if (!id || !nm) { msg.show('请填写地图编号和名称', 'err'); return; }
          showReply(await api('/api/map_add', { id, name: nm, params: mapParams.value.trim() }));
        })),
        card('一键增加NPC', h('div', { class: 'stack' },
          lab('NPC名', npcF.name), lab('地图', npcF.map), lab('X', npcF.x), lab('Y', npcF.y),
          lab('脚本名(可空)', npcF.script), lab('范围', npcF.range), lab('朝向', npcF.dir), lab('类型', npcType)),
        btn('写入版本配置', 'green', async () => {
          const nm = npcF.name.value.trim();
          if (!nm) { msg.show('请填写NPC名称', 'err'); return; }
          showReply(await api('/api/npc_add', {
            name: nm,
            map: npcF.map.value.trim(),
            x: npcF.x.value.trim(),
            y: npcF.y.value.trim(),
            script: npcF.script.value.trim(),
            range: npcF.range.value.trim(),
            dir: npcF.dir.value.trim(),
            type: npcType.options[npcType.selectedIndex].text,
          }));
        }))),
      h('div', { class: 'card', id: 'ver-msg-card' }, msg));
    if (note) msg.show(note[0], note[1]);
  }

  // ------------------------------------------------------------ 服务器管理

  async function pageServer(draw, live) {
    const r = await api('/api/servers');
    if (!r || !live()) return;
    const servers = Array.isArray(r.servers) ? r.servers : [];
    const loadMsg = msgLine();
    if (!r.ok) loadMsg.show(r.msg || '读取服务器列表失败', 'err');
    const redraw = () => { if (live()) pageServer(draw, live); };
    const rows = servers.length
      ? servers.map((s, i) => h('tr', null,
        ['name', 'ip', 'port', 'user', 'pw', 'note'].map((k) => h('td', null, text(s[k]))),
        h('td', null,
          smallBtn('测试', 'gray', async () => {
            const x = await api('/api/server_test', { index: i });
            alert(x ? text(x.msg) : '测试失败');
          }),
          smallBtn('删除', 'red', async () => {
            if (!confirm('确定删除该服务器？')) return;
            const x = await api('/api/server_del', { index: i });
            if (x && x.ok) redraw();
            else if (x) alert(x.msg || '删除失败');
          }))))
      : [h('tr', null, h('td', { colspan: '7', class: 'empty' }, '暂无服务器'))];

    const f = {
      name: input('', { id: 'sv-name' }), ip: input('', { id: 'sv-ip' }), port: input('21', { id: 'sv-port' }),
      user: input('', { id: 'sv-user' }), pw: h('input', { type: 'password', id: 'sv-pw', autocomplete: 'new-password' }),
      note: input('', { id: 'sv-note' }),
    };
    const lab = (t, el) => h('label', null, t, el);
    const save = async () => {
      const name = f.name.value.trim();
      const ip = f.ip.value.trim();
      if (!name || !ip) { alert('请填写名称和IP'); return; }
      const x = await api('/api/server_add', {
        name, ip, port: f.port.value.trim(), user: f.user.value.trim(), pw: f.pw.value, note: f.note.value.trim(),
      });
      if (!x) return;
      if (x.ok) redraw();
      else alert(x.msg || '保存失败');
    };

    const target = select(servers.length
      ? servers.map((s, i) => [i, text(s.name) + '(' + text(s.ip) + ')'])
      : [[-1, '请先添加服务器']], { id: 'ftp-server' });
    const remote = input('', { placeholder: '留空则传到服务器默认目录', id: 'ftp-dir', style: 'min-width:260px' });
    const file = h('input', { type: 'file', id: 'ftp-file' });
    const ftpMsg = msgLine();
    const upload = async () => {
      const idx = Number(target.value);
      if (!(idx >= 0)) { ftpMsg.show('请先添加并选择服务器', 'err'); return; }
      const fl = file.files && file.files[0];
      if (!fl) { ftpMsg.show('请选择要上传的文件', 'err'); return; }
      let b64;
      try { b64 = await fileToB64(fl); } catch (e) { ftpMsg.show('上传失败', 'err'); return; }
      ftpMsg.show('上传中...');
      const x = await api('/api/ftp_upload', { index: idx, name: fl.name, content_b64: b64, remote_path: remote.value.trim() });
      if (!x) return;
      if (x.ok) ftpMsg.show('上传成功：' + text(x.msg), 'ok');
      else ftpMsg.show(x.msg || '上传失败', 'err');
    };

    draw(
      card('3389/游戏服务器管理（仅本人可见）', loadMsg.textContent ? loadMsg : null,
        h('div', { class: 'scroll' }, table(['名称', 'IP', '端口', '账号', '密码', '备注', '操作'], rows))),
      card('新增服务器',
        h('div', { class: 'row' }, lab('名称 ', f.name), lab('IP ', f.ip), lab('端口 ', f.port)),
        h('div', { class: 'row' }, lab('账号 ', f.user), lab('密码 ', f.pw), lab('备注 ', f.note)),
        btn('保存服务器', 'green', save)),
      card('一键上传文件到服务器（FTP）',
        h('div', { class: 'row' }, '选择服务器', target),
        h('div', { class: 'row' }, '远程目录(如 /wwwroot/...)', remote),
        h('div', { class: 'row' }, file, btn('上传', 'blue', upload)),
        ftpMsg));
  }

  // -------------------------------------------------------------- 界面文字

  async function pageUi(draw, live) {
    const r = await api('/api/ui');
    if (!r || !live()) return;
    const msg = msgLine();
    const items = Array.isArray(r.items) ? r.items : [];
    if (!r.ok) msg.show(r.msg || '读取失败', 'err');
    const inputs = [];
    const rows = items.map((it) => {
      const key = text(it[0]);
      const inp = input(text(it[1]), { 'data-key': key });
      inputs.push([key, inp]);
      return h('tr', null, h('td', null, key), h('td', null, inp), h('td', { class: 'hint' }, text(it[2])));
    });
    const saveAll = async () => {
      const texts = {};
      for (const [k, inp] of inputs) texts[k] = inp.value;
      const x = await api('/api/ui_save', { texts });
      if (!x) return;
      if (x.ok) msg.show('已保存并在线生效', 'ok');
      else msg.show(x.msg || '保存失败', 'err');
    };
    const reset = async () => {
      if (!confirm('恢复所有界面文字为默认？')) return;
      const x = await api('/api/ui_reset', {});
      if (!x) return;
      if (x.ok) pageUi(draw, live);
      else msg.show(x.msg || '恢复失败', 'err');
    };
    draw(card('界面文字在线修改',
      h('div', { class: 'row' }, btn('保存全部修改', 'green', saveAll), btn('恢复默认文字', 'red', reset)),
      msg,
      h('div', { class: 'scroll', style: 'max-height:520px' },
        table(['配置键', '当前文字（可改）', '默认值'], rows))));
  }

  const PAGE_FUNCS = {
    dash: pageDash,
    mon: pageMon,
    script: pageScript,
    equip: pageEquip,
    version: pageVersion,
    server: pageServer,
    ui: pageUi,
  };

  // ------------------------------------------------------------------ start

  async function start() {
    $('login-btn').addEventListener('click', doLogin);
    $('login-pass').addEventListener('keydown', (e) => { if (e.key === 'Enter') doLogin(); });
    $('login-user').addEventListener('keydown', (e) => { if (e.key === 'Enter') $('login-pass').focus(); });
    $('logout-btn').addEventListener('click', async () => {
      await api('/api/logout', {});
      showLogin();
    });
    if (!state.token) { showLogin(); return; }
    const r = await api('/api/me');
    if (r && r.ok) enterMain(r.user);
    else if (r) showLogin();
  }

  start();
})();
