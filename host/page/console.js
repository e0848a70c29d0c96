'use strict';
// prefix: con cf
// also: paintCon stopConsole filterPane
// The console tab (live output, hiding by marking, commands, copy) and the
// console filter tab. Buffers live in S.con for the life of the page, keyed
// by server id and creation date, so a new server that reuses an id starts
// empty. One poll chain at a time: S.conPane is the open console pane's
// state, and an answer that finds it closed or replaced is dropped and ends
// its chain.

const CON_MAX = 2000;
const CON_MS = 500;
const CON_MARK_MAX = 300;

S.conPane = null; // the open console pane's state: { gid, buf, el, … }
S.selText = null; // the console pane's function that answers the marked text
S.conHist = Object.create(null); // server id → the commands sent this session, oldest first

const CON_HIST_MAX = 100;
const CON_FIND_MAX = 2000; // matches marked at most

function conKey(g) {
  return g.id + '|' + (g.created == null ? '' : g.created);
}

function conBuf(g) {
  const k = conKey(g);
  if (!S.con[k]) S.con[k] = { lines: [], cursor: '', all: false, filter: conTexts(g.conFilter), n: 0 };
  return S.con[k];
}

// Only texts are filter entries or lines.
function conTexts(a) {
  return Array.isArray(a) ? a.filter((x) => typeof x === 'string') : [];
}

// True when the line contains one of the texts, case-sensitively. An empty
// text would hide everything, so it hides nothing.
function conHidden(line, filter) {
  for (const f of filter) if (f && line.includes(f)) return true;
  return false;
}

// The lines shown (all when "show hidden" is ticked) and the number hidden.
function conView(buf) {
  const filter = buf.filter.filter((f) => f);
  if (!filter.length) return { shown: buf.lines, hidden: 0 };
  const shown = [];
  let hidden = 0;
  for (const l of buf.lines) {
    if (conHidden(l, filter)) {
      hidden++;
      if (buf.all) shown.push(l);
    } else {
      shown.push(l);
    }
  }
  return { shown, hidden };
}

function conShown(buf) {
  return conView(buf).shown;
}

// Appends lines and keeps only the last CON_MAX; n counts every line the
// buffer ever took. A line keeps its plain text; the colours of a line that
// had any wait in buf.sgr under the line's number.
function conAppend(buf, lines) {
  const start = buf.n || buf.lines.length;
  buf.n = start + lines.length;
  const from = Math.max(0, lines.length - CON_MAX);
  if (from > 0) buf.lines = [];
  for (let i = from; i < lines.length; i++) {
    const r = conSgr(lines[i]);
    if (r.segs) {
      if (!buf.sgr) buf.sgr = new Map();
      buf.sgr.set(start + i, r.segs);
    }
    buf.lines.push(r.plain);
  }
  const over = buf.lines.length - CON_MAX;
  if (over > 0) buf.lines.splice(0, over);
  if (buf.sgr) {
    const base = buf.n - buf.lines.length;
    for (const k of buf.sgr.keys()) {
      if (k >= base) break;
      buf.sgr.delete(k);
    }
  }
}

// The marked text that counts: the selection must lie inside el; its first
// line of at least 2 characters, trimmed, cut to MARK_MAX characters.
function conMarked(el) {
  const sel = document.getSelection ? document.getSelection() : null;
  if (!el || !sel || sel.rangeCount === 0 || sel.isCollapsed) return '';
  const r = sel.getRangeAt(0);
  if (!el.contains(r.startContainer) || !el.contains(r.endContainer)) return '';
  return conFirstMark(sel.toString());
}

function conFirstMark(text) {
  for (const piece of String(text).split(/\r\n|\r|\n/)) {
    const t = Array.from(piece.trim());
    if (t.length >= 2) return t.slice(0, CON_MARK_MAX).join('');
  }
  return '';
}

function conSelecting() {
  const sel = document.getSelection ? document.getSelection() : null;
  return !!sel && !sel.isCollapsed && sel.toString() !== '';
}

// The console block holds the shown lines in chunks of CON_CHUNK buffer
// lines, each one element with one text node, every line ending in a line
// break. Chunks are anchored to a line's number since the console began, so
// a poll rewrites only the oldest chunk (lines dropped at the cap) and the
// newest (lines arrived), and the browser lays out only those: the others
// keep their place and, scrolled away, skip rendering altogether.
const CON_CHUNK = 50;

function conChunkFill(buf, c, lo, hi, filter) {
  const base = buf.n - buf.lines.length;
  const sgr = buf.sgr && buf.sgr.size ? buf.sgr : null;
  // Colours go on as highlights over the one text node where the browser has
  // them (no markup to parse, no boxes to lay out); elsewhere as markup.
  const paint = sgr && conCanMark();
  let text = '';
  let hidden = 0;
  let rich = null; // the lines' markup once one of them needs it
  let marks = null; // [start, end, fg, bg, bold] of the coloured pieces
  for (let a = lo; a < hi; a++) {
    const l = buf.lines[a - base];
    const hid = filter.length > 0 && conHidden(l, filter);
    if (hid) {
      hidden++;
      if (!buf.all) continue;
    }
    const segs = sgr ? sgr.get(a) : undefined;
    if ((hid || (segs && !paint)) && rich === null) rich = conEscText(text); // the plain lines so far
    if (rich !== null) {
      const body = segs ? conSegsHTML(segs) : conEscText(l);
      rich += (hid ? `<span class="con-hid">${body}</span>` : body) + '\n';
      continue;
    }
    if (segs) {
      let at = text.length;
      for (const g of segs) {
        const end = at + g.t.length;
        if (g.fg >= 0 || g.bg >= 0 || g.b) (marks || (marks = [])).push([at, end, g.fg, g.bg, g.b]);
        at = end;
      }
    }
    text += l + '\n';
  }
  c.lo = lo;
  c.hi = hi;
  c.hidden = hidden;
  if (rich === null) {
    // Plain lines go in as one text node, the cheapest the browser has.
    const same = c.html == null && c.el.textContent === text;
    if (!same) c.el.textContent = text;
    c.html = null;
    c.marks = marks;
    if (!same || !c.ranges !== !(marks && c.near !== false)) conMarksShow(c);
    return;
  }
  c.marks = null;
  conMarksShow(c);
  if (c.html !== rich) c.el.innerHTML = rich;
  c.html = rich;
}

// The colour highlights, one per colour, background and bold, shared by the
// chunks of the console on display; each chunk holds its own ranges, which
// leave with it. The browser revisits every range of every highlight when
// one changes, so only the chunks in and near the view hold theirs: the
// pane's observer (conNear) adds and drops them as the member scrolls.
const conPaints = new Map();

function conPaint(name) {
  let h = conPaints.get(name);
  if (!h) {
    h = new Highlight();
    conPaints.set(name, h);
    CSS.highlights.set(name, h);
  }
  return h;
}

function conMarksShow(c) {
  const marks = c.near === false ? null : c.marks;
  if (c.ranges) {
    for (const [name, r] of c.ranges) {
      const h = conPaints.get(name);
      if (h) h.delete(r);
    }
    c.ranges = null;
  }
  const node = c.el.firstChild;
  if (!marks || !node) return;
  c.ranges = [];
  for (const [a, b, fg, bg, bold] of marks) {
    const r = new StaticRange({ startContainer: node, startOffset: a, endContainer: node, endOffset: b });
    // Bold shows as the bright colour, as terminals draw it: a highlight
    // cannot change the weight, and a drawn shadow costs more than the text.
    const f = bold ? (fg < 0 ? 'con-bold' : 'con-f' + (fg < 8 ? fg + 8 : fg)) : fg >= 0 && 'con-f' + fg;
    for (const name of [f, bg >= 0 && 'con-b' + bg]) {
      if (!name) continue;
      conPaint(name).add(r);
      c.ranges.push([name, r]);
    }
  }
}

const conChunkOf = new WeakMap(); // a chunk's element → the chunk

function conNear(entries) {
  for (const e of entries) {
    const c = conChunkOf.get(e.target);
    if (!c || c.near === e.isIntersecting) continue;
    c.near = e.isIntersecting;
    conMarksShow(c);
  }
}

function conChunkDrop(p, c) {
  if (p.io) p.io.unobserve(c.el);
  c.marks = null;
  conMarksShow(c);
}

// Takes every colour off (the console block was emptied or left).
function conPaintsClear() {
  for (const [name, h] of conPaints) {
    h.clear();
    if (CSS.highlights.get(name) === h) CSS.highlights.delete(name);
  }
  conPaints.clear();
}

// Brings the pane's chunks in line with the buffer; answers the number of
// hidden lines. A new filter or "show hidden" choice rebuilds them all.
function conRender(p) {
  const buf = p.buf;
  const filter = buf.filter.filter((f) => f);
  const key = (buf.all ? '1' : '0') + '\n' + filter.join('\n');
  if (p.key !== key) {
    p.key = key;
    for (const c of p.chunks || []) conChunkDrop(p, c);
    p.chunks = [];
    p.out.textContent = '';
  }
  const hi = buf.n;
  const lo = hi - buf.lines.length;
  const chunks = p.chunks;
  while (chunks.length && chunks[0].hi <= lo) {
    const c = chunks.shift();
    conChunkDrop(p, c);
    c.el.remove();
  }
  const span = (id) => [Math.max(lo, id * CON_CHUNK), Math.min(hi, (id + 1) * CON_CHUNK)];
  for (const c of chunks) {
    const [a, b] = span(c.id);
    if (a !== c.lo || b !== c.hi) conChunkFill(buf, c, a, b, filter);
  }
  if (p.io === undefined) {
    p.io = conCanMark() && typeof IntersectionObserver === 'function'
      ? paneObserver(p, new IntersectionObserver((es) => conNear(es), { root: p.out, rootMargin: '400px 0px' }))
      : null;
  }
  if (hi > lo) {
    let id = chunks.length ? chunks[chunks.length - 1].id + 1 : Math.floor(lo / CON_CHUNK);
    const lastId = Math.floor((hi - 1) / CON_CHUNK);
    const frag = document.createDocumentFragment();
    for (; id <= lastId; id++) {
      // The newest are where the view follows the bottom; the observer
      // corrects the guess within a frame.
      const c = { id, lo: 0, hi: 0, hidden: 0, el: document.createElement('div'), near: !p.io || id > lastId - 2 };
      const [a, b] = span(id);
      conChunkFill(buf, c, a, b, filter);
      if (p.io) {
        conChunkOf.set(c.el, c);
        p.io.observe(c.el);
      }
      chunks.push(c);
      frag.appendChild(c.el);
    }
    p.out.appendChild(frag);
  }
  // The newest chunks are always laid out, so the block's height is exact
  // where the member reads and the view can follow the bottom.
  chunks.forEach((c, i) => c.el.classList.toggle('tail', i >= chunks.length - 2));
  let hidden = 0;
  for (const c of chunks) hidden += c.hidden;
  return hidden;
}

// Paints the buffer into the console pane that shows it. Unforced paints
// follow the bottom only when the view sits within 30 px of it, and wait
// while any text is selected, so a member who reads or marks is not moved.
function paintCon(buf, force) {
  const p = S.conPane;
  if (!wanted(p) || p.buf !== buf) return;
  const el = p.out;
  const stick = force || el.scrollHeight - el.scrollTop - el.clientHeight <= 30;
  if (!force && conSelecting()) return;
  if (force) p.key = null;
  const hidden = conRender(p);
  const count = hidden ? Ln('cf_count', hidden) : '';
  if (p.count.textContent !== count) p.count.textContent = count;
  if (p.findQ) conFindMark(p, false);
  if (stick) el.scrollTop = el.scrollHeight;
}

// Ends the console pane: its poll stops and answers still under way are
// dropped. The shell calls it whenever it leaves the tab.
function stopConsole() {
  conFindClear();
  if (conCanMark()) conPaintsClear();
  endPane(S.conPane);
  // The chunks and the search's ranges point into the old view.
  if (S.conPane) {
    S.conPane.chunks = [];
    S.conPane.ranges = [];
  }
  S.conTimer = 0;
  S.selText = null;
}

// Takes a filter list from the service into the record and every buffer of
// the server.
function conSetFilter(gid, list) {
  const rec = gsRec(gid);
  if (rec) rec.conFilter = list.slice();
  for (const k of Object.keys(S.con)) if (k.startsWith(gid + '|')) S.con[k].filter = list.slice();
}

function conPoll(p) {
  S.conTimer = 0;
  if (!wanted(p)) return;
  const buf = p.buf;
  goCallOp('gs.console', { id: p.gid, cursor: buf.cursor }).then((r) => {
    if (!wanted(p)) return false;
    r = r && typeof r === 'object' ? r : {};
    if (r.cursor != null) buf.cursor = r.cursor;
    const filter = conTexts(r.filter);
    const changed = filter.join('\n') !== buf.filter.join('\n');
    if (changed) {
      const rec = gsRec(p.gid);
      buf.filter = filter;
      if (rec) rec.conFilter = filter.slice();
    }
    const lines = Array.isArray(r.lines) ? r.lines : [];
    if (lines.length) conAppend(buf, lines);
    if (changed || lines.length) paintCon(buf, changed);
    p.status.textContent = L('live', clock());
    return true;
  }, (e) => {
    if (!wanted(p)) return false;
    p.status.textContent = errText(e);
    return true;
  }).then((go) => {
    if (!go || !wanted(p)) return;
    clearTimeout(S.conTimer);
    S.conTimer = paneTimer(p, () => conPoll(p), CON_MS);
  });
}

definePane('console', { open: conOpen, close: stopConsole });
definePane('filter', { open: cfOpen });

function consolePane(g, el) {
  return openPane('console', g, el);
}

function filterPane(g, el) {
  return openPane('filter', g, el);
}

function conOpen(g, pane) {
  const buf = conBuf(g);
  const cmds = has(g, 'do.command') && g.console === true;
  let h = '<div class="con live" id="conOut" tabindex="0" role="log" aria-live="off"></div>' +
    '<div class="row conbar">' +
    `<button class="btn mini" id="conHide" data-act="conHide" title="${esc(L('cf_hide_hint'))}" disabled>🚫 ${L('cf_hide')}</button>` +
    '<span class="quiet small" id="conCount"></span>' +
    `<label class="chk"><input type="checkbox" id="conAll" data-act="conAll"${buf.all ? ' checked' : ''}> ${L('cf_show')}</label>` +
    '<span class="errtext small" id="conErr" role="alert"></span>' +
    '<span class="confind">' +
    `<input type="search" id="conFind" placeholder="${esc(L('con_find'))}" aria-label="${esc(L('con_find'))}" autocomplete="off" spellcheck="false">` +
    `<button class="btn mini" id="conPrev" data-act="conPrev" title="${esc(L('con_prev'))}" aria-label="${esc(L('con_prev'))}" disabled>↑</button>` +
    `<button class="btn mini" id="conNext" data-act="conNext" title="${esc(L('con_next'))}" aria-label="${esc(L('con_next'))}" disabled>↓</button>` +
    '<span class="quiet small" id="conFound" aria-live="polite"></span></span></div>';
  if (cmds) {
    h += '<div class="row concmd">' +
      `<input id="conCmd" type="text" placeholder="${esc(L('con_cmd'))}" autocomplete="off" spellcheck="false" data-enter="conSend">` +
      `<button class="btn" id="conSend" data-act="conSend">${L('send')}</button></div>`;
  } else if (has(g, 'do.command')) {
    h += `<p class="quiet">${L('con_none')}</p>`;
  }
  h += '<div class="row"><span class="quiet small" id="conStatus"></span>' +
    `<button class="btn mini" id="conCopy" data-act="conCopy">⧉ ${L('copy')}</button></div>`;
  pane.innerHTML = h;
  const p = paneState('conPane', pane, {
    gid: g.id,
    buf,
    out: pane.querySelector('#conOut'),
    count: pane.querySelector('#conCount'),
    status: pane.querySelector('#conStatus'),
    err: pane.querySelector('#conErr'),
    hide: pane.querySelector('#conHide'),
    cmd: pane.querySelector('#conCmd'),
    send: pane.querySelector('#conSend'),
    chunks: [],
    key: null,
    findQ: '',
    findAt: -1,
    ranges: [],
    hist: null,
    draft: '',
  });
  conFindBind(p, pane);
  if (p.cmd) conHistBind(p);
  S.selText = () => conMarked(p.out);
  // Pressing the button must not take the selection away before the click.
  p.hide.addEventListener('mousedown', (ev) => ev.preventDefault());
  paneOn(p, document, 'selectionchange', () => {
    if (wanted(p)) p.hide.disabled = !(S.selText && S.selText());
  });
  paintCon(buf, true);
  conPoll(p);
}

act('conHide', async (el) => {
  const p = S.conPane;
  const text = p && S.selText ? S.selText() : '';
  if (!text) return;
  document.getSelection().removeAllRanges();
  el.disabled = true;
  p.err.textContent = '';
  const sent = p.buf.filter.concat([text]);
  let r;
  try {
    r = await goCallOp('gs.filter.set', { id: p.gid, filter: sent });
  } catch (e) {
    p.err.textContent = errText(e);
    return;
  }
  conSetFilter(p.gid, r && Array.isArray(r.filter) ? conTexts(r.filter) : sent);
  paintCon(p.buf, true);
});

act('conAll', (el) => {
  const p = S.conPane;
  if (!p) return;
  p.buf.all = el.checked;
  paintCon(p.buf, true);
});

// The command's lines live in the page's buffer only. One command at a time:
// the send button shows that it works until the answer; Enter meanwhile
// keeps what the member typed for later.
act('conSend', async () => {
  const p = S.conPane;
  if (!p || !p.cmd || p.sending) return;
  const command = p.cmd.value.trim();
  if (!command) return;
  conHistAdd(p.gid, command);
  p.hist = null;
  p.draft = '';
  p.cmd.value = '';
  p.sending = true;
  working(p.send, true);
  const buf = p.buf;
  try {
    const r = await goCallOp('gs.cmd', { id: p.gid, command });
    const reply = r && r.reply != null ? String(r.reply) : '';
    conAppend(buf, reply ? ['> ' + command, reply] : ['> ' + command]);
  } catch (e) {
    conAppend(buf, ['✖ ' + errText(e)]);
  }
  p.sending = false;
  working(p.send, false);
  paintCon(buf, false);
});

// Written within the click itself: a browser's clipboard requires that.
act('conCopy', (el) => {
  const p = S.conPane;
  if (!p) return;
  hostCall('goClipboardWrite', conShown(p.buf).join('\n')).then(() => {
    if (!el.isConnected) return;
    el.textContent = '✔ ' + L('copied');
    setTimeout(() => { el.textContent = '⧉ ' + L('copy'); }, 1200);
  }, () => {});
});

// ---- command history -----------------------------------------------------------

function conHistAdd(gid, command) {
  const h = S.conHist[gid] || (S.conHist[gid] = []);
  if (h[h.length - 1] !== command) h.push(command);
  if (h.length > CON_HIST_MAX) h.splice(0, h.length - CON_HIST_MAX);
}

// One step through a history of len commands: dir −1 older, +1 newer; idx
// null stands for the member's own unsent text, below the newest command.
function conHistStep(len, idx, dir) {
  if (!len) return null;
  if (dir < 0) return idx == null ? len - 1 : Math.max(0, idx - 1);
  if (idx == null) return null;
  return idx + 1 >= len ? null : idx + 1;
}

function conHistBind(p) {
  p.cmd.addEventListener('keydown', (ev) => {
    if ((ev.key !== 'ArrowUp' && ev.key !== 'ArrowDown') || ev.isComposing || ev.altKey || ev.ctrlKey || ev.metaKey) return;
    const h = S.conHist[p.gid] || [];
    if (!h.length) return;
    ev.preventDefault();
    if (p.hist == null) p.draft = p.cmd.value;
    p.hist = conHistStep(h.length, p.hist, ev.key === 'ArrowUp' ? -1 : 1);
    p.cmd.value = p.hist == null ? p.draft : h[p.hist];
    const end = p.cmd.value.length;
    p.cmd.setSelectionRange(end, end);
  });
  p.cmd.addEventListener('input', () => {
    p.hist = null;
  });
}

// ---- search in the console ------------------------------------------------------

// Where the query occurs in a text, case-insensitively: start offsets.
function conFindIn(text, q) {
  const out = [];
  if (!q) return out;
  const hay = text.toLowerCase();
  const needle = q.toLowerCase();
  for (let i = hay.indexOf(needle); i >= 0 && out.length < CON_FIND_MAX; i = hay.indexOf(needle, i + needle.length)) out.push(i);
  return out;
}

const conCanMark = () => typeof CSS !== 'undefined' && !!CSS.highlights && typeof Highlight === 'function';

function conFindClear() {
  if (conCanMark()) {
    CSS.highlights.delete('con-find');
    CSS.highlights.delete('con-cur');
  }
}

// The ranges of every match in the console block, chunk by chunk (a query
// holds no line break, so no match crosses a chunk).
function conFindRanges(p) {
  const ranges = [];
  const q = p.findQ;
  for (const c of p.chunks) {
    if (ranges.length >= CON_FIND_MAX) break;
    const starts = conFindIn(c.el.textContent, q);
    if (!starts.length) continue;
    // The chunk's text nodes with the offset each begins at.
    const nodes = [];
    const walk = document.createTreeWalker(c.el, NodeFilter.SHOW_TEXT);
    let at = 0;
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      nodes.push([n, at]);
      at += n.nodeValue.length;
    }
    const point = (off) => {
      let i = nodes.length - 1;
      while (i > 0 && nodes[i][1] > off) i--;
      return [nodes[i][0], off - nodes[i][1]];
    };
    for (const s of starts) {
      const r = document.createRange();
      const [n0, o0] = point(s);
      // The end belongs to the node the match's last character is in.
      const [n1, o1] = point(s + q.length - 1);
      r.setStart(n0, o0);
      r.setEnd(n1, o1 + 1);
      ranges.push(r);
      if (ranges.length >= CON_FIND_MAX) break;
    }
  }
  return ranges;
}

// Marks every match and the current one; go moves the view to the current.
function conFindMark(p, go) {
  p.ranges = p.findQ ? conFindRanges(p) : [];
  const n = p.ranges.length;
  if (p.findAt >= n) p.findAt = n - 1;
  if (p.findAt < 0 && n) p.findAt = 0;
  const found = p.el.querySelector('#conFound');
  if (found) found.textContent = !p.findQ ? '' : n ? L('con_found', p.findAt + 1, n) : L('con_nofound');
  for (const id of ['#conPrev', '#conNext']) {
    const b = p.el.querySelector(id);
    if (b) b.disabled = n === 0;
  }
  if (!conCanMark()) return;
  if (!n) {
    conFindClear();
    return;
  }
  // Above the colours of the text they mark.
  const all = new Highlight(...p.ranges);
  const cur = new Highlight(p.ranges[p.findAt]);
  all.priority = 1;
  cur.priority = 2;
  CSS.highlights.set('con-find', all);
  CSS.highlights.set('con-cur', cur);
  if (go) conFindShow(p, p.ranges[p.findAt]);
}

// Scrolls the console block so that the range sits in its middle.
function conFindShow(p, r) {
  const out = p.out;
  const chunk = r.startContainer.parentElement && r.startContainer.parentElement.closest('#conOut > div');
  // A chunk scrolled far away is not laid out: bring it near first.
  if (chunk) out.scrollTop = chunk.offsetTop - out.clientHeight / 2;
  const box = r.getBoundingClientRect();
  const o = out.getBoundingClientRect();
  out.scrollTop += box.top - o.top - out.clientHeight / 2;
}

function conFindBind(p, pane) {
  const f = pane.querySelector('#conFind');
  f.addEventListener('input', () => {
    p.findQ = f.value;
    p.findAt = -1;
    conFindMark(p, true);
  });
  f.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' && !ev.isComposing) {
      ev.preventDefault();
      conFindMove(p, ev.shiftKey ? -1 : 1);
    } else if (ev.key === 'Escape' && !openDialogs.length && f.value) {
      ev.preventDefault();
      f.value = '';
      p.findQ = '';
      conFindMark(p, false);
    }
  });
}

function conFindMove(p, dir) {
  const n = p.ranges.length;
  if (!n) return;
  p.findAt = (p.findAt + dir + n) % n;
  conFindMark(p, true);
}

act('conPrev', () => {
  if (wanted(S.conPane)) conFindMove(S.conPane, -1);
});

act('conNext', () => {
  if (wanted(S.conPane)) conFindMove(S.conPane, 1);
});

// ---- the filter tab ----------------------------------------------------------

// The filter as typed: one text per line, trimmed, empty lines dropped.
function cfLines(text) {
  return String(text).split(/\r\n|\r|\n/).map((l) => l.trim()).filter((l) => l);
}

function cfOpen(g, pane) {
  pane.innerHTML = `<p class="quiet">${L('cf_tab_intro')}</p>` +
    `<textarea id="cfText" class="mono" rows="14" spellcheck="false" aria-label="${esc(L('t_filter'))}">${esc(conTexts(g.conFilter).join('\n'))}</textarea>` +
    `<div class="row"><button class="btn primary" data-act="cfSave" data-id="${esc(g.id)}">${L('save')}</button>` +
    '<span id="cfMsg" role="status"></span></div>';
}

act('cfSave', async (el) => {
  const id = el.dataset.id;
  const area = $('#cfText');
  const msg = $('#cfMsg');
  if (!area) return;
  const sent = cfLines(area.value);
  msg.innerHTML = '';
  working(el, true);
  let r;
  try {
    r = await goCallOp('gs.filter.set', { id, filter: sent });
  } catch (e) {
    working(el, false);
    if (msg.isConnected) msg.innerHTML = `<span class="errtext">${esc(errText(e))}</span>`;
    return;
  }
  working(el, false);
  const list = r && Array.isArray(r.filter) ? conTexts(r.filter) : sent;
  conSetFilter(id, list);
  if (area.isConnected) area.value = list.join('\n');
  if (msg.isConnected) msg.innerHTML = `<span class="oktext">${Ln('cf_saved', list.length)}</span>`;
});
