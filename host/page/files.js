'use strict';
// The files tab: the game server's folder tree as the service confines it,
// a plain editor for text files, uploads in pieces, new folders and files,
// renaming, deleting, and downloads through the host with progress.
// prefix: f
// also: filesPane editPane nameDlg fileProgress
//
// S.files keeps the folder and the open editor while the same server stays
// open; another pane may open the tab at a folder by setting S.files to
// { id, dir, list: [] }, the tab to "files" and clearing S.drawn.

S.files = null; // { id, dir, list, full, err, edit } — edit: { path, text, fresh, crlf, draft }
S.fdl = ''; // the path of the download whose progress is shown
S.fdlStop = ''; // server id + "/" + path of the download the member cancelled

const F_PIECE = 524288; // bytes per upload piece
const F_EDIT_MAX = 1048576; // the largest file the editor opens

const F_TEXT_EXT = ['txt', 'xml', 'json', 'cfg', 'ini', 'properties', 'yml', 'yaml', 'toml', 'conf', 'log', 'md', 'lua', 'js', 'cs', 'sh', 'bat'];
const F_ARCH_EXT = ['zip', '7z', 'rar', 'gz', 'tar', 'jar', 'pak'];

// ---- pure helpers ------------------------------------------------------------

function fJoin(dir, name) {
  return dir ? dir + '/' + name : String(name);
}

// The last part of a path.
function fBase(path) {
  const s = String(path);
  return s.slice(s.lastIndexOf('/') + 1);
}

// The folder a path lies in ("" for the root's entries).
function fParent(path) {
  const s = String(path);
  const i = s.lastIndexOf('/');
  return i < 0 ? '' : s.slice(0, i);
}

// Date and time of a modification in short form, "" when unknown.
function fDate(seconds) {
  const n = Number(seconds);
  if (!n || !isFinite(n)) return '';
  return fmtWhen(n);
}

function fIcon(e) {
  if (e.dir) return '📁';
  if (e.link) return '🔗';
  const m = /\.([^.]+)$/.exec(String(e.name || ''));
  const ext = m ? m[1].toLowerCase() : '';
  if (F_TEXT_EXT.includes(ext)) return '📝';
  if (F_ARCH_EXT.includes(ext)) return '📦';
  return '📄';
}

// The breadcrumbs of a folder: [label, path] pairs, the root first.
function fCrumbs(dir) {
  const out = [[null, '']];
  const parts = String(dir || '').split('/').filter((p) => p);
  parts.forEach((p, i) => out.push([p, parts.slice(0, i + 1).join('/')]));
  return out;
}

// The upload's pieces of a file of `size` bytes: [offset, length, last].
// An empty file is one last piece without data.
function fPieces(size) {
  const out = [];
  for (let off = 0; ; off += F_PIECE) {
    const last = off + F_PIECE >= size;
    out.push([off, Math.min(F_PIECE, Math.max(0, size - off)), last]);
    if (last) return out;
  }
}

// Percent of a file already sent, rounded down; 0 for an empty file.
function fPct(done, size) {
  return size > 0 ? Math.floor((done * 100) / size) : 0;
}

// The name dialog's verdict on what the member typed: the trimmed name, or
// null when it is refused.
function fNameOk(v) {
  const n = String(v == null ? '' : v).trim();
  if (!n || n === '.' || n === '..' || n.includes('/') || n.includes('\\')) return null;
  return n;
}

// The part of a name the name dialog selects: before the last "." — the
// whole name when it has no "." after its first character.
function fSelRange(name) {
  const s = String(name);
  const i = s.lastIndexOf('.');
  return i > 0 ? [0, i] : [0, s.length];
}

// Line breaks of a text the editor shows ("\r\n" or "\n"): a text area
// gives "\n" only, so a file written with "\r\n" gets them back on save.
function fUsesCrlf(text) {
  const i = String(text).indexOf('\n');
  return i > 0 && text[i - 1] === '\r';
}

function fLf(text) {
  return String(text).replace(/\r\n?/g, '\n');
}

function fToSave(value, crlf) {
  const lf = fLf(value);
  return crlf ? lf.replace(/\n/g, '\r\n') : lf;
}

// 16 lower-case hexadecimal characters from 8 random bytes.
function fUploadId() {
  const b = new Uint8Array(8);
  crypto.getRandomValues(b);
  return Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
}

function fB64(buf) {
  const bytes = new Uint8Array(buf);
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

// ---- the pane ------------------------------------------------------------------

definePane('files', {
  open: fOpen,
  // The editor's typing; the files tab itself keeps it (fOpen), so a click
  // on it loses nothing.
  unsaved: (el) => fDirty(S.files) && !(el.dataset.act === 'gsTab' && el.dataset.tab === 'files'),
  discard() {
    const st = S.files;
    if (st && st.edit) st.edit.draft = null; // the member chose to drop it
  },
  question: ['f_close', 'f_unsaved', 'f_close'],
  close() {
    const st = S.files;
    if (st && st.edit && st.ta && st.ta.isConnected && st.edit.draft !== null) {
      // Leaving without the question (lock, a language switch): the typing
      // waits in the state for the editor's return instead of being lost.
      const v = st.ta.value;
      st.edit.draft = v === fLf(st.edit.text) ? undefined : v;
    }
    endPane(st);
  },
});

let fKeepNext = false;

function filesPane(g, pane, keep) {
  fKeepNext = !!keep;
  return openPane('files', g, pane);
}

function fOpen(g, pane) {
  const keep = fKeepNext;
  fKeepNext = false;
  const old = S.files;
  const same = !!old && old.id === g.id;
  const st = paneState('files', pane, {
    id: g.id,
    dir: same && typeof old.dir === 'string' ? old.dir : '',
    list: same && Array.isArray(old.list) ? old.list : null,
    full: same ? !!old.full : false,
    err: same ? old.err || '' : '',
    edit: same && old.edit ? old.edit : null,
    seq: 0,
    busy: false,
  });
  if (st.edit) return editPane(g, pane, st);
  fDrawFrame(g, st);
  if (keep) fDrawBody(st);
  else fLoad(st);
}

function fMay(st) {
  return has(gsRec(st.id), 'do.files');
}

// The bar, the message slot, the listing's place and the hint.
function fDrawFrame(g, st) {
  const can = has(g, 'do.files');
  let h = '<div class="row fbar"><nav class="fcrumbs" id="fCrumbs"></nav><span class="fgrow"></span>';
  if (can) {
    h += `<button class="btn" id="fUp" data-act="fUp">${L('f_up')}</button>` +
      `<input type="file" id="fFile" multiple hidden>` +
      `<button class="btn" data-act="fMkdir">${L('f_mkdir')}</button>` +
      `<button class="btn" data-act="fNew">${L('f_new')}</button>`;
  }
  h += `<button class="btn" id="fReload" data-act="fReload">${L('f_reload')}</button></div>` +
    '<div id="fMsg" role="status"></div><div id="fBody"></div>';
  if (can) h += `<p class="quiet small">${L('f_hint')}</p>`;
  st.el.innerHTML = h;
  const input = st.el.querySelector('#fFile');
  if (input) input.addEventListener('change', () => fPicked(st, input));
  fDrawCrumbs(st);
}

function fDrawCrumbs(st) {
  const nav = st.el.querySelector('#fCrumbs');
  if (!nav) return;
  nav.innerHTML = fCrumbs(st.dir).map(([label, path], i) => (i ? ' / ' : '') +
    `<button class="btn mini" data-act="fNav" data-path="${esc(path)}">${label == null ? L('f_root') : esc(label)}</button>`).join('');
}

function fMsg(st, html) {
  const m = st.el.querySelector('#fMsg');
  if (m) m.innerHTML = html;
}

function fDrawBody(st) {
  const body = st.el.querySelector('#fBody');
  if (!body) return;
  fDrawCrumbs(st);
  if (st.err) {
    body.innerHTML = errNote(st.err);
    return;
  }
  if (!st.list) {
    body.innerHTML = '';
    return;
  }
  if (!st.list.length && !st.dir) {
    body.innerHTML = `<p class="quiet">${L('f_empty')}</p>`;
    return;
  }
  // One table per folder: a reload of the same folder keeps its search,
  // order, scroll position and focus; another folder starts afresh.
  if (!st.tb || st.tbDir !== st.dir || !body.contains(st.tb.root)) {
    body.innerHTML = '<div class="ftb"></div><p class="quiet" id="fEmpty" hidden></p><p class="quiet small" id="fFull" hidden></p>';
    st.tb = fTable(st, body.querySelector('.ftb'));
    st.tbDir = st.dir;
  }
  const up = st.dir ? [{ up: true, name: '..' }] : [];
  tbRows(st.tb, up.concat(st.list));
  const empty = body.querySelector('#fEmpty');
  empty.hidden = !!st.list.length;
  empty.textContent = L('f_empty');
  const full = body.querySelector('#fFull');
  full.hidden = !st.full;
  full.innerHTML = st.full ? L('f_full') : '';
}

// The listing's table: the service's order until a heading is clicked; the
// ".." row stays first.
function fTable(st, el) {
  const can = fMay(st);
  const off = st.dir ? 1 : 0; // rows[i] is st.list[i - off]
  const str = (v) => String(v == null ? '' : v);
  return tbMake(el, {
    name: 'files',
    label: L('t_files'),
    cls: 'ftable',
    scrollCls: 'fbox',
    key: (e) => (e.up ? '..' : (e.dir ? 'd:' : 'f:') + str(e.name)),
    pin: (e) => !!e.up,
    cols: [
      { label: L('f_name'), text: (e) => str(e.name),
        html: (e, i) => {
          if (e.up) return `<button class="btn mini flink" data-act="fNav" data-path="${esc(fParent(st.dir))}">📁 ..</button>`;
          const name = `${fIcon(e)} <bdi>${esc(e.name)}</bdi>`;
          return (e.dir ? `<button class="btn mini flink" data-act="fOpenDir" data-i="${i - off}">${name}</button>` : `<span class="fname">${name}</span>`) +
            (e.link ? ` <span class="badge">${L('f_link')}</span>` : '');
        } },
      { label: L('f_size'), cls: 'mono fnum', find: false, text: (e) => (e.dir || typeof e.size !== 'number' ? '' : fmtB(e.size)),
        num: (e) => (e.dir ? -1 : Number(e.size) || 0), html: (e) => (e.up || e.dir || typeof e.size !== 'number' ? '' : esc(fmtB(e.size))) },
      { label: L('f_date'), cls: 'quiet', find: false, text: (e) => fDate(e.mtime), num: (e) => Number(e.mtime) || 0, html: (e) => (e.up ? '' : esc(fDate(e.mtime))) },
      { label: '', cls: 'facts', sort: false, find: false, text: () => '', html: (e, i) => (e.up ? '' : fActs(e, i - off, can)) },
    ],
  });
}

// A row's buttons.
function fActs(e, i, can) {
  let acts = '';
  if (!e.dir) {
    acts += `<button class="btn mini" data-act="fDl" data-i="${i}" title="${esc(L('f_dl'))}" aria-label="${esc(L('f_dl'))}">⬇</button>`;
    if ((Number(e.size) || 0) <= F_EDIT_MAX) {
      acts += can
        ? `<button class="btn mini" data-act="fEdit" data-i="${i}">${L('f_edit')}</button>`
        : `<button class="btn mini" data-act="fEdit" data-i="${i}" title="${esc(L('f_edit'))}">👁</button>`;
    }
  }
  if (can) {
    acts += `<button class="btn mini" data-act="fRen" data-i="${i}">${L('f_ren')}</button>` +
      `<button class="btn mini danger" data-act="fDel" data-i="${i}">${L('f_del')}</button>`;
  }
  return acts;
}

// Loads the stored folder; a failure in a subfolder starts over once at the root.
async function fLoad(st, again) {
  const seq = ++st.seq;
  const body = st.el.querySelector('#fBody');
  if (body && !(st.tb && body.contains(st.tb.root) && st.tbDir === st.dir)) {
    body.innerHTML = '<p class="quiet">…</p>';
    st.tb = null;
  }
  const btn = st.el.querySelector('#fReload');
  working(btn, true);
  let r;
  try {
    r = await goCallOp('gs.files.list', { id: st.id, path: st.dir });
  } catch (e) {
    if (!wanted(st) || seq !== st.seq) return;
    working(btn, false);
    st.list = null;
    st.full = false;
    st.err = errText(e);
    if (st.dir && !again) {
      st.dir = '';
      return fLoad(st, true);
    }
    return fDrawBody(st);
  }
  if (!wanted(st) || seq !== st.seq) return;
  working(btn, false);
  st.list = r && Array.isArray(r.entries) ? r.entries.filter((e) => e && typeof e === 'object') : [];
  st.full = !!(r && r.full);
  st.dir = r && typeof r.path === 'string' ? r.path : '';
  st.err = '';
  fDrawBody(st);
}

// The entry of a row's button, while the list it was drawn from stands.
function fEntry(el) {
  const st = S.files;
  if (!wanted(st) || !st.list) return null;
  const e = st.list[Number(el.dataset.i)];
  return e ? { st, e, name: String(e.name == null ? '' : e.name), path: fJoin(st.dir, String(e.name == null ? '' : e.name)) } : null;
}

act('fNav', (el) => {
  const st = S.files;
  if (!wanted(st)) return;
  st.dir = el.dataset.path || '';
  fLoad(st);
});

act('fOpenDir', (el) => {
  const x = fEntry(el);
  if (!x) return;
  x.st.dir = x.path;
  fLoad(x.st);
});

act('fReload', () => {
  const st = S.files;
  if (wanted(st)) fLoad(st);
});

// ---- download ----------------------------------------------------------------------

// Called by the host after every piece of a download.
function fileProgress(path, percent) {
  if (!S.fdl || path !== S.fdl) return;
  const n = document.getElementById('fDlNote');
  if (n) n.innerHTML = L('f_downloading', esc(fBase(path)), esc(Math.floor(Number(percent) || 0)));
}

// The files pane of this server, when it stands now.
function fShown(id) {
  const st = S.files;
  return wanted(st) && st.id === id && !st.edit ? st : null;
}

// The download under way shows its progress with a button that cancels it:
// the host stops before the next piece and keeps nothing of the file.
act('fDl', async (el) => {
  const x = fEntry(el);
  if (!x) return;
  const { st, path } = x;
  const id = st.id;
  S.fdl = path;
  S.fdlStop = '';
  fMsg(st, `<div class="note"><span id="fDlNote">${L('f_downloading', esc(x.name), 0)}</span> ` +
    `<button class="btn mini" data-act="fDlStop" data-id="${esc(id)}" data-path="${esc(path)}">${L('cancel')}</button></div>`);
  let saved;
  try {
    saved = await hostCall('goFileDownload', id, path);
  } catch (e) {
    const stopped = S.fdlStop === id + '/' + path;
    if (S.fdl === path) S.fdl = '';
    const now = fShown(id);
    if (now) fMsg(now, stopped ? `<div class="note">${L('f_dlstop', esc(x.name))}</div>` : errNote(e));
    return;
  }
  if (S.fdl === path) S.fdl = '';
  const now = fShown(id);
  if (!now) return;
  fMsg(now, `<div class="note ok">${L('f_dldone')} <code class="mono fpath">${esc(saved)}</code> ` +
    `<button class="btn mini" data-act="fShow" data-path="${esc(saved)}">${L('f_show')}</button></div>`);
});

act('fDlStop', (el) => {
  S.fdlStop = el.dataset.id + '/' + el.dataset.path;
  working(el, true);
  hostCall('goFileCancel', el.dataset.id, el.dataset.path).catch(() => {});
});

act('fShow', (el) => {
  hostCall('goShowFile', el.dataset.path).catch(() => {});
});

// ---- changes -------------------------------------------------------------------------

act('fRen', async (el) => {
  const x = fEntry(el);
  if (!x) return;
  const name = await nameDlg(L('f_newname', x.name), x.name);
  if (name == null || name === x.name) return;
  try {
    await goCallOp('gs.files.rename', { id: x.st.id, path: x.path, to: fJoin(x.st.dir, name) });
  } catch (e) {
    return fail(e);
  }
  if (wanted(x.st)) fLoad(x.st);
});

act('fDel', async (el) => {
  const x = fEntry(el);
  if (!x) return;
  if (!(await ask(L('f_delq', x.name), L(x.e.dir ? 'f_deldir' : 'f_delt'), L('f_del')))) return;
  try {
    await goCallOp('gs.files.delete', { id: x.st.id, path: x.path });
  } catch (e) {
    return fail(e);
  }
  if (wanted(x.st)) fLoad(x.st);
});

act('fMkdir', async () => {
  const st = S.files;
  if (!wanted(st)) return;
  const name = await nameDlg(L('f_newdir'), '');
  if (name == null) return;
  const path = fJoin(st.dir, name);
  try {
    await goCallOp('gs.files.mkdir', { id: st.id, path });
  } catch (e) {
    return fail(e);
  }
  if (!wanted(st)) return;
  st.dir = path;
  fLoad(st);
});

act('fNew', async () => {
  const st = S.files;
  if (!wanted(st)) return;
  const name = await nameDlg(L('f_newfile'), '');
  if (name == null || !wanted(st)) return;
  if ((st.list || []).some((e) => e && e.name === name)) return note(L('error'), L('f_taken', esc(name)));
  st.edit = { path: fJoin(st.dir, name), text: '', fresh: true, crlf: false };
  editPane(gsRec(st.id), st.el, st);
});

// ---- upload --------------------------------------------------------------------------

act('fUp', () => {
  const st = S.files;
  if (!wanted(st) || st.busy) return;
  const input = st.el.querySelector('#fFile');
  if (input) input.click();
});

function fPicked(st, input) {
  // The chosen files are copied before the choice is cleared: clearing it
  // empties the live list, and the same file may be chosen again next time.
  const files = Array.from(input.files || []);
  input.value = '';
  if (files.length && wanted(st) && !st.busy) fUpload(st, files);
}

// Uploads the files one after the other, each in pieces strictly in turn.
// The member may cancel between two pieces: the service keeps the pieces of
// an upload apart until its last one and drops an unfinished one, so nothing
// of the cancelled file stays, and the files after it are not sent.
async function fUpload(st, files) {
  const btn = st.el.querySelector('#fUp');
  st.busy = true;
  st.upStop = false;
  working(btn, true);
  const stop = `<button class="btn mini" data-act="fUpStop">${L('cancel')}</button>`;
  try {
    for (const file of files) {
      const name = file.name;
      if ((st.list || []).some((e) => e && e.name === name)) {
        if (!(await ask(L('f_over'), L('f_exists', esc(name)), L('f_over')))) continue;
        if (!wanted(st)) return;
      }
      const upload = fUploadId();
      const path = fJoin(st.dir, name);
      for (const [off, len, last] of fPieces(file.size)) {
        if (st.upStop) {
          if (wanted(st)) {
            fMsg(st, `<div class="note">${L('f_upstop', esc(name))}</div>`);
            fLoad(st);
          }
          return;
        }
        if (wanted(st)) fMsg(st, `<div class="note">${L('f_uploading', esc(name), fPct(off, file.size))} ${last ? '' : stop}</div>`);
        try {
          const data = len ? fB64(await file.slice(off, off + len).arrayBuffer()) : '';
          await goCallOp('gs.files.put', { id: st.id, path, upload, offset: off, data, last });
        } catch (e) {
          if (wanted(st)) fMsg(st, `<div class="note err">${esc(name)}: ${esc(errText(e))}</div>`);
          return;
        }
      }
      if (wanted(st)) fMsg(st, `<div class="note ok">${L('f_upok', esc(name))}</div>`);
    }
    if (wanted(st)) fLoad(st);
  } finally {
    st.busy = false;
    st.upStop = false;
    working(btn, false);
  }
}

act('fUpStop', (el) => {
  const st = S.files;
  if (!st || !st.busy) return;
  st.upStop = true;
  working(el, true);
});

// ---- the name dialog -----------------------------------------------------------------

function nameDlg(title, value) {
  return dialog(`<h3>${esc(title)}</h3><input type="text" id="fNameIn" autocomplete="off" spellcheck="false" value="${esc(value)}" aria-label="${esc(title)}">` +
    '<div class="fnerr" role="alert"></div>' +
    `<div class="buttons"><button class="btn" data-no>${L('cancel')}</button><button class="btn primary" data-yes>${L('ok')}</button></div>`,
  (box, close) => {
    const input = box.querySelector('input');
    const errEl = box.querySelector('.fnerr');
    const ok = () => {
      const n = fNameOk(input.value);
      if (n == null) {
        errEl.innerHTML = `<div class="note err">${L('f_badname')}</div>`;
        return;
      }
      close(n);
    };
    box.querySelector('[data-no]').addEventListener('click', () => close(null));
    box.querySelector('[data-yes]').addEventListener('click', ok);
    input.addEventListener('keydown', (ev) => {
      if (ev.key === 'Enter' && !ev.isComposing) {
        ev.preventDefault();
        ok();
      }
    });
    // dialog() focuses the field after setUp; the selection waits for that.
    setTimeout(() => {
      const [a, b] = fSelRange(input.value);
      input.setSelectionRange(a, b);
    }, 0);
  }).then((v) => (v == null ? null : v));
}

// ---- the editor ----------------------------------------------------------------------

function editPane(g, pane, st) {
  const E = st.edit;
  const can = has(g, 'do.files');
  const mine = `<textarea id="fText" class="mono fedit" rows="22" spellcheck="false" wrap="off" autocomplete="off" aria-label="${esc(E.path)}"` +
    `${can ? ' aria-describedby="fKeys"' : ' readonly'}></textarea>`;
  // After "compare": the text on the server now beside the member's own.
  const body = E.theirs == null ? mine
    : `<div class="fcmp"><div><div class="quiet small">${L('cx_theirs')}</div>` +
      `<textarea id="fTheirs" class="mono fedit" rows="22" spellcheck="false" wrap="off" readonly aria-label="${esc(L('cx_theirs'))}"></textarea></div>` +
      `<div><div class="quiet small">${L('cx_mine')}</div>${mine}</div></div>`;
  pane.innerHTML = `<div class="row fbar"><b class="mono fpath">📝 ${esc(E.path)}</b><span class="fgrow"></span>` +
    (can ? `<button class="btn primary" id="fSave" data-act="fSave">${L('save')}</button>` : '') +
    `<button class="btn" data-act="fClose">${L('f_close')}</button></div><div id="fMsg" role="status"></div>` + body +
    (can ? `<p class="quiet small">${L('f_hint')}</p><p class="quiet small" id="fKeys">${L('f_keys')}</p>` : '');
  if (E.theirs != null) pane.querySelector('#fTheirs').value = fLf(E.theirs);
  const ta = pane.querySelector('#fText');
  ta.value = E.draft != null ? E.draft : E.text;
  E.draft = undefined;
  st.ta = ta;
  // The caret stands in the text, at its start, ready for typing or reading.
  ta.focus({ preventScroll: true });
  ta.setSelectionRange(0, 0);
  ta.addEventListener('keydown', (ev) => {
    // Tab types a tab; Shift+Tab leaves the text for the buttons above, so
    // the keyboard is never caught in the editor.
    if (ev.key === 'Tab' && !ev.shiftKey && !ev.altKey && !ev.ctrlKey && !ev.metaKey && !ta.readOnly) {
      ev.preventDefault();
      // Through the editing commands, so that the browser's undo keeps it.
      if (!document.execCommand('insertText', false, '\t')) ta.setRangeText('\t', ta.selectionStart, ta.selectionEnd, 'end');
      return;
    }
    if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && String(ev.key).toLowerCase() === 's') {
      ev.preventDefault();
      if (can) fSave(st);
    }
  });
}

// True while the editor holds typing that was not saved.
function fDirty(st) {
  return !!st && !!st.edit && !!st.ta && st.ta.isConnected && !st.ta.readOnly && fLf(st.ta.value) !== fLf(st.edit.text);
}

// The file's text on the server now; null when it cannot be read (gone, or
// not there yet for a new file).
async function fTheirs(st, E) {
  try {
    const r = await goCallOp('gs.files.read', { id: st.id, path: E.path });
    return r && typeof r.text === 'string' ? r.text : '';
  } catch (e) {
    return null;
  }
}

// Saves the editor's text. Before it overwrites anything, the file is read
// again: when it is no longer the text opened (or a new file exists by now),
// someone else saved meanwhile, and the member chooses what happens.
async function fSave(st) {
  const E = st.edit;
  const btn = st.el.querySelector('#fSave');
  if (!E || !btn || btn.disabled) return;
  working(btn, true);
  fMsg(st, '');
  const theirs = await fTheirs(st, E);
  if (theirs != null && (E.fresh || theirs !== E.text)) {
    working(btn, false);
    if (!wanted(st) || st.edit !== E) return;
    const choice = await conflictDlg(fBase(E.path));
    if (!wanted(st) || st.edit !== E || !st.ta) return;
    if (choice === 'reload' || choice === 'compare') {
      const own = st.ta.value;
      E.text = theirs;
      E.crlf = fUsesCrlf(theirs);
      E.fresh = false;
      E.theirs = choice === 'compare' ? theirs : null;
      E.draft = choice === 'compare' ? own : undefined;
      editPane(gsRec(st.id), st.el, st);
      st.ta.focus();
      return;
    }
    if (choice !== 'over') return;
    working(btn, true);
  }
  if (!wanted(st) || st.edit !== E) return working(btn, false);
  const text = fToSave(st.ta.value, E.crlf);
  try {
    await goCallOp('gs.files.write', { id: st.id, path: E.path, text });
  } catch (e) {
    if (wanted(st) && st.edit === E) fMsg(st, errNote(e));
    return;
  } finally {
    working(btn, false);
  }
  E.text = text;
  E.fresh = false;
  if (!wanted(st) || st.edit !== E) return;
  if (E.theirs != null) {
    // Saved: what stood beside it is outdated now.
    E.theirs = null;
    E.draft = st.ta.value;
    editPane(gsRec(st.id), st.el, st);
  }
  fMsg(st, `<div class="note ok">${L('f_saved')}</div>`);
  paneTimer(st, () => {
    if (st.edit === E) fMsg(st, '');
  }, 2500);
}

act('fSave', () => {
  const st = S.files;
  if (wanted(st) && st.edit) fSave(st);
});

act('fClose', async () => {
  const st = S.files;
  if (!wanted(st) || !st.edit) return;
  const E = st.edit;
  if (fDirty(st) && !(await ask(L('f_close'), L('f_unsaved'), L('f_close')))) return;
  if (!wanted(st) || st.edit !== E) return;
  st.edit = null;
  st.ta = null;
  fDrawFrame(gsRec(st.id), st);
  fLoad(st);
});

act('fEdit', async (el) => {
  const x = fEntry(el);
  if (!x) return;
  working(el, true);
  let r;
  try {
    r = await goCallOp('gs.files.read', { id: x.st.id, path: x.path });
  } catch (e) {
    working(el, false);
    if (wanted(x.st) && !x.st.edit) fMsg(x.st, errNote(e));
    return;
  }
  if (!wanted(x.st) || x.st.edit) return;
  const text = r && typeof r.text === 'string' ? r.text : '';
  x.st.edit = { path: x.path, text, fresh: false, crlf: fUsesCrlf(text) };
  editPane(gsRec(x.st.id), x.st.el, x.st);
});
