'use strict';
// The mod tabs of a server. "Mods" decides what goes into the mod pack: for
// games whose mods are plain folders, the mod folders with where each is
// needed (archives uploaded through the files tab are unpacked first); for
// BepInEx games the recipe, mods of the two mod sites pinned to a version and
// kept as a draft on the page until "Apply". "Mod pack" edits how the pack
// looks to the players: the banner with its visible section and the play
// button's frame colour, the description and the changelog.
// prefix: mods pk ts
// also: packPane shrinkPicture

S.mods = null; // folder mods: the selection and the open pane's state
S.ts = null; // the recipe: the draft, site, search and versions of one server
S.pack = null; // the open mod pack pane's state

const MODS_SIDES = ['off', 'server', 'client', 'both'];
const MODS_TARGETS = ['mods', 'game', 'appdata'];

definePane('mods', {
  open: (g, el) => modsOpen(g, el, false),
  live: modsLive,
  leaves: ['modsOpenDir', 'modsAgain'],
  unsaved: () => modsDirty(S.mods),
  discard() {
    if (S.mods) S.mods.dropped = true;
  },
  close() {
    const st = S.mods;
    if (modsDirty(st) && !st.dropped) keepDraft('mods/' + st.gid, st.choices);
    endPane(S.mods);
    endPane(S.ts);
  },
});

definePane('pack', {
  open: pkOpen,
  unsaved: () => pkDirty(S.pack),
  discard() {
    if (S.pack) S.pack.dropped = true;
  },
  close() {
    const st = S.pack;
    if (pkDirty(st) && !st.dropped) keepDraft('pack/' + st.gid, pkDrafts(st));
    endPane(st);
  },
});

// True while the folder mods' choices differ from the stored ones.
function modsDirty(st) {
  return wanted(st) && !!st.list && modsChanged(st.list.mods, st.choices);
}

// The mods tab; keep asks to keep the selection (the pane's own reload).
function modsPane(g, el, keep) {
  if (keep) return modsOpen(g, el, true);
  return openPane('mods', g, el);
}

function packPane(g, el) {
  return openPane('pack', g, el);
}

// "💾 A backup is made first (Mods, Saves)." when the server backs up
// before changes; "" otherwise.
function modsBackupLine(g) {
  const b = g && g.backup && typeof g.backup === 'object' ? g.backup : null;
  if (!b || !b.on) return '';
  const parts = [];
  if (b.mods !== false) parts.push(L('b_mods'));
  if (b.config !== false) parts.push(L('b_config'));
  if (b.saves !== false) parts.push(L('b_saves'));
  return `<p class="small">💾 ${L('m_backup', parts.join(', '))}</p>`;
}

// The apply button with the stop note above it while the server runs.
function modsApplyHTML(g, act) {
  return (gsRunning(g) ? `<p class="quiet small">${L('m_stopnote')}</p>` : '') +
    `<button class="btn primary" id="modsApply" data-act="${act}"${g.busy ? ' disabled' : ''}>${L('m_apply')}</button>`;
}

const modsPendingHTML = (on) => (on ? `<div class="note err">${L('m_pending')}</div>` : '');

function modsLive(g) {
  const st = g.modKind === 'thunderstore' ? S.ts : S.mods;
  if (!wanted(st) || st.gid !== g.id) return;
  const b = st.el.querySelector('#modsApply');
  if (b && !st.applying) b.disabled = !!g.busy;
}

// The server record to draw with: the latest list's, else the one given.
const modsRec = (st, g) => gsRec(st.gid) || g || { id: st.gid };

// True while the mods tab of this server stands.
const modsTabShows = (gid) => detailShows(gid) && S.tab === 'mods';

// Opens the mods tab of this server afresh (after "Apply").
function modsReopen(gid) {
  const g = gsRec(gid);
  const el = $('#dPane');
  if (g && el && modsTabShows(gid)) modsPane(g, el, false);
}

// ---- folder mods -------------------------------------------------------------

// The list as the pane reads it; whatever the service leaves out is empty.
function modsNorm(r) {
  r = r && typeof r === 'object' ? r : {};
  const arr = (v) => (Array.isArray(v) ? v : []);
  return {
    folder: typeof r.folder === 'string' ? r.folder : '',
    archives: arr(r.archives).map(String),
    failed: arr(r.failed).map(String),
    mods: arr(r.mods).filter((m) => m && typeof m === 'object' && m.folder != null),
    foreign: arr(r.foreign).map(String),
    pending: !!r.pending,
  };
}

// The stored choice of a mod folder: side "off" and target "mods" when missing.
function modsStored(m) {
  const c = m.choice && typeof m.choice === 'object' ? m.choice : {};
  return {
    side: MODS_SIDES.includes(c.side) ? c.side : 'off',
    target: MODS_TARGETS.includes(c.target) ? c.target : 'mods',
  };
}

// True when a choice differs from the stored one; a target counts only where
// the side brings the mod to the players.
function modsChanged(mods, choices) {
  return mods.some((m) => {
    const c = choices[m.folder];
    if (!c) return false;
    const s = modsStored(m);
    if (c.side !== s.side) return true;
    return (c.side === 'client' || c.side === 'both') && c.target !== s.target;
  });
}

// What "Apply" sends: every folder whose side is not "off", with its target
// as chosen (also for the side "server").
function modsPayload(mods, choices) {
  const out = {};
  for (const m of mods) {
    const c = choices[m.folder] || modsStored(m);
    if (c.side !== 'off') out[m.folder] = { side: c.side, target: c.target };
  }
  return out;
}

function modsOpen(g, el, keep) {
  if (g.modKind === 'thunderstore') return tsOpen(g, el);
  const old = S.mods;
  // The unpack mark lasts for the whole opening, the pane's own reloads
  // included: an archive that stays listed is never unpacked twice.
  const same = keep && old && old.gid === g.id;
  endPane(old);
  const st = paneState('mods', el, {
    gid: g.id, choices: same ? old.choices : takeDraft('mods/' + g.id) || {}, unpacked: same ? old.unpacked : false, list: null, applying: false,
  });
  el.innerHTML = '<p class="quiet">…</p>';
  modsLoad(st, g);
}

async function modsLoad(st, g) {
  let r;
  try {
    r = await goCallOp('gs.mods.list', { id: st.gid });
  } catch (e) {
    if (!wanted(st)) return;
    st.el.innerHTML = `<div class="note err">${esc(errText(e))}` +
      `<div class="row"><button class="btn" data-act="modsAgain">${L('m_reload')}</button></div></div>`;
    return;
  }
  if (!wanted(st)) return;
  st.list = modsNorm(r);
  if (st.list.archives.length && !st.unpacked) return modsUnpack(st, g);
  for (const m of st.list.mods) if (!st.choices[m.folder]) st.choices[m.folder] = modsStored(m);
  modsDraw(st, modsRec(st, g));
}

async function modsUnpack(st, g) {
  st.unpacked = true;
  st.el.innerHTML = `<div class="note">${L('m_unpacking', esc(st.list.archives.join(', ')))}</div>`;
  // A failure shows only as the archives the list names as failed.
  try {
    const r = await goCallOp('gs.mods.unpack', { id: st.gid });
    if (r && r.job && wanted(st)) await waitJob(r.job);
  } catch (e) {
    // nothing to report
  }
  if (wanted(st)) modsOpen(modsRec(st, g), st.el, true);
}

function modsOption(value, label, sel) {
  return `<option value="${value}"${value === sel ? ' selected' : ''}>${label}</option>`;
}

function modsRow(m, c) {
  const name = m.name == null || m.name === '' ? String(m.folder) : String(m.name);
  let cell = `<b>${esc(name)}</b>`;
  if (m.version) cell += ` <span class="quiet">${esc(m.version)}</span>`;
  if (m.author) cell += ` <span class="quiet">· ${L('m_by', esc(m.author))}</span>`;
  if (name !== String(m.folder)) cell += `<div class="quiet small mono">${esc(m.folder)}</div>`;
  if (m.description) cell += `<div class="small">${esc(m.description)}</div>`;
  const badges = [];
  if (m.active) badges.push(`<span class="badge ok">${L('m_active')}</span>`);
  if (m.dll) badges.push(`<span class="badge warn">${L('m_dll')}</span>`);
  if (m.noInfo) badges.push(`<span class="badge err">${L('m_noinfo')}</span>`);
  if (badges.length) cell += `<div class="mods-badges">${badges.join(' ')}</div>`;
  const toPlayers = c.side === 'client' || c.side === 'both';
  const sides = MODS_SIDES.map((s) => modsOption(s, L('m_' + s), c.side)).join('');
  const targets = MODS_TARGETS.map((t) => modsOption(t, L('m_t_' + t), c.target)).join('');
  return `<tr data-folder="${esc(m.folder)}"><td>${cell}</td><td class="mono nb">${esc(fmtB(m.size))}</td>` +
    `<td><select data-mods-side aria-label="${esc(L('m_side'))}">${sides}</select></td>` +
    `<td><select data-mods-target aria-label="${esc(L('m_target'))}"${toPlayers ? '' : ' disabled'}>${targets}</select></td></tr>`;
}

function modsDraw(st, g) {
  const l = st.list;
  let h = `<div class="note">${L('m_intro')}<div class="row">` +
    `<button class="btn" data-act="modsOpenDir">${L('m_open')}</button>` +
    `<button class="btn" data-act="modsReload">${L('m_reload')}</button></div></div>`;
  if (l.failed.length) h += `<div class="note err">${L('m_failed', esc(l.failed.join(', ')))}</div>`;
  if (l.mods.length) {
    h += `<div class="mods-scroll"><table class="mods-table"><thead><tr><th>${L('m_mod')}</th><th>${L('f_size')}</th>` +
      `<th>${L('m_side')}</th><th>${L('m_target')}</th></tr></thead><tbody>` +
      l.mods.map((m) => modsRow(m, st.choices[m.folder])).join('') + '</tbody></table></div>';
  } else {
    h += `<p class="quiet">${L('m_none')}</p>`;
  }
  if (l.foreign.length) h += `<p class="small">${L('m_foreign', esc(l.foreign.join(', ')))}</p>`;
  h += `<div id="modsPend">${modsPendingHTML(l.pending || modsChanged(l.mods, st.choices))}</div>`;
  h += modsBackupLine(g) + `<p class="quiet small">${L('m_client_later')}</p>` + modsApplyHTML(g, 'modsApply');
  st.el.innerHTML = h;
  const table = st.el.querySelector('.mods-table');
  if (table) table.addEventListener('change', (ev) => modsPick(st, ev.target));
}

// A side or target chosen in a row.
function modsPick(st, sel) {
  const row = sel.closest('tr[data-folder]');
  if (!row || !wanted(st)) return;
  const c = st.choices[row.dataset.folder];
  if (!c) return;
  if (sel.hasAttribute('data-mods-side')) {
    c.side = sel.value;
    row.querySelector('[data-mods-target]').disabled = !(c.side === 'client' || c.side === 'both');
  } else if (sel.hasAttribute('data-mods-target')) {
    c.target = sel.value;
  }
  st.el.querySelector('#modsPend').innerHTML = modsPendingHTML(st.list.pending || modsChanged(st.list.mods, st.choices));
}

// The files tab at the mods folder.
act('modsOpenDir', () => {
  const st = S.mods;
  if (!wanted(st)) return;
  S.files = { id: st.gid, dir: (st.list && st.list.folder) || 'Addonia', list: [], full: false, err: '', edit: null };
  S.tab = 'files';
  S.drawn = '';
  drawDetail();
});

act('modsReload', () => {
  const st = S.mods;
  if (wanted(st)) modsOpen(modsRec(st), st.el, true);
});

// After a failed load: the pane opened afresh.
act('modsAgain', () => {
  const st = S.mods;
  if (wanted(st)) modsPane(modsRec(st), st.el, false);
});

act('modsApply', async (el) => {
  const st = S.mods;
  if (!wanted(st) || st.applying || !st.list) return;
  if (!(await modsSendApply(st, el, modsPayload(st.list.mods, st.choices)))) return;
  st.choices = {};
  modsReopen(st.gid);
});

// Applying stops a running server: with players on it, the member says yes
// first (also for the modules tab). True to go on.
async function modsStopOk(gid) {
  const g = gsRec(gid);
  const n = g && gsRunning(g) ? Number(g.players) || 0 : 0;
  return n <= 0 || ask(L('m_apply'), L('m_stop_q', esc(n)), L('m_apply'));
}

// Stores the server's mod list and applies it as a job, the button working
// meanwhile; answers false when a call failed (told to the member). The
// job's outcome shows in the left card; this waits for its end.
async function modsSendApply(st, el, mods) {
  if (!(await modsStopOk(st.gid)) || !wanted(st) || st.applying) return false;
  st.applying = true;
  working(el, true);
  const gid = st.gid;
  let r;
  try {
    await goCallOp('gs.mods.set', { id: gid, mods });
    // Stored: the recipe the draft stands on is the member's own now, even
    // should the apply be refused.
    if (st === S.ts) st.base = tsPrint(mods);
    r = await goCallOp('gs.mods.apply', { id: gid });
  } catch (e) {
    st.applying = false;
    working(el, false);
    const g = gsRec(gid);
    el.disabled = !!(g && g.busy);
    // Disabled while it worked, the button lost the focus: it takes it back
    // first, so that the note gives it back when it closes.
    focusIfLost(el);
    await fail(e);
    return false;
  }
  if (r && r.job) {
    followJob(gid, r.job);
    await waitJob(r.job);
  }
  return true;
}

// ---- the recipe -------------------------------------------------------------

// A mod's identity: owner, "-" and name, whichever site it comes from.
const tsId = (e) => String(e.owner) + '-' + String(e.name);

const TS_SIDES = ['server', 'client', 'both'];

// A recipe entry: the five fields the service stores.
function tsEntry(m) {
  return {
    src: m.src === 'hexium' ? 'hexium' : 'thunderstore',
    owner: String(m.owner == null ? '' : m.owner),
    name: String(m.name == null ? '' : m.name),
    version: String(m.version == null ? '' : m.version),
    side: TS_SIDES.includes(m.side) ? m.side : 'both',
  };
}

// The fingerprint of a recipe: its entries' five fields, in order.
function tsPrint(list) {
  return JSON.stringify(list.map((e) => [e.src, e.owner, e.name, e.version, e.side]));
}

// True when the draft differs from the stored recipe or the service says it
// was not applied yet.
function tsPending(st) {
  return st.pending || tsPrint(st.draft) !== st.stored;
}

// The versions a mod's choice offers: the loaded list (the current version
// first added when the list lacks it), else the current version alone.
function tsVersionList(loaded, current) {
  const list = Array.isArray(loaded) && loaded.length ? loaded.map(String) : [current];
  return list.includes(current) ? list : [current, ...list];
}

// Adds a hit to the draft unless a mod of the same identity is in it; the
// new entry has the latest version and the side "both". True when added.
function tsAdd(draft, hit) {
  if (draft.some((e) => tsId(e) === tsId(hit))) return false;
  draft.push(tsEntry({ src: hit.src, owner: hit.owner, name: hit.name, version: hit.latest, side: 'both' }));
  return true;
}

// A not-ready answer names the mod list in the page's language.
function tsNotReady(e) {
  return errText(e).includes(L('ts_loading_w'));
}

function tsOpen(g, el) {
  const old = S.ts;
  const kept = old && old.gid === g.id ?
    { draft: old.draft, base: old.base, site: old.site, q: old.q, hits: old.hits, vers: old.vers } :
    { draft: null, base: '', site: 'thunderstore', q: '', hits: null, vers: {} };
  endPane(old);
  const st = paneState('ts', el, Object.assign(kept, {
    gid: g.id, know: {}, stored: '[]', pending: false, server: [], seq: 0, applying: false, loadingVers: {},
  }));
  el.innerHTML = '<p class="quiet">…</p>';
  tsLoad(st, g);
}

async function tsLoad(st, g) {
  let r;
  try {
    r = await goCallOp('gs.mods.list', { id: st.gid });
  } catch (e) {
    if (wanted(st)) st.el.innerHTML = errNote(e);
    return;
  }
  if (!wanted(st)) return;
  r = r && typeof r === 'object' ? r : {};
  const mods = (Array.isArray(r.mods) ? r.mods : []).filter((m) => m && typeof m === 'object');
  const stored = mods.map(tsEntry);
  if (!st.draft) {
    st.draft = stored.map((e) => Object.assign({}, e));
    st.base = tsPrint(stored); // the recipe the draft started from
  }
  for (const m of mods) {
    st.know[tsId(m)] = { latest: m.latest, icon: m.icon, desc: m.desc, deprecated: !!m.deprecated, gone: !!m.gone };
  }
  st.stored = tsPrint(stored);
  st.pending = !!r.pending;
  st.server = Array.isArray(r.server) ? r.server.filter((p) => p && typeof p === 'object') : [];
  st.el.innerHTML = `<div class="ts-root"><p class="note">${L('ts_intro')}</p><div id="tsTop"></div>` +
    `<h3>${L('ts_add')}</h3><div id="tsFind"></div><div id="tsHits"></div></div>`;
  // Bound to this opening's own markup: a later opening draws anew.
  const root = st.el.firstElementChild;
  root.addEventListener('focusin', (ev) => {
    const sel = ev.target instanceof Element ? ev.target.closest('[data-ts-ver]') : null;
    if (sel) tsVersions(st, sel);
  });
  root.addEventListener('change', (ev) => tsPick(st, ev.target));
  tsDrawTop(st, modsRec(st, g));
  tsDrawFind(st);
  tsDrawHits(st);
}

// An icon, 34 or 36 pixels: only an https address, and set through the DOM.
function tsIcon(url, cls) {
  return typeof url === 'string' && /^https:\/\//i.test(url) ? `<img class="${cls}" alt="" data-ts-src="${esc(url)}">` : '';
}

function tsIconsIn(el) {
  for (const img of el.querySelectorAll('img[data-ts-src]')) {
    const url = img.dataset.tsSrc;
    img.removeAttribute('data-ts-src');
    // A picture that does not load leaves its place empty.
    img.addEventListener('error', () => { img.style.visibility = 'hidden'; });
    if (/^https:\/\//i.test(url)) img.src = url;
  }
}

function tsSiteName(src) {
  return src === 'hexium' ? 'Hexium' : 'Thunderstore';
}

function tsDrawTop(st, g) {
  const top = st.el.querySelector('#tsTop');
  if (!top) return;
  let h = `<h3>${L('ts_recipe')} (${st.draft.length})</h3>`;
  if (st.draft.length) {
    h += `<div class="mods-scroll"><table class="mods-table ts-table"><thead><tr><th>${L('m_mod')}</th><th>${L('ts_version')}</th>` +
      `<th>${L('m_side')}</th><th></th></tr></thead><tbody>`;
    st.draft.forEach((e, i) => {
      const k = st.know[tsId(e)] || {};
      let cell = `<div class="ts-mod">${tsIcon(k.icon, 'ts-icon')}<div><b>${esc(e.name)}</b> ` +
        `<span class="quiet">${L('m_by', esc(e.owner))}</span> <span class="badge">${tsSiteName(e.src)}</span>`;
      if (k.deprecated) cell += ` <span class="badge warn">${L('ts_deprecated')}</span>`;
      if (k.gone) cell += ` <span class="badge err">${L('ts_gone')}</span>`;
      if (k.desc) cell += `<div class="small quiet">${esc(k.desc)}</div>`;
      cell += '</div></div>';
      const vers = tsVersionList(st.vers[tsId(e)], e.version);
      let ver = `<select data-ts-ver data-i="${i}" aria-label="${esc(L('ts_version'))}">` +
        vers.map((v) => `<option value="${esc(v)}"${v === e.version ? ' selected' : ''}>${esc(v)}</option>`).join('') + '</select>';
      if (k.latest != null && k.latest !== '' && String(k.latest) !== e.version) {
        ver += `<div><button class="btn mini" data-act="tsUp" data-i="${i}">⬆ ${esc(k.latest)}</button></div>`;
      }
      const sides = TS_SIDES.map((s) => `<option value="${s}"${s === e.side ? ' selected' : ''}>${L('m_' + s)}</option>`).join('');
      h += `<tr><td>${cell}</td><td>${ver}</td>` +
        `<td><select data-ts-side data-i="${i}" aria-label="${esc(L('m_side'))}">${sides}</select></td>` +
        `<td><button class="btn mini danger" data-act="tsDel" data-i="${i}">${L('remove')}</button></td></tr>`;
    });
    h += '</tbody></table></div>';
  } else {
    h += `<p class="quiet">${L('ts_empty')}</p>`;
  }
  const auto = st.server.filter((p) => p.auto);
  if (auto.length) {
    h += `<p class="small">${L('ts_auto')}: ${auto.map((p) => bidi(p.name + ' ' + p.version)).join(', ')}</p>`;
  }
  h += `<div id="modsPend">${modsPendingHTML(tsPending(st))}</div>`;
  h += modsBackupLine(g) + modsApplyHTML(g, 'tsApply');
  top.innerHTML = h;
  tsIconsIn(top);
  if (st.applying) working(top.querySelector('#modsApply'), true);
}

function tsDrawFind(st) {
  const el = st.el.querySelector('#tsFind');
  if (!el) return;
  const tab = (src) => {
    const sel = st.site === src;
    return `<button class="tab${sel ? ' sel' : ''}" role="tab" aria-selected="${sel}" data-act="tsSite" data-site="${src}">${tsSiteName(src)}</button>`;
  };
  el.innerHTML = `<div class="subtabs" role="tablist">${tab('thunderstore')}${tab('hexium')}</div>` +
    `<div class="row"><input type="search" id="tsQ" placeholder="${esc(L('ts_search'))}" value="${esc(st.q)}" ` +
    'autocomplete="off" spellcheck="false" data-enter="tsFind">' +
    `<button class="btn" data-act="tsFind">${L('ts_find')}</button></div>`;
  // Typing again outdates a search under way: its answer is dropped.
  el.querySelector('#tsQ').addEventListener('input', () => {
    if (!st.searching) return;
    st.seq++;
    st.searching = false;
    tsDrawHits(st);
  });
}

function tsDrawHits(st) {
  const el = st.el.querySelector('#tsHits');
  if (!el) return;
  if (!st.hits) {
    el.innerHTML = '';
    return;
  }
  if (!st.hits.length) {
    el.innerHTML = `<p class="quiet">${L('ts_nohit')}</p>`;
    return;
  }
  const inDraft = new Set(st.draft.map(tsId));
  const num = new Intl.NumberFormat(locale());
  let h = '<table class="mods-table ts-hits"><tbody>';
  st.hits.forEach((hit, i) => {
    h += `<tr><td class="ts-iconcell">${tsIcon(hit.icon, 'ts-hicon')}</td><td><b>${esc(hit.name)}</b> ` +
      `<span class="quiet">${L('m_by', esc(hit.owner))} · ${esc(hit.latest)} · ⬇ ${esc(num.format(Number(hit.downloads) || 0))}</span>`;
    if (hit.deprecated) h += ` <span class="badge warn">${L('ts_deprecated')}</span>`;
    if (hit.desc) h += `<div class="small quiet">${esc(hit.desc)}</div>`;
    h += '</td><td class="ts-take">' + (inDraft.has(tsId(hit)) ? `<span class="badge ok">${L('ts_in')}</span>` :
      `<button class="btn mini" data-act="tsTake" data-i="${i}">+ ${L('ts_take')}</button>`) + '</td></tr>';
  });
  el.innerHTML = h + '</tbody></table>';
  tsIconsIn(el);
}

async function tsSearch(st) {
  const field = st.el.querySelector('#tsQ');
  const hitsEl = st.el.querySelector('#tsHits');
  const q = field ? field.value.trim() : '';
  if (!q || !hitsEl) return;
  st.q = q;
  const seq = ++st.seq;
  const site = st.site;
  // An answer counts only for the newest search of this pane, on the same
  // site, while its hits area stands.
  const current = () => wanted(st) && st.seq === seq && st.site === site && hitsEl.isConnected;
  st.searching = true;
  hitsEl.innerHTML = '<p class="quiet">…</p>';
  for (let i = 0; i < 40; i++) {
    let r;
    try {
      r = await goCallOp('gs.mods.search', { id: st.gid, src: site, q });
    } catch (e) {
      if (!current()) return;
      if (!tsNotReady(e)) {
        st.searching = false;
        hitsEl.innerHTML = errNote(e);
        return;
      }
      hitsEl.innerHTML = `<p class="note">${L('ts_loading')}</p>`;
      await sleep(3000);
      if (!current()) return;
      continue;
    }
    if (!current()) return;
    st.hits = (Array.isArray(r) ? r : []).filter((h) => h && typeof h === 'object');
    break;
  }
  st.searching = false;
  tsDrawHits(st);
}

async function tsVersions(st, sel) {
  const e = st.draft[Number(sel.dataset.i)];
  if (!e) return;
  const key = tsId(e);
  if (st.vers[key] || st.loadingVers[key]) return;
  st.loadingVers[key] = true;
  let r;
  try {
    r = await goCallOp('gs.mods.versions', { id: st.gid, src: e.src, owner: e.owner, name: e.name });
  } catch (err) {
    return; // the choice keeps offering the current version
  } finally {
    delete st.loadingVers[key];
  }
  const list = r && Array.isArray(r.versions) && r.versions.length ? r.versions.map(String) : [e.version];
  st.vers[key] = list;
  if (!wanted(st) || !sel.isConnected) return;
  const cur = st.draft[Number(sel.dataset.i)];
  if (!cur || tsId(cur) !== key) return;
  sel.innerHTML = tsVersionList(list, cur.version)
    .map((v) => `<option value="${esc(v)}"${v === cur.version ? ' selected' : ''}>${esc(v)}</option>`).join('');
}

// A version or side chosen in the recipe.
function tsPick(st, sel) {
  if (!wanted(st) || !(sel instanceof Element)) return;
  const e = st.draft[Number(sel.dataset.i)];
  if (!e) return;
  if (sel.hasAttribute('data-ts-ver')) e.version = sel.value;
  else if (sel.hasAttribute('data-ts-side')) e.side = sel.value;
  else return;
  const pend = st.el.querySelector('#modsPend');
  if (pend) pend.innerHTML = modsPendingHTML(tsPending(st));
}

act('tsUp', (el) => {
  const st = S.ts;
  if (!wanted(st)) return;
  const e = st.draft[Number(el.dataset.i)];
  const k = e && st.know[tsId(e)];
  if (!k || k.latest == null) return;
  e.version = String(k.latest);
  tsDrawTop(st, modsRec(st));
});

act('tsDel', (el) => {
  const st = S.ts;
  if (!wanted(st)) return;
  const i = Number(el.dataset.i);
  if (!(i >= 0 && i < st.draft.length)) return;
  st.draft.splice(i, 1);
  tsDrawTop(st, modsRec(st));
  tsDrawHits(st);
  // The keyboard goes on at the row that took the removed one's place.
  focusIfLost(...[`#tsTop [data-act="tsDel"][data-i="${i}"]`, `#tsTop [data-act="tsDel"][data-i="${i - 1}"]`, '#tsQ']
    .map((sel) => st.el.querySelector(sel)));
});

act('tsTake', (el) => {
  const st = S.ts;
  if (!wanted(st) || !st.hits) return;
  const hit = st.hits[Number(el.dataset.i)];
  if (!hit || !tsAdd(st.draft, hit)) return;
  st.know[tsId(hit)] = { latest: hit.latest, icon: hit.icon, desc: hit.desc, deprecated: !!hit.deprecated, gone: false };
  tsDrawTop(st, modsRec(st));
  tsDrawHits(st);
  // The taken hit's button is gone: the keyboard goes on at the next hit to take.
  const i = Number(el.dataset.i);
  const next = Array.from(st.el.querySelectorAll('#tsHits [data-act="tsTake"]')).find((b) => Number(b.dataset.i) > i);
  focusIfLost(next, st.el.querySelector('#tsQ'));
});

act('tsSite', (el) => {
  const st = S.ts;
  if (!wanted(st)) return;
  const site = el.dataset.site === 'hexium' ? 'hexium' : 'thunderstore';
  if (site === st.site) return;
  st.site = site;
  st.hits = null;
  st.seq++; // a search under way belongs to the other site
  st.searching = false;
  tsDrawFind(st);
  tsDrawHits(st);
  if (st.q) tsSearch(st);
});

act('tsFind', () => {
  const st = S.ts;
  if (wanted(st)) tsSearch(st);
});

// Before the draft replaces the stored recipe: has someone else stored
// another one since the draft started? Then the member chooses. True to go on.
async function tsNotTheirs(st) {
  let r;
  try {
    r = await goCallOp('gs.mods.list', { id: st.gid });
  } catch (e) {
    return true; // the apply itself says what is wrong
  }
  if (!wanted(st) || st.applying) return false;
  const fresh = tsPrint((r && Array.isArray(r.mods) ? r.mods : []).filter((m) => m && typeof m === 'object').map(tsEntry));
  if (!st.base || fresh === st.base) return true;
  const choice = await conflictDlg(L('t_mods'), false);
  if (!wanted(st) || st.applying) return false;
  if (choice === 'over') {
    st.base = fresh;
    return true;
  }
  if (choice === 'reload') {
    st.draft = null; // the next load starts from theirs
    modsReopen(st.gid);
  }
  return false;
}

act('tsApply', async (el) => {
  const st = S.ts;
  if (!wanted(st) || st.applying || st.checking || !st.draft) return;
  st.checking = true; // a second click while the recipe is read again does nothing
  let go;
  try {
    go = await tsNotTheirs(st);
  } finally {
    st.checking = false;
  }
  if (!go) return;
  const gid = st.gid;
  if (!(await modsSendApply(st, el, st.draft.map(tsEntry)))) return;
  st.applying = false;
  if (S.ts && S.ts.gid === gid) S.ts.draft = null;
  modsReopen(gid);
});

// ---- the mod pack -----------------------------------------------------------

const PK_STD = '#39c6f4';
const PK_LIMIT = 690 * 1024;
const PK_QUALITIES = [0.88, 0.8, 0.7, 0.6, 0.5];
const PK_MAX_W = 1600;

// The size a picture is sent at: at most 1600 pixels wide, the natural
// aspect ratio kept.
function pkFit(w, h) {
  w = Math.round(Number(w) || 0);
  h = Math.round(Number(h) || 0);
  if (w <= PK_MAX_W) return { w, h };
  return { w: PK_MAX_W, h: Math.max(1, Math.round((h * PK_MAX_W) / w)) };
}

// The first encoding, from the best quality down, that one call can carry:
// encode(q) answers base64 text. Fails with pack.banner when even the
// lowest quality is too large.
async function pkEncode(encode) {
  for (const q of PK_QUALITIES) {
    const b64 = await encode(q);
    if ((b64.length * 3) / 4 < PK_LIMIT) return b64;
  }
  throw new Error(L('pack.banner'));
}

// A chosen picture as the base64 text of a JPEG that one call can carry.
// Transparent parts are laid on white first: JPEG has no transparency, and
// left alone they would turn black.
async function shrinkPicture(file) {
  let bmp;
  try {
    bmp = await createImageBitmap(file);
  } catch (e) {
    throw new Error(L('pk_bad_pic'));
  }
  const { w, h } = pkFit(bmp.width, bmp.height);
  if (!w || !h) throw new Error(L('pk_bad_pic'));
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#ffffff';
  ctx.fillRect(0, 0, w, h);
  ctx.drawImage(bmp, 0, 0, w, h);
  if (bmp.close) bmp.close();
  return pkEncode((q) => canvas.toDataURL('image/jpeg', q).replace(/^data:[^,]*,/, ''));
}

// The visible section: stored values over the defaults 50, 50, 100.
function pkFocus(f) {
  f = f && typeof f === 'object' ? f : {};
  const num = (v, d, lo, hi) => (Number.isFinite(Number(v)) && v !== null && v !== '' ? Math.min(hi, Math.max(lo, Number(v))) : d);
  return { x: num(f.x, 50, 0, 100), y: num(f.y, 50, 0, 100), zoom: num(f.zoom, 100, 100, 300) };
}

// A drag of dx, dy pixels over a preview of width × height moves the
// section the other way, less the more it is zoomed; it stops at the edges.
function pkDrag(f, dx, dy, width, height) {
  const clamp = (v) => Math.min(100, Math.max(0, v));
  return {
    x: width ? clamp(f.x - ((dx / width) * 10000) / f.zoom) : f.x,
    y: height ? clamp(f.y - ((dy / height) * 10000) / f.zoom) : f.y,
    zoom: f.zoom,
  };
}

// A changelog date: day.month.year in German for a date "yyyy-mm-dd";
// any other text unchanged.
function pkDate(d) {
  const s = String(d == null ? '' : d);
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s);
  if (!m || LANG !== 'de') return s;
  return `${m[3]}.${m[2]}.${m[1]}`;
}

// The description as the players see it, as markup: text between double
// asterisks in bold, lines beginning with "- " as list items, https
// addresses as links that open outside. Everything else is text.
function pkMarkup(text) {
  const inline = (line) => {
    const out = [];
    const re = /https:\/\/[^\s<>"']+/g;
    let last = 0;
    let m;
    while ((m = re.exec(line))) {
      // A sentence's closing punctuation is not part of the address.
      let url = m[0];
      const trail = /[.,;:!?)\]]+$/.exec(url);
      if (trail) url = url.slice(0, -trail[0].length);
      out.push(pkBold(line.slice(last, m.index)));
      out.push(`<a href="${esc(url)}" target="_blank" rel="noopener noreferrer">${esc(url)}</a>`);
      last = m.index + url.length;
      re.lastIndex = last;
    }
    out.push(pkBold(line.slice(last)));
    return out.join('');
  };
  const lines = String(text == null ? '' : text).split(/\r\n|\r|\n/);
  let h = '';
  let list = false;
  for (const line of lines) {
    if (line.startsWith('- ')) {
      if (!list) h += '<ul>';
      list = true;
      h += `<li>${inline(line.slice(2))}</li>`;
      continue;
    }
    if (list) h += '</ul>';
    list = false;
    h += line === '' ? '<br>' : `<div>${inline(line)}</div>`;
  }
  if (list) h += '</ul>';
  return h;
}

// Plain text with **bold** parts, as markup. Escaping first leaves the
// asterisks alone, so only the bold marks become markup.
function pkBold(s) {
  return esc(s).replace(/\*\*(.+?)\*\*/g, '<b>$1</b>');
}

function pkOpen(g, el) {
  const st = paneState('pack', el, { gid: g.id, focus: pkFocus(null), colour: PK_STD, busy: false, drafts: takeDraft('pack/' + g.id) });
  el.innerHTML = '<p class="quiet">…</p>';
  pkLoad(st);
}

// Loads the pane again in place (after a change that the service answers for).
// What the member typed and did not save yet stays: the description's draft,
// and a new changelog entry unless it is the one just saved.
function pkReload(st, saved) {
  if (!wanted(st)) return;
  const el = st.el;
  const drafts = pkDrafts(st);
  if (saved === 'entry') drafts.ver = drafts.text = '';
  endPane(st);
  pkLoad(paneState('pack', el, { gid: st.gid, focus: pkFocus(null), colour: PK_STD, busy: false, drafts }));
}

// The pane's typing not yet saved: the description when it differs from the
// stored one, the new changelog entry's fields.
function pkDrafts(st) {
  const v = (id) => {
    const f = st.el.querySelector('#' + id);
    return f ? f.value : '';
  };
  const desc = st.el.querySelector('#pkDesc');
  return { desc: desc && desc.value !== st.desc ? desc.value : null, ver: v('pkVer'), text: v('pkText') };
}

function pkDirty(st) {
  if (!wanted(st) || st.desc == null) return false;
  const d = pkDrafts(st);
  return d.desc != null || d.ver !== '' || d.text !== '';
}

async function pkLoad(st) {
  let r;
  try {
    r = await goCallOp('gs.pack.get', { id: st.gid });
  } catch (e) {
    if (wanted(st)) st.el.innerHTML = errNote(e);
    return;
  }
  if (!wanted(st)) return;
  r = r && typeof r === 'object' ? r : {};
  const pack = r.pack && typeof r.pack === 'object' ? r.pack : {};
  st.focus = pkFocus(pack.focus);
  st.colour = /^#[0-9a-fA-F]{6}$/.test(pack.button || '') ? pack.button.toLowerCase() : PK_STD;
  st.log = (Array.isArray(pack.changelog) ? pack.changelog : []).filter((e) => e && typeof e === 'object');
  st.banner = typeof r.banner === 'string' && /^(data:image\/|https:\/\/|blob:)/i.test(r.banner) ? r.banner : '';
  pkDraw(st, r, pack);
}

function pkDraw(st, r, pack) {
  let h = `<section class="pk-sec"><h3>${L('pk_size')}</h3>` +
    kv(L('pk_client'), Ln('pk_n', Number(r.clientMods) || 0, esc(fmtB(r.clientBytes)))) +
    kv(L('pk_server'), Ln('pk_n', Number(r.serverMods) || 0, esc(fmtB(r.serverBytes)))) +
    `<p class="quiet small">${L('pk_size_hint')}</p></section>`;

  h += `<section class="pk-sec"><h3>${L('pk_banner')}</h3>`;
  if (st.banner) {
    h += `<p class="quiet small">${L('pk_focus_hint')}</p><div class="pk-previews">` +
      `<figure><div class="pk-frame pk-tile" data-pk-prev><img alt="" draggable="false"></div><figcaption class="small quiet">${L('pk_tile')}</figcaption></figure>` +
      `<figure class="pk-wide"><div class="pk-frame pk-page" data-pk-prev><img alt="" draggable="false">` +
      `<span class="pk-play" id="pkPlay">▶ ${L('pk_play')}</span></div><figcaption class="small quiet">${L('pk_page')}</figcaption></figure></div>` +
      `<div class="row pk-zoom"><label for="pkZoom">${L('pk_zoom')}</label>` +
      `<input type="range" id="pkZoom" min="100" max="300" step="5" value="${esc(st.focus.zoom)}">` +
      `<span class="mono" id="pkZoomV">${esc(st.focus.zoom)} %</span>` +
      `<button class="btn" data-act="pkReset">${L('pk_reset')}</button>` +
      `<button class="btn primary" data-act="pkFocusSave">${L('pk_focus_save')}</button></div>` +
      `<div class="row"><label for="pkColour">${L('pk_btn')}</label>` +
      `<input type="color" id="pkColour" value="${esc(st.colour)}">` +
      `<button class="btn" data-act="pkStd">${L('pk_btn_std')}</button>` +
      `<button class="btn primary" data-act="pkColourSave">${L('pk_btn_save')}</button></div>`;
  } else {
    h += `<div class="pk-empty">${L('pk_nobanner')}</div>`;
  }
  h += `<p class="quiet small">${L('pk_banner_hint')}</p><div class="row">` +
    '<input type="file" id="pkFile" accept="image/png,image/jpeg,image/webp" hidden>' +
    `<button class="btn" data-act="pkChoose">${L('pk_choose')}</button>` +
    (st.banner ? `<button class="btn danger" data-act="pkRemove">${L('pk_remove')}</button>` : '') + '</div></section>';

  h += `<section class="pk-sec"><h3 id="pkDescH">${L('pk_desc')}</h3>` +
    `<textarea id="pkDesc" aria-labelledby="pkDescH" rows="7" maxlength="4000" spellcheck="true">${esc(pack.desc == null ? '' : pack.desc)}</textarea>` +
    `<p class="quiet small">${L('pk_desc_hint')}</p>` +
    `<div class="pk-preview" id="pkDescPrev" aria-live="off"></div>` +
    `<button class="btn primary" data-act="pkDescSave">${L('save')}</button></section>`;

  h += `<section class="pk-sec"><h3>${L('pk_log')}</h3><div class="box pk-new"><b>${L('pk_new')}</b>` +
    `<label for="pkVer">${L('pk_version')}</label><input type="text" id="pkVer" maxlength="30" autocomplete="off">` +
    `<label for="pkText">${L('pk_text')}</label><textarea id="pkText" rows="3" maxlength="3000"></textarea>` +
    `<div class="row"><button class="btn primary" data-act="pkAdd">${L('pk_add')}</button></div></div>`;
  h += st.log.length ? st.log.map((e, i) => pkEntryHTML(e, i)).join('') : `<p class="quiet">${L('pk_none')}</p>`;
  h += '</section><div id="pkMsg" role="status"></div>';
  st.el.innerHTML = h;

  if (st.banner) {
    for (const img of st.el.querySelectorAll('[data-pk-prev] img')) img.src = st.banner;
    pkShowFocus(st);
    for (const fr of st.el.querySelectorAll('[data-pk-prev]')) pkDragOn(st, fr);
    const zoom = st.el.querySelector('#pkZoom');
    zoom.addEventListener('input', () => {
      st.focus.zoom = Number(zoom.value) || 100;
      pkShowFocus(st);
    });
    const colour = st.el.querySelector('#pkColour');
    colour.addEventListener('input', () => {
      st.colour = colour.value.toLowerCase();
      pkShowFocus(st);
    });
  }
  const file = st.el.querySelector('#pkFile');
  file.addEventListener('change', () => {
    const f = file.files && file.files[0];
    file.value = '';
    if (f) pkBanner(st, f);
  });
  const desc = st.el.querySelector('#pkDesc');
  const prev = st.el.querySelector('#pkDescPrev');
  const show = () => { prev.innerHTML = pkMarkup(desc.value); };
  desc.addEventListener('input', show);
  st.desc = desc.value; // the stored description, as the field shows it
  const d = st.drafts;
  st.drafts = null;
  if (d) {
    if (d.desc != null) desc.value = d.desc;
    st.el.querySelector('#pkVer').value = d.ver || '';
    st.el.querySelector('#pkText').value = d.text || '';
  }
  show();
}

function pkEntryHTML(e, i) {
  const date = pkDate(e.date);
  const auto = Array.isArray(e.auto) ? e.auto.filter((a) => a && typeof a === 'object') : [];
  let h = `<div class="box pk-entry"><div class="pk-head"><b>${esc(e.version ? e.version : date)}</b>`;
  if (e.version) h += ` <span class="quiet">${esc(date)}</span>`;
  if (auto.length) h += ` <span class="badge">${L('pk_auto')}</span>`;
  if (e.by) h += ` <span class="quiet">· ${L('pk_by', esc(e.by))}</span>`;
  h += `<span class="pk-acts"><button class="btn mini" data-act="pkEdit" data-i="${i}">${L('edit')}</button>` +
    `<button class="btn mini danger" data-act="pkDel" data-i="${i}">${L('remove')}</button></span></div>`;
  if (e.text) h += `<div class="pk-text">${esc(e.text)}</div>`;
  if (auto.length) h += pkAutoList(auto);
  return h + '</div>';
}

function pkAutoList(auto) {
  return '<ul class="pk-auto">' + auto.map((a) => `<li><b>${tx('pk_k_' + a.kind)}</b> ${esc(a.name)} ` +
    `(${tx('pk_s_' + a.side)})</li>`).join('') + '</ul>';
}

// Both previews show the section: the picture covers its frame, placed at
// x % across and y % down, and scaled around that same point.
function pkShowFocus(st) {
  const f = st.focus;
  for (const img of st.el.querySelectorAll('[data-pk-prev] img')) {
    img.style.objectPosition = `${f.x}% ${f.y}%`;
    img.style.transformOrigin = `${f.x}% ${f.y}%`;
    img.style.transform = `scale(${f.zoom / 100})`;
  }
  const v = st.el.querySelector('#pkZoomV');
  if (v) v.textContent = `${f.zoom} %`;
  const z = st.el.querySelector('#pkZoom');
  if (z && Number(z.value) !== f.zoom) z.value = String(f.zoom);
  const play = st.el.querySelector('#pkPlay');
  if (play) play.style.borderColor = st.colour;
}

function pkDragOn(st, frame) {
  let last = null;
  frame.addEventListener('pointerdown', (ev) => {
    if (ev.button !== 0) return;
    ev.preventDefault();
    frame.setPointerCapture(ev.pointerId);
    last = { x: ev.clientX, y: ev.clientY };
  });
  frame.addEventListener('pointermove', (ev) => {
    if (!last || !wanted(st)) return;
    const r = frame.getBoundingClientRect();
    st.focus = pkDrag(st.focus, ev.clientX - last.x, ev.clientY - last.y, r.width, r.height);
    last = { x: ev.clientX, y: ev.clientY };
    pkShowFocus(st);
  });
  const end = () => { last = null; };
  frame.addEventListener('pointerup', end);
  frame.addEventListener('pointercancel', end);
}

// The outcome of an action in the message place.
function pkSay(st, ok, text) {
  const m = st.el.querySelector('#pkMsg');
  if (m) m.innerHTML = `<div class="note ${ok ? 'ok' : 'err'}">${esc(text)}</div>`;
}

// Sends one change; the button is busy until the answer.
async function pkSend(st, el, op, params, after) {
  if (st.busy) return;
  st.busy = true;
  working(el, true);
  let failed = null;
  try {
    await goCallOp(op, Object.assign({ id: st.gid }, params));
  } catch (e) {
    failed = e;
  }
  st.busy = false;
  working(el, false);
  if (!wanted(st)) return;
  if (failed) return after === 'dialog' ? fail(failed) : pkSay(st, false, errText(failed));
  if (after === 'reload' || after === 'dialog') return pkReload(st, op === 'gs.pack.log.save' && after === 'reload' ? 'entry' : '');
  if (params && typeof params.desc === 'string') st.desc = params.desc; // the field's text is the stored one now
  pkSay(st, true, L('pk_saved'));
}

async function pkBanner(st, file) {
  if (st.busy) return;
  st.busy = true;
  const btn = st.el.querySelector('[data-act="pkChoose"]');
  working(btn, true);
  let data;
  try {
    data = await shrinkPicture(file);
  } catch (e) {
    st.busy = false;
    working(btn, false);
    if (wanted(st)) pkSay(st, false, errText(e));
    return;
  }
  st.busy = false;
  working(btn, false);
  if (!wanted(st)) return;
  let failed = null;
  st.busy = true;
  working(btn, true);
  try {
    await goCallOp('gs.pack.banner', { id: st.gid, data });
  } catch (e) {
    failed = e;
  }
  st.busy = false;
  working(btn, false);
  if (!wanted(st)) return;
  if (failed) return pkSay(st, false, errText(failed));
  pkReload(st);
}

act('pkChoose', () => {
  const st = S.pack;
  if (wanted(st) && !st.busy) st.el.querySelector('#pkFile').click();
});

act('pkRemove', async (el) => {
  const st = S.pack;
  if (!wanted(st) || st.busy) return;
  if (!(await ask(L('pk_remove'), L('pk_remove_q'), L('pk_remove')))) return;
  if (wanted(st)) pkSend(st, el, 'gs.pack.banner', { data: '' }, 'reload');
});

act('pkReset', () => {
  const st = S.pack;
  if (!wanted(st)) return;
  st.focus = pkFocus(null);
  pkShowFocus(st);
});

act('pkFocusSave', (el) => {
  const st = S.pack;
  if (!wanted(st)) return;
  const r1 = (v) => Math.round(v * 10) / 10;
  pkSend(st, el, 'gs.pack.set', { focus: { x: r1(st.focus.x), y: r1(st.focus.y), zoom: st.focus.zoom } });
});

act('pkStd', () => {
  const st = S.pack;
  if (!wanted(st)) return;
  st.colour = PK_STD;
  const c = st.el.querySelector('#pkColour');
  if (c) c.value = PK_STD;
  pkShowFocus(st);
});

act('pkColourSave', (el) => {
  const st = S.pack;
  if (!wanted(st)) return;
  pkSend(st, el, 'gs.pack.set', { button: st.colour === PK_STD ? '' : st.colour });
});

act('pkDescSave', (el) => {
  const st = S.pack;
  if (!wanted(st)) return;
  pkSend(st, el, 'gs.pack.set', { desc: st.el.querySelector('#pkDesc').value });
});

act('pkAdd', (el) => {
  const st = S.pack;
  if (!wanted(st)) return;
  const text = st.el.querySelector('#pkText');
  if (!text.value.trim()) {
    text.focus();
    return;
  }
  pkSend(st, el, 'gs.pack.log.save', { entry: { version: st.el.querySelector('#pkVer').value, text: text.value } }, 'reload');
});

act('pkEdit', async (el) => {
  const st = S.pack;
  if (!wanted(st) || st.busy) return;
  const e = st.log[Number(el.dataset.i)];
  if (!e) return;
  const auto = Array.isArray(e.auto) ? e.auto.filter((a) => a && typeof a === 'object') : [];
  const html = `<h3>${L('pk_edit_t')}</h3>` +
    `<label for="pkEVer">${L('pk_version')}</label><input type="text" id="pkEVer" maxlength="30" autocomplete="off" value="${esc(e.version)}">` +
    `<label for="pkEText">${L('pk_text')}</label><textarea id="pkEText" rows="5" maxlength="3000">${esc(e.text)}</textarea>` +
    (auto.length ? pkAutoList(auto) : '') +
    `<div class="buttons"><button class="btn" data-no>${L('cancel')}</button><button class="btn primary" data-yes>${L('save')}</button></div>`;
  const got = await dialog(html, (box, close) => {
    box.querySelector('[data-no]').addEventListener('click', () => close(null));
    box.querySelector('[data-yes]').addEventListener('click', () => close({
      version: box.querySelector('#pkEVer').value, text: box.querySelector('#pkEText').value,
    }));
  });
  if (!got || !wanted(st)) return;
  pkSend(st, el, 'gs.pack.log.save', { entry: { id: e.id, version: got.version, text: got.text } }, 'dialog');
});

act('pkDel', async (el) => {
  const st = S.pack;
  if (!wanted(st) || st.busy) return;
  const e = st.log[Number(el.dataset.i)];
  if (!e) return;
  if (!(await ask(L('pk_del_q'), '', L('remove')))) return;
  if (wanted(st)) pkSend(st, el, 'gs.pack.log.delete', { entryId: e.id }, 'dialog');
});
