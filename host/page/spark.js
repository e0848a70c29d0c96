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
// The time axis spans the session's history, at least this much (so the
// first minutes are not a dot at the right edge) and at most an hour.
const SPARK_MIN_SPAN = 2 * 60 * 1000;
// Boxes in viewBox units; one column every 2 units holds the lowest and the
// highest value that fell into it, so a short peak survives the thinning.
const SPARK_TILE = { w: 240, h: 30 };
const SPARK_BIG = { w: 300, h: 60 };
const SPARK_COL = 2;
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
    S.spark = null;
    sparkTipHide();
  }
}

function sparkRing() {
  return {
    t: new Float64Array(SPARK_N), cpu: new Float32Array(SPARK_N), ram: new Float32Array(SPARK_N),
    mem: new Float64Array(SPARK_N), pl: new Float32Array(SPARK_N), n: 0, head: 0, maxPlayers: 0, memMax: 0,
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

// One list poll (ok: it answered, and S.list is its list). A failed poll
// adds a gap to every server; a server gone from the list loses its history.
function sparkNote(ok, now = Date.now()) {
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
      const mm = g.live && typeof g.live === 'object' ? sparkNum(g.live.memMax) : NaN;
      if (mm > 0) h.memMax = mm;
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

// The paths of ring h over the window [t0, t1] in a box of geo's size, one
// per series (SPARK_SERIES), and each series' lowest, highest and newest value
// there. A gap (NaN) or a pause longer than SPARK_GAP_MS lifts the pen; a
// lone point is drawn as a dot. CPU and RAM are percentages (0–100), the
// players count runs from 0 to the server's slots (or the highest count
// seen, where that is more).
function sparkPaths(h, t0, t1, geo) {
  const span = t1 - t0 || 1;
  const cols = Math.floor(geo.w / SPARK_COL);
  const inner = geo.h - 2 * SPARK_PAD;
  const arrs = [h.cpu, h.ram, h.pl];
  const start = (h.head - h.n + SPARK_N) % SPARK_N;
  let first = h.n;
  let plTop = h.maxPlayers;
  for (let k = 0; k < h.n; k++) {
    const i = (start + k) % SPARK_N;
    if (h.t[i] < t0 || h.t[i] > t1) continue;
    if (first === h.n) first = k;
    if (h.pl[i] > plTop) plTop = h.pl[i];
  }
  const tops = [100, 100, Math.max(1, plTop)];
  const d = ['', '', ''];
  const stats = [[Infinity, -Infinity, NaN], [Infinity, -Infinity, NaN], [Infinity, -Infinity, NaN]];
  const col = [-1, -1, -1];
  const lo = [0, 0, 0];
  const hi = [0, 0, 0];
  const loK = [0, 0, 0];
  const hiK = [0, 0, 0];
  const pts = [0, 0, 0]; // points in the open subpath
  const y = (v, s) => Math.round(SPARK_PAD + (1 - Math.min(1, Math.max(0, v / tops[s]))) * inner);
  const point = (s, x, v) => {
    d[s] += (pts[s] ? 'L' : 'M') + x + ' ' + y(v, s);
    pts[s]++;
  };
  const flush = (s) => {
    const c = col[s];
    if (c < 0) return;
    col[s] = -1;
    const x = c * SPARK_COL;
    if (lo[s] === hi[s]) return point(s, x, lo[s]);
    const loFirst = loK[s] <= hiK[s];
    point(s, x, loFirst ? lo[s] : hi[s]);
    point(s, x + SPARK_COL / 2, loFirst ? hi[s] : lo[s]);
  };
  const lift = (s) => {
    flush(s);
    if (pts[s] === 1) d[s] += 'h1';
    pts[s] = 0;
  };
  let prevT = -Infinity;
  for (let k = first; k < h.n; k++) {
    const i = (start + k) % SPARK_N;
    const t = h.t[i];
    if (t > t1) break;
    const far = t - prevT > SPARK_GAP_MS;
    prevT = t;
    const c = Math.min(cols - 1, Math.floor(((t - t0) / span) * cols));
    for (let s = 0; s < 3; s++) {
      const v = arrs[s][i];
      const st = stats[s];
      if (v !== v) { // NaN: no value at this poll
        st[2] = NaN;
        lift(s);
        continue;
      }
      if (v < st[0]) st[0] = v;
      if (v > st[1]) st[1] = v;
      st[2] = v;
      if (far) lift(s);
      if (c !== col[s]) {
        flush(s);
        col[s] = c;
        lo[s] = hi[s] = v;
        loK[s] = hiK[s] = k;
      } else if (v < lo[s]) {
        lo[s] = v;
        loK[s] = k;
      } else if (v > hi[s]) {
        hi[s] = v;
        hiK[s] = k;
      }
    }
  }
  for (let s = 0; s < 3; s++) lift(s);
  return { d, stats, tops };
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
  const near = Math.max(SPARK_GAP_MS / 2, (span / geo.w) * SPARK_COL);
  const v = { cpu: h.cpu[best], ram: h.ram[best], mem: h.mem[best], pl: h.pl[best] };
  const none = bestD > near || (v.cpu !== v.cpu && v.ram !== v.ram && v.pl !== v.pl);
  return none ? { t: at, none: true } : { t: h.t[best], none: false, ...v, maxPlayers: h.maxPlayers, memMax: h.memMax };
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
  const when = `<b>${esc(clock(r.t))}</b> <span class="quiet">${esc(L('spark_ago', fmtAge(now - r.t)))}</span>`;
  if (r.none) return `${when}<div class="quiet">${esc(L('spark_none'))}</div>`;
  const row = (cls, label, text) => `<div><i class="spark-dot ${cls}"></i>${label} <b class="mono">${esc(text)}</b></div>`;
  const ram = r.ram === r.ram ? `${fmtB(r.mem)} (${Math.round(r.ram)} %)` : '–';
  return when + row('spark-cpu', L('cpu'), sparkFmt(0, r.cpu)) + row('spark-ram', L('ram'), ram) +
    row('spark-pl', L('players'), sparkFmt(2, r.pl, r));
}

// ---- drawing -------------------------------------------------------------------

function sparkSvg(id, geo, big, r, label, cursor) {
  const paths = SPARK_SERIES.map((s, i) => `<path class="spark-s spark-${s}" d="${r ? r.d[i] : ''}"/>`).join('');
  const keys = big ? ` tabindex="0" data-a="spark" aria-describedby="sparkKeys"` : '';
  return `<svg class="spark${big ? ' big' : ''}" data-sp="${esc(id)}" viewBox="0 0 ${geo.w} ${geo.h}" ` +
    `preserveAspectRatio="none" role="img" aria-label="${esc(label)}"${keys}>` +
    `<path class="spark-base" d="M0 ${geo.h - SPARK_PAD}H${geo.w}"/>${paths}<path class="spark-x" d="${cursor}"/></svg>`;
}

// The empty sparkline of a tile; sparkTile draws into it.
function sparkSlot(g) {
  return sparkSvg(String(g.id), SPARK_TILE, false, null, '', '');
}

function sparkOf(id, geo) {
  const sp = sparkState();
  const h = sp.hist.get(id);
  if (!h || !sp.at) return { h: null, r: null };
  const [t0, t1] = sparkWindow(sp);
  return { h, r: sparkPaths(h, t0, t1, geo) };
}

// Moves a tile's sparkline to the latest history in place: only the
// attributes that changed are set, and the tile is never redrawn for it.
function sparkTile(el, g) {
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
  const cursor = hv && hv.big && hv.id === id ? sparkCursor(SPARK_BIG, hv.x) : '';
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
  const step = { ArrowLeft: -SPARK_COL, ArrowRight: SPARK_COL, PageUp: -10 * SPARK_COL, PageDown: 10 * SPARK_COL }[ev.key];
  let to = null;
  if (step) to = x + step;
  else if (ev.key === 'Home') to = 0;
  else if (ev.key === 'End') to = SPARK_BIG.w;
  else if (ev.key === 'Escape' && hv) {
    sparkTipHide();
    return;
  }
  if (to == null) return;
  ev.preventDefault();
  sparkShow(sv, to, 'key');
});
