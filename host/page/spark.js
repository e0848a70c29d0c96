'use strict';
// Resource history: the CPU, RAM and player figures that the list poll
// brings every 3 s, kept for the last hour per server in memory only (for
// the session; locking or forgetting the access drops them), and drawn as
// small sparklines on the tiles and, larger, in the detail view's left card,
// with a readout of the values under the pointer or the keyboard's cursor.
// prefix: spark

addTexts({
  spark_title: ['Verlauf der letzten Stunde', 'Last hour'],
  spark_ago: ['vor {0}', '{0} ago'],
  spark_now: ['gerade eben', 'just now'],
  spark_none: ['keine Werte', 'no values'],
  spark_sum: ['{0}: jetzt {1}, min. {2}, max. {3}', '{0}: now {1}, min {2}, max {3}'],
  spark_empty: ['noch kein Verlauf', 'no history yet'],
  spark_keys: ['Pfeiltasten: durch die Zeit', 'Arrow keys: move through time'],
});

const SPARK_HOUR = 3600 * 1000;
const SPARK_N = 1200; // an hour of polls every 3 s
// Two samples further apart than this are not joined: the poll stopped in
// between (another section was shown, a call hung), and nothing is known.
const SPARK_GAP_MS = 15000;
// The time axis spans the session's history, at least this much and at most
// an hour: from ten polls on the line fills the box's width, rather than
// standing as a short squiggle at its right edge for the first minutes.
const SPARK_MIN_SPAN = 30 * 1000;
// Boxes in viewBox units, each with its column width: a column holds the
// lowest and the highest value that fell into it, so a short peak survives
// the thinning (a tile's hour has 60 columns of a minute, the card's 150).
const SPARK_TILE = { w: 240, h: 30, col: 4 };
const SPARK_BIG = { w: 300, h: 60, col: 2 };
const SPARK_PAD = 2; // a series flat at 0 or at the top stays inside the box
const SPARK_SERIES = ['cpu', 'ram', 'pl'];

S.spark = null; // { epoch, since, at, hist: Map id → ring, hover }

// The history of the current access; a lock or a forget (a new epoch) starts
// an empty one.
function sparkState() {
  let sp = S.spark;
  if (!sp || sp.epoch !== S.epoch) {
    sp = S.spark = { epoch: S.epoch, since: 0, at: 0, hist: new Map(), hover: null };
  }
  return sp;
}

// Called whenever the screen's timers stop: after a lock or a forget the
// history goes at once, not only at the next poll.
function sparkDrop() {
  if (S.spark && S.spark.epoch !== S.epoch) {
    sparkTipHide();
    S.spark = null;
  }
}

function sparkRing() {
  return {
    t: new Float64Array(SPARK_N), cpu: new Float32Array(SPARK_N), ram: new Float32Array(SPARK_N),
    mem: new Float64Array(SPARK_N), pl: new Float32Array(SPARK_N), n: 0, head: 0, maxPlayers: 0,
  };
}

function sparkPush(h, t, v) {
  const i = h.head;
  h.t[i] = t;
  h.cpu[i] = v.cpu;
  h.ram[i] = v.ram;
  h.mem[i] = v.mem;
  h.pl[i] = v.pl;
  h.head = (i + 1) % SPARK_N;
  if (h.n < SPARK_N) h.n++;
}

const SPARK_GAPV = { cpu: NaN, ram: NaN, mem: NaN, pl: NaN };

// A figure of the record as a number, NaN where there is none: a missing
// field is no measurement, not a zero.
function sparkNum(v) {
  if (typeof v === 'number') return v;
  if (typeof v === 'string' && v.trim() !== '') return Number(v);
  return NaN;
}

// The figures of one record at one poll. A server that does not run has
// none: its line breaks instead of dropping to zero.
function sparkValues(g) {
  if (!gsRunning(g)) return SPARK_GAPV;
  const live = g.live && typeof g.live === 'object' ? g.live : null;
  const cpu = live ? sparkNum(live.cpu) : NaN;
  const used = live ? sparkNum(live.memUsed) : NaN;
  const max = live ? sparkNum(live.memMax) : NaN;
  const ram = max > 0 && used >= 0 ? (used / max) * 100 : NaN;
  const pl = sparkNum(g.players);
  return { cpu: cpu >= 0 ? cpu : NaN, ram, mem: ram >= 0 ? used : NaN, pl: pl >= 0 ? pl : NaN };
}

// One list poll (ok: it answered, and S.list is its list). Nothing here may
// end the poll's chain.
function sparkNote(ok, now = Date.now()) {
  try {
    sparkTake(ok, now);
  } catch (e) {
    console.error(e);
  }
}

// A failed poll adds a gap to every server; a server gone from the list
// loses its history.
function sparkTake(ok, now) {
  const sp = sparkState();
  if (!sp.since) sp.since = now;
  sp.at = now;
  if (!ok) {
    for (const h of sp.hist.values()) sparkPush(h, now, SPARK_GAPV);
  } else {
    const seen = new Set();
    for (const g of S.list) {
      const id = String(g.id);
      if (seen.has(id)) continue;
      seen.add(id);
      let h = sp.hist.get(id);
      if (!h) sp.hist.set(id, (h = sparkRing()));
      const max = sparkNum(g.maxPlayers);
      h.maxPlayers = max > 0 ? max : 0;
      sparkPush(h, now, sparkValues(g));
    }
    for (const id of sp.hist.keys()) if (!seen.has(id)) sp.hist.delete(id);
  }
  // The readout under a pointer that stands still follows the new data once
  // the poll's drawing is done.
  if (sp.hover) Promise.resolve().then(sparkAgain);
}

// The time window all sparklines share: [t0, t1].
function sparkWindow(sp) {
  const t1 = sp.at;
  const span = Math.min(SPARK_HOUR, Math.max(SPARK_MIN_SPAN, t1 - sp.since));
  return [t1 - span, t1];
}

// Scratch space of sparkPaths, reused at every call: the ring index and the
// column of each sample in the window, whether a pause comes before it, and
// the points of one series (x, y, and whether the pen is lifted before it).
const SPARK_IDX = new Int32Array(SPARK_N);
const SPARK_CI = new Int32Array(SPARK_N);
const SPARK_FAR = new Uint8Array(SPARK_N);
const SPARK_PX = new Int32Array(2 * SPARK_N);
const SPARK_PY = new Int32Array(2 * SPARK_N);
const SPARK_PM = new Uint8Array(2 * SPARK_N); // 1: move there, 2: move there and it stays alone (a dot)
// Coordinates as text: a path is thousands of small whole numbers per poll.
const SPARK_NUM = Array.from({ length: 1024 }, (_, i) => String(i));

// The paths of ring h over the window [t0, t1] in a box of geo's size, one
// per series (SPARK_SERIES), and each series' lowest, highest and newest value
// there. A gap (NaN) or a pause longer than SPARK_GAP_MS lifts the pen; a
// lone point is drawn as a dot. CPU and RAM are percentages (0–100), the
// players count runs from 0 to the server's slots (or the highest count
// seen, where that is more).
function sparkPaths(h, t0, t1, geo) {
  const span = t1 - t0 || 1;
  const cols = Math.floor(geo.w / geo.col);
  const start = (h.head - h.n + SPARK_N) % SPARK_N;
  const idx = SPARK_IDX;
  let m = 0;
  let plTop = h.maxPlayers;
  let prevT = -Infinity;
  for (let k = 0; k < h.n; k++) {
    const i = (start + k) % SPARK_N;
    const t = h.t[i];
    if (t > t1) break;
    if (t >= t0) {
      idx[m] = i;
      const c = Math.floor(((t - t0) / span) * cols);
      SPARK_CI[m] = c < cols ? c : cols - 1;
      SPARK_FAR[m] = t - prevT > SPARK_GAP_MS ? 1 : 0;
      const p = h.pl[i];
      if (p > plTop) plTop = p;
      m++;
    }
    prevT = t;
  }
  const tops = [100, 100, Math.max(1, plTop)];
  const arrs = [h.cpu, h.ram, h.pl];
  const d = ['', '', ''];
  const stats = [];
  for (let s = 0; s < 3; s++) {
    const r = sparkSeries(arrs[s], m, tops[s], geo);
    d[s] = r.d;
    stats.push([r.min, r.max, r.now]);
  }
  return { d, stats, tops };
}

// One series of sparkPaths over the m samples it put into its scratch space.
function sparkSeries(a, m, top, geo) {
  const boxH = geo.h;
  const inner = boxH - 2 * SPARK_PAD;
  const scale = inner / top;
  const px = SPARK_PX;
  const py = SPARK_PY;
  const pm = SPARK_PM;
  let np = 0; // points so far
  let run = 0; // points in the open subpath
  let col = -1;
  let lo = 0;
  let hi = 0;
  let loK = 0;
  let hiK = 0;
  let min = Infinity;
  let max = -Infinity;
  let now = NaN;
  // y of a value: the top of the range at SPARK_PAD, zero at boxH - SPARK_PAD.
  const y = (v) => Math.round(boxH - SPARK_PAD - (v >= top ? inner : v <= 0 ? 0 : v * scale));
  for (let k = 0; k <= m; k++) {
    const v = k < m ? a[SPARK_IDX[k]] : NaN; // one gap past the end closes the last column
    const gap = v !== v;
    const brk = gap || SPARK_FAR[k] === 1;
    const c = k < m ? SPARK_CI[k] : -2;
    if (col >= 0 && (brk || c !== col)) {
      // The column ends: its lowest and highest value in the order they came.
      const x = col * geo.col;
      const lf = loK <= hiK;
      px[np] = x;
      py[np] = y(lf ? lo : hi);
      pm[np] = run ? 0 : 1;
      np++;
      run++;
      if (lo !== hi) {
        px[np] = x + geo.col / 2;
        py[np] = y(lf ? hi : lo);
        pm[np] = 0;
        np++;
        run++;
      }
      col = -1;
    }
    if (brk) {
      if (run === 1) pm[np - 1] = 2;
      run = 0;
    }
    if (k === m) break;
    if (gap) {
      now = NaN;
      continue;
    }
    if (v < min) min = v;
    if (v > max) max = v;
    now = v;
    if (col < 0) {
      col = c;
      lo = hi = v;
      loK = hiK = k;
    } else if (v < lo) {
      lo = v;
      loK = k;
    } else if (v > hi) {
      hi = v;
      hiK = k;
    }
  }
  let out = '';
  const num = SPARK_NUM;
  for (let j = 0; j < np; j++) {
    const mode = pm[j];
    out += (mode ? 'M' : 'L') + num[px[j]] + ' ' + num[py[j]];
    if (mode === 2) out += 'h1';
  }
  return { d: out, min, max, now };
}

// The sample nearest to the time under x (viewBox units of geo), or, where
// the nearest one is a gap or too far off to stand for that time, the time
// alone with none set. Null when the ring has no sample in the window.
function sparkAt(h, t0, t1, geo, x) {
  const span = t1 - t0 || 1;
  const at = t0 + (Math.min(geo.w, Math.max(0, x)) / geo.w) * span;
  const start = (h.head - h.n + SPARK_N) % SPARK_N;
  let best = -1;
  let bestD = Infinity;
  for (let k = 0; k < h.n; k++) {
    const i = (start + k) % SPARK_N;
    const t = h.t[i];
    if (t < t0 || t > t1) continue;
    const dt = Math.abs(t - at);
    if (dt < bestD) {
      bestD = dt;
      best = i;
    }
  }
  if (best < 0) return null;
  const near = Math.max(SPARK_GAP_MS / 2, (span / geo.w) * geo.col);
  const v = { cpu: h.cpu[best], ram: h.ram[best], mem: h.mem[best], pl: h.pl[best] };
  const none = bestD > near || (v.cpu !== v.cpu && v.ram !== v.ram && v.pl !== v.pl);
  return none ? { t: at, none: true } : { t: h.t[best], none: false, ...v, maxPlayers: h.maxPlayers };
}

// ---- texts ---------------------------------------------------------------------

function sparkFmt(s, v, h) {
  if (v !== v) return '–';
  if (s === 2) return String(Math.round(v)) + (h && h.maxPlayers ? ' / ' + h.maxPlayers : '');
  return Math.round(v) + ' %';
}

// The summary a screen reader reads and the keyboard's readout starts with:
// each series' value now, its lowest and its highest in the window. Plain text.
function sparkSummary(r, h) {
  if (!r || r.stats.every((st) => st[1] < st[0])) return L('spark_title') + ': ' + L('spark_empty');
  const names = [L('cpu'), L('ram'), L('players')];
  const parts = [];
  r.stats.forEach((st, s) => {
    if (st[1] < st[0]) return; // never a value in the window
    parts.push(L('spark_sum', names[s], sparkFmt(s, st[2], s === 2 ? h : null), sparkFmt(s, st[0]), sparkFmt(s, st[1])));
  });
  return L('spark_title') + ': ' + parts.join('; ');
}

// The readout's markup for a sample of sparkAt, seen at the time now.
function sparkReadout(r, now) {
  // The newest poll is "just now" rather than "0 s ago".
  const age = now - r.t < 3000 ? L('spark_now') : L('spark_ago', fmtAge(now - r.t));
  const when = `<b>${esc(clock(r.t))}</b> <span class="quiet">${esc(age)}</span>`;
  if (r.none) return `${when}<div class="quiet">${esc(L('spark_none'))}</div>`;
  const row = (cls, label, text) => `<div><i class="spark-dot ${cls}"></i>${label} <b class="mono">${esc(text)}</b></div>`;
  const ram = r.ram === r.ram ? `${fmtB(r.mem)} (${Math.round(r.ram)} %)` : '–';
  return when + row('spark-cpu', L('cpu'), sparkFmt(0, r.cpu)) + row('spark-ram', L('ram'), ram) +
    row('spark-pl', L('players'), sparkFmt(2, r.pl, r));
}

// ---- drawing -------------------------------------------------------------------

function sparkSvg(id, geo, big, r, label, cursor) {
  const paths = SPARK_SERIES.map((s, i) => `<path class="spark-s spark-${s}" d="${r ? r.d[i] : ''}"/>`).join('');
  const keys = big ? ' tabindex="0" aria-describedby="sparkKeys"' : '';
  return `<svg class="spark${big ? ' big' : ''}" data-sp="${esc(id)}" viewBox="0 0 ${geo.w} ${geo.h}" ` +
    `preserveAspectRatio="none" role="img" aria-label="${esc(label)}"${keys}>` +
    `<path class="spark-base" d="M0 ${geo.h - SPARK_PAD}H${geo.w}"/>${paths}<path class="spark-x" d="${cursor}"/></svg>`;
}

// The empty sparkline of a tile; sparkTile draws into it and puts the
// summary in place of the bare title.
function sparkSlot(g) {
  return sparkSvg(String(g.id), SPARK_TILE, false, null, L('spark_title'), '');
}

function sparkOf(id, geo) {
  const sp = sparkState();
  const h = sp.hist.get(id);
  if (!h || !sp.at) return { h: null, r: null };
  const [t0, t1] = sparkWindow(sp);
  return { h, r: sparkPaths(h, t0, t1, geo) };
}

// Tiles out of view skip rendering (style.css), and their sparklines wait
// as well: a tile's lines are drawn at the polls while it is in or near the
// view, and at once when it comes into view.
let sparkIO = null;
let sparkGrid = null; // the grid of tiles the observer watches

// Whether the tile counts as in view from the start: without an observer
// every tile is drawn at every poll.
function sparkWatch(el) {
  if (typeof IntersectionObserver !== 'function') return true;
  if (!sparkIO) sparkIO = new IntersectionObserver(sparkInView, { rootMargin: '300px 0px' });
  sparkIO.observe(el);
  return false;
}

function sparkInView(entries) {
  for (const e of entries) {
    const el = e.target;
    el._spSeen = e.isIntersecting;
    if (!el._spSeen || !el._spDue || !el.isConnected) continue;
    const g = gsRec(el.dataset.id);
    if (g) sparkTile(el, g);
  }
}

// Moves a tile's sparkline to the latest history in place: only the
// attributes that changed are set, and the tile is never redrawn for it.
function sparkTile(el, g) {
  const grid = el.parentNode;
  if (grid !== sparkGrid) {
    // A new grid: the tiles of the old one are gone.
    if (sparkIO) sparkIO.disconnect();
    sparkGrid = grid;
  }
  if (el._spSeen === undefined) el._spSeen = sparkWatch(el);
  if (!el._spSeen) {
    el._spDue = true;
    return;
  }
  el._spDue = false;
  let p = el._spark;
  if (!p || p.svg.parentNode !== el) {
    const svg = el.querySelector('svg.spark');
    if (!svg) return;
    p = el._spark = { svg, paths: svg.querySelectorAll('.spark-s'), d: ['', '', ''], label: '' };
  }
  const { h, r } = sparkOf(String(g.id), SPARK_TILE);
  for (let s = 0; s < 3; s++) {
    const d = r ? r.d[s] : '';
    if (p.d[s] !== d) {
      p.paths[s].setAttribute('d', d);
      p.d[s] = d;
    }
  }
  const label = sparkSummary(r, h);
  if (p.label !== label) {
    p.svg.setAttribute('aria-label', label);
    p.label = label;
  }
}

// The left card's sparkline (markup), drawn with the card at every poll;
// the pointer's or keyboard's cursor stays where it was.
function sparkBox(g) {
  const id = String(g.id);
  const { h, r } = sparkOf(id, SPARK_BIG);
  const hv = S.spark && S.spark.hover;
  const mine = !!hv && hv.big && hv.id === id;
  const cursor = mine ? sparkCursor(SPARK_BIG, hv.x) : '';
  // The card replaces this sparkline with the markup: the keyboard's focus
  // goes to the new one once it stands.
  if (mine && hv.by === 'key') Promise.resolve().then(sparkRefocus);
  const legend = SPARK_SERIES.map((s, i) => `<span><i class="spark-dot spark-${s}"></i>${L(['cpu', 'ram', 'players'][i])}</span>`).join('');
  return `<div class="spark-box"><div class="spark-head"><span>${L('spark_title')}</span><span class="spark-legend">${legend}</span></div>` +
    sparkSvg(id, SPARK_BIG, true, r, sparkSummary(r, h), cursor) +
    `<span id="sparkKeys" hidden>${L('spark_keys')}</span></div>`;
}

function sparkCursor(geo, x) {
  const cx = Math.min(geo.w, Math.max(0, x));
  return `M${cx.toFixed(1)} 0V${geo.h}`;
}

// ---- the readout -----------------------------------------------------------------

function sparkTipEl() {
  let tip = document.getElementById('sparkTip');
  if (!tip) {
    tip = document.createElement('div');
    tip.id = 'sparkTip';
    tip.className = 'spark-tip';
    tip.setAttribute('aria-hidden', 'true'); // the summary and the live figures say it to a screen reader
    tip.hidden = true;
    document.body.appendChild(tip);
  }
  return tip;
}

function sparkTipHide() {
  const sp = S.spark;
  if (sp && sp.hover) {
    const old = sparkFind(sp.hover);
    if (old) old.querySelector('.spark-x').setAttribute('d', '');
    sp.hover = null;
  }
  const tip = document.getElementById('sparkTip');
  if (tip && !tip.hidden) tip.hidden = true;
}

function sparkFind(hv) {
  for (const sv of document.querySelectorAll('svg.spark')) {
    if (sv.dataset.sp === hv.id && sv.classList.contains('big') === hv.big) return sv;
  }
  return null;
}

// Shows the readout of sparkline sv at x (viewBox units); by says whether a
// pointer or the keyboard put it there.
function sparkShow(sv, x, by) {
  const sp = sparkState();
  const big = sv.classList.contains('big');
  const geo = big ? SPARK_BIG : SPARK_TILE;
  const id = sv.dataset.sp;
  const prev = sp.hover;
  if (prev && (prev.id !== id || prev.big !== big)) sparkTipHide();
  x = Math.min(geo.w, Math.max(0, x));
  sp.hover = { id, big, x, by };
  sv.querySelector('.spark-x').setAttribute('d', sparkCursor(geo, x));
  const h = sp.hist.get(id);
  const [t0, t1] = sparkWindow(sp);
  const r = h && sp.at ? sparkAt(h, t0, t1, geo, x) : null;
  const tip = sparkTipEl();
  tip.innerHTML = r ? sparkReadout(r, sp.at) : `<span class="quiet">${esc(L('spark_empty'))}</span>`;
  tip.hidden = false;
  const box = sv.getBoundingClientRect();
  const px = box.left + (x / geo.w) * box.width;
  const w = tip.offsetWidth;
  const left = Math.max(4, Math.min(window.innerWidth - w - 4, px + 12 + w > window.innerWidth ? px - 12 - w : px + 12));
  let top = box.bottom + 6;
  if (top + tip.offsetHeight > window.innerHeight - 4) top = box.top - 6 - tip.offsetHeight;
  tip.style.left = left + 'px';
  tip.style.top = Math.max(4, top) + 'px';
}

function sparkRefocus() {
  const hv = S.spark && S.spark.hover;
  if (!hv || hv.by !== 'key') return;
  const sv = sparkFind(hv);
  const a = document.activeElement;
  if (sv && a !== sv && (!a || a === document.body)) sv.focus({ preventScroll: true });
}

// After a poll: the readout shows the new data under the same place.
function sparkAgain() {
  const sp = S.spark;
  if (!sp || !sp.hover) return;
  const sv = sparkFind(sp.hover);
  if (!sv) return sparkTipHide();
  sparkShow(sv, sp.hover.x, sp.hover.by);
}

function sparkTarget(ev) {
  return typeof Element !== 'undefined' && ev.target instanceof Element ? ev.target.closest('svg.spark') : null;
}

document.addEventListener('pointermove', (ev) => {
  const sv = sparkTarget(ev);
  const sp = S.spark;
  if (!sv) {
    if (sp && sp.hover && sp.hover.by === 'pointer') sparkTipHide();
    return;
  }
  const box = sv.getBoundingClientRect();
  const geo = sv.classList.contains('big') ? SPARK_BIG : SPARK_TILE;
  if (box.width > 0) sparkShow(sv, ((ev.clientX - box.left) / box.width) * geo.w, 'pointer');
});

document.addEventListener('pointerout', (ev) => {
  const sp = S.spark;
  if (!sp || !sp.hover || sp.hover.by !== 'pointer') return;
  if (!ev.relatedTarget) sparkTipHide(); // the pointer left the window
});

// A scroll moves the line away from under a pointer that stands still.
document.addEventListener('scroll', () => {
  const sp = S.spark;
  if (sp && sp.hover && sp.hover.by === 'pointer') sparkTipHide();
}, { capture: true, passive: true });

// The card's sparkline by keyboard: focus shows the newest values, the arrow
// keys step through the hour (Home and End to its ends).
document.addEventListener('focusin', (ev) => {
  const sv = sparkTarget(ev);
  if (!sv || !sv.classList.contains('big')) return;
  const hv = S.spark && S.spark.hover;
  // The card is drawn anew at every poll and the focus put back: the cursor stays.
  const keep = hv && hv.big && hv.id === sv.dataset.sp;
  sparkShow(sv, keep ? hv.x : SPARK_BIG.w, keep ? hv.by : 'key');
});

document.addEventListener('focusout', () => {
  // The focus comes back at once when the card is redrawn; only a focus
  // that really left ends a keyboard readout.
  setTimeout(() => {
    const sp = S.spark;
    if (!sp || !sp.hover || sp.hover.by !== 'key') return;
    const a = document.activeElement;
    if (!(a && a.matches && a.matches('svg.spark.big'))) sparkTipHide();
  }, 0);
});

document.addEventListener('keydown', (ev) => {
  const sv = sparkTarget(ev);
  if (!sv || !sv.classList.contains('big')) return;
  const hv = S.spark && S.spark.hover;
  const x = hv && hv.big && hv.id === sv.dataset.sp ? hv.x : SPARK_BIG.w;
  const c = SPARK_BIG.col;
  const step = { ArrowLeft: -c, ArrowRight: c, PageUp: -10 * c, PageDown: 10 * c }[ev.key];
  let to = null;
  if (step) to = x + step;
  else if (ev.key === 'Home') to = 0;
  else if (ev.key === 'End') to = SPARK_BIG.w;
  else if (ev.key === 'Escape' && hv) {
    // The readout's own: the key goes no further (not back to the list).
    ev.preventDefault();
    sparkTipHide();
    return;
  }
  if (to == null) return;
  ev.preventDefault();
  sparkShow(sv, to, 'key');
});
