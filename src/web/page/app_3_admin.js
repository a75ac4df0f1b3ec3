  // (third part of the page script: versions, servers, UI texts and the start)

  // -------------------------------------------------------------- 版本管理

  async function pageVersion(draw, live, note) {
    const [v, p] = await Promise.all([api('/api/versions'), api('/api/ports')]);
    if (!v || !p || !live()) return;
    const msg = msgLine();
    const versions = v.versions || [];
    const current = v.current;
    const path = input('', { placeholder: '输入版本目录路径，如 D:/传奇/Mir200 所在目录', id: 'ver-path', class: 'grow' });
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
          h('span', { class: 'port-sec' }, sec ? '[' + sec + ']' : ''),
          h('span', { class: 'port-key' }, text(e[0])), inp));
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
    else if (r.msg) loadMsg.show(r.msg, 'err');
    const redraw = () => { if (live()) pageServer(draw, live); };
    const rowOf = (s, i) => ({ index: i, name: text(s.name), ip: text(s.ip), port: text(s.port) });
    const rows = servers.length
      ? servers.map((s, i) => h('tr', null,
        ['name', 'ip', 'port', 'user', 'pw', 'note'].map((k) =>
          h('td', null, text(s[k]) + (k === 'name' && s.unsynced ? '（未同步）' : ''))),
        h('td', null,
          smallBtn('测试', 'gray', async () => {
            const x = await api('/api/server_test', rowOf(s, i));
            alert(x ? text(x.msg) : '测试失败');
          }),
          smallBtn('删除', 'red', async () => {
            if (!confirm('确定删除该服务器？')) return;
            // The row's record goes with its index: a list changed meanwhile
            // is refused instead of losing another server.
            const x = await api('/api/server_del', rowOf(s, i));
            if (x && x.ok) redraw();
            else if (x) { alert(x.msg || '删除失败'); redraw(); }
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
    const remote = input('', { placeholder: '留空则传到服务器默认目录', id: 'ftp-dir', class: 'grow' });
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
      const cur = text(it[1]);
      // A text with line breaks is edited in a text area, which keeps them.
      const multi = cur.includes('\n') || text(it[2]).includes('\n');
      const inp = multi
        ? h('textarea', { 'data-key': key, rows: String(Math.min(8, cur.split('\n').length + 1)), value: cur })
        : input(cur, { 'data-key': key });
      inputs.push([key, inp, cur]);
      return h('tr', null, h('td', { class: 'ui-key' }, key), h('td', { class: 'ui-edit' }, inp),
        h('td', { class: 'hint ui-def' }, text(it[2])));
    });
    const saveAll = async () => {
      // Only what the operator changed is sent: the other texts stay as
      // stored, also when someone else changed them meanwhile.
      const texts = {};
      for (const [k, inp, was] of inputs) if (inp.value !== was) texts[k] = inp.value;
      if (!Object.keys(texts).length) { msg.show('没有改动的文字'); return; }
      const x = await api('/api/ui_save', { texts });
      if (!x) return;
      if (x.ok) {
        for (const entry of inputs) if (Object.prototype.hasOwnProperty.call(texts, entry[0])) entry[2] = texts[entry[0]];
        msg.show('已保存并在线生效', 'ok');
      } else msg.show(x.msg || '保存失败', 'err');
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
      h('div', { class: 'scroll ui-table', style: 'max-height:520px' },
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
