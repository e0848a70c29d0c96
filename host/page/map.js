'use strict';
// prefix: map loc mt
// also: w2i i2w w2c PLAYER_COLORS
// The map tab: Kartolo's live map of a world on one canvas (world picture,
// fog, detail tiles, roads, workbenches, places, vehicles, players), pan and
// zoom, following a player, the admin view and the player preview; and the
// world's places by category, the choice of categories kept on this PC, the
// share box and the dialog of the places hidden from the player map.
//
// Three activities run while the pane is current: the poll chain, the head
// interval and the transfers (pictures, tiles) they start. Each asks
// mapAlive(M) at its next step and ends by itself when the pane is gone.

// The small community's eight: bright on the dark map, and apart from each
// other for the common colour-vision deficiencies too (red-, green- and
// blue-weak eyes), not only for full colour vision.
const PLAYER_COLORS = ['#f4ff8f', '#3dffec', '#ff8b3d', '#c78fff', '#a3ff1a', '#eea0af', '#7dc8e8', '#eecfa0'];
const MAP_POLL_MS = 3000;
const MAP_FOG_MS = 30000;
const MAP_TILE_MS = 8000; // a tile asked for and not arrived is not asked for again sooner
const MAP_TILE_MAX = 24;
const MAP_TILE_VIEW = 1200;
const MAP_TILE_CACHE = 1500;
const MAP_TILE_PPM = 0.7;
const MAP_BACKOFF_MAX = 60000;
const MAP_FONT_ICON = '"Segoe UI Emoji", "Noto Color Emoji", sans-serif';
const MAP_FONT_TEXT = '"Segoe UI", sans-serif';
const MAP_FILES = ['map.json', 'live.json', 'tiles.json', 'overlay.json', 'spielerkarte.json'];

S.map = null; // the map record of the open map pane
S.mapGoto = null; // what another tab asked the map to show next: {g, name, x, z, follow, at}
const MAP_GOTO_MS = 30000; // an ask held up by a question is still taken this long after
const MAP_BASES_MS = 60000; // the watchdog reads the bases about once a minute

// The entry of the map catalogue: a function is called with the arguments,
// anything else handed out as it is. German unless the language is English.
function mt(key, ...args) {
  const table = MT[LANG === 'en' ? 'en' : 'de'];
  const v = table[key];
  return typeof v === 'function' ? v(...args) : v;
}

// ---- geometry (pure) ------------------------------------------------------

function w2i(M, x, z) {
  return [((x + M.radius) / (2 * M.radius)) * M.size, ((M.radius - z) / (2 * M.radius)) * M.size];
}

function i2w(M, ix, iy) {
  return [(ix / M.size) * 2 * M.radius - M.radius, M.radius - (iy / M.size) * 2 * M.radius];
}

function w2c(M, x, z) {
  const [ix, iy] = w2i(M, x, z);
  return [M.ox + ix * M.scale, M.oy + iy * M.scale];
}

function mapC2w(M, cx, cy) {
  return i2w(M, (cx - M.ox) / M.scale, (cy - M.oy) / M.scale);
}

function mapPxPerM(M) {
  return (M.scale * M.size) / (2 * M.radius);
}

function mapTileNo(v) {
  return Math.floor((v + 32) / 64);
}

function mapTileKey(x, z) {
  return mapTileNo(x) + '_' + mapTileNo(z);
}

// The tile ranges of the view on a w × h canvas.
function mapTileRange(M, w, h) {
  const [west, north] = mapC2w(M, 0, 0);
  const [east, south] = mapC2w(M, w, h);
  return { x0: mapTileNo(west), x1: mapTileNo(east), z0: mapTileNo(south), z1: mapTileNo(north) };
}

// Whether the detail mode is on for a w × h canvas, and the ranges when it is.
function mapDetail(M, w, h) {
  if (!M.tileIdx || M.preview) return null;
  if (mapPxPerM(M) < MAP_TILE_PPM) return null;
  const r = mapTileRange(M, w, h);
  if ((r.x1 - r.x0 + 1) * (r.z1 - r.z0 + 1) > MAP_TILE_VIEW) return null;
  return r;
}

// The tiles to ask for now, nearest the middle first, at most 24: in the
// index, not cached at the index's revision, not asked for within 8 s.
function mapTilesWanted(M, r, now) {
  const mx = (r.x0 + r.x1) / 2;
  const mz = (r.z0 + r.z1) / 2;
  const want = [];
  for (let zz = r.z0; zz <= r.z1; zz++) {
    for (let zx = r.x0; zx <= r.x1; zx++) {
      const key = zx + '_' + zz;
      if (!Object.prototype.hasOwnProperty.call(M.tileIdx, key)) continue;
      const have = M.tileImgs.get(key);
      if (have && have.rev === M.tileIdx[key]) continue;
      const asked = M.tilePend.get(key);
      if (asked != null && now - asked < MAP_TILE_MS) continue;
      want.push({ key, d: Math.abs(zx - mx) + Math.abs(zz - mz), n: want.length });
    }
  }
  want.sort((a, b) => a.d - b.d || a.n - b.n);
  return want.slice(0, MAP_TILE_MAX).map((t) => t.key);
}

// The view's new scale and origin after zooming by factor at a canvas point.
function mapZoomView(M, cx, cy, factor) {
  const scale = Math.min(40, Math.max(0.05, M.scale * factor));
  const f = scale / M.scale;
  M.ox = cx - (cx - M.ox) * f;
  M.oy = cy - (cy - M.oy) * f;
  M.scale = scale;
}

function mapFitView(M, w, h) {
  M.scale = Math.min(w, h) / M.size;
  M.ox = (w - M.size * M.scale) / 2;
  M.oy = (h - M.size * M.scale) / 2;
}

function mapCenterView(M, x, z, w, h, minScale) {
  if (minScale != null && M.scale < minScale) M.scale = minScale;
  const [ix, iy] = w2i(M, x, z);
  M.ox = w / 2 - ix * M.scale;
  M.oy = h / 2 - iy * M.scale;
}

// The explored share of fog values (n × n bytes): inside the disc of the
// 10,000 m world, every 7th pixel; null when none was counted.
function mapExploredShare(gray, n, radius) {
  if (!gray || !n) return null;
  const c = n / 2;
  const rr = ((n * 10000) / (2 * radius)) ** 2;
  let all = 0;
  let seen = 0;
  for (let i = 0; i < gray.length; i += 7) {
    const dx = (i % n) + 0.5 - c;
    const dy = Math.floor(i / n) + 0.5 - c;
    if (dx * dx + dy * dy > rr) continue;
    all++;
    if (gray[i] > 127) seen++;
  }
  return all ? seen / all : null;
}

function mapExplored(M, x, z) {
  if (!M.fogGray) return true;
  const n = M.fogSize;
  const cx = Math.floor(((x + M.radius) / (2 * M.radius)) * n);
  const cy = Math.floor(((M.radius - z) / (2 * M.radius)) * n);
  if (cx < 0 || cy < 0 || cx >= n || cy >= n) return false;
  return M.fogGray[cy * n + cx] > 127;
}

function mapShare(M) {
  return M.share || { orte: true };
}

function mapVehName(type) {
  const t = mt('vehName');
  return Object.prototype.hasOwnProperty.call(t, type) ? t[type] : String(type == null ? '' : type).replace(/_/g, ' ');
}

function mapVehIcon(type) {
  return /cart|wagon|karren/i.test(String(type)) ? '🛒' : '⛵';
}

function mapList(v) {
  return Array.isArray(v) ? v.filter((e) => e && typeof e === 'object') : [];
}

function mapNum(v) {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
}

// Colour number i of the players: the eight of the small community first,
// then hues a golden angle apart at three saturations and three lightnesses,
// all bright enough for the dark map, each one a colour no earlier number has.
// Colour is only a help: the label and the list carry the name.
function mapPlayerColor(i) {
  if (i < PLAYER_COLORS.length) return PLAYER_COLORS[i];
  const k = i - PLAYER_COLORS.length;
  const hue = (k * 137.508 + 17) % 360;
  const sat = [95, 72, 85][k % 3];
  const light = [66, 76, 58][Math.floor(k / 3) % 3];
  return `hsl(${hue.toFixed(1)} ${sat}% ${light}%)`;
}

// A player's colour by name: the first one seen takes the lowest free number
// and keeps it while the pane is open, however the list is ordered.
function mapColorOf(M, name) {
  const key = String(name == null ? '' : name);
  let i = M.colors.get(key);
  if (i === undefined) {
    i = M.colors.size;
    M.colors.set(key, i);
  }
  return mapPlayerColor(i);
}

// The players the map shows, with their colour: all in the admin view; in
// the preview, when the share record allows it, those sharing their
// position, alive and on explored land.
function mapPlayersShown(M) {
  const all = mapList(M.live && M.live.players);
  for (const p of all) mapColorOf(M, p.name); // numbers follow the full list, not the preview's
  const shown = !M.preview ? all
    : mapShare(M).spieler !== true ? []
      : all.filter((p) => p.public === true && !p.dead && mapExplored(M, mapNum(p.x), mapNum(p.z)));
  return shown.map((p) => ({ p, color: mapColorOf(M, p.name) }));
}

// The shown players whose names contain the search text, any case.
function mapFound(shown, q) {
  const needle = String(q || '').trim().toLocaleLowerCase();
  if (!needle) return shown;
  return shown.filter(({ p }) => String(p.name == null ? '' : p.name).toLocaleLowerCase().includes(needle));
}

// ---- labels (pure) ------------------------------------------------------------
//
// Every label asks for a spot near its marker. They are placed in order of
// priority (then of asking), each on the first of its candidate spots whose
// box lies on the canvas and meets neither a label placed before nor any
// marker but its own; a label with no such spot is left out, and its marker's
// hover label shows it. Boxes are [x0, y0, x1, y1] in canvas pixels; a grid of
// 64-pixel cells keeps each test to the boxes nearby.

const MAP_CELL = 64;

function mapGridAdd(grid, box, item) {
  for (let gy = Math.floor(box[1] / MAP_CELL); gy <= Math.floor(box[3] / MAP_CELL); gy++) {
    for (let gx = Math.floor(box[0] / MAP_CELL); gx <= Math.floor(box[2] / MAP_CELL); gx++) {
      const k = gx * 65536 + gy;
      const cell = grid.get(k);
      if (cell) cell.push(item);
      else grid.set(k, [item]);
    }
  }
}

function mapGridHits(grid, box, skip) {
  for (let gy = Math.floor(box[1] / MAP_CELL); gy <= Math.floor(box[3] / MAP_CELL); gy++) {
    for (let gx = Math.floor(box[0] / MAP_CELL); gx <= Math.floor(box[2] / MAP_CELL); gx++) {
      const cell = grid.get(gx * 65536 + gy);
      if (!cell) continue;
      for (const o of cell) {
        if (o.id === skip && skip != null) continue;
        const b = o.box;
        if (b[0] < box[2] && box[0] < b[2] && b[1] < box[3] && box[1] < b[3]) return true;
      }
    }
  }
  return false;
}

// The candidate centres of a label w × h for a marker of radius r at (x, y)
// whose own spot lies dy below it (above when negative): its own spot, the
// other side, right, left, and the four corners.
function mapSpots(x, y, r, dy, w, h) {
  const side = r + 3 + w / 2;
  const up = dy === 0 ? h / 2 + r + 2 : -dy;
  return [
    [x, y + dy], [x, y + up], [x + side, y], [x - side, y],
    [x + w / 2 + r / 2, y + dy], [x - w / 2 - r / 2, y + dy], [x + w / 2 + r / 2, y + up], [x - w / 2 - r / 2, y + up],
  ];
}

// Places the labels; each asked label is {id, x, y, r, dy, w, h, prio}, each
// marker {id, box}. Returns the placed ones as {l, cx, cy, box}. A label of
// priority 90 or more (the followed player, the search's hit, the pin) may
// lie over other markers, so that it is always there; one below 0 is only
// ever a hover label.
const MAP_PRIO_SURE = 90;

function mapPlaceLabels(labels, markers, W, H) {
  const marks = new Map();
  for (const m of markers) mapGridAdd(marks, m.box, m);
  const taken = new Map();
  const order = labels.filter((l) => l.prio >= 0).map((l, n) => ({ l, n })).sort((a, b) => b.l.prio - a.l.prio || a.n - b.n);
  const placed = [];
  for (const { l } of order) {
    for (const [cx, cy] of mapSpots(l.x, l.y, l.r, l.dy, l.w, l.h)) {
      const box = [cx - l.w / 2, cy - l.h / 2, cx + l.w / 2, cy + l.h / 2];
      if (box[0] < 0 || box[1] < 0 || box[2] > W || box[3] > H) continue;
      if (mapGridHits(taken, box, null)) continue;
      if (l.prio < MAP_PRIO_SURE && mapGridHits(marks, box, l.id)) continue;
      placed.push({ l, cx, cy, box });
      mapGridAdd(taken, box, { id: l.id, box });
      break;
    }
  }
  return placed;
}

function mapVehiclesShown(M) {
  if (!M.showVeh) return [];
  const all = mapList(M.live && M.live.vehicles);
  if (!M.preview) return all;
  if (mapShare(M).gefaehrte !== true) return [];
  return all.filter((v) => mapExplored(M, mapNum(v.x), mapNum(v.z)));
}

// ---- places (pure) ----------------------------------------------------------

const LOC_CATS = [
  { key: 'start', icon: '⛩', on: true, big: true },
  { key: 'boss', icon: '💀', on: true, big: true },
  { key: 'vendor', icon: '💰', on: true, big: true },
  { key: 'dungeon', icon: '🏰', on: true, big: true },
  { key: 'rune', icon: '🪨', on: false, big: false },
  { key: 'camp', icon: '⛺', on: false, big: false },
  { key: 'ruin', icon: '🏚', on: false, big: false },
  { key: 'nature', icon: '🌋', on: false, big: false },
  { key: 'other', icon: '•', on: false, big: false },
];
const LOC_BOSS = ['Eikthyrnir', 'GDKing', 'Bonemass', 'Dragonqueen', 'GoblinKing', 'Mistlands_DvergrBossEntrance1', 'FaderLocation'];
const LOC_ICON = { StartTemple: '⛩', Vendor_BlackForest: '💰', Hildir_camp: '🛍', BogWitch_Camp: '🧪' };
const LOC_STORE = 'zdl.mapLocCats';

// [starts (true) or contains (false), pattern, German, English]; the first match wins.
const LOC_NAMES = [
  [true, 'Hildir_crypt', 'Hildirs Grabkammer', "Hildir's crypt"],
  [true, 'Hildir_cave', 'Hildirs Höhle', "Hildir's cave"],
  [true, 'Hildir_plainsfortress', 'Hildirs Festung', "Hildir's fortress"],
  [true, 'SunkenCrypt', 'Versunkene Krypta', 'Sunken crypt'],
  [true, 'Crypt', 'Grabkammer', 'Burial chamber'],
  [true, 'TrollCave', 'Trollhöhle', 'Troll cave'],
  [true, 'MountainCave', 'Frosthöhle', 'Frost cave'],
  [false, 'DvergrTownEntrance', 'Befallene Mine', 'Infested mine'],
  [true, 'CharredFortress', 'Festung', 'Fortress'],
  [true, 'MorgenHole', 'Morgen-Loch', 'Morgen hole'],
  [true, 'PutridHole', 'Fauliges Loch', 'Putrid hole'],
  [true, 'Vegvisir', 'Wegweiser (Boss)', 'Vegvisir (boss)'],
  [true, 'Runestone', 'Runenstein', 'Runestone'],
  [true, 'Waymarker', 'Wegmarke', 'Waymarker'],
  [true, 'GoblinCamp', 'Fuling-Dorf', 'Fuling village'],
  [true, 'Greydwarf_camp', 'Grauzwerg-Nest', 'Greydwarf nest'],
  [true, 'WoodVillage', 'Draugr-Dorf', 'Draugr village'],
  [true, 'WoodFarm', 'Verlassener Hof', 'Abandoned farm'],
  [true, 'ShipSetting', 'Steinschiff', 'Stone ship'],
  [true, 'StoneHenge', 'Steinkreis', 'Stone circle'],
  [true, 'StoneTower', 'Turmruine', 'Tower ruin'],
  [true, 'SwampHut', 'Sumpfhütte', 'Swamp hut'],
  [true, 'SwampRuin', 'Sumpfruine', 'Swamp ruin'],
  [true, 'SwampWell', 'Sumpfbrunnen', 'Swamp well'],
  [true, 'AbandonedLogCabin', 'Verlassene Hütte', 'Abandoned cabin'],
  [true, 'MountainGrave', 'Berggrab', 'Mountain grave'],
  [true, 'MountainWell', 'Bergbrunnen', 'Mountain well'],
  [true, 'Dolmen', 'Dolmen', 'Dolmen'],
  [true, 'Ruin', 'Ruine', 'Ruin'],
  [true, 'DrakeNest', 'Drachennest', 'Dragon nest'],
  [true, 'FireHole', 'Surtling-Geysir', 'Surtling geyser'],
  [true, 'TarPit', 'Teergrube', 'Tar pit'],
  [false, 'Giant', 'Riesenüberreste', 'Giant remains'],
  [false, 'Excavation', 'Ausgrabung', 'Excavation'],
  [false, 'ShipWreck', 'Schiffswrack', 'Shipwreck'],
  [true, 'Leviathan', 'Leviathan', 'Leviathan'],
];

const LOC_RULES = [
  ['dungeon', ['crypt', 'cave', 'dvergrtownentrance', 'fortress', 'morgenhole', 'putridhole', 'dungeon']],
  ['rune', ['vegvisir', 'runestone', 'waymarker']],
  ['camp', ['camp', 'village', 'goblin', 'greydwarf', 'settlement']],
  ['nature', ['nest', 'firehole', 'tarpit', 'giant', 'lava', 'geyser', 'meteor', 'leviathan', 'excavation', 'mine']],
  ['ruin', ['ruin', 'tower', 'hut', 'cabin', 'farm', 'well', 'dolmen', 'stonehenge', 'shipsetting', 'grave', 'house',
    'temple', 'statue', 'pillar', 'wreck', 'bridge', 'castle', 'wall', 'structure', 'altar', 'tomb']],
];
const locCatMemo = new Map();

function locCat(id) {
  const key = String(id == null ? '' : id);
  if (locCatMemo.has(key)) return locCatMemo.get(key);
  const low = key.toLowerCase();
  let cat = 'other';
  if (low === 'starttemple') cat = 'start';
  else if (LOC_BOSS.some((b) => b.toLowerCase() === low)) cat = 'boss';
  else if (low.startsWith('vendor_') || low === 'hildir_camp' || low === 'bogwitch_camp') cat = 'vendor';
  else {
    const hit = LOC_RULES.find(([, words]) => words.some((w) => low.includes(w)));
    if (hit) cat = hit[0];
  }
  locCatMemo.set(key, cat);
  return cat;
}

function locCatInfo(key) {
  return LOC_CATS.find((c) => c.key === key) || LOC_CATS[LOC_CATS.length - 1];
}

function locCatName(key) {
  return mt('locCat')[locCatInfo(key).key];
}

// A name made from the id: Mistlands_RoadPost1 becomes "Road Post".
function locPretty(id) {
  const s = String(id == null ? '' : id)
    .replace(/^(mistlands|ashlands|swamp|mountain|plains|meadows|blackforest|deepnorth)_/i, '')
    .replace(/_/g, ' ')
    .replace(/([a-z])([A-Z])/g, '$1 $2')
    .replace(/\s*\d+$/, '')
    .trim();
  return s || String(id == null ? '' : id);
}

function locName(l) {
  const id = String(l && l.id != null ? l.id : '');
  const table = mt('locName');
  if (Object.prototype.hasOwnProperty.call(table, id)) return table[id];
  if (l && typeof l.name === 'string' && l.name && l.name !== id) return l.name;
  const low = id.toLowerCase();
  const row = LOC_NAMES.find(([starts, p]) => (starts ? low.startsWith(p.toLowerCase()) : low.includes(p.toLowerCase())));
  if (row) return LANG === 'en' ? row[3] : row[2];
  return locPretty(id);
}

function locIcon(l) {
  const id = String(l && l.id != null ? l.id : '');
  return Object.prototype.hasOwnProperty.call(LOC_ICON, id) ? LOC_ICON[id] : locCatInfo(locCat(id)).icon;
}

// The category choice of this PC: stored values where present, else the defaults.
function locCatsLoad() {
  let stored = {};
  try {
    const v = JSON.parse(localStorage.getItem(LOC_STORE));
    if (v && typeof v === 'object') stored = v;
  } catch (e) {
    stored = {};
  }
  const out = {};
  for (const c of LOC_CATS) out[c.key] = Object.prototype.hasOwnProperty.call(stored, c.key) ? !!stored[c.key] : c.on;
  return out;
}

function locCatsSave(M) {
  try {
    localStorage.setItem(LOC_STORE, JSON.stringify(M.locCats));
  } catch (e) {
    // a PC without storage keeps the choice for this pane only
  }
}

function mapLocations(M) {
  return mapList(M.meta && M.meta.locations);
}

// The locations to draw, in order, with their categories.
function locShown(M) {
  const share = mapShare(M);
  const hidden = new Set(Array.isArray(share.orteAus) ? share.orteAus : []);
  return mapLocations(M).filter((l) => {
    if (!M.locCats[locCat(l.id)]) return false;
    const x = mapNum(l.x);
    const z = mapNum(l.z);
    if (M.preview && (share.orte !== true || !mapExplored(M, x, z) || hidden.has(l.id))) return false;
    if (M.fogOn && !mapExplored(M, x, z)) return false;
    return true;
  });
}

// The entry of drawn places nearest (cx, cy) within 12 × dpr, the first drawn at a tie.
function locHit(drawn, cx, cy, dpr) {
  let best = null;
  let bd = (12 * dpr) ** 2;
  for (const d of drawn) {
    const dd = (d.cx - cx) ** 2 + (d.cy - cy) ** 2;
    if (dd < bd) {
      bd = dd;
      best = d;
    }
  }
  return best;
}

// The three lists of the dialog from its ticks: unticked categories, unticked
// kinds (also under an unticked category), and the ids hidden from players.
function locDlgLists(locs, catOff, typOff) {
  const katAus = LOC_CATS.map((c) => c.key).filter((k) => catOff.has(k));
  const typAus = [...typOff];
  const orteAus = [...typAus];
  for (const l of locs) {
    const id = String(l.id);
    if (catOff.has(locCat(id)) && !orteAus.includes(id)) orteAus.push(id);
  }
  return { katAus, typAus, orteAus };
}

// The dialog's blocks: categories in table order with their kinds sorted by name.
function locGroups(locs) {
  const out = [];
  for (const c of LOC_CATS) {
    const kinds = new Map();
    let total = 0;
    for (const l of locs) {
      if (locCat(l.id) !== c.key) continue;
      total++;
      const id = String(l.id);
      if (!kinds.has(id)) kinds.set(id, { id, name: locName(l), n: 0 });
      kinds.get(id).n++;
    }
    if (!kinds.size) continue;
    const list = [...kinds.values()].sort((a, b) => a.name.localeCompare(b.name, locale()) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    out.push({ cat: c, total, kinds: list });
  }
  return out;
}

// ---- the pane ---------------------------------------------------------------

definePane('map', {
  open: mapOpen,
  close() {
    mapStop(S.map);
  },
});

function mapPane(g, pane) {
  return openPane('map', g, pane);
}

function mapDpr() {
  return window.devicePixelRatio || 1;
}

// A fresh map record, as the pane starts with it.
function mapRecord(g) {
  return {
    g, have: {}, pics: {}, meta: null, live: null, overlay: null, share: null, tileIdx: null, canShare: false,
    img: null, imgRev: '', loadingImg: false, imgBad: '', fogImg: null, fogGray: null, fogSize: 0, fogRev: '', fogAt: 0,
    tileImgs: new Map(), tilePend: new Map(), tileBusy: false, tileFails: 0, tileAfter: 0,
    size: 1024, radius: 10500, scale: 1, ox: 0, oy: 0, fitted: false,
    fogOn: false, preview: false, showVeh: true, follow: null, drag: null, lastChange: 0, status: '', statusErr: false,
    hover: null, locCats: locCatsLoad(), locDrawn: [], shareBusy: false, shareEpoch: 0, shareBuilt: null, menuOpen: false,
    headTimer: 0, onResize: null, onUp: null, drawSoon: 0,
    // Players' colour numbers by name; the markers that show a hover label
    // and the one under the pointer; the labels placed in the last frame and
    // its hover label (boxes in canvas pixels), and what their placement was
    // given; the search text and its hit; a spot asked for from another tab
    // and its pin; the watchdog's bases; the pointer where a press began.
    colors: new Map(), tips: [], hoverTip: null, labels: [], hoverLabel: null, lblIn: null,
    find: '', findHit: null, want: null, pin: null, bases: null, basesOn: false, downAt: null,
  };
}

function mapAlive(M) {
  return wanted(M) && !!M.canvas && M.canvas.isConnected;
}

function mapOpen(g, pane) {
  const M = paneState('map', pane, mapRecord(g.id));
  if (S.mapGoto && S.mapGoto.g === g.id && Date.now() - S.mapGoto.at < MAP_GOTO_MS) M.want = S.mapGoto;
  S.mapGoto = null;
  M.basesOn = !!g.waechter;
  pane.innerHTML = `<div class="mp">
    <div class="mp-head"><span id="mpMode" class="badge"></span><span id="mpInfo" class="mp-info"></span>
      <button class="btn mini" id="mpSeed" data-act="mapSeed" title="${esc(mt('seedCopy'))}" hidden></button></div>
    <div class="mp-tools">
      <button class="btn mini" id="mpFog" data-act="mapFogBtn">${esc(mt('fog'))}</button>
      <button class="btn mini" id="mpPrev" data-act="mapPrevBtn">${esc(mt('preview'))}</button>
      <span class="mp-locwrap"><button class="btn mini" id="mpLoc" data-act="mapLocBtn" aria-haspopup="true"></button><div id="mpLocMenu" class="mp-menu" hidden></div></span>
      <button class="btn mini" id="mpVeh" data-act="mapVehBtn">${esc(mt('vehicles'))}</button>
      <button class="btn mini" id="mpFit" data-act="mapFitBtn">${esc(mt('fit'))}</button>
    </div>
    <div class="mp-body">
      <div class="mp-area" id="mpArea"><canvas id="mpCanvas" tabindex="0" aria-label="${esc(mt('keys'))}"></canvas><div id="mpStatus" class="mp-status" hidden></div>
        <button class="mp-xy" id="mpXY" data-act="mapXYCopy" title="${esc(mt('xyCopy'))}"></button></div>
      <div class="mp-side"><div id="mpSideTitle" class="mp-title"></div>
        <input type="search" id="mpFind" class="mp-find" placeholder="${esc(mt('find'))}" aria-label="${esc(mt('find'))}" autocomplete="off" spellcheck="false">
        <div id="mpNote" class="mp-hint" role="status"></div><div id="mpList"></div><div id="mpShare"></div>
        <div class="mp-help">${esc(mt('help'))}<br>${esc(mt('keys'))}</div></div>
    </div></div>`;
  M.canvas = pane.querySelector('#mpCanvas');
  M.area = pane.querySelector('#mpArea');
  mapWire(M);
  // Escape closes the places menu before it would take the member back to the list.
  pane.querySelector('.mp-locwrap').addEventListener('keydown', (ev) => {
    const menu = mapEl(M, 'mpLocMenu');
    if (ev.key !== 'Escape' || openDialogs.length || !menu || menu.hidden) return;
    ev.preventDefault();
    menu.hidden = true;
    const b = mapEl(M, 'mpLoc');
    if (b) b.focus();
  });
  const find = pane.querySelector('#mpFind');
  find.addEventListener('input', () => mapFind(M, find.value));
  find.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter' || ev.isComposing) return;
    ev.preventDefault();
    const e = mapFound(mapPlayersShown(M), M.find)[0];
    if (e && String(M.find).trim()) mapPick(M, e.p, false);
  });
  M.onResize = () => { if (mapAlive(M)) mapResize(M); };
  M.onUp = () => mapDragEnd(M);
  window.addEventListener('resize', M.onResize);
  window.addEventListener('mouseup', M.onUp);
  mapTools(M);
  mapSide(M);
  requestAnimationFrame(() => { if (mapAlive(M)) mapResize(M); });
  M.headTimer = setInterval(() => {
    if (!mapAlive(M)) mapStop(M);
    else mapHead(M);
  }, 1000);
  mapPoll(M);
  if (M.basesOn) mapBasesLoad(M);
}

// The watchdog's bases of a 7 Days to Die server, for the map: loaded when
// the pane opens and once a minute. A member whom the service refuses them
// sees the map without bases.
async function mapBasesLoad(M) {
  try {
    const r = (await goCallOp('gs.wd.bases', { id: M.g })) || {};
    if (!mapAlive(M)) return;
    M.bases = mapList(r.basen);
    mapDraw(M);
  } catch (e) {
    if (!mapAlive(M)) return;
  }
  paneTimer(M, () => mapBasesLoad(M), MAP_BASES_MS);
}

// The bases' land claim blocks: a marker each; the owner's name by the first
// block of a base, on the others as their hover label.
function mapBasesDraw(M, c, W, H, dpr, F) {
  if (!M.bases || M.preview) return;
  M.bases.forEach((b, bi) => {
    mapList(b.keystones).forEach((k, ki) => {
      const [x, y] = w2c(M, mapNum(k.x), mapNum(k.z));
      if (mapOff(x, y, W, H, 40)) return;
      mapDot(c, x, y, 8 * dpr, 'rgba(20,40,20,.85)', '#b6f09a', 1.4 * dpr);
      mapIcon(c, '🏠', x, y, 10 * dpr, dpr);
      const id = 'b' + bi + '_' + ki;
      mapMarker(F, id, x, y, 8 * dpr);
      F.tips.push({ id, cx: x, cy: y });
      mapAsk(F, id, String(b.name == null ? '' : b.name), x, y, 8 * dpr, 17 * dpr, 11, '#b6f09a', false, ki === 0 ? 35 : -1);
    });
  });
}

// The search over the player list: the list narrows to the names that
// contain the text, and the map centres on the first of them.
function mapFind(M, q) {
  M.find = q;
  const e = String(q).trim() ? mapFound(mapPlayersShown(M), q)[0] : null;
  M.findHit = e ? e.p.name : null;
  if (e) {
    M.follow = null;
    mapCenterOn(M, mapNum(e.p.x), mapNum(e.p.z), 1.5);
  } else mapDraw(M);
  mapSide(M);
}

// ---- shown from other tabs ----------------------------------------------------

// The small button of a row in another tab that shows its player or base on
// this server's map: t is {name, x, z} (x, z: a spot, when known) and follow
// (true: follow the player of that name when the map lists them). Empty when
// the server offers no map tab.
function mapGotoButton(t) {
  if (!document.querySelector('#dTabs [data-tab="map"]')) return '';
  const label = mt('showOnMap', t.name == null ? '' : String(t.name));
  const num = (v) => (v == null || v === '' || !Number.isFinite(Number(v)) ? '' : String(Number(v)));
  return `<button class="btn mini mp-goto" data-act="mapGoto" data-name="${esc(t.name == null ? '' : t.name)}" ` +
    `data-x="${num(t.x)}" data-z="${num(t.z)}" data-follow="${t.follow ? '1' : ''}" title="${esc(label)}" aria-label="${esc(label)}">🗺</button>`;
}

act('mapGoto', (el) => {
  const tab = document.querySelector('#dTabs [data-tab="map"]');
  if (!tab || !S.sel) return;
  const d = el.dataset;
  const has = d.x !== '' && d.z !== '';
  S.mapGoto = { g: S.sel, name: d.name, x: has ? Number(d.x) : null, z: has ? Number(d.z) : null, follow: d.follow === '1', at: Date.now() };
  tab.click();
});

// Shows what another tab asked for once the map can: the player followed
// when listed, else the spot with a pin, else a note that the player is not
// on the map. Waits for the first player list and for the world picture, so
// that fitting the view to the picture does not undo it.
function mapWanted(M) {
  const w = M.want;
  if (!w || !M.live || !M.canvas) return;
  const picture = M.pics && M.pics['map.png'] != null;
  if (picture && !M.img && M.imgBad !== M.pics['map.png']) return;
  M.want = null;
  const p = mapList(M.live.players).find((q) => q.name === w.name);
  const note = mapEl(M, 'mpNote');
  if (note) note.textContent = '';
  if (w.follow && p && !M.preview) {
    M.pin = null;
    mapPick(M, p, false);
  } else if (w.x != null && w.z != null) {
    M.follow = null;
    M.pin = { x: w.x, z: w.z, label: w.name };
    mapCenterOn(M, w.x, w.z, 1.5);
    mapSide(M);
  } else if (note) note.textContent = mt('notOnMap', w.name);
}

// Ends what the pane runs: the poll, the head interval, the window listeners.
function mapStop(M) {
  if (!M) return;
  endPane(M);
  clearInterval(M.headTimer);
  if (M.onResize) window.removeEventListener('resize', M.onResize);
  if (M.onUp) window.removeEventListener('mouseup', M.onUp);
  M.onResize = null;
  M.onUp = null;
  M.ground = null; // the kept picture of the view, a canvas' worth of memory
}

function mapEl(M, id) {
  return M.el ? M.el.querySelector('#' + id) : null;
}

function mapWire(M) {
  const cv = M.canvas;
  const at = (ev) => {
    const r = cv.getBoundingClientRect();
    return [(ev.clientX - r.left) * mapDpr(), (ev.clientY - r.top) * mapDpr()];
  };
  cv.addEventListener('wheel', (ev) => {
    ev.preventDefault();
    const [x, y] = at(ev);
    mapZoomAt(M, x, y, ev.deltaY < 0 ? 1.25 : 0.8);
  }, { passive: false });
  // The keyboard moves and zooms the map as the mouse does.
  cv.addEventListener('keydown', (ev) => {
    if (ev.altKey || ev.ctrlKey || ev.metaKey) return;
    const step = 60 * mapDpr();
    const move = { ArrowLeft: [step, 0], ArrowRight: [-step, 0], ArrowUp: [0, step], ArrowDown: [0, -step] }[ev.key];
    if (move) {
      ev.preventDefault();
      M.ox += move[0];
      M.oy += move[1];
      M.follow = null;
      mapDraw(M);
      return;
    }
    const f = { '+': 1.25, '=': 1.25, '-': 0.8 }[ev.key];
    if (f) {
      ev.preventDefault();
      mapZoomAt(M, cv.width / 2, cv.height / 2, f);
    }
  });
  cv.addEventListener('dblclick', (ev) => {
    const [x, y] = at(ev);
    mapZoomAt(M, x, y, 2);
  });
  cv.addEventListener('mousedown', (ev) => {
    const [x, y] = at(ev);
    M.downAt = [x, y];
    M.drag = { x, y, ox: M.ox, oy: M.oy };
    cv.style.cursor = 'grabbing';
  });
  cv.addEventListener('mousemove', (ev) => {
    const [x, y] = at(ev);
    const [wx, wz] = mapC2w(M, x, y);
    const xy = mapEl(M, 'mpXY');
    if (xy) xy.textContent = 'X ' + Math.round(wx) + '  ·  Z ' + Math.round(wz);
    if (M.drag) {
      const dx = x - M.drag.x;
      const dy = y - M.drag.y;
      M.ox = M.drag.ox + dx;
      M.oy = M.drag.oy + dy;
      if (Math.abs(dx) + Math.abs(dy) > 4) M.follow = null;
      mapDraw(M);
      return;
    }
    const tip = mapTipAt(M, x, y);
    const hit = tip ? null : locHit(M.locDrawn, x, y, mapDpr());
    const id = hit ? hit.l : null;
    const tipId = tip ? tip.id : null;
    cv.style.cursor = tip && tip.p ? 'pointer' : '';
    if (id !== M.hover || tipId !== M.hoverTip) {
      M.hover = id;
      M.hoverTip = tipId;
      mapDraw(M);
    }
  });
  cv.addEventListener('mouseleave', () => {
    if ((M.hover || M.hoverTip != null) && !M.drag) {
      M.hover = null;
      M.hoverTip = null;
      mapDraw(M);
    }
  });
  // A click (a press that did not become a drag) on a player's dot follows
  // that player, as a click on the player's row does.
  cv.addEventListener('click', (ev) => {
    const [x, y] = at(ev);
    const d = M.downAt;
    M.downAt = null;
    if (d && Math.abs(x - d[0]) + Math.abs(y - d[1]) > 4) return;
    const tip = mapTipAt(M, x, y);
    if (tip && tip.p) mapPick(M, tip.p, false);
  });
}

function mapDragEnd(M) {
  if (!M.drag) return;
  M.drag = null;
  if (M.canvas) M.canvas.style.cursor = 'grab';
}

function mapOf(el) {
  const M = S.map;
  return M && el && M.el.contains(el) && mapAlive(M) ? M : null;
}

act('mapFogBtn', (el) => {
  const M = mapOf(el);
  if (!M) return;
  M.fogOn = !M.fogOn;
  mapTools(M);
  mapDraw(M);
});

act('mapPrevBtn', (el) => {
  const M = mapOf(el);
  if (!M) return;
  M.preview = !M.preview;
  M.follow = null;
  mapTools(M);
  mapSide(M);
  mapHead(M);
  mapDraw(M);
});

act('mapVehBtn', (el) => {
  const M = mapOf(el);
  if (!M) return;
  M.showVeh = !M.showVeh;
  mapTools(M);
  mapSide(M);
  mapDraw(M);
});

act('mapFitBtn', (el) => {
  const M = mapOf(el);
  if (M) mapFit(M);
});

act('mapSeed', (el) => {
  const M = mapOf(el);
  const seed = M && mapSeedOf(M);
  if (seed) hostCall('goClipboardWrite', seed).catch(() => {});
});

// The read-out's position goes to the clipboard, marked for a moment.
act('mapXYCopy', (el) => {
  const M = mapOf(el);
  const text = el.textContent;
  if (!M || !text || el.dataset.copied != null) return;
  hostCall('goClipboardWrite', text).then(() => {
    el.dataset.copied = '';
    el.textContent = mt('copied');
    setTimeout(() => {
      el.textContent = text;
      delete el.dataset.copied;
    }, COPY_MS);
  }, () => {});
});

act('mapRow', (el) => {
  const M = mapOf(el);
  if (!M) return;
  const i = Number(el.dataset.i);
  if (el.dataset.kind === 'veh') {
    const v = mapVehiclesShown(M)[i];
    if (!v) return;
    M.follow = null;
    mapCenterOn(M, mapNum(v.x), mapNum(v.z), 1.5);
  } else {
    const e = mapPlayersShown(M)[i];
    if (!e) return;
    mapPick(M, e.p, true);
    return;
  }
  mapSide(M);
});

// Follows a player and centres on them (in the player preview only centres);
// with toggle, a second pick of the followed player ends following.
function mapPick(M, p, toggle) {
  if (M.preview) M.follow = null;
  else if (toggle && M.follow === p.name) {
    M.follow = null;
    mapSide(M);
    mapDraw(M);
    return;
  } else M.follow = p.name;
  mapCenterOn(M, mapNum(p.x), mapNum(p.z), 1.5);
  mapSide(M);
}

// The marker with a hover label nearest (cx, cy) within 10 × dpr: players
// first, as they lie on top.
function mapTipAt(M, cx, cy) {
  let best = null;
  let bd = (10 * mapDpr()) ** 2;
  for (let i = M.tips.length - 1; i >= 0; i--) {
    const t = M.tips[i];
    const dd = (t.cx - cx) ** 2 + (t.cy - cy) ** 2;
    if (dd < bd) {
      bd = dd;
      best = t;
    }
  }
  return best;
}

function mapSeedOf(M) {
  const s = (M.live && M.live.seedName) || (M.meta && M.meta.seedName) || '';
  return typeof s === 'string' ? s : String(s);
}

function mapTools(M) {
  const on = (id, v) => {
    const b = mapEl(M, id);
    if (b) b.classList.toggle('primary', !!v);
  };
  on('mpFog', M.fogOn);
  on('mpPrev', M.preview);
  on('mpVeh', M.showVeh);
  const n = LOC_CATS.filter((c) => M.locCats[c.key]).length;
  const loc = mapEl(M, 'mpLoc');
  if (loc) {
    loc.textContent = mt('locations') + (n >= 1 && n <= 8 ? ` (${n})` : '') + ' ▾';
    loc.classList.toggle('primary', n > 0);
  }
  const mode = mapEl(M, 'mpMode');
  if (mode) mode.textContent = M.preview ? mt('modePreview') : mt('modeAdmin');
}

function mapStatus(M, text, error) {
  M.status = text || '';
  M.statusErr = !!error;
  const el = mapEl(M, 'mpStatus');
  if (!el) return;
  el.textContent = M.status;
  el.hidden = !M.status;
  el.classList.toggle('err', M.statusErr);
}

// ---- poll --------------------------------------------------------------------

async function mapPoll(M) {
  if (!mapAlive(M)) return;
  try {
    const epoch = M.shareEpoch;
    const r = await goCallOp('gs.map.state', { id: M.g, have: M.have });
    if (!mapAlive(M)) return;
    mapTake(M, r || {}, Date.now(), epoch);
  } catch (e) {
    if (!mapAlive(M)) return;
    mapStatus(M, errText(e), true);
  }
  if (mapAlive(M)) paneTimer(M, () => mapPoll(M), MAP_POLL_MS);
}

// Takes one answer of gs.map.state into the record and starts what it calls
// for. A share record in an answer to a poll sent before a share save began
// or ended may predate that save: it is left out, with its revision, so the
// next poll brings the stored one.
function mapTake(M, r, now, epoch = M.shareEpoch) {
  M.canShare = r.canShare === true;
  if (r.installed === false) {
    mapStatus(M, mt('none'));
  } else {
    const files = r.files && typeof r.files === 'object' ? r.files : {};
    for (const name of MAP_FILES) {
      const f = files[name];
      if (!f || typeof f !== 'object') continue;
      if (name === 'spielerkarte.json' && (M.shareBusy || epoch !== M.shareEpoch)) continue;
      M.have[name] = f.rev;
      if (!('json' in f)) continue;
      mapFile(M, name, f.json, now);
    }
    if (!files['spielerkarte.json'] && M.share == null) M.share = { orte: true };
    M.pics = r.pics && typeof r.pics === 'object' ? r.pics : {};
    const pic = M.pics['map.png'];
    if (pic == null) mapStatus(M, mt('generating'));
    else if (pic !== M.imgRev && pic !== M.imgBad && !M.loadingImg) mapLoadImg(M);
    else if (M.img && M.status) mapStatus(M, '');
    else if (pic === M.imgBad && M.status !== mt('picBad')) mapStatus(M, mt('picBad'), true);
    const fog = M.pics['fog.png'];
    if (fog != null && fog !== M.fogRev && now - M.fogAt > MAP_FOG_MS) {
      M.fogAt = now;
      mapLoadFog(M);
    }
  }
  mapHead(M);
  mapSide(M);
  mapDraw(M);
  mapWanted(M);
}

function mapFile(M, name, json, now) {
  const j = json && typeof json === 'object' ? json : {};
  if (name === 'map.json') {
    const was = M.size + '/' + M.radius;
    M.meta = j;
    if (mapNum(j.size) > 0) M.size = mapNum(j.size);
    if (mapNum(j.radius) > 0) M.radius = mapNum(j.radius);
    // Until a picture is there the view shows the world's edge: fitted to
    // the geometry the world has, not to the defaults.
    if (!M.img && was !== M.size + '/' + M.radius && M.fitted) mapFit(M, false);
  } else if (name === 'live.json') {
    if (!M.live || M.live.time !== j.time) M.lastChange = now;
    M.live = j;
    if (M.follow != null) {
      const p = mapList(j.players).find((q) => q.name === M.follow);
      if (p) mapCenterOn(M, mapNum(p.x), mapNum(p.z));
    }
  } else if (name === 'tiles.json') {
    M.tileIdx = j.tiles && typeof j.tiles === 'object' ? j.tiles : {};
  } else if (name === 'overlay.json') {
    M.overlay = j;
  } else if (name === 'spielerkarte.json') {
    M.share = j;
  }
}

// ---- pictures ------------------------------------------------------------------

function mapB64(s) {
  const bin = atob(String(s || ''));
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

// Transfers a picture in pieces; starts over when it changes meanwhile.
// Resolves to { rev, url } (an object address the caller releases).
async function mapPic(M, name, onProgress) {
  let parts = [];
  let offset = 0;
  let size = 1;
  let rev = '';
  while (offset < size) {
    const r = (await goCallOp('gs.map.pic', { id: M.g, name, offset })) || {};
    if (rev && r.rev !== rev) {
      parts = [];
      offset = 0;
      rev = r.rev;
      size = 1;
      if (onProgress) onProgress(0, mapNum(r.size));
      continue;
    }
    rev = r.rev;
    size = mapNum(r.size);
    const bytes = mapB64(r.data);
    if (!bytes.length) break;
    parts.push(bytes);
    offset += bytes.length;
    if (onProgress) onProgress(offset, size);
  }
  return { rev, url: URL.createObjectURL(new Blob(parts, { type: 'image/png' })) };
}

// Decodes a picture at an object address and releases the address.
function mapDecode(url) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => {
      URL.revokeObjectURL(url);
      resolve(img);
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error(mt('picBad')));
    };
    img.src = url;
  });
}

function mapMB(n) {
  return (n / 1048576).toFixed(1);
}

// The world picture. The transfer counts as running until the picture is
// decoded, so no poll starts a second one meanwhile; a picture that does not
// decode is not fetched again until its revision changes.
async function mapLoadImg(M) {
  M.loadingImg = true;
  let got = null;
  try {
    got = await mapPic(M, 'map.png', (d, t) => {
      if (mapAlive(M)) mapStatus(M, mt('loading', mapMB(d), mapMB(t)));
    });
    const img = await mapDecode(got.url);
    if (mapAlive(M)) {
      M.img = img;
      M.imgRev = got.rev;
      M.fitted = false;
      mapStatus(M, '');
      mapResize(M);
    }
  } catch (e) {
    if (got) M.imgBad = got.rev;
    if (mapAlive(M)) mapStatus(M, errText(e), true);
  } finally {
    M.loadingImg = false;
  }
}

async function mapLoadFog(M) {
  try {
    const got = await mapPic(M, 'fog.png');
    const img = await mapDecode(got.url);
    if (!mapAlive(M)) return;
    const n = img.naturalWidth || img.width;
    if (!n) return;
    const cv = document.createElement('canvas');
    cv.width = n;
    cv.height = n;
    const cx = cv.getContext('2d');
    cx.drawImage(img, 0, 0, n, n);
    const data = cx.getImageData(0, 0, n, n);
    const px = data.data;
    const gray = new Uint8Array(n * n);
    for (let i = 0; i < n * n; i++) {
      const v = px[i * 4];
      gray[i] = v;
      px[i * 4] = 43;
      px[i * 4 + 1] = 38;
      px[i * 4 + 2] = 33;
      px[i * 4 + 3] = 255 - v;
    }
    cx.putImageData(data, 0, 0);
    M.fogImg = cv;
    M.fogGray = gray;
    M.fogSize = n;
    M.fogRev = got.rev;
    mapDraw(M);
    mapHead(M);
    mapSide(M);
  } catch (e) {
    // the next poll at least 30 s after this start tries again
  }
}

// ---- view -----------------------------------------------------------------------

function mapResize(M) {
  const cv = M.canvas;
  // The map and its side list end inside the window, wherever the tab bar
  // above them (one row or two) lets them start.
  const top = M.area.getBoundingClientRect().top + window.scrollY;
  M.area.parentElement.style.setProperty('--mp-top', Math.round(top) + 'px');
  const r = M.area.getBoundingClientRect();
  const dpr = mapDpr();
  cv.width = Math.max(100, Math.floor(r.width * dpr));
  cv.height = Math.max(100, Math.floor(r.height * dpr));
  cv.style.width = r.width + 'px';
  cv.style.height = r.height + 'px';
  if (!M.fitted) {
    M.fitted = true;
    mapFit(M, false);
  } else mapDraw(M);
}

// Fits the whole world into the view. The member's own fit ends following
// and lets the pin go; a fit the page makes itself (the picture came late,
// the world's size changed) keeps both and goes back to what is followed,
// else to the pin.
function mapFit(M, own = true) {
  mapFitView(M, M.canvas.width, M.canvas.height);
  if (own) {
    M.follow = null;
    M.pin = null;
  } else {
    const p = M.follow != null && M.live ? mapList(M.live.players).find((q) => q.name === M.follow) : null;
    if (p) mapCenterOn(M, mapNum(p.x), mapNum(p.z), 1.5);
    else if (M.pin) mapCenterOn(M, M.pin.x, M.pin.z, 1.5);
  }
  mapSide(M);
  mapDraw(M);
  mapWanted(M);
}

function mapZoomAt(M, cx, cy, factor) {
  mapZoomView(M, cx, cy, factor);
  mapDraw(M);
}

function mapCenterOn(M, x, z, minScale) {
  if (!M.canvas) return;
  mapCenterView(M, x, z, M.canvas.width, M.canvas.height, minScale);
  mapDraw(M);
}

// ---- drawing --------------------------------------------------------------------

function mapDrawSoon(M) {
  if (M.drawSoon) return;
  M.drawSoon = requestAnimationFrame(() => {
    M.drawSoon = 0;
    mapDraw(M);
  });
}

function mapDraw(M) {
  if (S.map !== M || !M.canvas) return;
  const cv = M.canvas;
  const c = cv.getContext('2d');
  const dpr = mapDpr();
  const W = cv.width;
  const H = cv.height;
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.fillStyle = '#0b1a2b';
  c.fillRect(0, 0, W, H);
  const side = M.size * M.scale;
  let detail = null;
  if (M.img) {
    mapGround(M, c, W, H);
    detail = mapTilesWant(M, W, H);
  } else {
    const [cx, cy] = w2c(M, 0, 0);
    c.save();
    c.strokeStyle = 'rgba(120,180,255,.35)';
    c.setLineDash([6 * dpr, 6 * dpr]);
    c.beginPath();
    c.arc(cx, cy, (10000 / (2 * M.radius)) * side, 0, Math.PI * 2);
    c.stroke();
    c.restore();
  }
  c.textAlign = 'center';
  c.textBaseline = 'middle';
  // The markers are drawn layer by layer; their labels are gathered and
  // placed once all markers stand, then drawn above them.
  const F = { c, dpr, labels: [], markers: [], tips: [] };
  mapOverlay(M, c, W, H, dpr, !!detail, F);
  mapBasesDraw(M, c, W, H, dpr, F);
  locDraw(M, c, W, H, dpr, F);
  mapVehiclesShown(M).forEach((v, i) => {
    const [x, y] = w2c(M, mapNum(v.x), mapNum(v.z));
    if (mapOff(x, y, W, H, 50)) return;
    mapDot(c, x, y, 9 * dpr, 'rgba(10,30,60,.75)', '#7fd3ff', 1.2 * dpr);
    mapIcon(c, mapVehIcon(v.type), x, y, 12 * dpr, dpr);
    const id = 'v' + i;
    mapMarker(F, id, x, y, 9 * dpr);
    if (M.scale * dpr > 0.6) mapAsk(F, id, mapVehName(v.type), x, y, 9 * dpr, 17 * dpr, 10.5, '#bfe9ff', false, 20);
  });
  const hit = M.findHit != null ? M.findHit : null;
  for (const { p, color } of mapPlayersShown(M)) {
    const [x, y] = w2c(M, mapNum(p.x), mapNum(p.z));
    const name = String(p.name == null ? '' : p.name);
    if (!mapOff(x, y, W, H, 20 * dpr)) {
      const sp = mapPlayerSprite(color, p.public === false, dpr);
      c.drawImage(sp, Math.round(x - sp.width / 2), Math.round(y - sp.height / 2));
    }
    // The followed player and the search's hit wear a solid white ring.
    const marked = (M.follow != null && M.follow === p.name) || (hit != null && hit === p.name);
    if (marked) {
      c.strokeStyle = '#ffffff';
      c.lineWidth = 2 * dpr;
      c.beginPath();
      c.arc(x, y, 12.5 * dpr, 0, Math.PI * 2);
      c.stroke();
    }
    const id = 'p:' + name;
    const r = (marked ? 13 : p.public === false ? 10 : 8) * dpr;
    mapMarker(F, id, x, y, r);
    F.tips.push({ id, cx: x, cy: y, p });
    mapAsk(F, id, name, x, y, r, -17 * dpr, 12, color, true, marked ? 100 : 50);
  }
  if (M.pin) {
    const [x, y] = w2c(M, M.pin.x, M.pin.z);
    mapDot(c, x, y, 9 * dpr, 'rgba(0,0,0,.55)', '#ffffff', 2 * dpr);
    mapIcon(c, '📌', x, y, 12 * dpr, dpr);
    mapMarker(F, 'pin', x, y, 10 * dpr);
    if (M.pin.label) mapAsk(F, 'pin', M.pin.label, x, y, 10 * dpr, -18 * dpr, 12, '#ffffff', true, 90);
  }
  mapLabelsDraw(M, F, W, H);
}

// A player's marker, drawn once per colour into a small picture of its own:
// a dark disc, the player's colour on it, and a dashed ring for a player who
// does not share their position. Copying the picture costs a frame far less
// than drawing the circles anew for every player.
const mapSprites = new Map();

function mapPlayerSprite(color, hidden, dpr) {
  const key = color + '|' + hidden + '|' + dpr;
  let sp = mapSprites.get(key);
  if (sp) return sp;
  if (mapSprites.size > 600) mapSprites.clear();
  const half = Math.ceil(11 * dpr) + 1; // the ring's radius and half its width, and a pixel for smoothing
  sp = document.createElement('canvas');
  sp.width = sp.height = 2 * half;
  const c = sp.getContext('2d');
  mapDot(c, half, half, 8 * dpr, 'rgba(0,0,0,.6)');
  mapDot(c, half, half, 5.5 * dpr, color);
  if (hidden) {
    c.strokeStyle = '#ffffff';
    c.lineWidth = 1.5 * dpr;
    c.setLineDash([3 * dpr, 2 * dpr]);
    c.beginPath();
    c.arc(half, half, 10 * dpr, 0, Math.PI * 2);
    c.stroke();
  }
  mapSprites.set(key, sp);
  return sp;
}

// A marker as an obstacle for the labels.
function mapMarker(F, id, x, y, r) {
  F.markers.push({ id, box: [x - r, y - r, x + r, y + r] });
}

// Asks for a label of size px (× dpr) dy below its marker at (x, y) of radius r.
function mapAsk(F, id, text, x, y, r, dy, px, color, bold, prio) {
  const font = `${bold ? 'bold ' : ''}${px * F.dpr}px ${MAP_FONT_TEXT}`;
  const w = mapFontWidth(F.c, font, text) + 8 * F.dpr;
  F.labels.push({ id, text, x, y, r, dy, w, h: 16 * F.dpr, font, color, prio });
}

// Places and draws the frame's labels; the hovered marker's label, when it
// found no place of its own, comes last, over everything.
function mapLabelsDraw(M, F, W, H) {
  const c = F.c;
  const hover = M.hoverTip;
  M.lblIn = { labels: F.labels, markers: F.markers, W, H };
  M.tips = F.tips;
  const placed = mapPlaceLabels(F.labels, F.markers, W, H);
  M.labels = placed.map((e) => ({ id: e.l.id, text: e.l.text, box: e.box }));
  // Setting the font costs; the labels of one kind share theirs.
  let font = '';
  for (const e of placed) {
    if (e.l.font !== font) c.font = font = e.l.font;
    mapLabelBox(c, e.l.text, e.cx, e.cy, e.l.w, e.l.h, null, e.l.color);
  }
  M.hoverLabel = null;
  const l = hover != null && !placed.some((e) => e.l.id === hover) && F.labels.find((x) => x.id === hover);
  if (l) {
    const cy = l.y + l.dy;
    mapLabelBox(c, l.text, l.x, cy, l.w, l.h, l.font, l.color);
    M.hoverLabel = { id: l.id, text: l.text, box: [l.x - l.w / 2, cy - l.h / 2, l.x + l.w / 2, cy + l.h / 2] };
  } else if (F.hoverText) {
    const h = F.hoverText;
    c.font = h.font;
    const w = mapTextWidth(c, h.text) + 8 * F.dpr;
    mapLabelBox(c, h.text, h.x, h.y, w, 16 * F.dpr, h.font, h.color);
    M.hoverLabel = { id: 'loc', text: h.text, box: [h.x - w / 2, h.y - 8 * F.dpr, h.x + w / 2, h.y + 8 * F.dpr] };
  }
}

// Draws a picture of n × n pixels over the world square, only the part that
// lies on the canvas: zoomed in, the square is many times the canvas, and
// scaling all of it for every frame would cost the most of the frame.
function mapBlit(c, img, n, M, W, H) {
  const k = n / (M.size * M.scale); // picture pixels per canvas pixel
  const sx0 = Math.max(0, Math.floor(-M.ox * k));
  const sy0 = Math.max(0, Math.floor(-M.oy * k));
  const sx1 = Math.min(n, Math.ceil((W - M.ox) * k));
  const sy1 = Math.min(n, Math.ceil((H - M.oy) * k));
  if (sx1 <= sx0 || sy1 <= sy0) return;
  c.drawImage(img, sx0, sy0, sx1 - sx0, sy1 - sy0, M.ox + sx0 / k, M.oy + sy0 / k, (sx1 - sx0) / k, (sy1 - sy0) / k);
}

function mapOff(x, y, W, H, margin) {
  return x < -margin || y < -margin || x > W + margin || y > H + margin;
}

function mapDot(c, x, y, r, fill, ring, width) {
  c.beginPath();
  c.arc(x, y, r, 0, Math.PI * 2);
  c.fillStyle = fill;
  c.fill();
  if (ring) {
    c.strokeStyle = ring;
    c.lineWidth = width;
    c.stroke();
  }
}

function mapIcon(c, icon, x, y, px, dpr) {
  c.font = `${px}px ${MAP_FONT_ICON}`;
  c.fillStyle = '#ffffff';
  c.fillText(icon, x, y + dpr);
}

// Text widths by font and text: the same names are measured frame after
// frame, and measuring is a good part of drawing a label.
const mapWidths = new Map();

function mapTextWidth(c, text) {
  const key = c.font + '\n' + text;
  let w = mapWidths.get(key);
  if (w === undefined) {
    if (mapWidths.size > 4000) mapWidths.clear();
    w = c.measureText(text).width;
    mapWidths.set(key, w);
  }
  return w;
}

// The width of a text in a font; the canvas's font is set only to measure
// a text not measured before.
function mapFontWidth(c, font, text) {
  const key = font + '\n' + text;
  let w = mapWidths.get(key);
  if (w === undefined) {
    if (mapWidths.size > 4000) mapWidths.clear();
    c.font = font;
    w = c.measureText(text).width;
    mapWidths.set(key, w);
  }
  return w;
}

// A label: the text on a dark box w × h (the text's width and 8 × dpr, and
// 16 × dpr) centred on (x, y). Names from players are drawn as plain text;
// the canvas reads no markup.
function mapLabelBox(c, text, x, y, w, h, font, color) {
  if (font) c.font = font;
  c.fillStyle = 'rgba(0,0,0,.6)';
  c.fillRect(x - w / 2, y - h / 2, w, h);
  c.fillStyle = color;
  c.fillText(text, x, y);
}

// The overlay layers from overlay.json.
function mapOverlay(M, c, W, H, dpr, detail, F) {
  const o = M.overlay || {};
  const ppm = mapPxPerM(M);
  if (!detail) {
    c.fillStyle = 'rgba(226,196,132,.9)';
    for (const r of Array.isArray(o.roads) ? o.roads : []) {
      if (!Array.isArray(r)) continue;
      const x = mapNum(r[0]);
      const z = mapNum(r[1]);
      const [cx, cy] = w2c(M, x, z);
      if (mapOff(cx, cy, W, H, 30)) continue;
      if (M.preview && !mapExplored(M, x, z)) continue;
      c.beginPath();
      c.arc(cx, cy, Math.max(1.4 * dpr, mapNum(r[2]) * ppm), 0, Math.PI * 2);
      c.fill();
    }
  }
  if (!M.preview && ppm > 0.08) {
    mapList(o.workbenches).forEach((b, i) => {
      const [x, y] = w2c(M, mapNum(b.x), mapNum(b.z));
      if (mapOff(x, y, W, H, 40)) return;
      mapDot(c, x, y, 7 * dpr, b.admin ? 'rgba(90,60,10,.85)' : 'rgba(0,0,0,.6)');
      mapIcon(c, '🔨', x, y, 10 * dpr, dpr);
      mapMarker(F, 'w' + i, x, y, 7 * dpr);
      if (ppm > 0.35) mapAsk(F, 'w' + i, b.name ? String(b.name) : mt('bench'), x, y, 7 * dpr, 15 * dpr, 10.5, b.admin ? '#ffcf5a' : '#e8e0cc', false, 10);
    });
  }
  mapList(o.places).forEach((p, i) => {
    const wx = mapNum(p.x);
    const wz = mapNum(p.z);
    if (M.preview && !mapExplored(M, wx, wz)) return;
    const [x, y] = w2c(M, wx, wz);
    if (mapOff(x, y, W, H, 80)) return;
    mapDot(c, x, y, 10 * dpr, 'rgba(60,35,5,.8)', '#ffcf5a', 1.4 * dpr);
    mapIcon(c, '🏘', x, y, 12 * dpr, dpr);
    mapMarker(F, 'o' + i, x, y, 10 * dpr);
    mapAsk(F, 'o' + i, String(p.name == null ? '' : p.name), x, y, 10 * dpr, 20 * dpr, 12, '#ffcf5a', true, 40);
  });
}

// The places layer; fills locDrawn for the hover test.
function locDraw(M, c, W, H, dpr, F) {
  M.locDrawn = [];
  let hovered = null;
  locShown(M).forEach((l, i) => {
    const [x, y] = w2c(M, mapNum(l.x), mapNum(l.z));
    if (mapOff(x, y, W, H, 50)) return;
    const info = locCatInfo(locCat(l.id));
    const r = (info.big ? 10 : 7.5) * dpr;
    mapDot(c, x, y, r, 'rgba(0,0,0,.55)');
    mapIcon(c, locIcon(l), x, y, (info.big ? 13 : 10) * dpr, dpr);
    const entry = { l, cx: x, cy: y };
    M.locDrawn.push(entry);
    mapMarker(F, 'l' + i, x, y, r);
    if (l === M.hover) hovered = entry;
    else if (M.scale * dpr > (info.big ? 0.25 : 0.9)) {
      mapAsk(F, 'l' + i, locName(l), x, y, r, (info.big ? 18 : 15) * dpr, 11, info.big ? '#ffffff' : '#d8d2c4', false, info.big ? 30 : 15);
    }
  });
  if (hovered && M.hoverTip == null) {
    const l = hovered.l;
    const text = locName(l) + '  ·  ' + locCatName(locCat(l.id)) + '  ·  X ' + Math.round(mapNum(l.x)) + '  Z ' + Math.round(mapNum(l.z));
    F.hoverText = { text, x: hovered.cx, y: hovered.cy + 20 * dpr, font: `${11.5 * dpr}px ${MAP_FONT_TEXT}`, color: '#ffe08a' };
  }
}

// Detail tiles: draws the cached ones in view and asks for the missing ones.
// A failed request keeps its keys marked, so the 8 s guard holds, and the
// next request waits longer after each failure in a row.
// The ground of the view (the world picture, the detail tiles and the fog)
// is drawn into a picture of its own and kept while the view and what lies
// on it stay: a frame that only moves players, labels or the hover copies
// it once instead of scaling the pictures and hundreds of tiles anew.
function mapGround(M, c, W, H) {
  const fog = M.fogImg && (M.fogOn || M.preview) ? M.fogImg : null;
  const key = [M.ox, M.oy, M.scale, W, H, M.tileRev].join(' ');
  let g = M.ground;
  if (!g || g.key !== key || g.img !== M.img || g.fog !== fog || g.idx !== M.tileIdx || g.tiles !== M.tileImgs) {
    const cv = g && g.cv.width === W && g.cv.height === H ? g.cv : document.createElement('canvas');
    cv.width = W;
    cv.height = H;
    const gc = cv.getContext('2d');
    gc.fillStyle = '#0b1a2b';
    gc.fillRect(0, 0, W, H);
    gc.imageSmoothingEnabled = true;
    mapBlit(gc, M.img, M.img.naturalWidth || M.size, M, W, H);
    mapTiles(M, gc, W, H);
    if (fog) mapBlit(gc, fog, M.fogSize, M, W, H);
    g = M.ground = { key, img: M.img, fog, idx: M.tileIdx, tiles: M.tileImgs, cv };
  }
  c.drawImage(g.cv, 0, 0);
}

// The detail tiles the view shows; the frame's tile range, or null when the
// view is not zoomed in far enough for tiles.
function mapTiles(M, c, W, H) {
  const r = mapDetail(M, W, H);
  if (!r) return null;
  const ppm = mapPxPerM(M);
  const side = Math.ceil(64 * ppm) + 1;
  for (let zz = r.z0; zz <= r.z1; zz++) {
    for (let zx = r.x0; zx <= r.x1; zx++) {
      const t = M.tileImgs.get(zx + '_' + zz);
      if (!t || !Object.prototype.hasOwnProperty.call(M.tileIdx, zx + '_' + zz)) continue;
      const [x, y] = w2c(M, 64 * zx - 32, 64 * zz + 32);
      c.drawImage(t.img, Math.floor(x), Math.floor(y), side, side);
    }
  }
  return r;
}

// The frame's tile range (null without detail), asking for the tiles of the
// view that are missing when no request is under way.
function mapTilesWant(M, W, H) {
  const r = mapDetail(M, W, H);
  if (!r) return null;
  const now = Date.now();
  if (!M.tileBusy && now >= M.tileAfter) {
    const keys = mapTilesWanted(M, r, now);
    if (keys.length) mapTileFetch(M, keys, now);
  }
  return r;
}

// A tile arrived: the newest entry of the cache, which drops its oldest
// arrival beyond 1500 tiles.
function mapTileStore(M, key, rev, img) {
  M.tileRev = (M.tileRev || 0) + 1; // the kept ground is drawn anew
  M.tilePend.delete(key);
  M.tileImgs.delete(key);
  M.tileImgs.set(key, { rev, img });
  if (M.tileImgs.size > MAP_TILE_CACHE) M.tileImgs.delete(M.tileImgs.keys().next().value);
}

// Marks the keys as asked for now. Marks older than the guard hold nothing
// back any more and go, so a long pan over tiles that never come (left out
// of answers) does not pile them up.
function mapTileMark(M, keys, now) {
  for (const [k, t] of M.tilePend) if (now - t >= MAP_TILE_MS) M.tilePend.delete(k);
  for (const k of keys) M.tilePend.set(k, now);
}

async function mapTileFetch(M, keys, now) {
  mapTileMark(M, keys, now);
  M.tileBusy = true;
  try {
    const r = (await goCallOp('gs.map.tiles', { id: M.g, keys })) || {};
    M.tileFails = 0;
    M.tileAfter = 0;
    const tiles = r.tiles && typeof r.tiles === 'object' ? r.tiles : {};
    await Promise.all(Object.keys(tiles).map(async (key) => {
      const t = tiles[key] || {};
      try {
        const img = await mapDecode(URL.createObjectURL(new Blob([mapB64(t.data)], { type: 'image/png' })));
        mapTileStore(M, key, t.rev, img);
        mapDrawSoon(M);
      } catch (e) {
        // a tile that does not decode is asked for again after the guard
      }
    }));
  } catch (e) {
    M.tileFails++;
    M.tileAfter = Date.now() + Math.min(MAP_BACKOFF_MAX, 1000 * 2 ** Math.min(M.tileFails, 16));
  } finally {
    M.tileBusy = false;
    if (mapAlive(M)) mapDrawSoon(M);
  }
}

// ---- head line and side list ------------------------------------------------------

function mapHead(M) {
  const parts = [];
  const world = (M.live && M.live.world) || (M.meta && M.meta.world) || '';
  if (world) parts.push(String(world));
  if (M.live && M.live.day != null) parts.push(mt('day', M.live.day, M.live.dayFraction == null ? null : mapNum(M.live.dayFraction)));
  if (M.live) {
    const age = Math.round((Date.now() - M.lastChange) / 1000);
    parts.push(age > 20 ? mt('stale', age) : mt('live'));
  }
  if (M.fogGray) {
    const share = mapExploredShare(M.fogGray, M.fogSize, M.radius);
    if (share != null) parts.push(mt('explored', fmtNum(share * 100, 1)));
  }
  const info = mapEl(M, 'mpInfo');
  if (info) info.textContent = parts.join('  ·  ');
  const seed = mapEl(M, 'mpSeed');
  if (seed) {
    const s = mapSeedOf(M);
    seed.hidden = !s || M.preview;
    const text = '🌱 ' + mt('seed') + ': ' + s;
    if (seed.textContent !== text) seed.textContent = text;
  }
}

function mapPos(x, z) {
  return esc(mt('pos', Math.round(mapNum(x)), Math.round(mapNum(z))));
}

function mapSide(M) {
  const title = mapEl(M, 'mpSideTitle');
  const list = mapEl(M, 'mpList');
  if (!title || !list) return;
  const all = mapList(M.live && M.live.players);
  const shown = mapPlayersShown(M);
  const found = new Set(mapFound(shown, M.find).map((e) => e.p));
  let html = '';
  if (!M.preview) {
    title.textContent = mt('players', all.length);
    if (!all.length) html += `<div class="mp-empty">${esc(M.live ? mt('nobody') : mt('waiting'))}</div>`;
    else if (!found.size) html += `<div class="mp-empty">${esc(mt('findNone'))}</div>`;
    shown.forEach(({ p, color }, i) => {
      if (!found.has(p)) return;
      const marks = (p.public !== true ? ` <span title="${esc(mt('hidden'))}">👁</span>` : '') +
        (p.dead ? ' ☠' : '') + (p.pvp ? ' ⚔' : '') + (p.inBed ? ' 💤' : '');
      let hp = '';
      if (p.hp != null && mapNum(p.maxHp) !== 0) {
        const pct = Math.min(100, Math.max(0, (mapNum(p.hp) / mapNum(p.maxHp)) * 100));
        hp = `<div class="mp-hp">❤ ${Math.round(mapNum(p.hp))} / ${Math.round(mapNum(p.maxHp))}</div>` +
          `<div class="mp-hpbar"><i style="width:${pct}%"></i></div>`;
      }
      html += `<div class="mp-row${M.follow === p.name ? ' sel' : ''}" role="button" tabindex="0" data-act="mapRow" data-kind="pl" data-i="${i}">` +
        `<div><span style="color:${color}">●</span> <b>${esc(p.name)}</b>${marks}</div>${hp}<div class="mp-pos">${mapPos(p.x, p.z)}</div></div>`;
    });
  } else {
    title.textContent = mt('online', all.length);
    html += `<div class="mp-hint">${esc(mt('previewHint'))}</div>`;
    if (shown.length) {
      html += `<div class="mp-sub">${esc(mt('players', shown.length))}</div>`;
      shown.forEach(({ p, color }, i) => {
        if (!found.has(p)) return;
        html += `<div class="mp-row" role="button" tabindex="0" data-act="mapRow" data-kind="pl" data-i="${i}"><span style="color:${color}">●</span> ${esc(p.name)}` +
          `<div class="mp-pos">${mapPos(p.x, p.z)}</div></div>`;
      });
    }
  }
  const veh = mapVehiclesShown(M);
  if (veh.length) {
    html += `<div class="mp-sub">${esc(mt('vehTitle', veh.length))}</div>`;
    veh.forEach((v, i) => {
      html += `<div class="mp-row" role="button" tabindex="0" data-act="mapRow" data-kind="veh" data-i="${i}">${mapVehIcon(v.type)} ${esc(mapVehName(v.type))}` +
        `<div class="mp-pos">${mapPos(v.x, v.z)}</div></div>`;
    });
  }
  // A poll draws the rows anew: the keyboard stays on the row it was on.
  const f = document.activeElement;
  const keep = f && list.contains(f) && f.dataset ? `[data-kind="${f.dataset.kind}"][data-i="${f.dataset.i}"]` : '';
  list.innerHTML = html;
  const again = keep && list.querySelector(keep);
  if (again) again.focus();
  mapShareBox(M);
}

// ---- places menu --------------------------------------------------------------------

act('mapLocBtn', (el) => {
  const M = mapOf(el);
  if (!M) return;
  const menu = mapEl(M, 'mpLocMenu');
  if (!menu.hidden) {
    menu.hidden = true;
    return;
  }
  mapLocMenu(M);
  menu.hidden = false;
});

// A click anywhere outside the places button and its menu closes the menu.
document.addEventListener('click', (ev) => {
  const M = S.map;
  if (!M || !M.el || !M.el.isConnected) return;
  const menu = M.el.querySelector('#mpLocMenu');
  if (!menu || menu.hidden) return;
  const t = ev.target;
  // A control of the menu drawn anew by its own click is no longer in it.
  if (t instanceof Element && (!t.isConnected || menu.contains(t) || t.closest('#mpLoc'))) return;
  menu.hidden = true;
});

function mapLocMenu(M) {
  const menu = mapEl(M, 'mpLocMenu');
  if (!menu) return;
  const counts = {};
  for (const l of mapLocations(M)) counts[locCat(l.id)] = (counts[locCat(l.id)] || 0) + 1;
  menu.innerHTML = LOC_CATS.map((c) => `<label class="mp-mrow"><input type="checkbox" data-cat="${c.key}"${M.locCats[c.key] ? ' checked' : ''}>` +
    `<span>${c.icon}</span><span class="mp-mname">${esc(locCatName(c.key))}</span><span class="mp-mn">${counts[c.key] || 0}</span></label>`).join('') +
    `<div class="mp-mbtns"><button class="btn mini" data-all="1">${esc(mt('locAll'))}</button><button class="btn mini" data-all="0">${esc(mt('locNone'))}</button></div>`;
  for (const box of menu.querySelectorAll('input[data-cat]')) {
    box.addEventListener('change', () => {
      M.locCats[box.dataset.cat] = box.checked;
      locCatsSave(M);
      mapTools(M);
      mapDraw(M);
    });
  }
  for (const b of menu.querySelectorAll('[data-all]')) {
    b.addEventListener('click', () => {
      for (const c of LOC_CATS) M.locCats[c.key] = b.dataset.all === '1';
      locCatsSave(M);
      mapTools(M);
      mapLocMenu(M);
      mapDraw(M);
      // The menu drawn anew keeps the focus on the same button, so that
      // Escape still closes just the menu.
      const again = mapEl(M, 'mpLocMenu').querySelector(`[data-all="${b.dataset.all}"]`);
      if (again) again.focus();
    });
  }
}

// ---- share box and saving ------------------------------------------------------------

function mapShareBox(M) {
  const box = mapEl(M, 'mpShare');
  if (!box) return;
  if (!M.canShare || M.preview || !M.share) {
    box.innerHTML = '';
    M.shareBuilt = null;
    return;
  }
  const sig = JSON.stringify([M.share, M.shareBusy]);
  if (box.innerHTML && sig === M.shareBuilt) return;
  M.shareBuilt = sig;
  const s = M.share;
  const dis = M.shareBusy ? ' disabled' : '';
  const n = Array.isArray(s.orteAus) ? s.orteAus.length : 0;
  const chk = (f, key) => `<label class="chk"><input type="checkbox" data-f="${f}"${s[f] === true ? ' checked' : ''}${dis}> ${esc(mt(key))}</label>`;
  box.innerHTML = `<div class="mp-sub">${esc(mt('shareTitle'))}</div>${chk('gefaehrte', 'shareVeh')}${chk('orte', 'shareLoc')}${chk('spieler', 'sharePl')}` +
    `<button class="btn mini" id="mpPick"${M.shareBusy || s.orte !== true ? ' disabled' : ''}>${esc(mt('locPick', n))}</button>` +
    `<div class="mp-hint">${esc(mt('shareHint'))}</div><div class="mp-saved" id="mpSaved"></div>`;
  for (const el of box.querySelectorAll('input[data-f]')) {
    el.addEventListener('change', () => {
      mapShareSave(M, Object.assign({}, M.share, { [el.dataset.f]: el.checked }));
    });
  }
  box.querySelector('#mpPick').addEventListener('click', () => mapLocDlg(M));
}

async function mapShareSave(M, next) {
  if (M.shareBusy) return false;
  const prev = M.share;
  M.shareBusy = true;
  M.shareEpoch++;
  M.share = next;
  mapShareBox(M);
  let ok = false;
  let err = null;
  try {
    const r = (await goCallOp('gs.map.share', { id: M.g, share: next })) || {};
    M.share = r.share && typeof r.share === 'object' ? r.share : next;
    ok = true;
  } catch (e) {
    M.share = prev;
    err = e;
  }
  M.shareBusy = false;
  M.shareEpoch++;
  if (mapAlive(M)) {
    mapShareBox(M);
    mapDraw(M);
    const saved = mapEl(M, 'mpSaved');
    if (ok && saved) saved.textContent = mt('shareSaved');
  }
  if (err) fail(err);
  return ok;
}

// The dialog of the places players never see.
function mapLocDlg(M) {
  const locs = mapLocations(M);
  const groups = locGroups(locs);
  const share = mapShare(M);
  const katAus = new Set(Array.isArray(share.katAus) ? share.katAus : []);
  const typAus = new Set(Array.isArray(share.typAus) ? share.typAus : []);
  let body = '';
  if (!groups.length) body = `<div class="note">${esc(mt('locDlgNoData'))}</div>`;
  for (const gr of groups) {
    const k = gr.cat.key;
    body += `<div class="mp-dcat"><div class="mp-dhead"><label class="chk"><input type="checkbox" data-dcat="${k}"${katAus.has(k) ? '' : ' checked'}> ` +
      `${gr.cat.icon} ${esc(locCatName(k))} (${gr.total})</label><button class="btn mini" data-types="${k}">${esc(mt('locDlgTypes', gr.kinds.length))}</button></div>` +
      `<div class="mp-dkinds" data-kinds="${k}" hidden>` +
      gr.kinds.map((t) => `<label class="chk" title="${esc(t.id)}"><input type="checkbox" data-kind="${esc(t.id)}" data-of="${k}"${typAus.has(t.id) ? '' : ' checked'}${katAus.has(k) ? ' disabled' : ''}> ` +
        `${esc(t.name)} (${t.n})</label>`).join('') + '</div></div>';
  }
  return dialog(`<h3>${esc(mt('locDlgTitle'))}</h3><div class="mp-hint">${esc(mt('locDlgHint'))}</div><div class="mp-dlist">${body}</div>` +
    `<div class="buttons"><button class="btn" data-no>${L('cancel')}</button><button class="btn primary" data-yes>${L('save')}</button></div>`,
  (box, close) => {
    for (const b of box.querySelectorAll('[data-types]')) {
      b.addEventListener('click', () => {
        const list = box.querySelector(`[data-kinds="${b.dataset.types}"]`);
        list.hidden = !list.hidden;
      });
    }
    for (const c of box.querySelectorAll('[data-dcat]')) {
      c.addEventListener('change', () => {
        for (const k of box.querySelectorAll(`[data-of="${c.dataset.dcat}"]`)) k.disabled = !c.checked;
      });
    }
    box.querySelector('[data-no]').addEventListener('click', () => close(false));
    const yes = box.querySelector('[data-yes]');
    yes.addEventListener('click', async () => {
      if (yes.disabled) return;
      const catOff = new Set([...box.querySelectorAll('[data-dcat]')].filter((c) => !c.checked).map((c) => c.dataset.dcat));
      const typOff = new Set([...box.querySelectorAll('[data-kind]')].filter((c) => !c.checked).map((c) => c.dataset.kind));
      const lists = locDlgLists(locs, catOff, typOff);
      working(yes, true);
      const ok = await mapShareSave(M, Object.assign({}, M.share || mapShare(M), lists));
      working(yes, false);
      if (ok) close(true);
    });
  });
}
