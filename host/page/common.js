'use strict';
// Common functions of every pane: escaping, formats, small widgets, the modal
// dialogs, the one delegated click handler and the copy buttons. All page
// scripts share one global scope: a name defined here is taken for all.

// The value as text ("" for null and undefined), safe inside markup and
// inside quoted attributes.
function esc(v) {
  if (v == null) return '';
  return String(v).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);
}

// The first element of the document that matches.
function $(sel) {
  return document.querySelector(sel);
}

// The message of a failed call (an Error, or a text) as plain text.
function errText(e) {
  return e instanceof Error ? e.message : e == null ? '' : String(e);
}

// An error note holding the message of a failed call.
function errNote(e) {
  return `<div class="note err">${esc(errText(e))}</div>`;
}

// A bound function of the host. One that this host does not offer fails the
// way the bridge fails an unknown name, so callers handle both alike.
function hostCall(name, ...args) {
  const f = window[name];
  if (typeof f !== 'function') return Promise.reject(new Error('unknown call: ' + name));
  return f(...args);
}

// Calls the page function of another pane when it is loaded; false otherwise.
function callPane(name, ...args) {
  const f = window[name];
  if (typeof f !== 'function') return false;
  f(...args);
  return true;
}

// ---- formats ---------------------------------------------------------------

// A byte count: 512 B, 1.5 KB (German 1,5 KB), 10 KB, … up to TB.
function fmtB(n) {
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let v = Number(n) || 0;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i++;
  }
  if (i === 0) return v + ' B';
  return (v < 10 ? fmtNum(v, 1) : String(Math.round(v))) + ' ' + units[i];
}

// A duration in seconds: 2 d 3 h, 1 h 0 min, 0 min.
function fmtUp(s) {
  const t = Math.max(0, Math.floor(Number(s) || 0));
  const d = Math.floor(t / 86400);
  const h = Math.floor((t % 86400) / 3600);
  const m = Math.floor((t % 3600) / 60);
  if (d) return `${d} d ${h} h`;
  if (h) return `${h} h ${m} min`;
  return `${m} min`;
}

// An age in milliseconds, coarsely: 12 s, 4 min, 2 h.
function fmtAge(ms) {
  const s = Math.max(0, Math.floor((Number(ms) || 0) / 1000));
  if (s < 60) return s + ' s';
  if (s < 3600) return Math.floor(s / 60) + ' min';
  return Math.floor(s / 3600) + ' h';
}

// Intl's formatters are costly to make and a long list formats thousands of
// values: one per language and style, made once.
const fmtKept = Object.create(null);
function fmtWith(style, make) {
  const key = locale() + '|' + style;
  return fmtKept[key] || (fmtKept[key] = make(locale()));
}

// A number in the page's language with the given count of decimals:
// "5,5" in German, "5.5" in English.
function fmtNum(n, digits = 0) {
  const v = Number(n);
  if (!isFinite(v)) return '';
  return fmtWith('n' + digits, (l) => new Intl.NumberFormat(l, { minimumFractionDigits: digits, maximumFractionDigits: digits })).format(v);
}

// A moment as date and time in the page's language, the one style of every
// date the page writes: "17.12.2026, 23:21" in German, "17/12/2026, 23:21"
// in English. Takes seconds since 1970, or the service's own stamp
// "17.12.2026 23:21" (seconds optional), which is read as local time; any
// other text is returned as it stands, "" for nothing.
function fmtWhen(v) {
  let d = null;
  if (typeof v === 'number' || (typeof v === 'string' && /^\d+$/.test(v.trim()))) {
    const n = Number(v);
    if (n > 0) d = new Date(n * 1000);
  } else if (typeof v === 'string') {
    const m = /^(\d{1,2})\.(\d{1,2})\.(\d{4}),? (\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(v.trim());
    if (!m) return v;
    d = new Date(Number(m[3]), Number(m[2]) - 1, Number(m[1]), Number(m[4]), Number(m[5]), Number(m[6] || 0));
  }
  if (!d || isNaN(d.getTime())) return '';
  return fmtWith('when', (l) => new Intl.DateTimeFormat(l, { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', hour12: false })).format(d);
}

// L for a text that counts: the key's "_1" twin where the count is one and
// the catalogue has it ("1 finding", not "1 findings"), else the key itself.
function Ln(key, n, ...more) {
  return L(Number(n) === 1 && hasText(key + '_1') ? key + '_1' : key, n, ...more);
}

// The colour of a level: critical from 95 %, high from 80 %, else normal.
function col(p) {
  if (p >= 95) return 'var(--red)';
  if (p >= 80) return 'var(--warn)';
  return 'var(--accent)';
}

// The local time of day with seconds, in the page's language: now, or at
// the time t (milliseconds since 1970).
function clock(t) {
  return (t == null ? new Date() : new Date(t)).toLocaleTimeString(locale(), { hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: false });
}

// The display name of a permission ("see.console" reads pm_see_console).
function permName(p) {
  return tx('pm_' + String(p).replace('.', '_'));
}

// ---- widgets (they return markup) ------------------------------------------

const clampPct = (p) => Math.min(100, Math.max(0, Number(p) || 0));

// A ring of a percentage, size × size pixels, starting at the top, clockwise.
function ring(p, size, label) {
  p = clampPct(p);
  const r = (size - 9) / 2;
  const c = 2 * Math.PI * r;
  const m = size / 2;
  const pr = Math.round(p);
  return `<svg class="ring" width="${size}" height="${size}" viewBox="0 0 ${size} ${size}" role="img" aria-label="${esc(label)} ${pr} %">` +
    `<circle cx="${m}" cy="${m}" r="${r}" fill="none" stroke-width="9" style="stroke:var(--panel2)"/>` +
    `<circle cx="${m}" cy="${m}" r="${r}" fill="none" stroke-width="9" stroke-linecap="round" stroke-dasharray="${c}" ` +
    `stroke-dashoffset="${c * (1 - p / 100)}" transform="rotate(-90 ${m} ${m})" style="stroke:${col(p)}"/>` +
    `<text x="50%" y="50%" text-anchor="middle" dominant-baseline="central">${pr}%</text></svg>`;
}

// A labelled bar; label and value are markup (the caller escapes).
function meter(label, p, value) {
  return `<div class="meter"><span>${label}</span><div class="bar"><i style="width:${clampPct(p)}%;background:${col(p)}"></i></div>` +
    `<span class="mono">${value}</span></div>`;
}

// The state badge of a server record.
function badge(g) {
  if (g && g.busy) return `<span class="badge warn">${L('busy')}</span>`;
  const st = (g && g.state) || 'unknown';
  const tone = { running: ' ok', failed: ' err', crashing: ' err', starting: ' warn' }[st] || '';
  return `<span class="badge${tone}">${tx(st)}</span>`;
}

// One row, label left, value right; both are markup (the caller escapes).
function kv(label, value) {
  return `<div class="kv"><span>${label}</span><span class="mono">${value}</span></div>`;
}

// True when the server record grants the permission.
function has(g, p) {
  return !!g && Array.isArray(g.perms) && g.perms.includes(p);
}

// ---- dialogs -----------------------------------------------------------------

// The open dialogs' closing functions, the topmost last.
const openDialogs = [];
let dialogCount = 0; // numbers the headings that name the dialogs

// The modal dialog: html inside one box above the page; setUp(box, close)
// binds its controls. close(value) removes it, gives the focus back and
// fulfils the promise with value; Escape closes the topmost one with null.
// A click on the backdrop does nothing, and does not take the focus away.
function dialog(html, setUp) {
  return new Promise((resolve) => {
    const before = document.activeElement;
    const beforeKey = focusKey(before);
    const bg = document.createElement('div');
    bg.className = 'dlg-bg';
    bg.innerHTML = `<div class="dlg" role="dialog" aria-modal="true" tabindex="-1">${html}</div>`;
    const box = bg.firstElementChild;
    // The dialog is named by its heading.
    const h = box.querySelector('h2, h3');
    if (h && !box.hasAttribute('aria-label')) {
      if (!h.id) h.id = 'dlgH' + (++dialogCount);
      box.setAttribute('aria-labelledby', h.id);
    }
    const close = (value) => {
      const i = openDialogs.indexOf(close);
      if (i < 0) return;
      openDialogs.splice(i, 1);
      bg.remove();
      if (before && before !== document.body && before.isConnected && !before.disabled) before.focus();
      else focusAgain(beforeKey);
      resolve(value);
    };
    openDialogs.push(close);
    bg.addEventListener('mousedown', (ev) => {
      if (ev.target === bg) ev.preventDefault();
    });
    document.body.appendChild(bg);
    if (setUp) setUp(box, close);
    (box.querySelector('input, textarea, button.primary') || box).focus();
  });
}

// A message with one OK button; fulfilled with true.
function note(title, text) {
  return dialog(`<h3>${esc(title)}</h3><div class="dlg-text">${text}</div>` +
    `<div class="buttons"><button class="btn primary" data-yes>${L('ok')}</button></div>`,
  (box, close) => box.querySelector('[data-yes]').addEventListener('click', () => close(true)));
}

// A question; fulfilled with true for yes, false for cancel.
function ask(title, text, yes) {
  return dialog(`<h3>${esc(title)}</h3><div class="dlg-text">${text}</div>` +
    `<div class="buttons"><button class="btn" data-no>${L('cancel')}</button>` +
    `<button class="btn primary" data-yes>${esc(yes)}</button></div>`,
  (box, close) => {
    box.querySelector('[data-no]').addEventListener('click', () => close(false));
    box.querySelector('[data-yes]').addEventListener('click', () => close(true));
  });
}

// The error dialog for a failed change.
function fail(e) {
  return note(L('error'), esc(errText(e)));
}

// ---- events ------------------------------------------------------------------

// The page's controls carry no inline handlers (the Content-Security-Policy
// forbids them). A control names its action instead:
//   <button data-act="unlock">          a click runs ACTS.unlock(el, ev)
//   <input data-enter="unlock">         Enter in the field runs the same
//   <button data-copy="text">           a click copies text (the copy buttons)
// Each pane registers its actions once with act(name, fn) and puts further
// values in data-* attributes of the control. Controls inside a dialog, and
// events other than clicks, are bound with addEventListener when drawn.
const ACTS = Object.create(null);

// A name is taken once: a second script registering it would silently win
// over the first, so it is refused at load.
function act(name, fn) {
  if (ACTS[name]) throw new Error('action defined twice: ' + name);
  if (typeof fn !== 'function') throw new Error('action without a function: ' + name);
  ACTS[name] = fn;
}

function runAct(name, el, ev) {
  const fn = ACTS[name];
  if (!fn) return;
  const report = (e) => {
    console.error(e);
    fail(e);
  };
  try {
    const r = fn(el, ev);
    if (r && typeof r.catch === 'function') r.catch(report);
  } catch (e) {
    report(e);
  }
}

document.addEventListener('click', (ev) => {
  const el = ev.target instanceof Element ? ev.target.closest('[data-copy], [data-act]') : null;
  if (!el) return;
  if (el.hasAttribute('data-copy')) copyFrom(el);
  else runAct(el.dataset.act, el, ev);
});

document.addEventListener('keydown', (ev) => {
  if (ev.key === 'Escape' && openDialogs.length) {
    ev.preventDefault();
    openDialogs[openDialogs.length - 1](null);
    return;
  }
  if (ev.key !== 'Enter' || ev.isComposing) return;
  const el = ev.target instanceof Element ? ev.target.closest('[data-enter]') : null;
  if (!el) return;
  ev.preventDefault();
  runAct(el.dataset.enter, el, ev);
});

// A copy button writes its data-copy text to the clipboard and shows
// "✔ copied" for COPY_MS. The clipboard is written within the click itself,
// which a browser's clipboard requires. Clicks while the tick shows copy
// again but keep the original label; a failed write leaves the label alone.
// The mark belongs to the copied text, not to the element: a button drawn
// anew meanwhile through copyBtn (the left card is, at every list poll)
// still shows the tick until its time is up.
const COPY_MS = 1200;
const copyMarks = new Map(); // copied text → the timer that ends its mark

function copyFrom(el) {
  const text = el.dataset.copy;
  hostCall('goClipboardWrite', text).then(() => {
    if (!el.hasAttribute('data-copied')) {
      el.dataset.label = el.innerHTML;
      el.dataset.copied = '';
    }
    el.textContent = '✔ ' + L('copied');
    clearTimeout(copyMarks.get(text));
    copyMarks.set(text, setTimeout(() => copyUnmark(text), COPY_MS));
  }, () => {});
}

// Gives every button of the text that still shows the tick its label back.
function copyUnmark(text) {
  copyMarks.delete(text);
  for (const b of document.querySelectorAll('[data-copied]')) {
    if (b.dataset.copy !== text) continue;
    b.innerHTML = b.dataset.label;
    b.removeAttribute('data-copied');
    b.removeAttribute('data-label');
  }
}

// A small copy button for text; label is markup.
function copyBtn(text, label) {
  const t = String(text == null ? '' : text);
  if (!copyMarks.has(t)) return `<button class="btn mini" data-copy="${esc(t)}">${label}</button>`;
  return `<button class="btn mini" data-copy="${esc(t)}" data-copied="" data-label="${esc(label)}">✔ ${L('copied')}</button>`;
}

// A button that started remote work: disabled and marked as working until
// its answer. Off ends the mark and enables it; the caller disables it again
// where something else still forbids it.
function working(el, on) {
  if (!el) return;
  el.disabled = !!on;
  el.classList.toggle('working', !!on);
  if (on) el.setAttribute('aria-busy', 'true');
  else el.removeAttribute('aria-busy');
}

// ---- link: service text in the page's markup -----------------------------------

// Service or member text as markup isolated in its own direction: a
// right-to-left override in a label ends with the label and cannot turn the
// page's own words around it. With `tip`, the full text also shows on hover
// where the place cuts it short.
function bidi(v, tip) {
  const t = esc(v);
  return tip ? `<bdi title="${t}">${t}</bdi>` : `<bdi>${t}</bdi>`;
}

// ---- palette: the keyboard inside dialogs ------------------------------------------

// What Tab can reach inside a box.
const TABBABLE = 'a[href], button:not([disabled]), input:not([disabled]):not([type=hidden]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function tabbables(root) {
  return Array.from(root.querySelectorAll(TABBABLE)).filter((el) => el.getClientRects().length > 0);
}

// A modal dialog keeps Tab and Shift+Tab inside its box: from the last
// control Tab goes round to the first, and back again.
document.addEventListener('keydown', (ev) => {
  if (ev.key !== 'Tab' || ev.defaultPrevented || ev.altKey || ev.ctrlKey || ev.metaKey || !openDialogs.length) return;
  const bgs = document.querySelectorAll('.dlg-bg');
  const box = bgs.length ? bgs[bgs.length - 1].firstElementChild : null;
  if (!box) return;
  const els = tabbables(box);
  const i = els.indexOf(document.activeElement);
  if (!els.length) {
    ev.preventDefault();
    box.focus();
  } else if (ev.shiftKey && i <= 0) {
    ev.preventDefault();
    els[els.length - 1].focus();
  } else if (!ev.shiftKey && (i < 0 || i === els.length - 1)) {
    ev.preventDefault();
    els[0].focus();
  }
});

// A control that is no button element but says it is one (role="button",
// tabindex="0") answers Enter and Space as a button does: with a click.
document.addEventListener('keydown', (ev) => {
  if ((ev.key !== 'Enter' && ev.key !== ' ') || ev.defaultPrevented || ev.altKey || ev.ctrlKey || ev.metaKey || ev.isComposing) return;
  const el = ev.target instanceof Element ? ev.target : null;
  if (!el || el.getAttribute('role') !== 'button' || /^(BUTTON|INPUT|SELECT|TEXTAREA|A)$/.test(el.tagName)) return;
  ev.preventDefault();
  el.click();
});

// A poll may draw the control that opened a dialog anew while the dialog
// stands (the left card's action buttons are): the focus then goes back to
// the control drawn in its place, found by its id or by its action and data.
function focusKey(el) {
  if (!(el instanceof Element) || el === document.body) return '';
  if (el.id) return '#' + CSS.escape(el.id);
  if (!el.dataset.act) return '';
  return `[data-act="${CSS.escape(el.dataset.act)}"]` + ['a', 'id', 'tab', 'top', 'kind', 'i']
    .filter((k) => el.dataset[k] != null).map((k) => `[data-${k}="${CSS.escape(el.dataset[k])}"]`).join('');
}

function focusAgain(key) {
  const el = key ? document.querySelector(key) : null;
  if (el && !el.disabled) el.focus();
}

// A redraw took away the control the keyboard was on, and the focus fell to
// the page: the first of els that is drawn and enabled takes it. Where the
// member has put the focus meanwhile, it stays. True when one took it.
function focusIfLost(...els) {
  const a = document.activeElement;
  if (a && a !== document.body) return false;
  const f = els.find((e) => e && e.isConnected && !e.disabled);
  if (f) f.focus();
  return !!f;
}

// ---- unsaved work --------------------------------------------------------------

// One rule for everything the member types or ticks: a way out of a place
// that holds unsaved work asks first, and only a yes goes on; locking keeps
// the work for the member's return instead of sending or dropping it.
//
// The open pane answers through its entry in PANES: unsaved(el) is true when
// a click on el would drop work not yet saved. It is asked for the shell's
// ways out (WORK_LEAVES: a tab, back, a server, a section, the language) and
// for the pane's own controls named in its `leaves` (a sub-tab, a list's
// back button, a reload that draws the place anew). After a yes the shell
// calls the pane's discard(), so that its close() keeps nothing; a close
// without it (lock) keeps the drafts where the pane's next opening finds
// them (keepDraft / takeDraft). `question`, optional, gives the pane's own
// words for the question: [title, text, yes] as catalogue keys.
const WORK_LEAVES = ['gsTab', 'gsBack', 'gsOpen', 'nav', 'lang'];

// The open pane's entry when a click on el would drop its unsaved work.
function workAt(el) {
  const cur = S.pane;
  const P = cur && PANES[cur.name];
  if (!P || typeof P.unsaved !== 'function' || !el || !el.dataset) return null;
  const a = el.dataset.act;
  if (!WORK_LEAVES.includes(a) && !(Array.isArray(P.leaves) && P.leaves.includes(a))) return null;
  try {
    return P.unsaved(el) ? P : null;
  } catch (e) {
    console.error(e); // a pane that cannot tell must not stop the member
    return null;
  }
}

// True when the open pane holds work a click on el would drop.
function unsavedWork(el) {
  return !!workAt(el);
}

// The question before work is dropped; true for "discard".
function askDiscard(P) {
  const q = P && Array.isArray(P.question) ? P.question : ['wk_t', 'wk_q', 'wk_yes'];
  return ask(L(q[0]), L(q[1]), L(q[2]));
}

// For ways out that are no click (a notification opening a server): true
// when nothing is lost or the member chose to discard it.
async function mayLeave(el) {
  const P = workAt(el);
  if (!P) return true;
  if (!(await askDiscard(P))) return false;
  if (typeof P.discard === 'function') P.discard();
  return true;
}

// Every click on a way out passes here first (capturing, before the
// delegated handler): with unsaved work it waits for the answer, and only
// after a yes does the click go on to do what it was for.
document.addEventListener('click', (ev) => {
  const el = ev.target instanceof Element ? ev.target.closest('[data-act]') : null;
  const P = el && workAt(el);
  if (!P) return;
  ev.preventDefault();
  ev.stopPropagation();
  askDiscard(P).then((yes) => {
    if (!yes || !el.isConnected) return;
    if (typeof P.discard === 'function') P.discard();
    runAct(el.dataset.act, el, ev);
  });
}, true);

// Drafts kept while the page is locked, by place ("settings/" + server id, …).
// They live in the page only: never sent, and gone with the account.
const DRAFTS = new Map();

function keepDraft(place, value) {
  if (value == null) DRAFTS.delete(place);
  else DRAFTS.set(place, value);
}

// The draft kept for a place, handed over once.
function takeDraft(place) {
  const v = DRAFTS.get(place);
  DRAFTS.delete(place);
  return v;
}

function dropDrafts() {
  DRAFTS.clear();
}

// The member's edits in plain form fields, for places whose work is what
// their fields show: markWork(root) takes what the fields under root show
// now as the saved state, workChanged(root) is true while one of them shows
// something else. Searches and fields that act at once (data-act) hold no
// work.
const WORK_MARKS = new WeakMap();

function workFields(root) {
  return Array.from(root.querySelectorAll('input, textarea, select')).filter((f) =>
    !f.dataset.act && !['search', 'file', 'button', 'submit', 'reset', 'hidden'].includes(String(f.type).toLowerCase()));
}

// What the fields under root show, in document order.
function workValues(root) {
  return workFields(root).map((f) => (f.type === 'checkbox' || f.type === 'radio' ? f.checked : f.value));
}

function markWork(root) {
  if (root) WORK_MARKS.set(root, JSON.stringify(workValues(root)));
}

function workChanged(root) {
  return !!root && root.isConnected && WORK_MARKS.has(root) && WORK_MARKS.get(root) !== JSON.stringify(workValues(root));
}

// The kept values back into the fields under root (drawn as they were when
// kept: same fields in the same order, else nothing is put back), each
// announced as typed, so the place's own handlers follow.
function restoreWork(root, values) {
  const fields = workFields(root);
  if (!root || !Array.isArray(values) || values.length !== fields.length) return false;
  fields.forEach((f, i) => {
    const v = values[i];
    const box = f.type === 'checkbox' || f.type === 'radio';
    if (box ? f.checked === v : f.value === v) return;
    if (box) f.checked = !!v;
    else f.value = v;
    f.dispatchEvent(new Event(box || f.tagName === 'SELECT' ? 'change' : 'input', { bubbles: true }));
  });
  return true;
}

// ---- changed by someone else -----------------------------------------------------

// Before a save overwrites what the member opened, the pane reads it again
// with what the service answers anyway (the text, the record); when it is no
// longer what was opened, someone else saved meanwhile, and the member
// chooses: "reload" (take theirs, drop the own changes), "over" (save the own
// over theirs), "compare" (both side by side, nothing saved yet) or null
// (cancel). name is the file or record as the member knows it.
// Without `compare` (a record of fields, not a text) the choice is between
// the other two.
function conflictDlg(name, compare = true) {
  return dialog(`<h3>${L('cx_t')}</h3><div class="dlg-text">${L(compare ? 'cx_q' : 'cx_q2', bidi(name))}</div>` +
    `<div class="buttons"><button class="btn" data-no>${L('cancel')}</button>` +
    (compare ? `<button class="btn" data-cx="compare">${L('cx_compare')}</button>` : '') +
    `<button class="btn" data-cx="reload">${L('cx_reload')}</button>` +
    `<button class="btn danger" data-cx="over">${L('cx_over')}</button></div>`,
  (box, close) => {
    box.querySelector('[data-no]').addEventListener('click', () => close(null));
    for (const b of box.querySelectorAll('[data-cx]')) b.addEventListener('click', () => close(b.dataset.cx));
    setTimeout(() => box.querySelector('[data-cx]').focus(), 0);
  });
}

// ---- redraws that keep the member's place ------------------------------------------

// Before a poll draws el anew: what the member sees of it. The returned
// function, called after the redraw, puts back the scroll positions of el and
// of the scrolling parts inside it (found again by their class and order) and
// the keyboard focus (by focusKey), so a table does not jump to its top.
function keepView(el) {
  if (!el) return () => {};
  const parts = [el, ...el.querySelectorAll('*')];
  const seen = [];
  for (const x of parts) {
    if (!x.scrollTop && !x.scrollLeft) continue;
    const cls = typeof x.className === 'string' ? x.className : '';
    const n = parts.filter((y) => y.className === cls && y.tagName === x.tagName).indexOf(x);
    seen.push([x === el, x.tagName, cls, n, x.scrollTop, x.scrollLeft]);
  }
  const a = document.activeElement;
  const key = a && a !== el && el.contains(a) ? focusKey(a) : '';
  return () => {
    if (!el.isConnected) return;
    const now = [el, ...el.querySelectorAll('*')];
    for (const [self, tag, cls, n, top, left] of seen) {
      const x = self ? el : now.filter((y) => y.className === cls && y.tagName === tag)[n];
      if (!x) continue;
      x.scrollTop = top;
      x.scrollLeft = left;
    }
    if (key && !el.contains(document.activeElement)) {
      const f = el.querySelector(key);
      if (f && !f.disabled) f.focus({ preventScroll: true });
    }
  };
}
