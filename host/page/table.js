'use strict';
// prefix: tb
// The page's one table for long lists: a filter field over the texts the
// rows show, "n of m shown", headings that sort, an optional checkbox column
// for actions on several rows, the keyboard (arrows, Home/End, Page Up/Down
// between rows, Space to tick), and only the rows near the view drawn when
// the list is long. A poll hands the widget fresh rows with tbRows: the
// filter, the order, the ticks, the scroll position and the focus stay.
//
// The widget listens only on its own elements: removing its element frees
// it, and it keeps no timers.
//
//   const t = tbMake(el, {
//     name,                    // data-tb of the widget (tests and styles)
//     label,                   // the table's accessible name (plain text)
//     cols: [{ label,          // heading (catalogue markup)
//              text(r),        // the text the cell shows: filtered and sorted by
//              html(r, i),     // the cell's markup (i: the row's index in rows)
//              num(r),         // optional: sorted by this number instead
//              find: 'long',   // optional: matched only by a query of TB_LONG
//                              //   characters or more (ids: "a" must not
//                              //   match everyone through hex digits);
//                              //   false: never matched
//              sort: false,    // optional: no sorting by this column
//              cls }],         // optional: the cells' class
//     key(r),                  // a row's lasting identity across polls
//     attr(r),                 // optional: more attributes of a row (markup)
//     rowCls,                  // optional: a class of every row
//     also(r),                 // optional: more text a row is found by with a
//                              //   query of TB_LONG characters or more (ids)
//     keep(r),                 // optional: a filter of the pane's own (a switch)
//     pin(r),                  // optional: a row always shown first (a folder's "..")
//     select: true,            // optional: the checkbox column
//     bulk: markup,            // optional: buttons for the ticked rows
//     tools: markup,           // optional: more controls beside the filter
//     bare: true,              // optional: no filter field and count (the pane
//                              //   has its own tool above the table)
//     empty, nomatch,          // texts for no rows at all / none left
//     cls,                     // optional: a class of the table
//     scrollCls,               // optional: a class of the box that scrolls
//   });
//   tbRows(t, rows); tbSelected(t); tbRedraw(t); tbShown(t)

// From this many rows on, only the rows near the view are drawn.
const TB_WINDOW = 80;
// Rows drawn above and below the view.
const TB_OVER = 12;
// A query at least this long also looks in the columns marked find: 'long'.
const TB_LONG = 6;

// ---- pure: which rows, in which order ---------------------------------------

// A row's searchable texts, lower case: [always, long queries only].
function tbHay(cols, r, also) {
  let a = '';
  let b = '';
  if (also) {
    const v = also(r);
    b = (v == null ? '' : v) + '\n';
  }
  for (const c of cols) {
    if (c.find === false) continue;
    const v = c.text(r);
    if (c.find === 'long') b += (v == null ? '' : v) + '\n';
    else a += (v == null ? '' : v) + '\n';
  }
  return [a.toLowerCase(), b.toLowerCase()];
}

// The indices of rows that the query and keep leave, in the order asked for:
// by column `col` (-1: the rows' own order), dir 1 or -1.
function tbView(rows, hay, cols, q, keep, col, dir, pin) {
  const needle = String(q == null ? '' : q).trim().toLowerCase();
  const long = needle.length >= TB_LONG;
  const out = [];
  const first = [];
  for (let i = 0; i < rows.length; i++) {
    if (pin && pin(rows[i])) {
      first.push(i);
      continue;
    }
    if (keep && !keep(rows[i])) continue;
    if (needle && !hay[i][0].includes(needle) && !(long && hay[i][1].includes(needle))) continue;
    out.push(i);
  }
  const c = cols[col];
  if (!c) return first.length ? first.concat(out) : out;
  const keys = new Array(rows.length);
  const coll = new Intl.Collator(typeof locale === 'function' ? locale() : undefined, { numeric: true, sensitivity: 'base' });
  if (c.num) {
    for (const i of out) {
      const v = Number(c.num(rows[i]));
      keys[i] = isFinite(v) ? v : -Infinity;
    }
    out.sort((x, y) => (keys[x] - keys[y]) * dir || x - y);
  } else {
    // Each text gets its place once, so that the sort compares numbers.
    for (const i of out) keys[i] = String(c.text(rows[i]) == null ? '' : c.text(rows[i]));
    const uniq = [...new Set(out.map((i) => keys[i]))].sort(coll.compare);
    const rank = new Map(uniq.map((s, k) => [s, k]));
    for (const i of out) keys[i] = rank.get(keys[i]);
    out.sort((x, y) => (keys[x] - keys[y]) * dir || x - y);
  }
  return first.length ? first.concat(out) : out;
}

// ---- the widget ------------------------------------------------------------------

function tbMake(el, o) {
  const t = {
    o, el, rows: [], hay: [], view: [], q: '', col: -1, dir: 1,
    sel: new Set(), cur: '', a: 0, b: 0, rowH: 36,
  };
  const n = o.cols.length + (o.select ? 1 : 0);
  t.span = n;
  const heads = o.cols.map((c, i) => (c.sort === false || !c.label
    ? `<th scope="col">${c.label || ''}</th>`
    : `<th scope="col" aria-sort="none"><button type="button" class="tb-sort" data-col="${i}">${c.label}<span class="tb-arrow" aria-hidden="true"></span></button></th>`)).join('');
  el.innerHTML = `<div class="tb" data-tb="${esc(o.name)}">` +
    `<div class="tb-tools"${o.bare ? ' hidden' : ''}><input type="search" class="tb-find" autocomplete="off" spellcheck="false" placeholder="${esc(L('tb_find'))}" aria-label="${esc(L('tb_find'))}">` +
    (o.tools || '') + '<span class="tb-count quiet small" role="status"></span></div>' +
    (o.select ? `<div class="tb-bulk"><span class="tb-nsel quiet small"></span>${o.bulk || ''}</div>` : '') +
    `<div class="tb-scroll${o.scrollCls ? ' ' + o.scrollCls : ''}"><table class="tb-table${o.cls ? ' ' + o.cls : ''}" aria-label="${esc(o.label)}">` +
    `<thead><tr>${o.select ? `<th scope="col" class="tb-pickc"><input type="checkbox" class="tb-all" aria-label="${esc(L('tb_all'))}"></th>` : ''}${heads}</tr></thead>` +
    '<tbody></tbody></table></div><p class="tb-none quiet" hidden></p></div>';
  t.root = el.firstElementChild;
  t.find = t.root.querySelector('.tb-find');
  t.scroll = t.root.querySelector('.tb-scroll');
  t.table = t.root.querySelector('table');
  t.body = t.root.querySelector('tbody');
  t.find.addEventListener('input', () => {
    t.q = t.find.value;
    t.scroll.scrollTop = 0;
    tbRedraw(t);
  });
  t.find.addEventListener('keydown', (ev) => {
    if (ev.key === 'ArrowDown' && t.view.length) {
      ev.preventDefault();
      tbGo(t, 0);
    }
  });
  t.root.addEventListener('click', (ev) => tbClick(t, ev));
  t.root.addEventListener('change', (ev) => tbChange(t, ev));
  t.scroll.addEventListener('scroll', () => tbScrolled(t));
  t.body.addEventListener('keydown', (ev) => tbKey(t, ev));
  t.body.addEventListener('focusin', (ev) => {
    const tr = ev.target.closest('tr[data-key]');
    if (tr && tr.dataset.key !== t.cur) {
      t.cur = tr.dataset.key;
      tbRoving(t);
    }
  });
  return t;
}

// Fresh rows (a poll, a reload): everything the member set stays.
function tbRows(t, rows) {
  t.rows = Array.isArray(rows) ? rows : [];
  t.hay = null; // made when a filter first needs it
  t.keys = t.rows.map((r) => String(t.o.key(r)));
  if (t.sel.size) {
    const have = new Set(t.keys);
    for (const k of t.sel) if (!have.has(k)) t.sel.delete(k);
  }
  tbRedraw(t);
}

// The view anew for the filter, the order and the rows.
function tbRedraw(t) {
  const o = t.o;
  if (!t.hay && String(t.q).trim()) t.hay = t.rows.map((r) => tbHay(o.cols, r, o.also));
  t.view = tbView(t.rows, t.hay, o.cols, t.q, o.keep, t.col, t.dir, o.pin);
  const count = t.root.querySelector('.tb-count');
  const pinned = o.pin ? t.rows.filter(o.pin).length : 0;
  count.textContent = L('tb_count', fmtNum(t.view.length - pinned), fmtNum(t.rows.length - pinned));
  const none = t.root.querySelector('.tb-none');
  const empty = !t.view.length;
  none.hidden = !empty;
  if (empty) none.textContent = t.rows.length ? (o.nomatch || L('tb_nomatch')) : (o.empty || L('tb_nomatch'));
  t.scroll.hidden = empty;
  t.table.setAttribute('aria-rowcount', String(t.view.length + 1));
  for (const th of t.root.querySelectorAll('thead th[aria-sort]')) {
    const i = Number(th.querySelector('.tb-sort').dataset.col);
    th.setAttribute('aria-sort', i === t.col ? (t.dir > 0 ? 'ascending' : 'descending') : 'none');
    th.querySelector('.tb-arrow').textContent = i === t.col ? (t.dir > 0 ? ' ▲' : ' ▼') : '';
  }
  tbBody(t, true);
  tbTicks(t);
}

// The shown rows (the objects), in the order shown.
function tbShown(t) {
  return t.view.map((i) => t.rows[i]);
}

// The ticked rows that are still in the list: those shown in the order
// shown, then any the filter hides now (the count above says they are ticked).
function tbSelected(t) {
  const out = t.view.filter((i) => t.sel.has(t.keys[i]));
  const seen = new Set(out);
  for (let i = 0; i < t.rows.length; i++) if (!seen.has(i) && t.sel.has(t.keys[i])) out.push(i);
  return out.map((i) => t.rows[i]);
}

// The rows from a to b (positions in the view), each as its parts of markup:
// { key, own (the attributes the pane gives the row), idx, row, on, cells }.
function tbRowsHTML(t, a, b) {
  const o = t.o;
  const out = [];
  for (let p = a; p < b; p++) {
    const i = t.view[p];
    const r = t.rows[i];
    const k = t.keys[i];
    const on = t.sel.has(k);
    const cells = [];
    if (o.select) cells.push(tbPickCell(t, r, on));
    for (const c of o.cols) cells.push(`<td${c.cls ? ` class="${c.cls}"` : ''}>${c.html(r, i)}</td>`);
    out.push({ key: k, own: o.attr ? ' ' + o.attr(r) : '', idx: p + 2, row: i, on, cells });
  }
  return out;
}

// The tick box's cell of row r.
function tbPickCell(t, r, on) {
  return `<td class="tb-pickc"><input type="checkbox" class="tb-pick" tabindex="-1" aria-label="${esc(L('tb_pick', t.o.cols[0].text(r)))}"${on ? ' checked' : ''}></td>`;
}

// A row's class attribute: the table's row class and the tick's.
function tbRowCls(t, on) {
  return [t.o.rowCls, on ? 'tb-on' : ''].filter(Boolean).join(' ');
}

// One row's whole markup.
function tbRowHTML(t, x) {
  const cls = tbRowCls(t, x.on);
  return `<tr data-key="${esc(x.key)}" data-row="${x.row}" aria-rowindex="${x.idx}" tabindex="${x.key === t.cur ? 0 : -1}"` +
    `${cls ? ` class="${cls}"` : ''}${x.own}>${x.cells.join('')}</tr>`;
}

// Brings a drawn row up to date with its new parts, touching only what
// changed: a cell whose markup changed is drawn anew, the rest (an open
// choice, a hover, a click under way) stays. False when the row is another
// one now and must be drawn whole.
function tbPatchRow(t, tr, was, x) {
  if (was.key !== x.key || was.own !== x.own || was.cells.length !== x.cells.length || tr.cells.length !== x.cells.length) return false;
  if (was.row !== x.row) tr.dataset.row = String(x.row);
  if (was.idx !== x.idx) tr.setAttribute('aria-rowindex', String(x.idx));
  if (was.on !== x.on) tr.className = tbRowCls(t, x.on);
  for (let c = x.cells.length - 1; c >= 0; c--) {
    if (x.cells[c] === was.cells[c]) continue;
    const td = tr.cells[c];
    td.insertAdjacentHTML('afterend', x.cells[c]);
    td.remove();
  }
  return true;
}

// Draws the rows near the view (all of them when the list is short), with
// a spacer above and below for the rest; the focus inside stays on its row.
function tbBody(t, force) {
  const n = t.view.length;
  let a = 0;
  let b = n;
  if (n > TB_WINDOW) {
    const top = Math.max(0, t.scroll.scrollTop - t.body.offsetTop);
    const first = Math.floor(top / t.rowH);
    // Before the first rows the box is as short as its headings: the window's
    // height is the better guess then.
    const seen = Math.ceil(Math.max(t.scroll.clientHeight, t.scroll.clientHeight > 100 ? 0 : window.innerHeight * 0.6) / t.rowH);
    // A scroll within the drawn margin draws nothing.
    const roomUp = t.a === 0 || first - t.a >= TB_OVER / 4;
    const roomDown = t.b >= n || t.b - (first + seen) >= TB_OVER / 4;
    if (!force && roomUp && roomDown) return;
    a = Math.max(0, first - TB_OVER);
    b = Math.min(n, first + seen + TB_OVER);
  }
  // What has the focus inside, to give it back after the redraw.
  const act = document.activeElement;
  let back = null;
  if (act && t.body.contains(act)) {
    const tr = act.closest('tr[data-key]');
    back = tr ? { key: tr.dataset.key, sel: act === tr ? '' : tbFocusSel(act) } : null;
  }
  if (!t.cur || !t.keys.length || (t.view.length && !t.view.some((i) => t.keys[i] === t.cur))) {
    t.cur = n ? t.keys[t.view[0]] : '';
  }
  t.a = a;
  t.b = b;
  const gap = (h, cls) => (h > 0 ? `<tr class="tb-gap ${cls}" aria-hidden="true"><td colspan="${t.span}" style="height:${Math.round(h)}px"></td></tr>` : '');
  const rows = tbRowsHTML(t, a, b);
  const frame = gap(a * t.rowH, 'tb-above') + '|' + gap((n - b) * t.rowH, 'tb-below');
  const was = t.drawn;
  t.drawn = { frame, rows };
  if (was && was.frame === frame && was.rows.length === rows.length && t.body.firstChild) {
    // The same places: each row is brought up to date where it stands, so a
    // poll draws only the cells that changed.
    const trs = t.body.querySelectorAll('tr[data-key]');
    if (trs.length === rows.length) {
      for (let p = 0; p < rows.length; p++) {
        if (tbPatchRow(t, trs[p], was.rows[p], rows[p])) continue;
        trs[p].insertAdjacentHTML('afterend', tbRowHTML(t, rows[p]));
        trs[p].remove();
      }
      tbRoving(t);
      tbRefocus(t, back);
      return;
    }
  }
  const [above, below] = frame.split('|');
  t.body.innerHTML = above + rows.map((x) => tbRowHTML(t, x)).join('') + below;
  // The rows' real height, for the spacers next time.
  if (n > TB_WINDOW && b > a) {
    const drawn = t.body.querySelectorAll('tr[data-key]');
    const h = (drawn[drawn.length - 1].offsetTop + drawn[drawn.length - 1].offsetHeight - drawn[0].offsetTop) / drawn.length;
    if (h > 4 && Math.abs(h - t.rowH) > 0.5) t.rowH = h;
  }
  tbRoving(t);
  tbRefocus(t, back);
}

// Gives the focus back to its row's control after a redraw.
function tbRefocus(t, back) {
  if (!back) return;
  const act = document.activeElement;
  if (act && t.body.contains(act)) return;
  const tr = t.body.querySelector(`tr[data-key="${CSS.escape(back.key)}"]`);
  const f = tr && (back.sel ? tr.querySelector(back.sel) : tr);
  if (f && !f.disabled) f.focus({ preventScroll: true });
}

// How to find a control inside a row again after a redraw.
function tbFocusSel(el) {
  if (el.classList.contains('tb-pick')) return '.tb-pick';
  if (el.dataset && el.dataset.act) return `[data-act="${CSS.escape(el.dataset.act)}"]`;
  if (el.tagName === 'SELECT') return 'select';
  return '';
}

// One row takes Tab: the current one.
function tbRoving(t) {
  for (const tr of t.body.querySelectorAll('tr[data-key]')) {
    const want = tr.dataset.key === t.cur ? 0 : -1;
    if (tr.tabIndex !== want) tr.tabIndex = want;
  }
  if (!t.body.querySelector('tr[tabindex="0"]')) {
    const first = t.body.querySelector('tr[data-key]');
    if (first) first.tabIndex = 0;
  }
}

function tbScrolled(t) {
  if (t.view.length > TB_WINDOW) tbBody(t, false);
}

// Moves the focus to the row at position p of the view, drawing it first.
function tbGo(t, p) {
  const n = t.view.length;
  if (!n) return;
  p = Math.max(0, Math.min(n - 1, p));
  t.cur = t.keys[t.view[p]];
  if (p < t.a || p >= t.b) {
    t.scroll.scrollTop = t.body.offsetTop + p * t.rowH - t.scroll.clientHeight / 2;
    tbBody(t, true);
  }
  const tr = t.body.querySelector(`tr[data-key="${CSS.escape(t.cur)}"]`);
  if (!tr) return;
  tbRoving(t);
  tr.focus({ preventScroll: true });
  // Into view, under the sticky headings.
  const head = t.table.tHead ? t.table.tHead.offsetHeight : 0;
  const top = tr.offsetTop - head;
  const bottom = tr.offsetTop + tr.offsetHeight;
  if (top < t.scroll.scrollTop) t.scroll.scrollTop = top;
  else if (bottom > t.scroll.scrollTop + t.scroll.clientHeight) t.scroll.scrollTop = bottom - t.scroll.clientHeight;
}

function tbKey(t, ev) {
  const tr = ev.target.closest('tr[data-key]');
  if (!tr || ev.altKey || ev.ctrlKey || ev.metaKey) return;
  const onRow = ev.target === tr;
  const p = t.view.indexOf(Number(tr.dataset.row));
  const page = Math.max(1, Math.floor(t.scroll.clientHeight / t.rowH) - 1);
  const to = { ArrowDown: p + 1, ArrowUp: p - 1, Home: 0, End: t.view.length - 1, PageDown: p + page, PageUp: p - page }[ev.key];
  if (to !== undefined && (onRow || ev.key === 'ArrowDown' || ev.key === 'ArrowUp') && ev.target.tagName !== 'SELECT') {
    ev.preventDefault();
    tbGo(t, to);
    return;
  }
  if (onRow && ev.key === ' ' && t.o.select) {
    ev.preventDefault();
    tbTick(t, tr.dataset.key, !t.sel.has(tr.dataset.key));
  }
}

function tbClick(t, ev) {
  const b = ev.target.closest('.tb-sort');
  if (!b || !t.root.contains(b)) return;
  const i = Number(b.dataset.col);
  if (t.col === i) t.dir = -t.dir;
  else {
    t.col = i;
    t.dir = 1;
  }
  tbRedraw(t);
}

function tbChange(t, ev) {
  const x = ev.target;
  if (x.classList.contains('tb-pick')) {
    const tr = x.closest('tr[data-key]');
    if (tr) tbTick(t, tr.dataset.key, x.checked);
  } else if (x.classList.contains('tb-all')) {
    for (const i of t.view) {
      if (x.checked) t.sel.add(t.keys[i]);
      else t.sel.delete(t.keys[i]);
    }
    for (const tr of t.body.querySelectorAll('tr[data-key]')) tbShowTick(t, tr, x.checked);
    tbTicks(t);
  }
}

// Ticks or unticks one row.
function tbTick(t, key, on) {
  if (on) t.sel.add(key);
  else t.sel.delete(key);
  const tr = t.body.querySelector(`tr[data-key="${CSS.escape(key)}"]`);
  if (tr) tbShowTick(t, tr, on);
  tbTicks(t);
}

// A drawn row shows its tick, and the record of what is drawn says so: the
// next poll then leaves the row's tick box alone.
function tbShowTick(t, tr, on) {
  tr.classList.toggle('tb-on', on);
  tr.querySelector('.tb-pick').checked = on;
  const x = t.drawn && t.drawn.rows.find((d) => d.key === tr.dataset.key);
  if (x && x.on !== on) {
    x.on = on;
    x.cells[0] = tbPickCell(t, t.rows[x.row], on);
  }
}

// Unticks everything (after a bulk action went through).
function tbClear(t) {
  t.sel.clear();
  tbRedraw(t);
}

// The count of ticked rows, the bulk buttons and the box over all shown.
function tbTicks(t) {
  if (!t.o.select) return;
  const n = t.sel.size;
  t.root.querySelector('.tb-nsel').textContent = L('tb_nsel', fmtNum(n));
  for (const b of t.root.querySelectorAll('.tb-bulk button')) {
    if (!b.classList.contains('working')) b.disabled = n === 0;
  }
  const all = t.root.querySelector('.tb-all');
  const on = t.view.length > 0 && t.view.every((i) => t.sel.has(t.keys[i]));
  all.checked = on;
  all.indeterminate = !on && t.view.some((i) => t.sel.has(t.keys[i]));
}

// Names for a question about several rows (plain text): the first few,
// then "and n more".
function tbNames(names, max = 10) {
  const list = names.map((x) => String(x == null ? '' : x));
  if (list.length <= max) return list.join(', ');
  return list.slice(0, max).join(', ') + ' ' + L('tb_more', fmtNum(list.length - max));
}
