'use strict';
// The servers section's list: the poll that keeps every server record fresh
// (and, through drawServers, the detail view while one is open) and the
// tiles. A redraw with the same servers moves only their live figures.

S.err = ''; // message of the last failed list poll
S.listGen = 0; // the newest list poll; answers of older ones are dropped
S.listLoaded = false; // a list poll has answered since the page started
S.listAt = 0; // when the last list poll succeeded (ms since 1970): the age of S.list
S.listSince = 0; // when the list poll under way began; 0 while none is
S.staleTimer = 0; // moves the stale note's age along while it shows

const LIST_MS = 3000;
const LIST_FAIL_MS = 8000;
const RIGHTS_POLLS = 20; // list polls between two quiet checks of the member's rights

// The rights the list grants, as one text to compare.
function listRights(list) {
  return JSON.stringify((list || []).map((g) => [g && g.id, g && g.perms]));
}
// A poll still unanswered after this long counts as hung: the data on screen
// is stale just as after a failure, and the member is told so.
const LIST_HANG_MS = 10000;
const STALE_TICK_MS = 1000;

// The list poll is the screen's one chain: the servers section shown, a
// member record loaded, and this call the newest.
function listShown() {
  return S.top === 'servers' && !!S.me;
}

async function loadList() {
  clearTimeout(S.timer);
  S.timer = 0;
  if (!listShown()) return;
  const gen = ++S.listGen;
  let ok = true;
  S.listSince = Date.now();
  staleWatch(S.err ? STALE_TICK_MS : LIST_HANG_MS);
  const dropped = () => {
    if (gen !== S.listGen) return true; // a newer poll owns listSince
    if (listShown()) return false;
    S.listSince = 0;
    return true;
  };
  try {
    const r = await goCallOp('gs.list', null);
    if (dropped()) return;
    S.listSince = 0;
    const rights = listRights(S.list);
    S.list = Array.isArray(r) ? r.filter((g) => g && typeof g === 'object') : [];
    // Rights given or taken show in the servers' records at once; the
    // member's own record (the navigation's sections) follows then, and
    // now and then anyway.
    if ((S.listLoaded && rights !== listRights(S.list)) || S.listN % RIGHTS_POLLS === 0) callPane('refreshRights');
    S.listLoaded = true;
    S.listAt = Date.now();
    const recovered = !!S.err;
    if (recovered || S.listN % 40 === 0) checkUpdate();
    if (!recovered) S.listN++;
    S.err = '';
    callPane('notifyList', S.list);
  } catch (e) {
    if (dropped()) return;
    S.listSince = 0;
    S.err = errText(e) || L('error');
    ok = false;
  }
  staleWatch(ok ? 0 : STALE_TICK_MS);
  sparkNote(ok);
  try {
    drawServers();
  } catch (e) {
    console.error(e); // a pane that failed to draw must not end the poll
  }
  clearTimeout(S.timer);
  S.timer = setTimeout(loadList, ok ? LIST_MS : LIST_FAIL_MS);
}

function drawServers() {
  if (S.view === 'detail') return drawDetail();
  closePane();
  S.drawn = '';
  const head = `<h2>${L('mine')}</h2><p class="quiet">${L('mine_hint')}</p>`;
  if (S.listLang !== LANG) $('#main').innerHTML = ''; // a language switch draws all anew
  S.listLang = LANG;
  const err = staleNote();
  const grid = $('#gsTiles');
  // A redraw with the same servers in the same order moves only the live
  // figures of each tile in place: the meters animate to their new width,
  // and keyboard focus on a tile survives the poll.
  if (grid && grid.isConnected && grid.children.length === S.list.length &&
      S.list.every((g, i) => grid.children[i].dataset.id === String(g.id))) {
    const note = $('#gsErr');
    if (note._err !== err) {
      note.innerHTML = err;
      note._err = err;
    }
    S.list.forEach((g, i) => {
      tileUpdate(grid.children[i], g);
      sparkTile(grid.children[i], g);
    });
    return;
  }
  const body = S.list.length
    ? `<div class="tiles" id="gsTiles">${S.list.map((g) => `<button class="tile" data-act="gsOpen" data-id="${esc(g.id)}">${tileInner(g)}</button>`).join('')}</div>`
    : S.listLoaded ? `<div class="note">${L('none')}</div>` : `<p class="quiet">${L('loading')}</p>`;
  showMain(`${head}<div id="gsErr">${err}</div>${body}`);
  $('#gsErr')._err = err;
  const tiles = $('#gsTiles');
  if (tiles) {
    S.list.forEach((g, i) => {
      tiles.children[i]._sig = tileSig(g);
      sparkTile(tiles.children[i], g);
    });
  }
}

// ---- stale data ---------------------------------------------------------------

// The note over data that a failed or hung poll left stale: the reason and
// the age of what is shown. Empty while the list is fresh.
function staleNote() {
  const hung = S.listSince && Date.now() - S.listSince >= LIST_HANG_MS;
  if (!S.err && !hung) return '';
  const why = S.err ? esc(S.err) : L('gs_hung');
  const age = S.listAt ? `<div class="small">${L('gs_stale', esc(clock(S.listAt)), esc(fmtAge(Date.now() - S.listAt)))}</div>` : '';
  return `<div class="note err stale">${why}${age}</div>`;
}

// Puts the stale note where the servers screen shows it: over the tiles, or
// over the left card of the detail view. Nothing else is drawn.
function staleShow() {
  const el = $('#gsErr') || $('#dStale');
  if (!el) return;
  const html = staleNote();
  if (el._err !== html) {
    el.innerHTML = html;
    el._err = html;
  }
}

// Runs staleTick after ms (0: not at all). A hung poll gives no answer that
// would draw the note, and a shown note's age moves on between polls.
function staleWatch(ms) {
  clearTimeout(S.staleTimer);
  S.staleTimer = ms ? setTimeout(staleTick, ms) : 0;
}

function staleTick() {
  S.staleTimer = 0;
  if (!listShown()) return;
  staleShow();
  if (S.err || S.listSince) staleWatch(STALE_TICK_MS);
}

function playersPlain(g) {
  return (Number(g.players) < 0 ? '–' : String(g.players)) + ' / ' + (g.maxPlayers == null ? '' : String(g.maxPlayers));
}

function tileInner(g) {
  let h = `<span class="ghead">${iconBox(g)}<span class="gname"><b>${bidi(gsName(g), true)}</b>` +
    `<span class="quiet small">${bidi(g.recipeName, true)}</span></span>${badge(g)}</span>` +
    `<span class="mono small quiet gaddr">${bidi(gsAddr(g))}</span>`;
  const live = g.live;
  if (live && typeof live === 'object') {
    h += meter(L('cpu'), live.cpu, esc(Math.round(Number(live.cpu) || 0)) + ' %');
    h += meter(L('ram'), ramPct(live), esc(fmtB(live.memUsed)));
  }
  if (g.players != null) h += kv(L('players'), esc(playersPlain(g)));
  return h + sparkSlot(g);
}

// What decides a tile's structure; the rest moves in place.
function tileSig(g) {
  const live = !!g.live && typeof g.live === 'object';
  return [gsName(g), g.recipeName, badge(g), gsAddr(g), g.icon, g.color, live, g.players != null].join('\u0001');
}

function tileUpdate(el, g) {
  const sig = tileSig(g);
  if (el._sig !== sig) {
    el.innerHTML = tileInner(g);
    el._sig = sig;
    el._parts = null;
    return;
  }
  // The nodes a poll moves, found once per drawing of the tile.
  let parts = el._parts;
  if (!parts) {
    parts = el._parts = { meters: Array.from(el.querySelectorAll('.meter'), tileMeterParts), players: el.querySelector('.kv > :last-child') };
  }
  const live = g.live;
  if (live && typeof live === 'object' && parts.meters.length === 2) {
    tileMeter(parts.meters[0], live.cpu, Math.round(Number(live.cpu) || 0) + ' %');
    tileMeter(parts.meters[1], ramPct(live), fmtB(live.memUsed));
  }
  if (g.players != null) tileText(parts.players, playersPlain(g));
}

function tileText(el, text) {
  if (el && el.textContent !== text) el.textContent = text;
}

function tileMeterParts(m) {
  return { bar: m.querySelector('.bar i'), value: m.lastElementChild, p: null, c: null };
}

// Moves a meter drawn by meter() to a new level and value.
function tileMeter(m, p, text) {
  const w = clampPct(p);
  if (m.bar && m.p !== w) {
    m.bar.style.width = w + '%';
    m.p = w;
    const c = col(p);
    if (m.c !== c) {
      m.bar.style.background = c;
      m.c = c;
    }
  }
  tileText(m.value, text);
}

act('gsOpen', (el) => {
  S.view = 'detail';
  S.sel = el.dataset.id;
  S.tab = 'status';
  S.drawn = '';
  drawDetail();
});
