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

// A number in the page's language with the given count of decimals:
// "5,5" in German, "5.5" in English.
function fmtNum(n, digits = 0) {
  const v = Number(n);
  if (!isFinite(v)) return '';
  return v.toLocaleString(locale(), { minimumFractionDigits: digits, maximumFractionDigits: digits });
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
  return d.toLocaleString(locale(), { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', hour12: false });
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
