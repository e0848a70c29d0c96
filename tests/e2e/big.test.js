'use strict';
// The big community (zandrel-sim --big) through the real host in browser
// mode: the screens that must serve at a busy community's size. The activity
// log of two years is a tool: filtered to one member and one server it finds
// their entries, by text too, and draws only a page of rows at a time. The
// map of a hundred players: labels that never overlap, a colour of each
// player's own, a click on a dot that follows, a search that finds; and the
// guard's and the watchdog's rows that show their player or base on the map.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { community, openServer, setLang } = require('./community');
const { SOURCE } = require('../harness');

const ARTIFACTS = path.join(SOURCE, 'test-artifacts');
let c;
let page;

before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  c = await community({ simArgs: ['--big'] });
  page = c.page;
  await page.setViewportSize({ width: 1240, height: 820 });
});
after(async () => { await c?.stop(); });

const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `big-${name}.png`) });

// The log's rows as [time, who, what] texts.
const rows = () => page.$$eval('#secPane .logt tbody tr', (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));

test('the activity log of two years, filtered to one member and one server, finds their entries', async () => {
  await page.click('#nav [data-top="log"]');
  await page.waitForSelector('#secPane .logt tbody tr');
  const all = await rows();
  assert.equal(all.length, 200, 'one page of rows at first');
  assert.match(await page.textContent('#logCount'), /^200 of \d[\d,]* shown/);

  // A member and a server that stand together in the log: the first row's.
  const [, who, what] = all.find(([, , w]) => /: /.test(w));
  const label = what.slice(0, what.indexOf(': '));
  await page.selectOption('#logWho', who);
  const game = await page.$eval('#logGame', (s, l) => [...s.options].find((o) => o.textContent === l).value, label);
  await page.selectOption('#logGame', game);
  await page.waitForFunction((w) => [...document.querySelectorAll('#secPane .logt tbody tr')]
    .every((tr) => tr.children[1].textContent === w), who);
  const theirs = await rows();
  assert.ok(theirs.length >= 1);
  for (const [, w, x] of theirs) {
    assert.equal(w, who);
    assert.ok(x.startsWith(label + ': '), x);
  }

  // Text narrows further; nothing like it says so.
  const word = theirs[0][2].slice(label.length + 2).split(' ')[0];
  await page.fill('#logText', word.toUpperCase());
  await page.waitForFunction(() => document.querySelectorAll('#secPane .logt tbody tr').length >= 1);
  for (const [, , x] of await rows()) assert.ok(x.toLowerCase().includes(word.toLowerCase()), x);
  await shot('log-filtered-en');
  await page.fill('#logText', 'nothing of the kind');
  await page.waitForSelector('text=No entry matches the filter.');

  // Back to everyone: "show older" adds the next page.
  await page.fill('#logText', '');
  await page.selectOption('#logWho', '');
  await page.selectOption('#logGame', '');
  await page.waitForFunction(() => document.querySelectorAll('#secPane .logt tbody tr').length === 200);
  await page.click('[data-act="logMore"]');
  await page.waitForFunction(() => document.querySelectorAll('#secPane .logt tbody tr').length === 400);
  await shot('log-en');

  await setLang(page, 'de');
  await page.waitForSelector('#secPane .logt tbody tr');
  assert.match(await page.textContent('#logCount'), /^200 von \d[\d.]* angezeigt/);
  await shot('log-de');
  await setLang(page, 'en');
});

// ---- the map ------------------------------------------------------------------

const mapReady = () => page.waitForFunction(() => S.map && S.map.img && S.map.live && S.map.tips.length && S.map.fitted,
  null, { timeout: 60000 });
// The labels of the last frame, and the pairs of them that overlap.
const labelCheck = () => page.evaluate(() => {
  const M = S.map;
  const bad = [];
  const L = M.labels;
  for (let i = 0; i < L.length; i++) {
    for (let j = i + 1; j < L.length; j++) {
      const a = L[i].box;
      const b = L[j].box;
      if (a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3]) bad.push([L[i].text, L[j].text]);
    }
  }
  const outside = L.filter((l) => l.box[0] < 0 || l.box[1] < 0 || l.box[2] > M.canvas.width || l.box[3] > M.canvas.height);
  return { n: L.length, players: L.filter((l) => l.id.startsWith('p:')).length, bad, outside: outside.length };
});
// The canvas point, in page pixels, of a player by name.
const dotOf = (name) => page.evaluate((n) => {
  const M = S.map;
  const p = M.live.players.find((q) => q.name === n);
  const [x, y] = w2c(M, p.x, p.z);
  const r = M.canvas.getBoundingClientRect();
  return [r.left + x / devicePixelRatio, r.top + y / devicePixelRatio];
}, name);
const nextLive = async () => {
  const t = await page.evaluate(() => S.map.live.time);
  await page.waitForFunction((old) => S.map.live.time !== old, t, { timeout: 15000 });
};

test('the map of 100 players: labels never overlap, each player keeps a colour of their own, a click on a dot follows', async () => {
  await page.click('#nav [data-top="servers"]');
  await openServer(page, 'valheim-main', 'map');
  await mapReady();
  assert.equal(await page.evaluate(() => S.map.live.players.length), 100);

  // Whole world and zoomed into the busiest settlement: labels only where they fit.
  const whole = await labelCheck();
  assert.deepEqual(whole.bad, [], 'overlapping labels over the whole world');
  assert.equal(whole.outside, 0);
  assert.ok(whole.players >= 5 && whole.players < 100, `${whole.players} player labels over the whole world`);
  await shot('map-en');
  await page.evaluate(() => {
    const M = S.map;
    const p = M.live.players[0];
    mapCenterOn(M, p.x, p.z, (M.canvas.width * 2 * M.radius) / (3000 * M.size)); // 3 km across
  });
  const near = await labelCheck();
  assert.deepEqual(near.bad, [], 'overlapping labels zoomed in');
  assert.ok(near.players > whole.players / 2, `${near.players} player labels zoomed in`);

  // A hundred players, a hundred colours, each kept across polls although the players move.
  const colours = () => page.evaluate(() => Object.fromEntries(mapPlayersShown(S.map).map((e) => [e.p.name, e.color])));
  const before = await colours();
  assert.equal(new Set(Object.values(before)).size, 100, 'a colour of their own for each');
  await nextLive();
  assert.deepEqual(await colours(), before);
  // The side list's dots wear the same colours.
  const row = await page.$eval('#mpList .mp-row[data-kind="pl"]', (r) => [r.querySelector('b').textContent, r.querySelector('span').style.color]);
  assert.ok(row[1], 'a coloured dot in the row');

  // A player whose label found no place shows it as the hover label, above the markers.
  const hidden = await page.evaluate(() => {
    const shown = new Set(S.map.labels.map((l) => l.id));
    const M = S.map;
    const W = M.canvas.width;
    const H = M.canvas.height;
    const p = M.live.players.find((q) => {
      const [x, y] = w2c(M, q.x, q.z);
      return !shown.has('p:' + q.name) && x > 40 && y > 40 && x < W - 40 && y < H - 40 &&
        M.tips.filter((t) => Math.hypot(t.cx - x, t.cy - y) < 12 * devicePixelRatio).length === 1;
    });
    return p && p.name;
  });
  assert.ok(hidden, 'some label was left to the hover label');
  await page.mouse.move(...(await dotOf(hidden)));
  await page.waitForFunction((n) => S.map.hoverLabel && S.map.hoverLabel.text === n, hidden);

  // A click on that dot follows the player: the row is marked, and the next
  // positions keep the player in the middle of the map.
  await page.mouse.click(...(await dotOf(hidden)));
  await page.waitForFunction((n) => S.map.follow === n, hidden);
  assert.equal(await page.textContent('#mpList .mp-row.sel b'), hidden);
  await nextLive();
  const [fx, fy] = await page.evaluate((n) => {
    const p = S.map.live.players.find((q) => q.name === n);
    return w2c(S.map, p.x, p.z).map((v, i) => v - [S.map.canvas.width, S.map.canvas.height][i] / 2);
  }, hidden);
  assert.ok(Math.abs(fx) < 2 && Math.abs(fy) < 2, `followed player off the middle by ${fx}, ${fy}`);
  assert.deepEqual((await labelCheck()).bad, [], 'overlapping labels while following');
  await shot('map-follow-en');

  // The search narrows the list and centres the map on the first hit.
  const other = await page.evaluate((n) => S.map.live.players.find((q) => q.name !== n && q.name.length > 3).name, hidden);
  const part = other.slice(1, 4).toUpperCase();
  await page.fill('#mpFind', part);
  await page.waitForFunction(() => S.map.findHit != null);
  const names = await page.$$eval('#mpList .mp-row[data-kind="pl"] b', (bs) => bs.map((b) => b.textContent));
  assert.ok(names.length >= 1 && names.length < 100);
  for (const n of names) assert.ok(n.toUpperCase().includes(part), n);
  const hit = await page.evaluate(() => S.map.findHit);
  assert.equal(hit, names[0]);
  const [hx, hy] = await page.evaluate((n) => {
    const p = S.map.live.players.find((q) => q.name === n);
    return w2c(S.map, p.x, p.z).map((v, i) => v - [S.map.canvas.width, S.map.canvas.height][i] / 2);
  }, hit);
  assert.ok(Math.abs(hx) < 2 && Math.abs(hy) < 2, 'the hit in the middle');
  assert.equal(await page.evaluate(() => S.map.follow), null, 'the search ends following');
  assert.ok((await page.evaluate(() => S.map.labels.map((l) => l.text))).includes(hit), 'the hit is labelled');
  await shot('map-search-en');
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => S.map.follow === n, hit);
  await page.fill('#mpFind', 'no such player at all');
  await page.waitForSelector('text=No player matches the search.');
  await page.fill('#mpFind', '');

  await setLang(page, 'de');
  await openServer(page, 'valheim-main', 'map');
  await mapReady();
  assert.deepEqual((await labelCheck()).bad, []);
  assert.equal(await page.getAttribute('#mpFind', 'placeholder'), 'Spieler suchen …');
  await shot('map-de');
  await setLang(page, 'en');
});

test('the guard\'s and the watchdog\'s rows show their player or base on the map; the bases are drawn on the 7 Days map', async () => {
  await page.click('#nav [data-top="servers"]');
  // The guard of Nordwacht: its player's row follows that player on the map.
  await openServer(page, 'valheim-main', 'guard');
  const btn = await page.waitForSelector('#dPane tr[data-id] [data-act="mapGoto"]');
  const label = await btn.getAttribute('aria-label');
  const name = await btn.getAttribute('data-name');
  assert.equal(label, `Show on the map: ${name}`);
  await btn.click();
  await page.waitForSelector('#dTabs [data-tab="map"].sel');
  await page.waitForFunction((n) => S.map && S.map.follow === n, name, { timeout: 60000 });

  // The watchdog of Horde Night: a player's row shows the spot the watchdog knows.
  await openServer(page, 'sdtd-horde', 'waechter');
  await page.waitForSelector('#dPane [data-wd="rows"] [data-act="mapGoto"]', { timeout: 30000 });
  const wp = await page.$eval('#dPane [data-wd="rows"] [data-act="mapGoto"][data-x]:not([data-x=""])',
    (b) => ({ name: b.dataset.name, x: Number(b.dataset.x), z: Number(b.dataset.z) }));
  await page.click(`#dPane [data-wd="rows"] [data-act="mapGoto"][data-name="${wp.name}"]`);
  await page.waitForSelector('#dTabs [data-tab="map"].sel');
  await page.waitForFunction((n) => S.map && (S.map.follow === n || (S.map.pin && S.map.pin.label === n)), wp.name, { timeout: 60000 });
  const pin = await page.evaluate(() => S.map.pin);
  if (pin) assert.deepEqual([pin.x, pin.z], [wp.x, wp.z]);
  // The bases lie on this map, one marker per land claim block.
  await page.waitForFunction(() => S.map.bases && S.map.bases.length);
  await page.evaluate(() => mapFit(S.map));
  assert.ok(await page.evaluate(() => S.map.tips.some((t) => t.id.startsWith('b'))), 'a base drawn');
  assert.deepEqual((await labelCheck()).bad, []);
  await shot('map-horde-en');

  // A base's row shows its first block with a pin.
  await page.click('#dTabs [data-tab="waechter"]');
  await page.click('[data-act="wdSub"][data-sub="bases"]');
  const bb = await page.waitForSelector('#dPane .wd-tbl [data-act="mapGoto"]', { timeout: 30000 });
  const base = { name: await bb.getAttribute('data-name'), x: Number(await bb.getAttribute('data-x')), z: Number(await bb.getAttribute('data-z')) };
  await bb.click();
  await page.waitForFunction((b) => S.map && S.map.pin && S.map.pin.label === b.name && S.map.pin.x === b.x && S.map.pin.z === b.z,
    base, { timeout: 60000 });
  const mid = await page.evaluate(() => {
    const [x, y] = w2c(S.map, S.map.pin.x, S.map.pin.z);
    return [x - S.map.canvas.width / 2, y - S.map.canvas.height / 2];
  });
  assert.ok(Math.abs(mid[0]) < 2 && Math.abs(mid[1]) < 2, 'the base in the middle');
  await setLang(page, 'de');
  await openServer(page, 'sdtd-horde', 'map');
  await mapReady();
  await page.waitForFunction(() => S.map.bases);
  await shot('map-horde-de');
  await setLang(page, 'en');
});
