'use strict';
// prefix: cfg
// also: cfgsPane
// The configs tab: the configuration files of a server's BepInEx mods with
// their marks and the mode each has for players, the report after a mod
// update, the probe run for the client mods' files, and the editor of one
// file — its findings, its settings beside an earlier version with marks
// and rename guesses, its text, and saving it back.
//
// The list and the editor are two states (S.cfgs, S.cfgEd); loading either
// replaces it, so an answer for a list or a file the member has left is
// dropped. The editor has one working text: edits made in the settings view
// are written into the text when the member turns to the text view, and the
// settings view reads an edited text again, so saving in either view takes
// everything the member changed.

S.cfgs = null; // the list: { gid, rows, modes, saved, q, error, baseTime, client }
S.cfgEd = null; // the editor: { gid, name, row, file, cmp, ver, view, edits, drops, draft }

const CFG_ISSUES_SHOWN = 30;

// ---- pure parts --------------------------------------------------------------

// A mode as the page keeps it: "" (locked), "free" or "server".
function cfgMode(m) {
  return m === 'free' || m === 'server' ? m : '';
}

// The counts of the list's modes, over every row whatever the search shows.
function cfgCounts(rows, modes) {
  let free = 0;
  let server = 0;
  for (const r of rows) {
    const m = modes[r.name];
    if (m === 'free') free++;
    else if (m === 'server') server++;
  }
  return { lock: rows.length - free - server, free, server };
}

// The rows whose lower-cased name contains the search text q (already
// trimmed and lower-cased).
function cfgShown(rows, q) {
  return q ? rows.filter((r) => String(r.name).toLowerCase().includes(q)) : rows.slice();
}

// The modes the member changed since the list was loaded or saved: only
// these are sent, so a list loaded before another member's choice cannot
// undo it.
function cfgModeChanges(rows, modes, saved) {
  const out = Object.create(null);
  for (const r of rows) if (modes[r.name] !== saved[r.name]) out[r.name] = modes[r.name];
  return out;
}

// The report's figures: rows marked changed, new, and with findings.
function cfgReport(rows) {
  let changed = 0;
  let fresh = 0;
  let bad = 0;
  for (const r of rows) {
    if (r.changed) changed++;
    if (r.new) fresh++;
    if (Number(r.issues) > 0) bad++;
  }
  return { changed, fresh, bad };
}

// The settings of a BepInEx configuration text, as the service reads them:
// "[Section]" lines; "## " lines explain the setting below them, "# Default
// value: …" gives its default; a blank line ends the comments of a setting;
// "key = value" is a setting (key and value trimmed). A setting without an
// explanation is an orphan: the mod no longer writes it. Lines end in "\n";
// a "\r" before it belongs to no key or value.
function cfgParse(text) {
  const out = [];
  let section = '';
  let desc = [];
  let dflt = null;
  const reset = () => {
    desc = [];
    dflt = null;
  };
  String(text == null ? '' : text).split('\n').forEach((raw, n) => {
    const l = raw.replace(/\r$/, '').trim();
    if (!l) return reset();
    if (l.startsWith('[') && l.endsWith(']')) {
      section = l.slice(1, -1).trim();
      return reset();
    }
    if (l.startsWith('##')) {
      desc.push(l.slice(2).trim());
      return undefined;
    }
    if (l.startsWith('#') || l.startsWith(';')) {
      const c = l.slice(1).trim();
      if (c.startsWith('Default value:')) dflt = c.slice(14).trim();
      return undefined;
    }
    const eq = l.indexOf('=');
    if (eq < 0) return undefined;
    const e = { section, key: l.slice(0, eq).trim(), value: l.slice(eq + 1).trim(), line: n + 1, desc: desc.join('\n') };
    if (dflt != null) e.default = dflt;
    if (!desc.length) e.orphan = true;
    out.push(e);
    return reset();
  });
  return out;
}

// A setting's identity: its section together with its key.
function cfgId(e) {
  return String(e.section == null ? '' : e.section) + '\n' + String(e.key == null ? '' : e.key);
}

function cfgStr(v) {
  return v == null ? '' : String(v);
}

// The words of a setting name: ItemChance → item, chance; "Item Drop
// Chance" → item, drop, chance.
function cfgWords(name) {
  return cfgStr(name).replace(/([a-z0-9])([A-Z])/g, '$1 $2').toLowerCase().split(/[^a-z0-9]+/).filter((w) => w);
}

// The edit distance of two texts: insertions, deletions and substitutions
// of one character, each costing 1.
function cfgDist(a, b) {
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const cur = [i];
    for (let j = 1; j <= b.length; j++) {
      cur[j] = Math.min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    prev = cur;
  }
  return prev[b.length];
}

// True when two setting names look like one renamed into the other: enough
// shared words, or one reduced name inside the other, or a small edit
// distance between the reduced names.
function cfgSimilar(a, b) {
  const wa = cfgWords(a);
  const wb = cfgWords(b);
  const shared = wa.filter((w) => wb.includes(w)).length;
  if (shared >= 1 && shared >= 0.66 * Math.min(wa.length, wb.length)) return true;
  const ra = cfgStr(a).toLowerCase().replace(/[^a-z0-9]/g, '');
  const rb = cfgStr(b).toLowerCase().replace(/[^a-z0-9]/g, '');
  if (!ra || !rb) return false;
  if (ra.includes(rb) || rb.includes(ra)) return true;
  return cfgDist(ra, rb) <= Math.max(2, Math.floor(Math.max(ra.length, rb.length) / 3));
}

// The settings view's rows for the file's settings compared with an earlier
// version's (cmp null: compared with nothing): for each setting its earlier
// twin, mark, rename guess and earlier value; and the earlier settings that
// are gone.
function cfgMarks(entries, cmp) {
  const first = new Map();
  if (cmp) for (const c of cmp) if (!first.has(cfgId(c))) first.set(cfgId(c), c);
  const now = new Set(entries.map(cfgId));
  const seen = new Set();
  const rows = entries.map((e, i) => {
    const id = cfgId(e);
    const twin = first.get(id) || null;
    const dup = seen.has(id);
    seen.add(id);
    const value = cfgStr(e.value);
    let mark = '';
    if (e.orphan) mark = 'orphan';
    else if (dup) mark = 'dup';
    else if (cmp && !twin) mark = 'new';
    else if (twin && cfgStr(twin.value) !== value && e.default != null && value === cfgStr(e.default)) mark = 'reset';
    else if (twin && cfgStr(twin.value) !== value) mark = 'changed';
    let guess = null;
    if (mark === 'new') {
      const sec = cfgStr(e.section);
      guess = entries.find((o) => o.orphan && cfgStr(o.section) === sec && cfgSimilar(e.key, o.key)) ||
        [...first.values()].find((c) => cfgStr(c.section) === sec && !now.has(cfgId(c)) && cfgSimilar(e.key, c.key)) ||
        null;
    }
    const before = twin ? cfgStr(twin.value) : guess ? cfgStr(guess.value) : null;
    return { e, i, twin, mark, guess, before };
  });
  const gone = cmp ? cmp.filter((c) => !c.orphan && !now.has(cfgId(c))) : [];
  return { rows, gone };
}

// The file's text with the edited values (by setting index) written into
// their lines and the lines of the settings to delete left out; every other
// byte stays as it was, a line's closing "\r" included.
function cfgBuild(text, entries, edits, drops) {
  const lines = cfgStr(text).split('\n');
  for (const [i, v] of Object.entries(edits || {})) {
    const e = entries[i];
    const n = e ? Number(e.line) - 1 : -1;
    if (!(n >= 0 && n < lines.length)) continue;
    const l = lines[n];
    const eq = l.indexOf('=');
    if (eq < 0) continue;
    const cr = l.endsWith('\r') ? '\r' : '';
    lines[n] = l.slice(0, eq).replace(/\s+$/, '') + ' = ' + cfgStr(v).replace(/[\r\n]/g, ' ') + cr;
  }
  const gone = new Set();
  for (const i of drops || []) if (entries[i]) gone.add(Number(entries[i].line) - 1);
  return lines.filter((_, n) => !gone.has(n)).join('\n');
}

// A text area hands its text back with "\n" alone; a file whose lines end
// in "\r\n" gets them back, so editing one line does not rewrite them all.
function cfgKeepCr(original, edited) {
  const o = cfgStr(original);
  const ls = o.split('\n');
  const crlf = ls.length > 1 && ls.slice(0, -1).every((l) => l.endsWith('\r'));
  const e = cfgStr(edited);
  return crlf && !e.includes('\r') ? e.replace(/\n/g, '\r\n') : e;
}

// A config file answer with its lists made safe to walk.
function cfgFileRec(r) {
  r = r && typeof r === 'object' ? r : {};
  const list = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object') : []);
  const entries = list(r.entries);
  return {
    text: cfgStr(r.text),
    entries: Array.isArray(r.entries) && entries.length ? entries : null,
    issues: list(r.issues),
    baseTime: cfgStr(r.baseTime),
    history: list(r.history),
  };
}

// ---- the pane ----------------------------------------------------------------

definePane('cfgs', {
  open: (g, el) => cfgLoad(g.id, el),
  leaves: ['cfgBack'],
  unsaved: () => cfgDirty(S.cfgEd),
  discard() {
    if (S.cfgEd) S.cfgEd.dropped = true;
  },
  close() {
    const ed = S.cfgEd;
    if (cfgDirty(ed) && !ed.dropped) keepDraft('cfgs/' + ed.gid, { name: ed.name, text: cfgNewText(ed) });
    endPane(S.cfgs);
    endPane(S.cfgEd);
  },
});

// True while the editor holds changes that were not saved.
function cfgDirty(ed) {
  if (!wanted(ed) || !ed.file) return false;
  cfgReadInputs(ed);
  return cfgNewText(ed) !== ed.file.text;
}

function cfgsPane(g, el) {
  return openPane('cfgs', g, el);
}

// ---- the list ----------------------------------------------------------------

async function cfgLoad(gid, el) {
  endPane(S.cfgEd);
  S.cfgEd = null;
  const st = paneState('cfgs', el, {
    gid, rows: [], modes: Object.create(null), saved: Object.create(null), q: '', error: '', baseTime: '', client: false,
  });
  el.innerHTML = `<div class="cfgs"><div class="note cfgintro">${L('cf2_intro')}</div>` +
    `<div id="cfgBody"><p class="quiet">${L('loading')}</p></div></div>`;
  let r;
  try {
    r = await goCallOp('gs.mods.cfgs', { id: gid });
  } catch (e) {
    if (wanted(st)) st.el.querySelector('#cfgBody').innerHTML = errNote(e);
    return;
  }
  if (!wanted(st)) return;
  r = r && typeof r === 'object' ? r : {};
  st.rows = (Array.isArray(r.cfgs) ? r.cfgs : []).filter((x) => x && typeof x === 'object')
    .map((x) => Object.assign({}, x, { name: cfgStr(x.name) }));
  for (const row of st.rows) st.modes[row.name] = st.saved[row.name] = cfgMode(row.mode);
  // A file whose editing a lock interrupted opens again with the typing.
  const kept = takeDraft('cfgs/' + gid);
  const keptRow = kept && st.rows.find((x) => x.name === kept.name);
  if (keptRow) return cfgEdOpen(gid, st.el, keptRow, kept.text);
  st.error = cfgStr(r.error);
  st.baseTime = cfgStr(r.baseTime);
  st.client = r.client === true;
  const body = st.el.querySelector('#cfgBody');
  body.addEventListener('input', (ev) => {
    if (ev.target.id === 'cfgQ') cfgSearch(st, ev.target);
  });
  body.addEventListener('change', (ev) => {
    const i = ev.target.dataset ? ev.target.dataset.cfgmode : undefined;
    if (i == null || !wanted(st)) return;
    const row = st.rows[Number(i)];
    if (row) st.modes[row.name] = cfgMode(ev.target.value);
    cfgDrawList(st, true);
  });
  cfgDrawList(st);
}

function cfgBadge(cls, text) {
  return `<span class="badge${cls ? ' ' + cls : ''}">${text}</span>`;
}

// Draws the list; keep holds the pane's scroll position.
function cfgDrawList(st, keep) {
  const body = st.el.querySelector('#cfgBody');
  const y = window.scrollY;
  const rows = st.rows;
  let h = '';
  if (st.error) h += `<div class="note err">${L('cf2_err')} <span class="mono">${esc(st.error)}</span></div>`;
  const rep = cfgReport(rows);
  if (st.baseTime) {
    h += `<div class="note cfgwarn">${L(rep.changed === 1 ? 'cf3_report_1' : 'cf3_report', esc(fmtWhen(st.baseTime)), rep.changed, rep.fresh, rep.bad)}` +
      `<div class="row"><button class="btn" data-act="cfgDone">${L('cf3_done')}</button></div></div>`;
  } else if (rep.bad) {
    h += `<div class="note cfgwarn">${Ln('cf3_bad', rep.bad)}</div>`;
  }
  if (st.client) {
    h += `<div class="row cfgprobe"><button class="btn" data-act="cfgProbe">🧪 ${L('cf3_probe')}</button>` +
      `<span class="quiet small">${L('cf3_probe_hint')}</span></div>`;
  }
  if (!rows.length) {
    body.innerHTML = h + `<div class="note">${L('cf2_none')}</div>`;
    return;
  }
  const c = cfgCounts(rows, st.modes);
  h += '<div class="row cfgbar">' +
    `<input type="search" id="cfgQ" placeholder="${esc(L('cf2_search'))}" autocomplete="off" spellcheck="false" value="${esc(st.q)}">` +
    `<button class="btn" data-act="cfgAll" data-m="">🔒 ${L('cf2_all_lock')}</button>` +
    `<button class="btn" data-act="cfgAll" data-m="free">✏️ ${L('cf2_all_free')}</button>` +
    `<span class="cfgcount quiet small">${L('cf2_count', c.lock, c.free, c.server)}</span></div>`;
  h += `<div class="cfgwrap"><table class="cfgtbl"><thead><tr><th>${L('cf2_file')}</th><th>${L('f_size')}</th>` +
    `<th>${L('cf2_for')}</th><th></th></tr></thead><tbody>`;
  rows.forEach((r, i) => {
    if (st.q && !r.name.toLowerCase().includes(st.q)) return;
    let badges = '';
    if (r.src === 'client') badges += cfgBadge('', L('cf3_client'));
    if (r.new) badges += cfgBadge('ok', L('cf3_new'));
    if (r.changed) badges += cfgBadge('warn', L('cf3_changed'));
    if (Number(r.issues) > 0) badges += cfgBadge('err', '⚠ ' + esc(Number(r.issues)));
    const m = st.modes[r.name];
    const opt = (v, label) => `<option value="${v}"${m === v ? ' selected' : ''}>${label}</option>`;
    h += `<tr><td><span class="mono cfgname">${esc(r.name)}</span>${badges ? ' ' + badges : ''}</td>` +
      `<td class="nb">${esc(fmtB(r.size))}</td>` +
      `<td><select data-cfgmode="${i}" aria-label="${esc(L('cf2_for'))}">${opt('', '🔒 ' + L('cf2_lock'))}` +
      `${opt('free', '✏️ ' + L('cf2_free'))}${opt('server', '🖥 ' + L('cf2_server'))}</select></td>` +
      `<td><button class="btn mini" data-act="cfgOpen" data-i="${i}">${L('cf3_open')}</button></td></tr>`;
  });
  h += '</tbody></table></div>' +
    `<div class="row"><button class="btn primary" data-act="cfgSaveModes">${L('save')}</button>` +
    `<button class="btn" data-act="cfgReload">${L('m_reload')}</button><span id="cfgMsg" role="status"></span></div>`;
  body.innerHTML = h;
  if (keep) window.scrollTo(window.scrollX, y);
}

// Typing in the search field draws the list again with the focus and caret
// where they were.
function cfgSearch(st, input) {
  if (!wanted(st)) return;
  const a = input.selectionStart;
  const b = input.selectionEnd;
  st.q = input.value.trim().toLowerCase();
  cfgDrawList(st, true);
  const q = st.el.querySelector('#cfgQ');
  if (!q) return;
  q.value = input.value;
  q.focus();
  q.setSelectionRange(a, b);
}

act('cfgAll', (el) => {
  const st = S.cfgs;
  if (!wanted(st)) return;
  const m = cfgMode(el.dataset.m);
  for (const r of cfgShown(st.rows, st.q)) st.modes[r.name] = m;
  cfgDrawList(st, true);
});

act('cfgReload', () => {
  const st = S.cfgs;
  if (wanted(st)) cfgLoad(st.gid, st.el);
});

act('cfgSaveModes', async (el) => {
  const st = S.cfgs;
  if (!wanted(st) || st.saving) return;
  const msg = st.el.querySelector('#cfgMsg');
  msg.innerHTML = '';
  const modes = cfgModeChanges(st.rows, st.modes, st.saved);
  st.saving = true;
  working(el, true);
  try {
    await goCallOp('gs.mods.cfgmode', { id: st.gid, modes });
  } catch (e) {
    if (wanted(st)) msg.innerHTML = `<span class="cfgerr">${esc(errText(e))}</span>`;
    return;
  } finally {
    st.saving = false;
    working(el, false);
  }
  for (const [name, m] of Object.entries(modes)) st.saved[name] = m;
  if (wanted(st)) msg.innerHTML = `<span class="cfgok">${L('cf2_saved')}</span>`;
});

act('cfgDone', async (el) => {
  const st = S.cfgs;
  if (!wanted(st) || st.closing) return;
  st.closing = true;
  working(el, true);
  try {
    await goCallOp('gs.mods.cfgdone', { id: st.gid });
  } catch (e) {
    st.closing = false;
    working(el, false);
    return fail(e);
  }
  if (wanted(st)) cfgLoad(st.gid, st.el);
});

act('cfgProbe', async (el) => {
  const st = S.cfgs;
  if (!wanted(st) || st.probing) return;
  st.probing = true;
  working(el, true);
  let r;
  try {
    r = await goCallOp('gs.mods.cfgprobe', { id: st.gid });
  } catch (e) {
    return fail(e);
  } finally {
    st.probing = false;
    working(el, false);
  }
  if (r && typeof r === 'object' && r.job) followJob(st.gid, r.job);
});

act('cfgOpen', (el) => {
  const st = S.cfgs;
  if (!wanted(st)) return;
  const row = st.rows[Number(el.dataset.i)];
  if (row) cfgEdOpen(st.gid, st.el, row);
});

// The comparison with the text someone else saved meanwhile (not a version of
// the file's history).
const CFG_THEIRS = 'theirs';

// ---- the editor --------------------------------------------------------------

// draft: the working text to start from (kept over a lock), else the file's.
function cfgEdOpen(gid, el, row, draft) {
  endPane(S.cfgs);
  const ed = paneState('cfgEd', el, {
    gid, name: row.name, row, file: null, cmp: null, ver: row.changed || row.new ? 'base' : '', view: 'set',
    edits: {}, drops: new Set(), draft: draft == null ? null : draft, seq: 0, saving: false,
  });
  el.innerHTML = '<div class="cfgs cfged" id="cfgEd"></div>';
  const box = el.querySelector('#cfgEd');
  box.addEventListener('change', (ev) => {
    if (ev.target.id === 'cfgVer') cfgVersion(ed, ev.target.value);
  });
  box.addEventListener('input', (ev) => {
    if (!wanted(ed)) return;
    if (ev.target.id === 'cfgDraft') ed.draft = cfgKeepCr(ed.file.text, ev.target.value);
    const msg = box.querySelector('#cfgEdMsg');
    if (msg) msg.innerHTML = ''; // a note about the saved text is outdated by typing
  });
  // Opened, the file takes the keyboard at its first setting (or its text):
  // the button that opened it is gone with the list.
  return cfgEdLoad(ed).then((shown) => {
    if (shown && wanted(ed)) focusIfLost(ed.el.querySelector('input[data-cfgi]:not([disabled]), #cfgDraft'));
    return shown;
  });
}

// Loads the file and the version to compare with; true when it is shown.
async function cfgEdLoad(ed) {
  const seq = ++ed.seq;
  const box = ed.el.querySelector('#cfgEd');
  box.innerHTML = `<p class="quiet">${L('loading')}</p>`;
  const current = () => wanted(ed) && ed.seq === seq;
  if (ed.ver === CFG_THEIRS) ed.ver = ''; // what stood beside it is outdated by the load
  let file;
  try {
    file = cfgFileRec(await goCallOp('gs.mods.cfgfile', { id: ed.gid, name: ed.name }));
  } catch (e) {
    if (!current()) return false;
    box.innerHTML = `<p><button class="btn" data-act="cfgBack">← ${L('cf3_back')}</button></p>${errNote(e)}`;
    return false;
  }
  if (!current()) return false;
  if (!ed.ver && file.history.length) ed.ver = file.baseTime ? 'base' : cfgStr(file.history[0].ver);
  let cmp = null;
  if (ed.ver) {
    try {
      cmp = cfgFileRec(await goCallOp('gs.mods.cfgfile', { id: ed.gid, name: ed.name, ver: ed.ver }));
    } catch (e) {
      cmp = null;
    }
    if (!current()) return false;
    if (!cmp) ed.ver = '';
  }
  ed.file = file;
  ed.cmp = cmp;
  ed.edits = {};
  ed.drops = new Set();
  if (!file.entries) ed.view = 'text';
  cfgDrawEd(ed);
  return true;
}

// The text the editor works on: the member's draft, else the file's.
function cfgBase(ed) {
  return ed.draft != null ? ed.draft : ed.file.text;
}

// The settings the settings view shows: the file's, or those of the draft.
function cfgEntries(ed) {
  if (ed.draft == null || ed.draft === ed.file.text) return ed.file.entries || [];
  if (!ed.parsed || ed.parsed.text !== ed.draft) ed.parsed = { text: ed.draft, entries: cfgParse(ed.draft) };
  return ed.parsed.entries;
}

// The name of the version compared with, as markup.
function cfgVerName(ed, ver) {
  if (ver === 'base') return L('cf3_v_base', esc(fmtWhen(ed.file.baseTime)));
  if (ver === CFG_THEIRS) return L('cx_theirs');
  const h = ed.file.history.find((x) => cfgStr(x.ver) === ver);
  if (h) return L('cf3_v_at', esc(fmtWhen(cfgStr(h.time)) || cfgStr(h.ver)));
  return L('cf3_before');
}

// The message of one finding, as markup. The file's key and value are the
// file's text: each stands in its own direction, so a right-to-left mark in
// a key cannot turn the page's words after it around.
function cfgIssue(f) {
  const key = 'cf3_is_' + cfgStr(f.kind);
  const text = hasText(key) ? L(key, bidi(f.key), bidi(f.text))
    : [f.kind, f.key, f.text].filter((x) => x != null).map((x) => bidi(x)).join(' · ');
  return (Number(f.line) > 0 ? L('cf3_line', esc(Number(f.line))) + ': ' : '') + text;
}

function cfgDrawEd(ed) {
  const box = ed.el.querySelector('#cfgEd');
  const f = ed.file;
  let h = `<div class="row cfghead"><button class="btn" data-act="cfgBack">← ${L('cf3_back')}</button>` +
    `<b class="mono cfgname">${esc(ed.name)}</b>${ed.row.src === 'client' ? ' ' + cfgBadge('', L('cf3_client')) : ''}</div>`;
  if (f.issues.length) {
    h += `<div class="note err cfgissues"><b>${Ln('cf3_issues', f.issues.length)}</b><ul>` +
      f.issues.slice(0, CFG_ISSUES_SHOWN).map((x) => `<li>${cfgIssue(x)}</li>`).join('') + '</ul></div>';
  } else {
    h += `<div class="note ok">${L('cf3_ok')}</div>`;
  }
  if (f.entries) {
    const tab = (v, label) => `<button class="tab${ed.view === v ? ' sel' : ''}" role="tab" aria-selected="${ed.view === v}" ` +
      `data-act="cfgView" data-v="${v}">${label}</button>`;
    let opts = `<option value=""${ed.ver === '' ? ' selected' : ''}>${L('cf3_v_none')}</option>`;
    if (f.baseTime) opts += `<option value="base"${ed.ver === 'base' ? ' selected' : ''}>${cfgVerName(ed, 'base')}</option>`;
    for (const x of f.history) {
      const v = cfgStr(x.ver);
      opts += `<option value="${esc(v)}"${ed.ver === v ? ' selected' : ''}>${cfgVerName(ed, v)}</option>`;
    }
    if (ed.ver === CFG_THEIRS) opts += `<option value="${CFG_THEIRS}" selected>${cfgVerName(ed, CFG_THEIRS)}</option>`;
    h += `<div class="cfgtabs"><div class="subtabs" role="tablist">${tab('set', L('cf3_m_set'))}${tab('text', L('cf3_m_text'))}</div>` +
      `<label class="cfgcmp">${L('cf3_compare')} <select id="cfgVer">${opts}</select></label></div>`;
  }
  h += '<div id="cfgView"></div>' +
    `<p class="quiet small">${L('cf3_save_hint')}</p>` +
    `<div class="row"><button class="btn primary" id="cfgSave" data-act="cfgSave"${ed.saving ? ' disabled' : ''}>${L('cf3_save')}</button>` +
    '<span id="cfgEdMsg" role="status"></span></div>';
  box.innerHTML = h;
  const view = box.querySelector('#cfgView');
  if (ed.view === 'set' && f.entries) cfgDrawSettings(ed, view);
  else cfgDrawText(ed, view);
}

function cfgDrawSettings(ed, view) {
  const entries = cfgEntries(ed);
  const cmp = ed.cmp && ed.cmp.entries ? ed.cmp.entries : ed.cmp ? [] : null;
  const { rows, gone } = cfgMarks(entries, cmp);
  const tone = { orphan: 'err', dup: 'err', reset: 'warn', new: 'ok', changed: 'ok' };
  const where = (e) => `[${esc(e.section)}] · ${L('cf3_line', esc(e.line))}`;
  let h = `<div class="cfgwrap"><table class="cfgtbl cfgset"><thead><tr><th>${L('cf3_setting')}</th>` +
    `<th>${ed.cmp ? cfgVerName(ed, ed.ver) : L('cf3_before')}</th><th>${L('cf3_now')}</th><th></th></tr></thead><tbody>`;
  for (const r of rows) {
    const e = r.e;
    const dropped = ed.drops.has(r.i);
    const value = Object.prototype.hasOwnProperty.call(ed.edits, r.i) ? ed.edits[r.i] : cfgStr(e.value);
    let acts = '';
    if (r.before != null && r.before !== value) {
      acts += `<button class="btn mini" data-act="cfgTake" data-i="${r.i}" title="${esc(L('cf3_take'))}"${dropped ? ' disabled' : ''}>← ${L('cf3_take_s')}</button>`;
    }
    if (r.mark === 'orphan' || r.mark === 'dup') {
      acts += `<label class="chk small"><input type="checkbox" data-act="cfgDrop" data-i="${r.i}"${dropped ? ' checked' : ''}> ${L('cf3_drop')}</label>`;
    }
    h += `<tr class="${dropped ? 'cfgdrop' : ''}" data-row="${r.i}"><td><b class="mono">${esc(e.key)}</b>` +
      (r.mark ? ' ' + cfgBadge(tone[r.mark], L('cf3_st_' + r.mark)) : '') +
      `<div class="quiet small">${where(e)}</div>` +
      (r.guess ? `<div class="small cfgguess">${L('cf3_renamed', `<b class="mono">${esc(r.guess.key)}</b>`, `<span class="mono">${esc(r.guess.value)}</span>`)}</div>` : '') +
      (cfgStr(e.desc) ? `<div class="quiet small cfgdesc">${esc(e.desc)}</div>` : '') +
      `</td><td class="mono cfgold">${r.before == null ? '–' : esc(r.before)}</td>` +
      `<td><input type="text" class="mono" data-cfgi="${r.i}" value="${esc(value)}" spellcheck="false" autocomplete="off"${dropped ? ' disabled' : ''} ` +
      `aria-label="${esc(cfgStr(e.key))}"></td><td class="cfgacts">${acts}</td></tr>`;
  }
  for (const c of gone) {
    h += `<tr class="cfggone"><td><b class="mono">${esc(c.key)}</b> ${cfgBadge('warn', L('cf3_st_gone'))}` +
      `<div class="quiet small">[${esc(c.section)}] · </div></td><td class="mono cfgold">${esc(c.value)}</td><td>–</td><td></td></tr>`;
  }
  view.innerHTML = h + '</tbody></table></div>';
}

function cfgDrawText(ed, view) {
  const two = !!ed.cmp;
  view.innerHTML = `<div class="cfgtext${two ? ' two' : ''}">` +
    (two ? `<div><div class="quiet small">${cfgVerName(ed, ed.ver)}</div><textarea class="mono" id="cfgOld" readonly spellcheck="false"></textarea></div>` : '') +
    `<div><div class="quiet small">${L('cf3_now')} – ${L('cf3_editable')}</div>` +
    `<textarea class="mono" id="cfgDraft" spellcheck="false" autocomplete="off"></textarea></div></div>`;
  // Set as values, not markup: markup would lose a leading line break.
  if (two) view.querySelector('#cfgOld').value = ed.cmp.text;
  view.querySelector('#cfgDraft').value = cfgBase(ed);
}

// Takes every input of the settings view into the edited values; an input
// showing the setting's value is no edit.
function cfgReadInputs(ed) {
  const box = ed.el.querySelector('#cfgEd');
  if (!box || ed.view !== 'set') return;
  const entries = cfgEntries(ed);
  for (const input of box.querySelectorAll('input[data-cfgi]')) {
    const i = Number(input.dataset.cfgi);
    if (!entries[i]) continue;
    if (input.value === cfgStr(entries[i].value)) delete ed.edits[i];
    else ed.edits[i] = input.value;
  }
}

// Writes the settings view's edits and deletions into the working text.
function cfgFold(ed) {
  if (!Object.keys(ed.edits).length && !ed.drops.size) return;
  const text = cfgBuild(cfgBase(ed), cfgEntries(ed), ed.edits, ed.drops);
  ed.draft = text;
  ed.edits = {};
  ed.drops = new Set();
}

// The text to save: the working text with the settings view's changes.
function cfgNewText(ed) {
  if (ed.view === 'set' && ed.file.entries) return cfgBuild(cfgBase(ed), cfgEntries(ed), ed.edits, ed.drops);
  return cfgBase(ed);
}

function cfgEdAct(fn) {
  return (el) => {
    const ed = S.cfgEd;
    if (!wanted(ed) || !ed.file) return;
    cfgReadInputs(ed);
    fn(ed, el);
    cfgDrawEd(ed);
  };
}

act('cfgView', cfgEdAct((ed, el) => {
  const v = el.dataset.v === 'text' ? 'text' : 'set';
  if (v === ed.view) return;
  if (v === 'text') cfgFold(ed);
  ed.view = v;
}));

act('cfgTake', cfgEdAct((ed, el) => {
  const i = Number(el.dataset.i);
  const entries = cfgEntries(ed);
  const cmp = ed.cmp && ed.cmp.entries ? ed.cmp.entries : ed.cmp ? [] : null;
  const r = cfgMarks(entries, cmp).rows[i];
  if (!r || r.before == null) return;
  if (r.before === cfgStr(r.e.value)) delete ed.edits[i];
  else ed.edits[i] = r.before;
}));

act('cfgDrop', cfgEdAct((ed, el) => {
  const i = Number(el.dataset.i);
  if (el.checked) ed.drops.add(i);
  else ed.drops.delete(i);
}));

act('cfgBack', () => {
  const ed = S.cfgEd;
  if (wanted(ed)) cfgLoad(ed.gid, ed.el);
});

// Another version to compare with. Its answer counts only while it is still
// the version chosen: a slower answer for an earlier choice is dropped.
async function cfgVersion(ed, ver) {
  if (!wanted(ed) || !ed.file || ver === CFG_THEIRS) return;
  cfgReadInputs(ed);
  ed.ver = ver;
  ed.cmp = null;
  const seq = ++ed.seq;
  cfgDrawEd(ed);
  if (!ver) return;
  let cmp;
  try {
    cmp = cfgFileRec(await goCallOp('gs.mods.cfgfile', { id: ed.gid, name: ed.name, ver }));
  } catch (e) {
    if (!wanted(ed) || ed.seq !== seq) return;
    cfgReadInputs(ed);
    ed.ver = '';
    cfgDrawEd(ed);
    fail(e);
    return;
  }
  if (!wanted(ed) || ed.seq !== seq) return;
  cfgReadInputs(ed);
  ed.cmp = cmp;
  cfgDrawEd(ed);
}

act('cfgSave', async (el) => {
  const ed = S.cfgEd;
  if (!wanted(ed) || !ed.file || ed.saving) return;
  cfgReadInputs(ed);
  const msg = ed.el.querySelector('#cfgEdMsg');
  const text = cfgNewText(ed);
  if (text === ed.file.text) {
    msg.innerHTML = `<span class="quiet">${L('cf3_nochange')}</span>`;
    return;
  }
  msg.innerHTML = '';
  ed.saving = true;
  working(el, true);
  // Someone else may have saved the file since it was opened: read it again
  // and let the member choose before anything of theirs is overwritten.
  let theirs = null;
  try {
    theirs = cfgFileRec(await goCallOp('gs.mods.cfgfile', { id: ed.gid, name: ed.name }));
  } catch (e) {
    theirs = null; // the save itself says what is wrong
  }
  if (theirs && theirs.text !== ed.file.text) {
    ed.saving = false;
    working(el, false);
    if (!wanted(ed)) return;
    const choice = await conflictDlg(ed.name);
    if (!wanted(ed) || ed.saving) return;
    if (choice === 'reload') {
      ed.draft = null;
      ed.parsed = null;
      await cfgEdLoad(ed);
      return;
    }
    if (choice === 'compare') {
      // Theirs becomes what the editor stands on, the member's text the draft beside it.
      cfgReadInputs(ed);
      ed.draft = cfgNewText(ed);
      ed.parsed = null;
      ed.file = theirs;
      ed.cmp = theirs;
      ed.ver = CFG_THEIRS;
      ed.edits = {};
      ed.drops = new Set();
      ed.view = 'text';
      cfgDrawEd(ed);
      return;
    }
    if (choice !== 'over') return;
    ed.saving = true;
    const b = ed.el.querySelector('#cfgSave');
    if (b) working(b, true);
  }
  try {
    await goCallOp('gs.mods.cfgsave', { id: ed.gid, name: ed.name, text });
  } catch (e) {
    ed.saving = false;
    working(el, false);
    if (wanted(ed)) msg.innerHTML = `<span class="cfgerr">${esc(errText(e))}</span>`;
    return;
  }
  ed.saving = false;
  working(el, false);
  if (!wanted(ed)) return;
  ed.draft = null;
  ed.parsed = null;
  if (await cfgEdLoad(ed)) {
    const m = ed.el.querySelector('#cfgEdMsg');
    if (m) m.innerHTML = `<span class="cfgok">${L('cf3_saved')}</span>`;
    // The editor drawn anew: the keyboard stays on the save button.
    if (wanted(ed)) focusIfLost(ed.el.querySelector('#cfgSave'));
  }
});
