'use strict';
// The resource history behind the sparklines: which figures of a record are
// kept, how a series is scaled into its box with gaps and pauses, the ring
// past an hour, servers that leave the list or a lock, and the readout under
// a pointer.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

// A small box: 10 columns of 2 units, values from y 12 (lowest) to y 2 (top).
const BOX = { w: 20, h: 14, col: 2 };

// A ring filled with [t, cpu, ram, players] rows (null: no value).
function ring(page, rows, maxPlayers = 10) {
  const h = page.sparkRing();
  h.maxPlayers = maxPlayers;
  const n = (v) => (v == null ? NaN : v);
  for (const [t, cpu, ram, pl] of rows) page.sparkPush(h, t, { cpu: n(cpu), ram: n(ram), mem: n(ram) * 1e7, pl: n(pl) });
  return h;
}

test('scaling: each series in its own range, gaps and pauses lift the pen, lone points and flat lines stay visible', () => {
  const page = loadPage();
  const s = 3000; // one poll; with a window of 30 s, one column per poll
  const cases = [
    // name, rows, window end, expected [cpu, ram, players] paths
    ['a rising series from the floor to the top', [[0, 0, 0, 0], [s, 50, 50, 5], [2 * s, 100, 100, 10]], 30000,
      ['M0 12L2 7L4 2', 'M0 12L2 7L4 2', 'M0 12L2 7L4 2']],
    ['a failed poll in the middle is a gap, not a zero', [[0, 10, 10, 1], [s, 20, 20, 2], [2 * s, null, null, null], [3 * s, 30, 30, 3], [4 * s, 40, 40, 4]], 30000,
      ['M0 11L2 10M6 9L8 8', 'M0 11L2 10M6 9L8 8', 'M0 11L2 10M6 9L8 8']],
    ['a lone value between gaps is a dot', [[0, null, null, null], [s, 50, null, 5], [2 * s, null, null, null]], 30000,
      ['M2 7h1', '', 'M2 7h1']],
    ['flat at zero and flat at the top stay inside the box', [[0, 0, 100, 0], [s, 0, 100, 0], [2 * s, 0, 100, 0]], 30000,
      ['M0 12L2 12L4 12', 'M0 2L2 2L4 2', 'M0 12L2 12L4 12']],
    ['a pause of the poll longer than 15 s breaks the line', [[0, 50, 50, 5], [s, 50, 50, 5], [7 * s, 50, 50, 5], [8 * s, 50, 50, 5]], 30000,
      ['M0 7L2 7M14 7L16 7', 'M0 7L2 7M14 7L16 7', 'M0 7L2 7M14 7L16 7']],
    ['a column keeps its lowest and highest value in their order', [[0, 80, 20, 2], [s, 20, 80, 8]], 60000,
      ['M0 4L1 10', 'M0 10L1 4', 'M0 10L1 4']],
    ['CPU over 100 % is drawn at the top; players over the slots raise the scale', [[0, 150, 50, 20], [s, 50, 50, 10]], 30000,
      ['M0 2L2 7', 'M0 7L2 7', 'M0 2L2 7']],
    ['samples older than the window are left out', [[-60000, 90, 90, 9], [0, 10, 10, 1], [s, 10, 10, 1]], 30000,
      ['M0 11L2 11', 'M0 11L2 11', 'M0 11L2 11']],
  ];
  for (const [name, rows, t1, want] of cases) {
    const h = ring(page, rows);
    const r = page.sparkPaths(h, t1 - (t1 === 30000 ? 30000 : 60000), t1, BOX);
    assert.deepEqual([...r.d], want, name);
  }
});

test('the figures kept from a record: only a running server has them, a missing or unknown one is no value', () => {
  const page = loadPage();
  const live = { cpu: 42, memUsed: 2e9, memMax: 8e9 };
  const cases = [
    ['running with live figures', { state: 'running', live, players: 3 }, [42, 25, 2e9, 3]],
    ['starting counts as running', { state: 'starting', live, players: 0 }, [42, 25, 2e9, 0]],
    ['stopped, even with old figures', { state: 'stopped', live, players: 0 }, [NaN, NaN, NaN, NaN]],
    ['unknown player count', { state: 'running', live, players: -1 }, [42, 25, 2e9, NaN]],
    ['no memory limit', { state: 'running', live: { cpu: 5, memUsed: 1, memMax: 0 }, players: 1 }, [5, NaN, NaN, 1]],
    ['no live object, players kept', { state: 'running', players: 2 }, [NaN, NaN, NaN, 2]],
    ['empty and missing fields', { state: 'running', live: { cpu: '', memUsed: null }, players: null }, [NaN, NaN, NaN, NaN]],
  ];
  for (const [name, g, want] of cases) {
    const v = page.sparkValues(g);
    assert.deepEqual([v.cpu, v.ram, v.mem, v.pl], want, name);
  }
});

test('the history: a ring of an hour that wraps, gaps for a failed poll, servers that leave, and a lock that drops it all', () => {
  const page = loadPage();
  const S = evalIn(page, 'S');
  const rec = (id, cpu) => ({ id, state: 'running', live: { cpu, memUsed: 1e9, memMax: 4e9 }, players: 1, maxPlayers: 8 });
  const t0 = 1.7e12;

  // 1300 polls every 3 s: the ring keeps the newest 1200, exactly an hour.
  for (let k = 0; k < 1300; k++) {
    S.list = [rec('a', k % 100), rec('b', 50)];
    page.sparkNote(true, t0 + k * 3000);
  }
  const sp = evalIn(page, 'S.spark');
  const a = sp.hist.get('a');
  assert.equal(a.n, 1200);
  const [w0, w1] = page.sparkWindow(sp);
  assert.equal(w1 - w0, 3600 * 1000);
  const oldest = page.sparkAt(a, w0, w1, evalIn(page, 'SPARK_TILE'), 0);
  assert.equal(oldest.t, t0 + 100 * 3000, 'the oldest kept sample is poll 100');
  assert.equal(oldest.cpu, 0);
  assert.equal(page.sparkPaths(a, w0, w1, evalIn(page, 'SPARK_TILE')).stats[0][2], 99, 'now');

  // A failed poll: every server gets a gap, nothing is dropped.
  page.sparkNote(false, t0 + 1300 * 3000);
  assert.deepEqual([...sp.hist.keys()], ['a', 'b']);
  const [f0, f1] = page.sparkWindow(sp);
  assert.ok(Number.isNaN(page.sparkPaths(sp.hist.get('b'), f0, f1, evalIn(page, 'SPARK_TILE')).stats[0][2]), 'no value now');

  // A server gone from the list loses its history; one back later starts anew.
  S.list = [rec('a', 1)];
  page.sparkNote(true, t0 + 1301 * 3000);
  assert.deepEqual([...sp.hist.keys()], ['a']);
  S.list = [rec('a', 1), rec('b', 1)];
  page.sparkNote(true, t0 + 1302 * 3000);
  assert.equal(sp.hist.get('b').n, 1);

  // Switching sections keeps it; a lock (a new epoch) drops it at once.
  page.sparkDrop();
  assert.equal(evalIn(page, 'S.spark'), sp);
  evalIn(page, 'S.epoch++');
  page.sparkDrop();
  assert.equal(evalIn(page, 'S.spark'), null);
  assert.equal(evalIn(page, 'sparkState().hist.size'), 0);
});

test('the readout under a pointer: the nearest sample, a gap or a pause reads "no values", in both languages', () => {
  const page = loadPage();
  const s = 3000;
  // A window of 60 s in a box 20 wide: x 1 unit = 3 s.
  const h = ring(page, [[0, 10, 10, 1], [s, 20, 20, 2], [2 * s, null, null, null], [3 * s, 40, 40, 4], [18 * s, 90, 90, 9]]);
  const cases = [
    // x, expected [time, cpu, players] or the time alone with no values
    [0, [0, 10, 1]],
    [1.2, [s, 20, 2]],
    [2, 'none', 2 * s],
    [3.1, [3 * s, 40, 4]],
    [10, 'none', 30000], // 30 s from the nearest sample
    [25, [18 * s, 90, 9]], // past the box's edge: its end
  ];
  for (const [x, want, t] of cases) {
    const r = page.sparkAt(h, 0, 60000, BOX, x);
    if (want === 'none') assert.deepEqual([r.none, r.t], [true, t], `x ${x}`);
    else assert.deepEqual([r.none, r.t, r.cpu, r.pl], [false, ...want], `x ${x}`);
  }
  assert.equal(page.sparkAt(page.sparkRing(), 0, 60000, BOX, 5), null, 'an empty ring');

  const r = page.sparkAt(h, 0, 60000, BOX, 3);
  const now = 3 * s + 12 * 60000;
  const text = (html) => html.replace(/<[^>]+>/g, ' ').replace(/\s+/g, ' ').trim();
  for (const [lang, ago, pl] of [['en', '12 min ago', 'Players 4 / 10'], ['de', 'vor 12 min', 'Spieler 4 / 10']]) {
    evalIn(page, `setLang('${lang}')`);
    const out = text(page.sparkReadout(r, now));
    assert.ok(out.includes(ago), out);
    assert.ok(out.includes('CPU 40 %'), out);
    assert.ok(out.includes(pl), out);
  }
  evalIn(page, "setLang('en')");
  assert.ok(text(page.sparkReadout({ t: 0, none: true }, 5000)).endsWith('5 s ago no values'));
  assert.ok(text(page.sparkReadout(r, r.t + 1000)).includes('just now'), 'the newest poll');
});

test('the summary for keyboard and screen reader: now, lowest and highest per series; "no history yet" without values', () => {
  const page = loadPage({}, 'en');
  const h = ring(page, [[0, 10, 30, 1], [3000, 70, 20, 6], [6000, 40, null, 3]]);
  const r = page.sparkPaths(h, 0, 30000, BOX);
  assert.equal(page.sparkSummary(r, h),
    'Last hour: CPU: now 40 %, min 10 %, max 70 %; RAM: now –, min 20 %, max 30 %; Players: now 3 / 10, min 1, max 6');
  const empty = ring(page, [[0, null, null, null]]);
  assert.equal(page.sparkSummary(page.sparkPaths(empty, 0, 30000, BOX), empty), 'Last hour: no history yet');
  assert.equal(page.sparkSummary(null, null), 'Last hour: no history yet');
});

test('markup: a hostile server id is escaped in the tile and in the card', () => {
  const page = loadPage();
  const evil = 'x"><img src=y onerror=alert(1)>';
  for (const html of [page.sparkSlot({ id: evil }), page.sparkBox({ id: evil })]) {
    assert.ok(!html.includes('<img'), html);
    assert.ok(html.includes('data-sp="x&quot;&gt;&lt;img'), html);
  }
});
