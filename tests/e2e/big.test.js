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

// The log's rows as drawn (near the view) as [time, who, what] texts.
const rows = () => page.$$eval('#secPane .logt tbody tr[data-key]', (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));

test('the activity log of two years, filtered to one member and one server, finds their entries', async () => {
  await page.click('#nav [data-top="log"]');
  await page.waitForSelector('#secPane .logt tbody tr[data-key]');
  const all = await rows();
  assert.match(await page.textContent('#logCount'), /^200 of \d[\d,]* shown/, 'one page of rows at first');
  assert.ok(all.length > 10 && all.length < 200, `only the rows near the view are drawn (${all.length})`);

  // A member and a server that stand together in the log: the first row's.
  const [, who, what] = all.find(([, , w]) => /: /.test(w));
  const label = what.slice(0, what.indexOf(': '));
  await page.selectOption('#logWho', who);
  const game = await page.$eval('#logGame', (s, l) => [...s.options].find((o) => o.textContent === l).value, label);
  await page.selectOption('#logGame', game);
  await page.waitForFunction((w) => [...document.querySelectorAll('#secPane .logt tbody tr[data-key]')]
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
  await page.waitForFunction(() => document.querySelectorAll('#secPane .logt tbody tr[data-key]').length >= 1);
  for (const [, , x] of await rows()) assert.ok(x.toLowerCase().includes(word.toLowerCase()), x);
  await shot('log-filtered-en');
  await page.fill('#logText', 'nothing of the kind');
  await page.waitForSelector('text=No entry matches the filter.');

  // Back to everyone: "show older" adds the next page.
  await page.fill('#logText', '');
  await page.selectOption('#logWho', '');
  await page.selectOption('#logGame', '');
  await page.waitForFunction(() => /^200 of/.test($('#logCount').textContent));
  await page.click('[data-act="logMore"]');
  await page.waitForFunction(() => /^400 of/.test($('#logCount').textContent));
  // Scrolled to the end, the table draws the last of the 400.
  await page.evaluate(() => { const b = $('#secPane .logt').closest('.tb-scroll'); b.scrollTop = b.scrollHeight; });
  await page.waitForFunction(() => [...document.querySelectorAll('#secPane .logt tbody tr[data-key]')].pop().getAttribute('aria-rowindex') === '401');
  await shot('log-en');

  await setLang(page, 'de');
  await page.waitForSelector('#secPane .logt tbody tr[data-key]');
  assert.match(await page.textContent('#logCount'), /^200 von \d[\d.]* angezeigt/);
  await shot('log-de');
  await setLang(page, 'en');
});

// Stands in for the browser's Notification (counting what is raised), and
// tells the page what a tab behind another one reads: headless Chromium keeps
// every tab visible and focused.
async function away() {
  await page.evaluate(() => {
    window.__nt = [];
    window.Notification = class {
      constructor(title, opt) {
        window.__nt.push({ title, body: opt && opt.body, tag: opt && opt.tag });
      }
      close() {}
      static async requestPermission() { return 'granted'; }
    };
    window.Notification.permission = 'granted';
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.hasFocus = () => false;
  });
}
async function back() {
  await page.evaluate(() => {
    delete document.visibilityState;
    delete document.hasFocus;
  });
}

// The drawn rows of a table (near the view) as texts of their cells.
const drawn = (sel) => page.$$eval(`${sel} tbody tr[data-key]`, (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));
const shown = (name) => page.textContent(`[data-tb="${name}"] .tb-count`);

// A server's tab, from wherever the page stands.
async function openTab(id, tab) {
  if (!(await page.$('#nav [data-top="servers"].sel'))) {
    await page.click('#nav [data-top="servers"]');
    await page.waitForSelector(`.tile[data-id="${id}"], #dBack`);
  }
  await openServer(page, id, tab);
}

test('orders: a new order appears within one poll, with a notification while the window is away; search and "mark all shown as done"', async () => {
  await openTab('sdtd-horde', 'orders');
  await page.waitForSelector('[data-tb="orders"] tbody tr[data-order]');
  const before = await shown('orders');
  const [, open, total] = /^([\d,]+) of ([\d,]+) shown$/.exec(before).map((x) => Number(String(x).replace(/,/g, '')));
  assert.ok(total >= 2000 && open > 0 && open < total, before);
  await shot('orders-en');

  // The member has scrolled down a little and put the keyboard on a row.
  await page.evaluate(() => { $('[data-tb="orders"] .tb-scroll').scrollTop = 300; });
  await page.focus('[data-tb="orders"] tbody tr[data-order]:nth-of-type(12)');
  const focused = await page.evaluate(() => document.activeElement.dataset.order);
  const scrolled = await page.evaluate(() => $('[data-tb="orders"] .tb-scroll').scrollTop);
  assert.ok(scrolled > 0);

  const items = await page.evaluate(() => goCall('gs.shop.list', { id: 'sdtd-horde' }));
  const item = items.items.find((it) => it.live && !it.off).live.name;
  await away();
  const answer = await c.sim.command(`shop order sdtd-horde Neuling_Zed ${item}`);
  const id = /^order (\S+)/.exec(answer)[1];
  // One poll (5 s) and the answer's way back.
  await page.waitForFunction((n) => /^([\d,]+) of/.exec($('[data-tb="orders"] .tb-count').textContent)[1].replace(/,/g, '') === String(n),
    open + 1, { timeout: 8000 });
  const title = await page.evaluate(() => gsName(gsRec('sdtd-horde')));
  assert.deepEqual(await page.evaluate(() => window.__nt), [{ title, body: `New order: ${item} for Neuling_Zed`, tag: 's:sdtd-horde' }]);
  assert.equal(await page.evaluate(() => $('[data-tb="orders"] .tb-scroll').scrollTop), scrolled, 'the scroll position stays');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.order), focused, 'the focus stays on its row');
  await back();

  // Search by the in-game name finds it, first as the newest.
  await page.fill('[data-tb="orders"] .tb-find', 'neuling_z');
  await page.waitForSelector(`tr[data-order="${id}"]`);
  for (const [, who] of await drawn('[data-tb="orders"]')) assert.match(who.toLowerCase(), /neuling_z/);
  // By item: every row names it (as item or, by chance, as player).
  await page.fill('[data-tb="orders"] .tb-find', item);
  for (const r of await drawn('[data-tb="orders"]')) assert.ok(r.join(' ').toLowerCase().includes(item.toLowerCase()), r.join(' | '));

  // Mark all shown as done: one question with the count.
  await page.fill('[data-tb="orders"] .tb-find', 'Neuling_Zed');
  await page.waitForFunction(() => /^1 of/.test($('[data-tb="orders"] .tb-count').textContent));
  await page.click('[data-act="orAllDone"]');
  assert.equal(await page.textContent('.dlg .dlg-text'), 'Mark 1 shown order (open or not found) as done?');
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => /^0 of/.test($('[data-tb="orders"] .tb-count').textContent));
  const list = await page.evaluate(() => goCall('gs.orders.list', { id: 'sdtd-horde' }));
  assert.equal(list.orders.find((o) => o.id === id).status, 'done');
  await page.fill('[data-tb="orders"] .tb-find', '');

  await setLang(page, 'de');
  await openTab('sdtd-horde', 'orders');
  await page.waitForSelector('[data-tb="orders"] tbody tr[data-order]');
  assert.match(await shown('orders'), /^\d[\d.]* von \d[\d.]* angezeigt$/);
  await shot('orders-de');
  await setLang(page, 'en');
});

test('watchdog: a search for a player\'s name finds only matching names, not everyone through the ids; kick and unban several at once', async () => {
  await openTab('sdtd-horde', 'waechter');
  await page.waitForSelector('[data-tb="wdPlayers"] tbody tr[data-key]');
  assert.match(await shown('wdPlayers'), /^\d+ of \d+ shown$/);
  await shot('watchdog-players-en');
  const names = await page.evaluate(() => S.wd.players.map((p) => p.name));
  assert.ok(names.length >= 250, String(names.length));

  // "a" looks at what the rows say; the hex ids would have matched everyone.
  await page.fill('[data-tb="wdPlayers"] .tb-find', 'a');
  const hitsA = names.filter((n) => /a/i.test(n));
  await page.waitForFunction((k) => $('[data-tb="wdPlayers"] .tb-count').textContent.startsWith(k + ' of'), hitsA.length);
  assert.ok(hitsA.length < names.length);
  // One player's name.
  const one = names.find((n) => names.filter((m) => m.toLowerCase().includes(n.toLowerCase())).length === 1);
  await page.fill('[data-tb="wdPlayers"] .tb-find', one.toUpperCase());
  await page.waitForFunction(() => /^1 of/.test($('[data-tb="wdPlayers"] .tb-count').textContent));
  assert.deepEqual(await page.$$eval('[data-tb="wdPlayers"] tbody tr[data-key] td:nth-child(2) b', (bs) => bs.map((b) => b.textContent)), [one]);
  await page.fill('[data-tb="wdPlayers"] .tb-find', '');
  await page.waitForFunction((k) => $('[data-tb="wdPlayers"] .tb-count').textContent.startsWith(k + ' of'), names.length);

  // The keyboard: from the filter into the rows, to the end of the list
  // (drawn as it comes into view), and a heading sorts.
  await page.focus('[data-tb="wdPlayers"] .tb-find');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-rowindex')), '2');
  await page.keyboard.press('End');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-rowindex')), String(names.length + 1));
  assert.ok(await page.$$eval('[data-tb="wdPlayers"] tbody tr[data-key]', (t) => t.length) < names.length, 'only the rows near the view are drawn');
  await page.keyboard.press('Home');
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-rowindex')), '2');
  await page.click('[data-tb="wdPlayers"] thead .tb-sort[data-col="0"]');
  assert.equal(await page.getAttribute('[data-tb="wdPlayers"] thead th:nth-child(2)', 'aria-sort'), 'ascending');
  const sorted = [...names].sort((x, y) => x.localeCompare(y, 'en', { numeric: true, sensitivity: 'base' }));
  assert.equal(await page.textContent('[data-tb="wdPlayers"] tbody tr[data-key] td:nth-child(2) b'), sorted[0]);
  await page.click('[data-tb="wdPlayers"] thead .tb-sort[data-col="0"]');
  assert.equal(await page.getAttribute('[data-tb="wdPlayers"] thead th:nth-child(2)', 'aria-sort'), 'descending');

  // Kick two online players in one action: one question names both.
  await page.check('[data-tb="wdPlayers"] [data-wd="on"]');
  const two = await page.$$eval('[data-tb="wdPlayers"] tbody tr[data-key]', (trs) => trs.slice(0, 2).map((tr) => tr.querySelector('td:nth-child(2) b').textContent));
  for (const n of two) await page.locator('[data-tb="wdPlayers"] tbody tr[data-key]', { has: page.locator('b', { hasText: n }) }).first().locator('.tb-pick').check();
  assert.equal(await page.textContent('[data-tb="wdPlayers"] .tb-nsel'), '2 selected');
  await page.click('[data-act="wdKickMany"]');
  assert.equal(await page.textContent('.dlg h3'), 'Kick 2 players');
  assert.equal(await page.textContent('.dlg .dlg-text'), 'To be kicked: ' + two.join(', '));
  await page.fill('#wdReasonText', 'Restart');
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('[data-wd="msg"] .note.ok');
  assert.equal(await page.textContent('[data-wd="msg"]'), '2 players kicked.');
  await page.uncheck('[data-tb="wdPlayers"] [data-wd="on"]');

  await setLang(page, 'de');
  await openTab('sdtd-horde', 'waechter');
  await page.waitForSelector('[data-tb="wdPlayers"] tbody tr[data-key]');
  await shot('watchdog-players-de');
  await setLang(page, 'en');

  // Unban three in one action.
  await openTab('sdtd-horde', 'waechter');
  await page.click('[data-wd="bar"] [data-sub="bans"]');
  await page.waitForSelector('[data-tb="wdBans"] tbody tr[data-key]');
  const nBans = Number((await shown('wdBans')).split(' ')[0]);
  assert.ok(nBans >= 400, String(nBans));
  const three = await page.$$eval('[data-tb="wdBans"] tbody tr[data-key]', (trs) => trs.slice(0, 3).map((tr) => [tr.dataset.key, tr.querySelector('b').textContent]));
  for (const [k] of three) await page.check(`[data-tb="wdBans"] tr[data-key="${k}"] .tb-pick`);
  await page.click('[data-act="wdUnbanMany"]');
  // A ban without a name goes by its id.
  assert.equal(await page.textContent('.dlg .dlg-text'), `Unban ${three.map(([k, n]) => n || k).join(', ')}?`);
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('[data-wd="msg"] .note.ok');
  await page.waitForFunction((k) => $('[data-tb="wdBans"] .tb-count').textContent.startsWith(k + ' of'), nBans - 3);
  const left = await page.evaluate(() => goCall('gs.wd.bans', { id: 'sdtd-horde' }));
  for (const [k] of three) assert.ok(!left.eintraege.some((b) => b.id === k), k);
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
  // The watchdog opens on the sub-tab last used (the bans, after the test before).
  await page.click('[data-act="wdSub"][data-sub="players"]');
  await page.waitForSelector('#dPane [data-tb="wdPlayers"] [data-act="mapGoto"]', { timeout: 30000 });
  const wp = await page.$eval('#dPane [data-tb="wdPlayers"] [data-act="mapGoto"][data-x]:not([data-x=""])',
    (b) => ({ name: b.dataset.name, x: Number(b.dataset.x), z: Number(b.dataset.z) }));
  await page.click(`#dPane [data-tb="wdPlayers"] [data-act="mapGoto"][data-name="${wp.name}"]`);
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

test('a poll that changes one cell of a row draws only that cell: the row, its other cells and the focus stay', async () => {
  const r = await page.evaluate(() => {
    const host = document.createElement('div');
    document.body.appendChild(host);
    const cols = [
      { label: 'Name', text: (x) => x.name, html: (x) => esc(x.name) },
      { label: 'Ping', text: (x) => String(x.ping), html: (x) => String(x.ping), num: (x) => x.ping },
      { label: '', text: () => '', html: (x) => `<select aria-label="Role of ${esc(x.name)}"><option>a</option><option>b</option></select>`, find: false, sort: false },
    ];
    const t = tbMake(host, { name: 'probe', label: 'Probe', key: (x) => x.id, select: true, cols });
    const rows = (ping) => Array.from({ length: 300 }, (_, i) => ({ id: 'p' + i, name: 'Player ' + i, ping: i === 1 ? ping : i }));
    tbRows(t, rows(10));
    tbRows(t, rows(10)); // the first draw measures the rows' height; from here on the places stay
    const tr = () => t.body.querySelector('tr[data-key="p1"]');
    const before = tr();
    const [pick, name, ping, role] = before.cells;
    role.querySelector('select').focus();
    tbTick(t, 'p1', true);
    tbRows(t, rows(99));
    const after = tr();
    const out = {
      sameRow: after === before,
      kept: [after.cells[0] === pick, after.cells[1] === name, after.cells[3] === role],
      newPing: after.cells[2] !== ping && after.cells[2].textContent === '99',
      focus: document.activeElement === role.querySelector('select'),
      ticked: after.classList.contains('tb-on') && after.querySelector('.tb-pick').checked,
    };
    // The same row under another key in its place is drawn whole.
    tbRows(t, rows(99).map((x) => (x.id === 'p1' ? { ...x, id: 'q1' } : x)));
    out.other = !t.body.querySelector('tr[data-key="p1"]') && t.body.querySelector('tr[data-key="q1"]') !== before;
    host.remove();
    return out;
  });
  assert.deepEqual(r, { sameRow: true, kept: [true, true, true], newPing: true, focus: true, ticked: true, other: true });
});
