'use strict';
// The map tab's pure logic: world ↔ picture ↔ canvas, tile keys and the
// tiles a view asks for, zoom limits, the detail mode, the explored share,
// the places' categories and names, the stored category choice, the lists of
// the places dialog; and what a failed tile request or a picture that does
// not decode leaves behind.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

// A page with a storage and host calls the test answers.
function mapPage({ lang = 'en', storage = new Map(), goCall } = {}) {
  const localStorage = {
    getItem: (k) => (storage.has(k) ? storage.get(k) : null),
    setItem: (k, v) => storage.set(k, String(v)),
  };
  const page = loadPage({ localStorage, goCall: goCall || (() => Promise.reject(new Error('no service'))) }, lang);
  page.record = (fields) => Object.assign(evalIn(page, 'mapRecord')('g1'), fields);
  return page;
}

const near = (a, b, what) => {
  assert.equal(a.length, b.length, what);
  a.forEach((v, i) => assert.ok(Math.abs(v - b[i]) < 1e-9, `${what}: ${a} ≈ ${b}`));
};

test('world, picture and canvas positions at the defaults and at another radius', () => {
  const p = mapPage();
  const def = p.record({});
  const small = p.record({ size: 512, radius: 4200 });
  const cases = [
    [def, [0, 0], [512, 512]],
    [def, [10500, 10500], [1024, 0]],
    [def, [-10500, -10500], [0, 1024]],
    [def, [5250, -2625], [768, 640]],
    [small, [0, 0], [256, 256]],
    [small, [4200, 4200], [512, 0]],
    [small, [-4200, -4200], [0, 512]],
    [small, [2100, 0], [384, 256]],
  ];
  for (const [M, [x, z], want] of cases) {
    near(p.w2i(M, x, z), want, `w2i ${x},${z} at radius ${M.radius}`);
    near(p.i2w(M, want[0], want[1]), [x, z], `i2w back at radius ${M.radius}`);
  }
  // On the canvas: the picture's corner at (ox, oy), scaled.
  const view = p.record({ scale: 0.5, ox: 10, oy: -20 });
  near(p.w2c(view, 0, 0), [266, 236], 'w2c');
  near(p.mapC2w(view, 266, 236), [0, 0], 'canvas to world');
  near([p.mapPxPerM(view)], [0.5 * 1024 / 21000], 'pixels per metre');
  near([p.mapPxPerM(p.record({ size: 512, radius: 4200, scale: 2 }))], [2 * 512 / 8400], 'pixels per metre, small world');
});

test('tile keys at their boundaries', () => {
  const p = mapPage();
  const cases = [[31.9, 0], [32, 1], [-32.1, -1], [-32, 0], [95.99, 1], [96, 2], [-96.01, -2]];
  for (const [v, n] of cases) {
    assert.equal(p.mapTileNo(v), n, `x ${v}`);
    assert.equal(p.mapTileKey(v, -v), `${n}_${p.mapTileNo(-v)}`, `key of ${v}`);
  }
  assert.equal(p.mapTileKey(31.9, -32.1), '0_-1');
});

test('zoom stops at its limits and keeps the spot under the pointer', () => {
  const p = mapPage();
  const cases = [
    // scale, factor, new scale
    [1, 1.25, 1.25],
    [1, 0.8, 0.8],
    [35, 1.25, 40],
    [40, 2, 40],
    [0.06, 0.8, 0.05],
    [0.05, 0.8, 0.05],
  ];
  for (const [scale, factor, want] of cases) {
    const M = p.record({ scale, ox: 37, oy: -11 });
    const at = [400, 250];
    const under = p.mapC2w(M, ...at);
    p.mapZoomView(M, ...at, factor);
    near([M.scale], [want], `zoom ${scale} × ${factor}`);
    near(p.mapC2w(M, ...at), under, `the spot under the pointer at ${scale} × ${factor}`);
  }
  // Fitting: the smaller side holds the picture, centred.
  const M = p.record({ size: 512 });
  p.mapFitView(M, 1000, 600);
  near([M.scale, M.ox, M.oy], [600 / 512, 200, 0], 'fit');
  // Centring with a minimum scale raises a smaller one and keeps a larger one.
  for (const [scale, min, want] of [[0.5, 1.5, 1.5], [3, 1.5, 3], [0.5, undefined, 0.5]]) {
    const C = p.record({ scale });
    p.mapCenterView(C, 1200, -300, 800, 600, min);
    near([C.scale], [want], 'centre scale');
    near(p.w2c(C, 1200, -300), [400, 300], 'centred');
  }
});

test('the detail mode switches on and off', () => {
  const p = mapPage();
  const W = 1000;
  const H = 600;
  const at = (ppm, fields = {}) => {
    const M = p.record({ tileIdx: { '0_0': 'r1' }, ...fields });
    M.scale = (ppm * 2 * M.radius) / M.size;
    return !!p.mapDetail(M, fields.w || W, fields.h || H);
  };
  const cases = [
    ['below 0.7 pixels per metre', at(0.69), false],
    ['at 0.7', at(0.7), true],
    ['far in', at(5), true],
    ['without a tile index', at(1, { tileIdx: null }), false],
    ['in the player preview', at(1, { preview: true }), false],
    ['with more than 1200 tiles in view', at(0.7, { w: 4000, h: 4000 }), false],
    ['at another radius', at(0.7, { size: 512, radius: 4200 }), true],
  ];
  for (const [what, got, want] of cases) assert.equal(got, want, what);
});

test('the tiles a view asks for: nearest the middle first, at most 24, not twice within 8 s', () => {
  const p = mapPage();
  const idx = {};
  for (let x = -5; x <= 5; x++) for (let z = -5; z <= 5; z++) idx[`${x}_${z}`] = 'r1';
  delete idx['0_1'];
  const M = p.record({ tileIdx: idx });
  const r = { x0: -5, x1: 5, z0: -5, z1: 5 };
  const now = 100000;
  let keys = p.mapTilesWanted(M, r, now);
  assert.equal(keys.length, 24);
  assert.equal(keys[0], '0_0');
  assert.deepEqual([...keys.slice(1, 4)], ['0_-1', '-1_0', '1_0'], 'equal distances in the order of the scan; 0_1 is not in the index');
  // Cached at the index's revision: not asked; at an older one: asked again.
  M.tileImgs.set('0_0', { rev: 'r1' });
  M.tileImgs.set('0_-1', { rev: 'r0' });
  M.tilePend.set('-1_0', now - 7999);
  M.tilePend.set('1_0', now - 8000);
  keys = p.mapTilesWanted(M, r, now);
  assert.deepEqual([...keys.slice(0, 3)], ['0_-1', '1_0', '0_-2']);
  assert.ok(!keys.includes('0_0') && !keys.includes('-1_0'));
});

test('a failed tile request keeps its marks and waits longer after each failure', async () => {
  let calls = 0;
  const p = mapPage({ goCall: () => { calls++; return Promise.reject(new Error('Corvane did not answer')); } });
  const M = p.record({ tileIdx: { '0_0': 'r1', '1_0': 'r1' } });
  const r = { x0: 0, x1: 1, z0: 0, z1: 0 };
  let waits = [];
  for (let i = 0; i < 4; i++) {
    const t0 = Date.now();
    await p.mapTileFetch(M, ['0_0', '1_0'], t0);
    waits.push(M.tileAfter - Date.now());
    assert.equal(M.tileBusy, false);
  }
  assert.equal(calls, 4);
  // The keys stay marked as asked for: no tile is wanted again at once.
  assert.equal(p.mapTilesWanted(M, r, Date.now()).length, 0);
  waits = waits.map((w) => Math.round(w / 1000));
  assert.deepEqual(waits, [2, 4, 8, 16]);
  // A long run of failures waits a minute at most.
  for (let i = 0; i < 10; i++) await p.mapTileFetch(M, ['0_0'], Date.now());
  assert.ok(M.tileAfter - Date.now() <= 60000);
});

test('a world picture that did not decode is not fetched again, nor while one is loading', () => {
  const asked = [];
  const p = mapPage({ goCall: (op, params) => { asked.push([op, params && params.name]); return new Promise(() => {}); } });
  const answer = (rev) => ({ installed: true, files: {}, pics: { 'map.png': rev } });
  const M = p.record({ imgBad: 'w1' });
  p.mapTake(M, answer('w1'), 1000);
  assert.deepEqual(asked, [], 'the broken revision is not fetched again');
  assert.equal(M.status, 'The map picture could not be read – it is loaded again once Kartolo writes a new one.');
  assert.equal(M.statusErr, true);
  p.mapTake(M, answer('w2'), 2000);
  assert.deepEqual(asked, [['gs.map.pic', 'map.png']], 'a new revision is');
  assert.equal(M.loadingImg, true);
  p.mapTake(M, answer('w3'), 3000);
  assert.equal(asked.length, 1, 'no second transfer while one runs');
});

test('a poll takes the files: revisions, geometry, news of live.json and the share record', () => {
  const p = mapPage();
  const M = p.record({});
  p.mapTake(M, {
    installed: true, canShare: true, pics: {},
    files: {
      'map.json': { rev: 'm1', json: { size: 512, radius: 0, world: 'W' } },
      'live.json': { rev: 'l1', json: { time: 5, players: [] } },
      'tiles.json': { rev: 't1', json: {} },
      'other.json': { rev: 'x', json: { a: 1 } },
    },
  }, 1000);
  assert.deepEqual({ ...M.have }, { 'map.json': 'm1', 'live.json': 'l1', 'tiles.json': 't1' });
  assert.deepEqual([M.size, M.radius, M.lastChange, M.canShare], [512, 10500, 1000, true]);
  assert.deepEqual({ ...M.tileIdx }, {});
  assert.deepEqual({ ...M.share }, { orte: true }, 'no share file: places only');
  assert.equal(M.status, 'Kartolo is still computing the map – at the first start that takes a few minutes.');
  // Same time again: no news; a share file during a save is left out.
  M.shareBusy = true;
  p.mapTake(M, { installed: true, pics: {}, files: { 'live.json': { rev: 'l2', json: { time: 5 } }, 'spielerkarte.json': { rev: 's1', json: { spieler: true } } } }, 9000);
  assert.equal(M.lastChange, 1000);
  assert.deepEqual({ ...M.share }, { orte: true });
  M.shareBusy = false;
  // An answer to a poll sent before a save ended may predate it: left out,
  // revision and all, so the next poll asks again.
  const sentAt = M.shareEpoch;
  M.shareEpoch++;
  p.mapTake(M, { installed: true, pics: {}, files: { 'spielerkarte.json': { rev: 's0', json: { spieler: false } } } }, 9000, sentAt);
  assert.deepEqual({ ...M.share }, { orte: true });
  assert.equal(M.have['spielerkarte.json'], undefined);
  p.mapTake(M, { installed: true, pics: {}, files: { 'spielerkarte.json': { rev: 's1', json: { spieler: true } } } }, 9000);
  assert.equal(M.share.spieler, true);
  assert.equal(M.have['spielerkarte.json'], 's1');
  p.mapTake(M, { installed: false, files: {}, pics: {} }, 9000);
  assert.match(M.status, /^Kartolo isn't running on this server/);
});

test('the explored share counts inside the world disc of this world\'s radius', () => {
  const p = mapPage();
  const n = 100;
  const fog = (fn) => {
    const g = new Uint8Array(n * n);
    for (let i = 0; i < n * n; i++) g[i] = fn(i % n, Math.floor(i / n)) ? 255 : 0;
    return g;
  };
  // Only the corners explored: outside the disc of a 10,500 m picture, inside
  // that of an 8,000 m one (where the world's disc is larger than the square).
  const corners = fog((x, y) => (x - 50) ** 2 + (y - 50) ** 2 > 49 ** 2);
  const cases = [
    ['all explored', fog(() => true), 10500, 1],
    ['nothing explored', fog(() => false), 10500, 0],
    ['corners, default radius', corners, 10500, 0],
    ['corners, smaller picture', corners, 8000, null],
    ['left half', fog((x) => x < 50), 10500, 0.5],
  ];
  for (const [what, g, radius, want] of cases) {
    const got = p.mapExploredShare(g, n, radius);
    if (want === null) assert.ok(got > 0.1, `${what}: ${got}`);
    else assert.ok(Math.abs(got - want) < 0.03, `${what}: ${got}`);
  }
  assert.equal(p.mapExploredShare(null, 0, 10500), null);
  // The explored test: without fog everything, outside the picture nothing.
  const M = p.record({ fogGray: fog((x) => x < 50), fogSize: n });
  assert.equal(p.mapExplored(p.record({}), 99999, 0), true);
  assert.equal(p.mapExplored(M, -5000, 0), true);
  assert.equal(p.mapExplored(M, 5000, 0), false);
  assert.equal(p.mapExplored(M, -11000, 0), false);
});

test('places: category, name and icon', () => {
  const cases = [
    // id, name, category, German, English, icon
    ['StartTemple', null, 'start', 'Startpunkt', 'Start', '⛩'],
    ['Hildir_camp', null, 'vendor', 'Hildir', 'Hildir', '🛍'],
    ['BogWitch_Camp', null, 'vendor', 'Moorhexe', 'Bog witch', '🧪'],
    ['GoblinKing', null, 'boss', 'Yagluth', 'Yagluth', '💀'],
    ['GoblinCamp2', null, 'camp', 'Fuling-Dorf', 'Fuling village', '⛺'],
    ['SunkenCrypt4', null, 'dungeon', 'Versunkene Krypta', 'Sunken crypt', '🏰'],
    ['Crypt3', null, 'dungeon', 'Grabkammer', 'Burial chamber', '🏰'],
    ['Mistlands_DvergrTownEntrance1', null, 'dungeon', 'Befallene Mine', 'Infested mine', '🏰'],
    ['Runestone_Meadows', 'Runenstein der Ahnen', 'rune', 'Runenstein der Ahnen', 'Runenstein der Ahnen', '🪨'],
    ['Eikthyrnir', 'Eikthyrs Altar', 'boss', 'Eikthyr', 'Eikthyr', '💀'],
    ['ShipWreck01', null, 'ruin', 'Schiffswrack', 'Shipwreck', '🏚'],
    ['Mistlands_Giant1', null, 'nature', 'Riesenüberreste', 'Giant remains', '🌋'],
    ['Mistlands_RoadPost1', null, 'other', 'Road Post', 'Road Post', '•'],
    ['Meadows_Bonfire', '<b>Feuer</b>', 'other', '<b>Feuer</b>', '<b>Feuer</b>', '•'],
    ['_42', null, 'other', '_42', '_42', '•'],
  ];
  for (const lang of ['de', 'en']) {
    const p = mapPage({ lang });
    for (const [id, name, cat, de, en, icon] of cases) {
      const l = name == null ? { id } : { id, name };
      assert.equal(p.locCat(id), cat, `category of ${id}`);
      assert.equal(p.locName(l), lang === 'en' ? en : de, `${lang} name of ${id}`);
      assert.equal(p.locIcon(l), icon, `icon of ${id}`);
    }
    assert.equal(p.locCatInfo('nope').key, 'other');
  }
});

test('the category choice: stored values over the defaults, anything broken gives the defaults', () => {
  const defaults = { start: true, boss: true, vendor: true, dungeon: true, rune: false, camp: false, ruin: false, nature: false, other: false };
  const cases = [
    ['nothing stored', undefined, defaults],
    ['only bosses off', '{"boss":false}', { ...defaults, boss: false }],
    ['not JSON', '{boss', defaults],
    ['not an object', '7', defaults],
    ['truthy values', '{"rune":1,"start":0}', { ...defaults, rune: true, start: false }],
  ];
  for (const [what, stored, want] of cases) {
    const storage = new Map();
    if (stored !== undefined) storage.set('zdl.mapLocCats', stored);
    const p = mapPage({ storage });
    assert.deepEqual({ ...p.locCatsLoad() }, want, what);
  }
  // Stored as the whole choice, and read back by the next pane.
  const storage = new Map();
  const p = mapPage({ storage });
  const M = p.record({});
  M.locCats.boss = false;
  p.locCatsSave(M);
  assert.deepEqual(JSON.parse(storage.get('zdl.mapLocCats')), { ...defaults, boss: false });
  assert.equal(p.mapRecord('g2').locCats.boss, false);
  // A storage that throws: the defaults, and saving does not fail.
  const broken = loadPage({ localStorage: { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); } } });
  assert.deepEqual({ ...broken.locCatsLoad() }, defaults);
  assert.doesNotThrow(() => broken.locCatsSave({ locCats: defaults }));
});

test('the places dialog: an unticked category hides all its places, ticked again only the kinds unticked one by one', () => {
  const p = mapPage();
  const locs = [{ id: 'GDKing' }, { id: 'Bonemass' }, { id: 'Crypt3' }, { id: 'Crypt3' }, { id: 'TrollCave02' }, { id: 'Runestone_x' }];
  const lists = (cats, kinds) => JSON.parse(JSON.stringify(p.locDlgLists(locs, new Set(cats), new Set(kinds))));
  assert.deepEqual(lists(['boss'], ['Crypt3']), { katAus: ['boss'], typAus: ['Crypt3'], orteAus: ['Crypt3', 'GDKing', 'Bonemass'] });
  assert.deepEqual(lists([], ['Crypt3']), { katAus: [], typAus: ['Crypt3'], orteAus: ['Crypt3'] });
  assert.deepEqual(lists(['dungeon', 'boss'], []), { katAus: ['boss', 'dungeon'], typAus: [], orteAus: ['GDKing', 'Bonemass', 'Crypt3', 'TrollCave02'] });
  // The blocks: categories in table order, kinds by name, counted.
  const groups = p.locGroups(locs).map((g) => [g.cat.key, g.total, g.kinds.map((k) => `${k.name}:${k.n}`)]);
  assert.deepEqual(JSON.parse(JSON.stringify(groups)), [
    ['boss', 2, ['Bonemass:1', 'The Elder:1']],
    ['dungeon', 3, ['Burial chamber:2', 'Troll cave:1']],
    ['rune', 1, ['Runestone:1']],
  ]);
});

test('map texts: the clock of the day, vehicles, counts, and the choice button', () => {
  const de = mapPage({ lang: 'de' });
  const en = mapPage({ lang: 'en' });
  assert.equal(de.mt('day', 12, 0.3125), 'Tag 12 · 07:30 Uhr');
  assert.equal(en.mt('day', 12, 0.3125), 'Day 12 · 07:30');
  assert.equal(en.mt('day', 3), 'Day 3');
  assert.equal(en.mt('day', 3, 0.99999), 'Day 3 · 23:59');
  assert.equal(de.mt('locPick', 0), '⚙ Auswahl …');
  assert.equal(en.mt('locPick', 3), '⚙ Choice (3 hidden)');
  assert.equal(de.mapVehName('VikingShip'), 'Langschiff');
  assert.equal(en.mapVehName('Drachen_boot_2'), 'Drachen boot 2');
  assert.equal(en.mapVehIcon('LoxWagon'), '🛒');
  assert.equal(en.mapVehIcon('Karve'), '⛵');
  // Both tables hold the same keys.
  const MT = evalIn(en, 'MT');
  assert.deepEqual(Object.keys(MT.de), Object.keys(MT.en));
});

test('who the player preview shows', () => {
  const p = mapPage();
  const players = [
    { name: 'a', x: -100, z: 0, public: true },
    { name: 'b', x: -100, z: 0, public: false },
    { name: 'c', x: -100, z: 0, public: true, dead: true },
    { name: 'd', x: 5000, z: 0, public: true },
    { name: 'e', x: -200, z: 0, public: true },
  ];
  const n = 10;
  const fogGray = new Uint8Array(n * n).map((_, i) => (i % n < 5 ? 255 : 0));
  const base = { live: { players, vehicles: [{ type: 'Cart', x: -10, z: 0 }, { type: 'Karve', x: 5000, z: 0 }] }, fogGray, fogSize: n };
  const names = (M) => [...p.mapPlayersShown(M).map((e) => `${e.p.name}${e.color}`)];
  const pal = evalIn(p, 'PLAYER_COLORS');
  assert.deepEqual(names(p.record(base)), ['a', 'b', 'c', 'd', 'e'].map((x, i) => x + pal[i]));
  // A player keeps their colour in the preview: e is the fifth of the full list.
  assert.deepEqual(names(p.record({ ...base, preview: true, share: { spieler: true } })), ['a' + pal[0], 'e' + pal[4]]);
  assert.deepEqual(names(p.record({ ...base, preview: true })), [], 'no share record: no players');
  const veh = (f) => [...p.mapVehiclesShown(p.record({ ...base, ...f })).map((v) => v.type)];
  assert.deepEqual(veh({}), ['Cart', 'Karve']);
  assert.deepEqual(veh({ showVeh: false }), []);
  assert.deepEqual(veh({ preview: true, share: { gefaehrte: true } }), ['Cart']);
  assert.deepEqual(veh({ preview: true }), []);
});

test('player colours: one of its own for each of many players, kept by name across polls', () => {
  const p = mapPage();
  const many = Array.from({ length: 150 }, (_, i) => ({ name: 'p' + i, x: 0, z: 0 }));
  const M = p.record({ live: { players: many } });
  const first = new Map(p.mapPlayersShown(M).map((e) => [e.p.name, e.color]));
  assert.equal(new Set(first.values()).size, 150, 'no colour twice');
  const pal = evalIn(p, 'PLAYER_COLORS');
  assert.equal(first.get('p0'), pal[0], 'the small community keeps its eight colours first');
  assert.equal(first.get('p8') === pal[0], false, 'the ninth does not repeat the first');
  // The next poll lists them in another order, without p3 and with a newcomer:
  // everyone keeps their colour and the newcomer takes one nobody has.
  M.live = { players: [{ name: 'new', x: 0, z: 0 }, ...many.slice().reverse().filter((q) => q.name !== 'p3')] };
  const next = p.mapPlayersShown(M);
  for (const e of next) if (e.p.name !== 'new') assert.equal(e.color, first.get(e.p.name), e.p.name);
  assert.ok(![...first.values()].includes(next[0].color), 'the newcomer in a colour of their own');
  // Lightness varies as well as hue, so neighbours differ for eyes that tell hues apart poorly.
  const light = (c) => Number((/(\d+)%\)$/.exec(c) || [])[1]);
  assert.notEqual(light(p.mapPlayerColor(8)), light(p.mapPlayerColor(11)));
});

// Colour vision simulated for the common deficiencies (the matrices of
// Machado, Oliveira and Fernandes 2009 at full severity, in linear RGB), and
// the difference of two colours as CIE76 ΔE in Lab.
const VISION = {
  full: [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
  'red-weak': [[0.152286, 1.052583, -0.204868], [0.114503, 0.786281, 0.099216], [-0.003882, -0.048116, 1.051998]],
  'green-weak': [[0.367322, 0.860646, -0.227968], [0.280085, 0.672501, 0.047413], [-0.011820, 0.042940, 0.968881]],
  'blue-weak': [[1.255528, -0.076749, -0.178779], [-0.078411, 0.930809, 0.147602], [0.004733, 0.691367, 0.303900]],
};
function seenLab(hex, m) {
  const lin = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255).map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
  const [r, g, b] = m.map((row) => Math.min(1, Math.max(0, row[0] * lin[0] + row[1] * lin[1] + row[2] * lin[2])));
  const f = (t) => (t > 216 / 24389 ? Math.cbrt(t) : (24389 / 27 * t + 16) / 116);
  const fx = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
  const fy = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
  const fz = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
  return [116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)];
}

test('the eight first player colours stay apart for red-, green- and blue-weak eyes, and bright on the dark map', () => {
  const pal = evalIn(mapPage(), 'PLAYER_COLORS');
  assert.equal(pal.length, 8);
  for (const [vision, m] of Object.entries(VISION)) {
    for (let i = 0; i < pal.length; i++) {
      for (let j = i + 1; j < pal.length; j++) {
        const [a, b] = [seenLab(pal[i], m), seenLab(pal[j], m)];
        const d = Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
        assert.ok(d >= 15, `${vision}: ${pal[i]} and ${pal[j]} look alike (ΔE ${d.toFixed(1)})`);
      }
    }
  }
  // Lightness 60 or more: each stands out on the dark map and reads as label text on its dark box.
  for (const c of pal) assert.ok(seenLab(c, VISION.full)[0] >= 60, `${c} is too dark`);
});

test('labels: placed only where they fit, never over another label or a marker but their own', () => {
  const p = mapPage();
  const box = (x, y, r) => ({ id: 'm' + x + '_' + y, box: [x - r, y - r, x + r, y + r] });
  const label = (id, x, y, prio = 50, w = 40) => ({ id, x, y, r: 8, dy: -17, w, h: 16, prio });
  const overlap = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
  const cases = [
    // [what, labels, markers, ids placed, a check]
    ['alone: its own spot above the marker', [label('a', 100, 100)], [], ['a'], (r) => assert.deepEqual([...r[0].box], [80, 75, 120, 91])],
    ['a second marker close by: the next free spot', [label('a', 100, 100), label('b', 104, 100)], [box(100, 100, 8), box(104, 100, 8)], ['a', 'b']],
    ['the higher priority wins the spot', [label('low', 100, 100, 10), label('high', 100, 100, 90)], [], ['high', 'low']],
    ['at the top edge: below the marker instead', [label('a', 100, 5)], [], ['a'], (r) => assert.ok(r[0].box[1] >= 0)],
    ['no spot on the canvas at all', [label('a', 10, 10, 50, 500)], [], []],
    ['another marker covers every spot', [label('a', 100, 100, 50, 30)], [{ id: 'big', box: [0, 0, 300, 300] }], []],
    ['the followed player\'s label lies over other markers', [label('a', 100, 100, 100, 30)], [{ id: 'big', box: [0, 0, 300, 300] }], ['a']],
    ['a label only for hovering', [label('a', 100, 100, -1)], [], []],
  ];
  for (const [what, labels, markers, want, check] of cases) {
    const r = p.mapPlaceLabels(labels, markers, 400, 300);
    assert.deepEqual([...r.map((e) => e.l.id)], want, what);
    if (check) check(r);
  }
  // A crowd of 100 markers on a small canvas: no two placed labels meet,
  // none covers another's marker, and some are left to the hover label.
  const pts = Array.from({ length: 100 }, (_, i) => [40 + ((i * 37) % 320), 30 + ((i * 53) % 240)]);
  const markers = pts.map(([x, y], i) => ({ id: 'p' + i, box: [x - 8, y - 8, x + 8, y + 8] }));
  const labels = pts.map(([x, y], i) => ({ id: 'p' + i, x, y, r: 8, dy: -17, w: 50, h: 16, prio: 50 }));
  const r = p.mapPlaceLabels(labels, markers, 400, 300);
  assert.ok(r.length > 5 && r.length < 100, `${r.length} placed`);
  for (const a of r) {
    for (const b of r) if (a !== b) assert.ok(!overlap(a.box, b.box), `${a.l.id} meets ${b.l.id}`);
    for (const m of markers) if (m.id !== a.l.id) assert.ok(!overlap(a.box, m.box), `${a.l.id} covers ${m.id}`);
  }
});

test('the search over the player list: any case, part of the name, in list order', () => {
  const p = mapPage();
  const shown = ['Åsa', 'Lena', 'Helena', '<b>x</b>'].map((name) => ({ p: { name } }));
  const cases = [['', 4], ['  ', 4], ['len', 2], ['LENA', 2], ['åsa', 1], ['<b>', 1], ['zz', 0]];
  for (const [q, n] of cases) assert.equal(p.mapFound(shown, q).length, n, JSON.stringify(q));
  assert.equal(p.mapFound(shown, 'len')[0].p.name, 'Lena');
});

test('the tile cache keeps the 1500 latest arrivals and drops stale request marks', () => {
  const p = mapPage();
  const M = p.record({});
  for (let i = 0; i < 1600; i++) p.mapTileStore(M, `${i}_0`, 'r1', {});
  assert.equal(M.tileImgs.size, 1500);
  assert.equal(M.tileImgs.has('99_0'), false, 'the oldest went');
  assert.equal(M.tileImgs.has('100_0'), true);
  // A tile arriving again becomes the newest entry.
  p.mapTileStore(M, '100_0', 'r2', {});
  p.mapTileStore(M, 'x', 'r1', {});
  assert.equal(M.tileImgs.has('100_0'), true);
  assert.equal(M.tileImgs.has('101_0'), false);
  for (let i = 0; i < 500; i++) p.mapTileMark(M, [`a${i}`], i * 100);
  // Marks within the last 8 s stay, older ones went.
  assert.equal(M.tilePend.size, 80);
  assert.equal(M.tilePend.get('a499'), 49900);
});
