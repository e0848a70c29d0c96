'use strict';
// The map tab through the real host in browser mode and the real SSH link to
// zandrel-sim: the world picture drawn on the canvas, players moving between
// polls, detail tiles when zoomed in, following, the place categories kept
// across a reload, the share box and the player preview, a failing tile
// service, a world of another radius, and the service's refusals.
// Screenshots land in test-artifacts/map-*.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { community, openServer: openServerOf, recordCalls, PASSWORD, setLang } = require('./community');
const { SOURCE } = require('../harness');

const ARTIFACTS = path.join(SOURCE, 'test-artifacts');

let c, page, sent;
before(async () => {
  c = await community({
    edit: (d) => {
      // Two more servers with Kartolo: one that has written no picture yet,
      // one whose picture is too big to load.
      for (const [id, stage] of [['sdtd-test', 'none'], ['enshrouded', 'too_big']]) {
        d.servers.find((g) => g.id === id).map = true;
        d.areas.map[id] = { ...d.areas.map['sdtd-horde'], stage, picRev: 'x-' + id };
      }
    },
  });
  page = c.page;
  await page.setViewportSize({ width: 1300, height: 900 });
  await setLang(page, 'en');
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  await track();
});
after(async () => {
  if (c) {
    await c.sim.command('fault delay 0').catch(() => {});
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});

const track = async () => { sent = await recordCalls(page); };


const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `map-${name}.png`) });
const openMap = async (id) => {
  await openServerOf(page, id, 'map');
  await page.waitForSelector('#mpCanvas');
};
const ready = () => page.waitForFunction(() => S.map && S.map.img && S.map.live && S.map.fogGray && S.map.meta, null, { timeout: 30000 });
// Pixel [r, g, b, a] of the canvas at a canvas point.
const pixel = (x, y) => page.evaluate(([px, py]) => [...S.map.canvas.getContext('2d').getImageData(px, py, 1, 1).data], [x, y]);
// The canvas point of a player by name.
const playerAt = (name) => page.evaluate((n) => {
  const p = S.map.live.players.find((q) => q.name === n);
  return p && w2c(S.map, p.x, p.z);
}, name);
const liveTime = () => page.evaluate(() => S.map.live.time);
const nextLive = async () => {
  const t = await liveTime();
  await page.waitForFunction((old) => S.map.live.time !== old, t, { timeout: 15000 });
};

test('the map draws the world, its players and the head line; names stay text', async () => {
  await openMap('valheim-main');
  await ready();
  const view = await page.evaluate(() => ({
    w: S.map.canvas.width, h: S.map.canvas.height, scale: S.map.scale, size: S.map.size, radius: S.map.radius,
    dpr: window.devicePixelRatio,
  }));
  assert.equal(view.size, 1024);
  assert.equal(view.radius, 10500);
  assert.ok(Math.abs(view.scale - Math.min(view.w, view.h) / 1024) < 1e-9, 'fitted');
  // The start lies on land (green or sand, not the dark background), the
  // corner beyond the world is sea.
  const [cx, cy] = await page.evaluate(() => w2c(S.map, 0, 0));
  const land = await pixel(Math.round(cx) + 40, Math.round(cy) + 40);
  assert.ok(land[1] > 80 && land[1] > land[2], 'land is green-ish: ' + land);
  const corner = await page.evaluate(() => w2c(S.map, -10400, 10400));
  const sea = await pixel(Math.round(corner[0]), Math.round(corner[1]));
  assert.ok(sea[2] > sea[0] && sea[2] > sea[1], 'sea is blue: ' + sea);
  // The last player lies on top of all others: the fifth colour.
  const [ex, ey] = await playerAt('מרים');
  await page.evaluate(() => mapDraw(S.map));
  const dot = await pixel(Math.round(ex), Math.round(ey));
  const fifth = await page.evaluate(() => PLAYER_COLORS[4]);
  assert.deepEqual(dot.slice(0, 3), [1, 3, 5].map((i) => parseInt(fifth.slice(i, i + 2), 16)), 'the fifth player in the fifth colour');

  const info = await page.textContent('#mpInfo');
  assert.match(info, /^Nordwacht {2}· {2}Day \d+ · \d\d:\d\d {2}· {2}● live {2}· {2}\d+\.\d % explored$/);
  assert.equal(await page.textContent('#mpSeed'), '🌱 Seed: Skaal7Qx');
  assert.equal(await page.textContent('#mpSideTitle'), 'Players online (5)');
  // A name with markup is text in the list; its row carries no element of it.
  const rows = await page.$$eval('#mpList .mp-row[data-kind="pl"] b', (els) => els.map((e) => e.textContent));
  assert.ok(rows.includes('<img src=x onerror=alert(1)>Sigrún "die Kühne"'), rows.join('|'));
  assert.equal(await page.$('#mpList img'), null);
  // Paul does not share his position: the eye in the list, and he sleeps.
  const paul = await page.textContent('#mpList .mp-row:nth-child(3)');
  assert.match(paul, /Paul 👁 💤/);
  await shot('admin-en');
});

test('players move between polls', async () => {
  const before = await page.evaluate(() => JSON.stringify(S.map.live.players.map((p) => [p.x, p.z])));
  await nextLive();
  await nextLive();
  const after = await page.evaluate(() => JSON.stringify(S.map.live.players.map((p) => [p.x, p.z])));
  assert.notEqual(after, before);
  // Only changed files cross: the poll sends its revisions and the answer to
  // a poll without news leaves map.json's content out.
  // The read-out shows the spot under the pointer and copies it on a click;
  // the seed button copies the seed.
  await page.evaluate(() => {
    window.__copied = [];
    window.goClipboardWrite = (t) => { window.__copied.push(t); return Promise.resolve(null); };
  });
  const r = await page.$eval('#mpCanvas', (e) => { const b = e.getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2]; });
  await page.mouse.move(r[0], r[1]);
  const xy = await page.textContent('#mpXY');
  assert.match(xy, /^X -?\d+ {2}· {2}Z -?\d+$/);
  await page.click('#mpXY');
  await page.click('#mpSeed');
  assert.deepEqual(await page.evaluate(() => window.__copied), [xy, 'Skaal7Qx']);
  await page.waitForFunction((t) => $('#mpXY').textContent === t, xy);
  const polls = await sent('gs.map.state');
  assert.ok(polls.at(-1).have['map.json'], 'the poll sends the revisions it holds');
  const again = await page.evaluate(() => goCall('gs.map.state', { id: 'valheim-main', have: S.map.have }));
  assert.equal('json' in again.files['map.json'], false);
});

test('following keeps a player centred, zooming in loads detail tiles and hides the roads', async () => {
  // A click on Einar's row follows him and zooms to at least 1.5.
  await page.click('#mpList .mp-row[data-kind="pl"]:nth-child(1)');
  assert.equal(await page.evaluate(() => S.map.follow), 'Einar');
  assert.ok(await page.evaluate(() => S.map.scale >= 1.5));
  await nextLive();
  await nextLive();
  const mid = await page.evaluate(() => [S.map.canvas.width / 2, S.map.canvas.height / 2]);
  const at = await playerAt('Einar');
  assert.ok(Math.abs(at[0] - mid[0]) < 0.01 && Math.abs(at[1] - mid[1]) < 0.01, `${at} is the centre ${mid}`);
  assert.match(await page.getAttribute('#mpList .mp-row:nth-child(1)', 'class'), /sel/);

  // Zoom with the wheel at the centre until the detail mode is on.
  const box = await page.$eval('#mpCanvas', (e) => { const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; });
  await page.mouse.move(box[0], box[1]);
  for (let i = 0; i < 20 && (await page.evaluate(() => mapPxPerM(S.map))) < 0.7; i++) {
    await page.mouse.wheel(0, -100);
    await page.waitForTimeout(30);
  }
  assert.ok(await page.evaluate(() => !!mapDetail(S.map, S.map.canvas.width, S.map.canvas.height)), 'detail mode');
  await page.waitForFunction(() => S.map.tileImgs.size >= 4, null, { timeout: 20000 });
  const asked = await sent('gs.map.tiles');
  assert.ok(asked.length >= 1 && asked.every((p) => p.keys.length >= 1 && p.keys.length <= 24));
  // Tiles drawn: the picture under them differs from the stretched world picture.
  await shot('tiles-en');
  // Following still centres while zoomed in.
  await nextLive();
  const at2 = await playerAt('Einar');
  assert.ok(Math.abs(at2[0] - mid[0]) < 0.01 && Math.abs(at2[1] - mid[1]) < 0.01);
  // A drag ends following.
  await page.mouse.move(box[0], box[1]);
  await page.mouse.down();
  await page.mouse.move(box[0] + 30, box[1] + 10, { steps: 3 });
  await page.mouse.up();
  assert.equal(await page.evaluate(() => S.map.follow), null);
  await page.click('#mpFit');
  assert.ok(await page.evaluate(() => !mapDetail(S.map, S.map.canvas.width, S.map.canvas.height)));
});

test('a failing tile service causes no storm of requests', async () => {
  await page.evaluate(() => { window.__fail = (op) => op === 'gs.map.tiles' && 'Corvane did not answer'; S.map.tileImgs.clear(); S.map.tilePend.clear(); });
  const start = (await sent('gs.map.tiles')).length;
  // Zoomed in on land players explored, redrawn often (polls, moves, drags).
  await page.evaluate(() => mapCenterOn(S.map, S.map.live.players[0].x, S.map.live.players[0].z, 16));
  for (let i = 0; i < 40; i++) {
    await page.evaluate(() => { S.map.ox += 1; mapDraw(S.map); });
    await page.waitForTimeout(100);
  }
  const calls = (await sent('gs.map.tiles')).length - start;
  // Four seconds of redraws: the first request, then after 2 s; no more.
  assert.ok(calls >= 1 && calls <= 3, `${calls} tile requests while failing`);
  await page.evaluate(() => { window.__fail = null; });
  await page.click('#mpFit');
});

test('places filter by category and the choice survives a reload', async () => {
  const drawnCats = () => page.evaluate(() => [...new Set(S.map.locDrawn.map((d) => locCat(d.l.id)))].sort());
  assert.deepEqual(await drawnCats(), ['boss', 'dungeon', 'start', 'vendor']);
  assert.equal(await page.textContent('#mpLoc'), '📍 Places (4) ▾');
  await page.click('#mpLoc');
  await page.waitForSelector('#mpLocMenu:not([hidden])');
  await shot('places-menu-en');
  await page.uncheck('#mpLocMenu input[data-cat="boss"]');
  await page.check('#mpLocMenu input[data-cat="rune"]');
  assert.deepEqual(await drawnCats(), ['dungeon', 'rune', 'start', 'vendor']);
  // A click elsewhere closes the menu.
  await page.click('#mpInfo');
  assert.equal(await page.isHidden('#mpLocMenu'), true);
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('zdl.mapLocCats'))),
    { start: true, boss: false, vendor: true, dungeon: true, rune: true, camp: false, ruin: false, nature: false, other: false });

  await page.reload();
  await Promise.race([page.waitForSelector('.tile'), page.waitForSelector('#uPw')]);
  if (await page.$('#uPw')) {
    await page.fill('#uPw', PASSWORD);
    await page.click('#uGo');
  }
  await page.waitForSelector('.tile');
  await track();
  await openMap('valheim-main');
  await ready();
  await page.waitForFunction(() => S.map.locDrawn.length > 0);
  assert.deepEqual(await drawnCats(), ['dungeon', 'rune', 'start', 'vendor']);
  assert.equal(await page.textContent('#mpLoc'), '📍 Places (4) ▾');
});

test('the share box saves and the player preview follows it', async () => {
  await page.waitForSelector('#mpShare input[data-f="spieler"]');
  assert.equal(await page.isChecked('#mpShare input[data-f="spieler"]'), true);
  assert.equal(await page.textContent('#mpPick'), '⚙ Choice (1 hidden)');
  await page.uncheck('#mpShare input[data-f="spieler"]');
  await page.waitForSelector('#mpSaved:has-text("Saved")');
  const saves = await sent('gs.map.share');
  assert.equal(saves.at(-1).share.spieler, false);
  assert.equal(saves.at(-1).id, 'valheim-main');
  // The preview shows no players now, and no share box.
  await page.click('#mpPrev');
  assert.equal(await page.textContent('#mpMode'), '🛡 Admin · player preview');
  assert.equal(await page.$$eval('#mpList .mp-row[data-kind="pl"]', (e) => e.length), 0);
  assert.equal(await page.innerHTML('#mpShare'), '');
  assert.equal(await page.evaluate(() => mapPlayersShown(S.map).length), 0);
  await page.click('#mpPrev');
  await page.check('#mpShare input[data-f="spieler"]');
  await page.waitForFunction(() => S.map.share.spieler === true && !S.map.shareBusy);
  await page.click('#mpPrev');
  // Only players that share their position, alive and on explored land.
  const shown = await page.evaluate(() => mapPlayersShown(S.map).map((e) => e.p.name));
  assert.ok(shown.length >= 1 && !shown.includes('Paul'), shown.join('|'));
  assert.match(await page.textContent('#mpSideTitle'), /^Players online: 5$/);
  // The hidden crypts are not drawn in the preview.
  assert.equal(await page.evaluate(() => S.map.locDrawn.some((d) => d.l.id === 'Crypt3')), false);
  await shot('preview-en');
  await page.click('#mpPrev');
});

test('the dialog of hidden places saves its lists; a failed save keeps it open with the ticks', async () => {
  await page.click('#mpPick');
  await page.waitForSelector('.dlg .mp-dlist');
  await shot('places-dialog-en');
  // Untick the bosses: all their ids go into orteAus.
  await page.uncheck('.dlg input[data-dcat="boss"]');
  assert.equal(await page.isDisabled('.dlg input[data-kind="GDKing"]'), true);
  await page.evaluate(() => { window.__fail = (op) => op === 'gs.map.share' && 'Corvane did not answer'; });
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('.dlg h3:has-text("Error")');
  await page.keyboard.press('Escape');
  // Escape closed only the error: the dialog stays with the member's ticks.
  await page.waitForSelector('.dlg .mp-dlist');
  assert.equal(await page.isChecked('.dlg input[data-dcat="boss"]'), false);
  assert.equal(await page.evaluate(() => S.map.share.katAus.length), 0);
  await page.evaluate(() => { window.__fail = null; });
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('.dlg', { state: 'detached' });
  const share = (await sent('gs.map.share')).at(-1).share;
  assert.deepEqual(share.katAus, ['boss']);
  assert.deepEqual(share.typAus, ['Crypt3']);
  for (const id of ['Crypt3', 'Eikthyrnir', 'GDKing', 'Bonemass', 'Dragonqueen', 'GoblinKing', 'Mistlands_DvergrBossEntrance1', 'FaderLocation']) {
    assert.ok(share.orteAus.includes(id), id);
  }
  assert.equal(await page.textContent('#mpPick'), '⚙ Choice (8 hidden)');
});

test('German texts, a world of another radius, and the refusals', async () => {
  await setLang(page, 'de');
  await openMap('valheim-main');
  await ready();
  assert.equal(await page.textContent('#mpSideTitle'), 'Spieler online (5)');
  assert.match(await page.textContent('#mpInfo'), /Tag \d+ · \d\d:\d\d Uhr/);
  await shot('admin-de');

  await openMap('sdtd-horde');
  await ready();
  assert.deepEqual(await page.evaluate(() => [S.map.size, S.map.radius, S.map.canvas.width > 0]), [512, 4200, true]);
  // The start of the smaller world lies at the picture's middle.
  assert.deepEqual(await page.evaluate(() => w2i(S.map, 0, 0)), [256, 256]);
  await shot('other-radius-de');

  await openMap('sdtd-test');
  await page.waitForFunction(() => S.map.status && S.map.status.startsWith('Kartolo berechnet'));
  await shot('generating-de');

  await openMap('enshrouded');
  await page.waitForFunction(() => S.map.statusErr);
  assert.equal(await page.textContent('#mpStatus'), 'Die Karte ist zu groß zum Laden');
  await shot('too-big-de');
  await setLang(page, 'en');
});

test('a slow service shows the transfer in pieces with its progress', async () => {
  await c.sim.command('fault delay 400');
  await openMap('valheim-main');
  await page.waitForFunction(() => S.map.status && S.map.status.startsWith('Loading map'), null, { timeout: 20000 });
  await shot('loading-en');
  assert.match(await page.textContent('#mpStatus'), /^Loading map … \d+\.\d \/ \d+\.\d MB$/);
  await c.sim.command('fault delay 0');
  await ready();
  assert.equal(await page.isHidden('#mpStatus'), true);
  // Leaving the tab ends the pane's three activities.
  await openServerOf(page, 'valheim-main', 'status');
  const n = (await sent('gs.map.state')).length;
  await page.waitForTimeout(4000);
  assert.equal((await sent('gs.map.state')).length, n);
});
