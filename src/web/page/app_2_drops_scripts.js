  // (second part of the page script: drops, scripts and equipment pages)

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

    // The adjustment's messages stand under its buttons, where the operator
    // is, and are scrolled into sight when the page is long.
    const adjMsg = msgLine();
    adjMsg.id = 'adj-msg';
    const adjShow = adjMsg.show;
    adjMsg.show = (t, kind) => {
      adjShow(t, kind);
      if (adjMsg.scrollIntoView) adjMsg.scrollIntoView({ block: 'nearest' });
    };

    async function adjust() {
      const names = state.files.map((f) => text(f.name)).filter((n) => state.sel.has(n));
      if (!names.length) { adjMsg.show('请至少勾选一个文件', 'err'); return; }
      const mode = modeSel.value;
      const body = { names, mode };
      if (mode === 'global') {
        const m = leadingNumber(globalMult.value);
        if (!m) { adjMsg.show('请输入有效倍率', 'err'); return; }
        body.mult = m;
      } else if (mode === 'keyword') {
        const kw = kwInput.value.trim();
        if (!kw) { adjMsg.show('请输入关键词', 'err'); return; }
        const m = leadingNumber(kwMult.value);
        if (!m) { adjMsg.show('请输入有效倍率', 'err'); return; }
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
      adjMsg.show('调整中...');
      const r = await api('/api/mon_adjust', body);
      if (!r) return;
      if (!r.ok) { adjMsg.show(r.msg || '调整失败', 'err'); return; }
      state.files = r.files || state.files;
      drawList();
      const rows = (r.results || []).map((x) => h('tr', null,
        h('td', null, text(x.name)), h('td', null, text(x.changed)), h('td', null, text(x.drops))));
      resultBox.replaceChildren(
        h('div', { class: 'card-title', style: 'margin-top:16px' }, '调整结果'),
        table(['文件', '修改条数', '掉落总数'], rows),
        h('div', { class: 'row', style: 'margin-top:10px' }, btn('下载全部调整后文件', 'green', downloadAll)));
      adjMsg.show('调整完成', 'ok');
    }

    async function downloadAll() {
      for (const f of state.files.slice()) {
        const e = await downloadFile(text(f.name));
        if (e) { adjMsg.show(e, 'err'); return; }
        await new Promise((res) => setTimeout(res, 150));
      }
    }

    draw(
      card('上传爆率文件（可多选）',
        h('div', { class: 'row' }, chooser, btn('上传', 'blue', upload)), msg),
      card('我的爆率文件（勾选参与调整）', listBox),
      card('智能调整',
        h('div', { class: 'row' }, '调整方式：', modeSel),
        modeRows.global, modeRows.keyword, modeRows.tier, adjMsg, resultBox));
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

