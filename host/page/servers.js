'use strict';
// The servers section: the list poll, the tiles, the detail view with its
// left card (live values, actions, the job box) and its tabbed right card,
// the overview tab with the backup box, and the following of server jobs.
//
// The refresh contract: every poll redraws the list, or in the detail view
// only the left card and the overview facts. A pane the member works in
// (console, settings, backup box, any other tab) is drawn in full only when
// the server or the tab changes, or when a pane clears S.drawn.

S.err = ''; // message of the last failed list poll
S.drawn = ''; // what the right card shows: server id + "/" + tab
S.stHTML = ''; // last markup of the overview facts
S.listGen = 0; // the newest list poll; answers of older ones are dropped
S.listLoaded = false; // a list poll has answered since the page started

const LIST_MS = 3000;
const LIST_FAIL_MS = 8000;
const JOB_MS = 1200;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The one way to the management service.
function goCallOp(op, params) {
  return hostCall('goCall', op, params === undefined ? null : params);
}

// The record of a server in the latest list.
function gsRec(id) {
  return S.list.find((g) => g && g.id === id) || null;
}

function gsName(g) {
  return (g && (g.label || g.id)) || '';
}

function gsRunning(g) {
  return !!g && (g.state === 'running' || g.state === 'starting');
}

function gsAddr(g) {
  const host = (S.acc && S.acc.host) || '';
  return host + ':' + (g.port == null ? '' : g.port);
}

// The list poll is the screen's one chain: the servers section shown, a
// member record loaded, and this call the newest.
function listShown() {
  return S.top === 'servers' && !!S.me;
}

// ---- the list poll -----------------------------------------------------------

async function loadList() {
  clearTimeout(S.timer);
  S.timer = 0;
  if (!listShown()) return;
  const gen = ++S.listGen;
  let ok = true;
  try {
    const r = await goCallOp('gs.list', null);
    if (gen !== S.listGen || !listShown()) return;
    S.list = Array.isArray(r) ? r.filter((g) => g && typeof g === 'object') : [];
    S.listLoaded = true;
    const recovered = !!S.err;
    if (recovered || S.listN % 40 === 0) checkUpdate();
    if (!recovered) S.listN++;
    S.err = '';
  } catch (e) {
    if (gen !== S.listGen || !listShown()) return;
    S.err = errText(e) || L('error');
    ok = false;
  }
  try {
    drawServers();
  } catch (e) {
    console.error(e); // a pane that failed to draw must not end the poll
  }
  clearTimeout(S.timer);
  S.timer = setTimeout(loadList, ok ? LIST_MS : LIST_FAIL_MS);
}

// ---- the list ----------------------------------------------------------------

function drawServers() {
  if (S.view === 'detail') return drawDetail();
  S.drawn = '';
  const head = `<h2>${L('mine')}</h2><p class="quiet">${L('mine_hint')}</p>`;
  if (S.listLang !== LANG) $('#main').innerHTML = ''; // a language switch draws all anew
  S.listLang = LANG;
  const err = S.err ? errNote(S.err) : '';
  const grid = $('#gsTiles');
  // A redraw with the same servers in the same order moves only the live
  // figures of each tile in place: the meters animate to their new width,
  // and keyboard focus on a tile survives the poll.
  if (grid && grid.isConnected && grid.children.length === S.list.length &&
      S.list.every((g, i) => grid.children[i].dataset.id === String(g.id))) {
    const note = $('#gsErr');
    if (note._err !== err) {
      note.innerHTML = err;
      note._err = err;
    }
    S.list.forEach((g, i) => tileUpdate(grid.children[i], g));
    return;
  }
  const body = S.list.length
    ? `<div class="tiles" id="gsTiles">${S.list.map((g) => `<button class="tile" data-act="gsOpen" data-id="${esc(g.id)}">${tileInner(g)}</button>`).join('')}</div>`
    : S.listLoaded ? `<div class="note">${L('none')}</div>` : `<p class="quiet">${L('loading')}</p>`;
  showMain(`${head}<div id="gsErr">${err}</div>${body}`);
  $('#gsErr')._err = err;
  const tiles = $('#gsTiles');
  if (tiles) S.list.forEach((g, i) => { tiles.children[i]._sig = tileSig(g); });
}

// The icon box, filled with the server's colour at low opacity.
function iconBox(g) {
  const c = typeof g.color === 'string' && /^#[0-9a-fA-F]{6}$/.test(g.color) ? ` style="background:${g.color}22"` : '';
  return `<span class="gicon"${c}>${esc(g.icon || '🎮')}</span>`;
}

function playersText(g) {
  return Number(g.players) < 0 ? '–' : esc(g.players);
}

function ramPct(live) {
  const max = Number(live.memMax) || 0;
  return max ? ((Number(live.memUsed) || 0) / max) * 100 : 0;
}

function playersPlain(g) {
  return (Number(g.players) < 0 ? '–' : String(g.players)) + ' / ' + (g.maxPlayers == null ? '' : String(g.maxPlayers));
}

function tileInner(g) {
  let h = `<span class="ghead">${iconBox(g)}<span class="gname"><b>${esc(gsName(g))}</b>` +
    `<span class="quiet small">${esc(g.recipeName)}</span></span>${badge(g)}</span>` +
    `<span class="mono small quiet gaddr">${esc(gsAddr(g))}</span>`;
  const live = g.live;
  if (live && typeof live === 'object') {
    h += meter(L('cpu'), live.cpu, esc(Math.round(Number(live.cpu) || 0)) + ' %');
    h += meter(L('ram'), ramPct(live), esc(fmtB(live.memUsed)));
  }
  if (g.players != null) h += kv(L('players'), esc(playersPlain(g)));
  return h;
}

// What decides a tile's structure; the rest moves in place.
function tileSig(g) {
  const live = !!g.live && typeof g.live === 'object';
  return [gsName(g), g.recipeName, badge(g), gsAddr(g), g.icon, g.color, live, g.players != null].join('\u0001');
}

function tileUpdate(el, g) {
  const sig = tileSig(g);
  if (el._sig !== sig) {
    el.innerHTML = tileInner(g);
    el._sig = sig;
    el._parts = null;
    return;
  }
  // The nodes a poll moves, found once per drawing of the tile.
  let parts = el._parts;
  if (!parts) {
    parts = el._parts = { meters: Array.from(el.querySelectorAll('.meter'), meterParts), players: el.querySelector('.kv > :last-child') };
  }
  const live = g.live;
  if (live && typeof live === 'object' && parts.meters.length === 2) {
    setMeter(parts.meters[0], live.cpu, Math.round(Number(live.cpu) || 0) + ' %');
    setMeter(parts.meters[1], ramPct(live), fmtB(live.memUsed));
  }
  if (g.players != null) setText(parts.players, playersPlain(g));
}

function setText(el, text) {
  if (el && el.textContent !== text) el.textContent = text;
}

function meterParts(m) {
  return { bar: m.querySelector('.bar i'), value: m.lastElementChild, p: null, c: null };
}

// Moves a meter drawn by meter() to a new level and value.
function setMeter(m, p, text) {
  const w = clampPct(p);
  if (m.bar && m.p !== w) {
    m.bar.style.width = w + '%';
    m.p = w;
    const c = col(p);
    if (m.c !== c) {
      m.bar.style.background = c;
      m.c = c;
    }
  }
  setText(m.value, text);
}

act('gsOpen', (el) => {
  S.view = 'detail';
  S.sel = el.dataset.id;
  S.tab = 'status';
  S.drawn = '';
  drawDetail();
});

// ---- the detail view ---------------------------------------------------------

// The tabs in their order, each with the rule that offers it.
const GS_TABS = [
  ['status', () => true],
  ['console', (g) => has(g, 'see.console')],
  ['filter', (g) => has(g, 'see.console')],
  ['settings', (g) => has(g, 'see.settings')],
  ['mods', (g) => !!g.modsOn && has(g, 'do.mods')],
  ['cfgs', (g) => !!g.modsOn && has(g, 'do.mods') && g.modKind === 'thunderstore'],
  ['plugins', (g) => !!g.modsOn && has(g, 'do.mods')],
  ['pack', (g) => !!g.modsOn && has(g, 'do.mods')],
  ['shop', (g) => has(g, 'do.shop')],
  ['orders', (g) => has(g, 'do.orders')],
  ['names', (g) => has(g, 'see.players')],
  ['guard', (g) => !!g.guard && (has(g, 'do.kick') || has(g, 'do.guard'))],
  ['map', (g) => !!g.map && has(g, 'see.map')],
  ['waechter', (g) => !!g.waechter && (has(g, 'do.kick') || has(g, 'do.guard') || has(g, 'see.map'))],
  ['files', (g) => has(g, 'see.files')],
  ['log', (g) => has(g, 'see.audit')],
];

// The page function that draws each tab other than the overview.
const GS_PANES = {
  console: 'consolePane', filter: 'filterPane', settings: 'settingsPane', cfgs: 'cfgsPane',
  mods: 'modsPane', pack: 'packPane', plugins: 'pluginsPane', shop: 'shopPane', orders: 'ordersPane',
  names: 'namesPane', guard: 'guardPane', map: 'mapPane', waechter: 'wdPane', files: 'filesPane', log: 'logPane',
};

function detailTabs(g) {
  return GS_TABS.filter(([, ok]) => ok(g)).map(([t]) => t);
}

function tabBar(tabs) {
  return tabs.map((t) => `<button class="tab${t === S.tab ? ' sel' : ''}" role="tab" aria-selected="${t === S.tab}" ` +
    `data-act="gsTab" data-tab="${t}">${L('t_' + t)}</button>`).join('');
}

function drawDetail() {
  const g = gsRec(S.sel);
  if (!g) {
    callPane('stopConsole');
    S.view = 'list';
    S.drawn = '';
    return drawServers();
  }
  const tabs = detailTabs(g);
  if (!tabs.includes(S.tab)) S.tab = 'status';
  const left = leftHTML(g);
  const key = g.id + '/' + S.tab;
  const pane = $('#dPane');
  // A switch of language draws everything anew, like the list.
  if (pane && S.drawn === key && S.dLang === LANG) return liveDetail(g, tabs, left);

  callPane('stopConsole');
  S.drawn = key;
  S.dLang = LANG;
  S.stHTML = '';
  S.leftHTML = left;
  showMain(`<p><button class="btn" id="dBack" data-act="gsBack">${L('back')}</button></p>
<div class="detail">
<div class="card dleft" id="dLeft">${left}</div>
<div class="card dright"><div class="dtabs" role="tablist" id="dTabs" data-tabs="${tabs.join(' ')}">${tabBar(tabs)}</div>
<div id="dPane"></div></div>
</div>`);
  const p = $('#dPane');
  if (S.tab === 'status') {
    S.stHTML = statusHTML(g);
    p.innerHTML = `<div id="dBackup">${backupHTML(g)}</div><div id="dStatus">${S.stHTML}</div>`;
  } else if (!callPane(GS_PANES[S.tab], g, p)) {
    p.innerHTML = `<div class="note">${L('t_soon')}</div>`;
  }
}

// A poll's refresh of an unchanged view: the left card, the overview facts
// when they changed, the tab bar when the offered tabs changed, and the
// settings pane's template notice. Nothing else in the right card is touched.
function liveDetail(g, tabs, left) {
  const lc = $('#dLeft');
  if (lc && S.leftHTML !== left) {
    // Keep the keyboard on the same action across the redraw.
    const f = document.activeElement;
    const again = f && lc.contains(f) && f.dataset ? f.dataset.a || f.dataset.act : '';
    lc.innerHTML = left;
    S.leftHTML = left;
    if (again) {
      const el = lc.querySelector(`[data-a="${again}"]`) || lc.querySelector(`[data-act="${again}"]`);
      if (el && !el.disabled) el.focus();
    }
  }
  const bar = $('#dTabs');
  if (bar && bar.dataset.tabs !== tabs.join(' ')) {
    bar.innerHTML = tabBar(tabs);
    bar.dataset.tabs = tabs.join(' ');
  }
  if (S.tab === 'status') {
    const st = statusHTML(g);
    const el = $('#dStatus');
    if (el && st !== S.stHTML) {
      el.innerHTML = st;
      S.stHTML = st;
    }
  } else if (S.tab === 'settings') {
    callPane('settingsLive', g);
  }
}

act('gsBack', () => {
  callPane('stopConsole');
  S.view = 'list';
  S.drawn = '';
  drawServers();
});

act('gsTab', (el) => {
  S.tab = el.dataset.tab;
  S.drawn = '';
  drawDetail();
});

// ---- the left card -----------------------------------------------------------

function leftHTML(g) {
  const addr = gsAddr(g);
  let h = `<div class="ghead">${iconBox(g)}<span class="gname"><b>${esc(gsName(g))}</b>` +
    `<span class="quiet small">${esc(g.recipeName)}</span></span>${badge(g)}</div>` +
    `<p class="addr"><span class="mono">${esc(addr)}</span> <button class="btn mini" data-copy="${esc(addr)}">⧉ ${L('copy')}</button></p>`;
  const live = g.live && typeof g.live === 'object' ? g.live : null;
  const run = gsRunning(g);
  if (live && run) {
    const ram = ramPct(live);
    h += '<div class="rings">' +
      `<div class="ringbox">${ring(live.cpu, 88, L('cpu'))}<b>${L('cpu')}</b>` +
      `<span class="quiet small">${L('cores', esc((Number(live.cpuCores) || 0).toFixed(2)), esc(live.cpus))}</span></div>` +
      `<div class="ringbox">${ring(ram, 88, L('ram'))}<b>${L('ram')}</b>` +
      `<span class="quiet small">${esc(fmtB(live.memUsed))} / ${esc(fmtB(live.memMax))}</span></div>`;
    if (g.players != null) {
      h += `<div class="ringbox"><span class="bignum">${playersText(g)}<small> / ${esc(g.maxPlayers)}</small></span>` +
        `<b>${L('players')}</b></div>`;
    }
    h += '</div>';
  }
  if (live && live.since && run) h += kv(L('since'), esc(fmtUp(live.since)));
  if (g.restarts != null) h += kv(L('crashes'), esc(g.restarts));
  h += kv(L('ports'), esc(g.ports));
  const dis = g.busy ? ' disabled' : '';
  const btn = (a, cls) => `<button class="btn${cls}" data-act="gsAct" data-a="${a}" data-id="${esc(g.id)}"${dis}>${L(a)}</button>`;
  let acts = '';
  if (!run && has(g, 'do.start')) acts += btn('start', ' primary');
  if (run && has(g, 'do.stop')) acts += btn('stop', '');
  if (run && has(g, 'do.restart')) acts += btn('restart', '');
  if (has(g, 'do.update')) acts += btn('update', '');
  if (acts) h += `<div class="row acts">${acts}</div>`;
  h += jobHTML(S.jobs[g.id]);
  return h;
}

// Start runs at once; the others ask first. The buttons stay as they are
// while the call is under way: the next poll's busy flag disables them.
act('gsAct', async (el) => {
  const id = el.dataset.id;
  const a = el.dataset.a;
  const g = gsRec(id) || { id };
  if (a !== 'start' && !(await ask(L('ask_t'), L('ask_' + a, esc(gsName(g))), L(a)))) return;
  let r;
  try {
    r = a === 'update' ? await goCallOp('gs.update', { id }) : await goCallOp('gs.action', { id, action: a });
  } catch (e) {
    return fail(e);
  }
  if (r && r.job) followJob(id, r.job);
});

// ---- jobs --------------------------------------------------------------------

// A "PROGRESS pct step words…" line as {pct, step}; null for any other line.
// The step text is the catalogue's "step_" text, else the line's own words.
function jobProgress(line) {
  if (typeof line !== 'string' || !line.startsWith('PROGRESS ')) return null;
  const f = line.split(' ');
  const pct = parseInt(f[1], 10);
  const key = 'step_' + (f[2] || '');
  return { pct: Number.isFinite(pct) ? pct : 0, step: hasText(key) ? T[LANG][key] : f.slice(3).join(' ') };
}

// The last progress line of a job reply, or null.
function lastProgress(lines) {
  if (!Array.isArray(lines)) return null;
  for (let i = lines.length - 1; i >= 0; i--) if (jobProgress(lines[i])) return lines[i];
  return null;
}

// Takes a job reply into a job state.
function jobRead(j, r) {
  r = r && typeof r === 'object' ? r : {};
  j.done = !!r.done;
  j.ok = !!r.ok;
  const err = LANG === 'en' && r.errorEn ? r.errorEn : r.error;
  j.error = err == null ? '' : String(err);
  const last = lastProgress(r.lines);
  if (last != null) {
    const p = jobProgress(last);
    j.pct = p.pct;
    j.step = p.step;
  }
  return j;
}

function jobHTML(j) {
  if (!j) return '';
  let h = '<div class="job">';
  if (!j.done && j.pct != null) {
    const p = Math.min(100, Math.max(0, j.pct));
    h += `<div class="jbar"><i style="width:${p}%"></i></div><div class="small">${esc(j.pct)} % · ${esc(j.step)}</div>`;
  }
  if (j.done) h += j.ok ? `<div class="note ok">${L('job_ok')}</div>` : `<div class="note err">${L('job_err', esc(j.error))}</div>`;
  else h += `<p class="quiet small">${L('job_in_console')}</p>`;
  return h + '</div>';
}

// Follows a job in its server's left card until it ends or a newer job of
// the same server replaces it. Locking the page ends the following quietly.
async function followJob(gid, id) {
  const j = { id, pct: null, step: '', done: false, ok: false, error: '' };
  S.jobs[gid] = j;
  const epoch = S.epoch;
  const current = () => S.jobs[gid] === j && S.epoch === epoch;
  const show = () => {
    if (S.top === 'servers' && S.me && S.view === 'detail' && S.sel === gid && $('#dPane')) drawDetail();
  };
  show();
  while (!j.done && current()) {
    try {
      jobRead(j, await goCallOp('job', id));
    } catch (e) {
      if (!current()) break;
      j.done = true;
      j.ok = false;
      j.error = errText(e);
    }
    if (!current()) break;
    show();
    if (!j.done) await sleep(JOB_MS);
  }
  if (S.epoch !== epoch && S.jobs[gid] === j) delete S.jobs[gid];
  return j;
}

// Polls a job until it is done and answers its last reply; onStep gets the
// last progress line of every reply. A failed poll ends it as failed.
async function waitJob(id, onStep) {
  for (;;) {
    let r;
    try {
      r = await goCallOp('job', id);
    } catch (e) {
      return { done: true, ok: false, error: errText(e), lines: [] };
    }
    r = r && typeof r === 'object' ? r : {};
    const last = lastProgress(r.lines);
    if (last != null && onStep) onStep(last);
    if (r.done) return r;
    await sleep(JOB_MS);
  }
}

// ---- texts of setting definitions ------------------------------------------

function defLabel(d) {
  if (LANG === 'en') return String(d.labelEn || d.label || d.key || '');
  return String(d.label || d.key || '');
}

function defHint(d) {
  return String((LANG === 'en' && d.hintEn) || d.hint || '');
}

function defGroup(d) {
  return String((LANG === 'en' && d.groupEn) || d.group || '');
}

// The display name of a definition's choice number i, or "" when it has none.
function choiceName(d, i) {
  const de = Array.isArray(d.choiceLabels) ? d.choiceLabels : [];
  const en = Array.isArray(d.choiceLabelsEn) ? d.choiceLabelsEn : [];
  const name = LANG === 'en' && en[i] != null && en[i] !== '' ? en[i] : de[i];
  return name == null ? '' : String(name);
}

const SECRET = '••••••';

// The overview's value text of a setting (markup).
function ovValue(d, v) {
  v = v == null ? '' : String(v);
  if (v === SECRET) return `<span class="quiet">${L('o_secret')}</span>`;
  switch (d.kind) {
    case 'bool':
      return v === '1' ? '✔ ' + L('yes') : '✖ ' + L('no');
    case 'choice': {
      const i = Array.isArray(d.choices) ? d.choices.map(String).indexOf(v) : -1;
      const name = i >= 0 ? choiceName(d, i) : '';
      return name ? esc(name) : v ? esc(v) : '–';
    }
    case 'password':
      return v ? SECRET : '–';
    default: {
      if (!v) return '–';
      const cs = Array.from(v);
      return cs.length > 80 ? esc(cs.slice(0, 80).join('')) + '…' : esc(v);
    }
  }
}

// ---- the overview tab --------------------------------------------------------

function memText(mb) {
  mb = Number(mb) || 0;
  if (!mb) return '–';
  return (mb % 1024 === 0 ? String(mb / 1024) : (mb / 1024).toFixed(1)) + ' GB';
}

const isSet = (v) => v != null && v !== '';

function statusHTML(g) {
  let h = '';
  const errs = Array.isArray(g.errors) ? g.errors : [];
  if (errs.length) {
    const text = errs.join('\n');
    h += `<div class="note err"><b>${L('errors')}</b><pre class="con errs">${esc(text)}</pre>` +
      `<button class="btn mini" data-copy="${esc(text)}">⧉ ${L('copy')}</button></div>`;
  }
  h += `<h3>${L('o_server')}</h3><div class="grid2">` +
    kv(L('o_game'), esc(g.recipeName)) + kv(L('o_state'), badge(g)) + kv(L('o_addr'), esc(gsAddr(g))) +
    kv(L('ports'), esc(g.ports)) + kv(L('o_mem'), esc(memText(g.memoryMb))) + kv(L('o_cpu'), isSet(g.cpus) && g.cpus !== 0 ? esc(g.cpus) : '–');
  if (isSet(g.maxPlayers)) h += kv(L('o_slots'), esc(g.maxPlayers));
  if (isSet(g.version)) h += kv(L('o_build'), esc(g.version));
  if (isSet(g.created)) h += kv(L('o_created'), esc(g.created));
  if (isSet(g.updated)) h += kv(L('o_updated'), esc(g.updated));
  h += '</div>';
  if (g.modsOn) {
    const list = (a) => (Array.isArray(a) && a.length ? esc(a.join(', ')) : L('o_none'));
    h += `<h3>${L('o_mods')}</h3><div class="grid2">${kv(L('o_mods_srv'), list(g.modsActive))}${kv(L('o_mods_cli'), list(g.modsClient))}</div>`;
  }
  const defs = Array.isArray(g.defs) ? g.defs.filter((d) => d && typeof d === 'object') : [];
  if (defs.length) {
    const vals = g.settings && typeof g.settings === 'object' ? g.settings : {};
    let last = '';
    h += `<h3>${L('o_settings')}</h3><div class="grid2">`;
    for (const d of defs) {
      const grp = defGroup(d);
      if (grp && grp !== last) {
        h += `<div class="sgh">${esc(grp)}</div>`;
        last = grp;
      }
      h += kv(esc(defLabel(d)), ovValue(d, vals[d.key]));
    }
    h += '</div>';
  }
  return h + `<p class="quiet small">🔒 ${L('locked_note')}</p>`;
}

// ---- the backup box ----------------------------------------------------------

function backupOf(g) {
  const b = g.backup && typeof g.backup === 'object' ? g.backup : {};
  const yes = (v, d) => (v == null ? d : !!v);
  return { on: yes(b.on, false), mods: yes(b.mods, true), config: yes(b.config, true), saves: yes(b.saves, true), keep: Number(b.keep) || 5 };
}

// The number of backups to keep as typed: a decimal integer, 5 when it does
// not read as one or reads 0, then held to 1…20.
function keepValue(text) {
  const n = parseInt(String(text == null ? '' : text).trim(), 10);
  if (!Number.isFinite(n) || n === 0) return 5;
  return Math.min(20, Math.max(1, n));
}

function backupHTML(g) {
  const b = backupOf(g);
  const mgr = !!(S.me && S.me.manager);
  const dis = mgr ? '' : ' disabled';
  const chk = (id, on, label) => `<label class="chk"><input type="checkbox" id="${id}"${on ? ' checked' : ''}${dis}> ${label}</label>`;
  let h = `<div class="box backup"><h3>💾 ${L('b_title')}</h3>` +
    `<label class="chk"><input type="checkbox" id="bkOn" data-act="bkOn"${b.on ? ' checked' : ''}${dis}> ${L('b_on')}</label>` +
    `<div id="bkWhat"${b.on ? '' : ' hidden'}><b>${L('b_what')}</b>`;
  if (g.modsOn) h += chk('bkMods', b.mods, L('b_mods'));
  h += chk('bkConfig', b.config, L('b_config')) + chk('bkSaves', b.saves, L('b_saves')) +
    `<label for="bkKeep">${L('b_keep')}</label><input type="number" id="bkKeep" class="short" min="1" max="20" value="${esc(b.keep)}"${dis}></div>` +
    `<p class="quiet small">${L('b_hint')}</p>` +
    `<p class="small">${L('b_last', g.lastBackup ? esc(g.lastBackup) : L('b_never'))}</p>`;
  if (mgr) h += `<div id="bkMsg"></div><button class="btn primary" data-act="bkSave" data-id="${esc(g.id)}">${L('save')}</button>`;
  else h += `<p class="quiet small">🔒 ${L('b_only_mgr')}</p>`;
  return h + '</div>';
}

act('bkOn', (el) => {
  const what = $('#bkWhat');
  if (what) what.hidden = !el.checked;
});

act('bkSave', async (el) => {
  const id = el.dataset.id;
  const g = gsRec(id) || {};
  const box = (sel) => !!($(sel) && $(sel).checked);
  const backup = {
    on: box('#bkOn'),
    mods: g.modsOn ? box('#bkMods') : false,
    config: box('#bkConfig'),
    saves: box('#bkSaves'),
    keep: keepValue($('#bkKeep') ? $('#bkKeep').value : ''),
  };
  const msg = $('#bkMsg');
  if (msg) msg.innerHTML = '';
  el.disabled = true;
  try {
    await goCallOp('gs.backup.set', { id, backup });
  } catch (e) {
    el.disabled = false;
    if (msg && msg.isConnected) msg.innerHTML = errNote(e);
    return;
  }
  el.disabled = false;
  const rec = gsRec(id);
  if (rec) rec.backup = backup;
  const keep = $('#bkKeep');
  if (keep) keep.value = String(backup.keep);
  if (msg && msg.isConnected) msg.innerHTML = `<div class="note ok">${L('b_saved')}</div>`;
});
