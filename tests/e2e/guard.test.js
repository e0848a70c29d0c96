'use strict';
// The guard tab through the real host in browser mode and the real SSH link
// to zandrel-sim: kick and ban carried out by the plugin after its delay,
// unban, roles, giving a role with unsaved edits, admins and lists, a poll
// that leaves an open choice alone, a player name with markup, and the tab
// on a server whose plugin has not made its folder yet. Screenshots land in
// test-artifacts/guard-*.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { community, openServer: openServerOf, recordCalls, setLang, leaveDiscarding } = require('./community');
const { SOURCE } = require('../harness');

const ARTIFACTS = path.join(SOURCE, 'test-artifacts');
const EINAR = '76561198012345678'; // admin
const LENA = '76561198023456789'; // role Bauteam
const PAUL = '76561198034567890'; // role Moderator
const MIA = '76561198045678901';
const HOSTILE = '<img src=x onerror=alert(1)>';
const HOSTILE_ID = '76561198000000666';
const ADA = '76561198000000771';
const BO = '76561198000000772';

let c, page, sent;
const dialogs = [];
before(async () => {
  c = await community({
    edit: (d) => {
      const g = d.areas.guard['valheim-main'];
      g.people.push({ id: HOSTILE_ID, name: HOSTILE, stay: true });
      g.online.push(HOSTILE_ID);
      g.names[HOSTILE_ID] = HOSTILE;
      g.bans.push({ date: '01.12.2026 20:00', name: HOSTILE, id: '76561198000000667', reason: HOSTILE });
      // Two more regulars for kicking several at once.
      for (const [id, name] of [[ADA, 'Ada'], [BO, 'Bo']]) {
        g.people.push({ id, name, stay: true });
        g.online.push(id);
        g.names[id] = name;
      }
      g.log.push(`[01.12.2026 20:00] ${HOSTILE} (${HOSTILE_ID}) verbunden`);
    },
  });
  page = c.page;
  page.on('dialog', (d) => {
    dialogs.push(d.message());
    d.dismiss().catch(() => {});
  });
  await page.setViewportSize({ width: 1300, height: 900 });
  await setLang(page, 'en');
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  // Every remote call the page makes, with its parameters as sent.
  sent = await recordCalls(page);
});
after(async () => {
  if (c) {
    await c.sim.command('fault delay 0').catch(() => {});
    await c.sim.command('fault garbage off').catch(() => {});
    assert.deepEqual(c.problems, []);
    assert.deepEqual(dialogs, []);
    await c.stop();
  }
});


const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `guard-${name}.png`), fullPage: true });
const load = () => page.evaluate(() => goCall('gs.guard.load', { id: 'valheim-main' }));
const text = (sel) => page.textContent(sel);

async function subTab(name) {
  await page.click(`#gdTabs [data-tab="${name}"]`);
  await page.waitForSelector(`#gdTabs [data-tab="${name}"].sel`);
}

// Opening the tab again keeps the sub-tab of the last visit: start on players.
// Edits an earlier test left unsaved are discarded on the way (leaving asks).
async function openGuard(id = 'valheim-main') {
  if (await page.$('#dBack')) await leaveDiscarding(page, '#dBack');
  await openServerOf(page, id, 'guard');
  await page.waitForSelector('#gdTabs .tab, #gdBox .note');
  if (await page.$('#gdTabs .tab')) await subTab('players');
}

// Answers the open reason dialog with Enter.
async function reason(textIn) {
  await page.waitForSelector('#gdReasonIn');
  await page.fill('#gdReasonIn', textIn);
  await page.press('#gdReasonIn', 'Enter');
}

const tabLabels = () => page.$$eval('#gdTabs .tab', (bs) => bs.map((b) => b.textContent));

test('players: the status line, and a name with markup shows literally everywhere', async () => {
  await openGuard();
  await page.waitForSelector(`#gdBox tr[data-id="${HOSTILE_ID}"]`);
  assert.match(await text('#gdSub'), /^Wardmoss 2\.4\.1 · updated \d+ s ago · Discord reports on$/);
  assert.deepEqual(await tabLabels(), ['Players', 'Roles', 'Admins', 'Bans', 'Lists', 'Log']);
  // The admin has no actions (only the button that shows him on the map);
  // others can be kicked, banned, given a role and made admin.
  assert.equal(await page.$$eval(`tr[data-id="${EINAR}"] button:not([data-act="mapGoto"]), tr[data-id="${EINAR}"] select`, (x) => x.length), 0);
  assert.equal(await page.getAttribute(`tr[data-id="${EINAR}"] [data-act="mapGoto"]`, 'aria-label'), 'Show on the map: Einar');
  assert.match(await text(`tr[data-id="${EINAR}"]`), /Admin/);
  assert.deepEqual(await page.$$eval(`#gdGive_${PAUL} option`, (o) => o.map((x) => x.textContent)), ['Give role …', 'Bauteam', 'Eventteam']);
  assert.equal(await text(`tr[data-id="${HOSTILE_ID}"] td b`), HOSTILE);

  await page.click(`tr[data-id="${HOSTILE_ID}"] [data-act="gdKick"]`);
  await page.waitForSelector('#gdReasonIn');
  assert.equal(await text('.dlg h3'), 'Kick ' + HOSTILE);
  await page.keyboard.press('Escape');
  await page.waitForSelector('.dlg', { state: 'detached' });
  assert.deepEqual(await sent('gs.guard.action'), []);

  await subTab('bans');
  const first = await page.$$eval('#gdBox tbody tr:first-child td', (tds) => tds.map((t) => t.textContent));
  assert.deepEqual(first.slice(2, 5), [HOSTILE, '76561198000000667', HOSTILE], 'the last ban first (after the tick box and the date)');
  assert.equal(await page.$eval('#gdPick_ban', (s, want) => [...s.options].some((o) => o.textContent === want), `${HOSTILE} (${HOSTILE_ID})`), true);
  await subTab('log');
  assert.match(await text('.gdlog'), new RegExp(HOSTILE.replace(/[()]/g, '\\$&') + ` \\(${HOSTILE_ID}\\) verbunden`));
  assert.equal(await page.$$eval('#dPane img', (x) => x.length), 0);
  await shot('log-en');
  await subTab('players');
});

test('a status poll arriving while a choice is open leaves it open, and the table follows once it is left', async () => {
  await openGuard();
  await page.waitForSelector(`#gdGive_${LENA}`);
  await page.evaluate((id) => { document.getElementById('gdGive_' + id).__mine = true; }, LENA);
  await page.focus(`#gdGive_${LENA}`);
  const polls = (await sent('gs.guard.status')).length;
  await page.waitForFunction((n) => window.__sent.filter(([op]) => op === 'gs.guard.status').length >= n + 2, polls, { timeout: 20000 });
  assert.equal(await page.evaluate((id) => {
    const el = document.getElementById('gdGive_' + id);
    return !!el && el.__mine === true && document.activeElement === el;
  }, LENA), true);
  // Left, the held redraw comes (the head line went on all along).
  await page.evaluate(() => document.activeElement.blur());
  await page.waitForFunction((id) => {
    const el = document.getElementById('gdGive_' + id);
    return el && !el.__mine;
  }, LENA, { timeout: 15000 });
});

test('kick and ban: sent to the plugin, carried out after its delay; the reload that follows keeps unsaved edits', async () => {
  await openGuard();
  await subTab('roles');
  await page.click('[data-act="gdRole"][data-i="1"]');
  await page.uncheck('#gd_rights_ohne-pruefung');
  assert.equal((await tabLabels())[1], 'Roles ●');
  await subTab('players');
  const loads = (await sent('gs.guard.load')).length;
  await page.waitForSelector(`tr[data-id="${MIA}"]`);
  await page.click(`tr[data-id="${MIA}"] [data-act="gdKick"]`);
  await reason('AFK');
  await page.waitForSelector('#gdMsg .note.ok');
  assert.equal(await text('#gdMsg'), `Sent to Wardmoss: kick Mia (${MIA}) – AFK – happens within a few seconds.`);
  assert.deepEqual((await sent('gs.guard.action')).at(-1), { id: 'valheim-main', cmd: 'kick', target: MIA, reason: 'AFK' });
  await page.waitForSelector(`tr[data-id="${MIA}"]`, { state: 'detached', timeout: 15000 });
  await page.waitForFunction((n) => window.__sent.filter(([op]) => op === 'gs.guard.load').length > n, loads, { timeout: 15000 });
  assert.equal((await tabLabels())[1], 'Roles ●');
  await subTab('roles');
  assert.equal(await page.isChecked('#gd_rights_ohne-pruefung'), false);
  assert.equal(await page.isChecked('#gd_rights_verbotene-items'), true);
  await subTab('players');

  await page.click(`tr[data-id="${PAUL}"] [data-act="gdBan"]`);
  await reason('  Grief im Dorf ');
  await page.waitForSelector('#gdMsg .note.ok');
  assert.equal((await sent('gs.guard.action')).at(-1).reason, 'Grief im Dorf');
  await shot('players-sent-en');
  await page.waitForSelector(`tr[data-id="${PAUL}"]`, { state: 'detached', timeout: 15000 });
  await subTab('bans');
  // The status poll may show the player gone before the reload brings the ban.
  await page.waitForFunction((id) => document.querySelector('#gdBox tbody tr').textContent.includes(id), PAUL, { timeout: 15000 });
  const first = await page.$$eval('#gdBox tbody tr:first-child td', (tds) => tds.map((t) => t.textContent));
  assert.deepEqual(first.slice(2, 5), ['Paul', PAUL, 'Grief im Dorf']);
});

test('bans: a SteamID is checked; ban by SteamID; unban drops every ban of that player at once', async () => {
  await openGuard();
  await subTab('bans');
  for (const bad of ['76561198034567', 'abc', 'Steam_7656119803456789x', '765611980345678901234']) {
    await page.fill('#gdSid_ban', bad);
    await page.click('[data-act="gdAdd"][data-to="ban"]');
    await page.waitForSelector('#gdMsg .note.err');
    assert.equal(await text('#gdMsg'), 'Please enter a valid SteamID (17 digits).');
  }
  await page.fill('#gdSid_ban', ' Steam_' + PAUL);
  await page.click('[data-act="gdAdd"][data-to="ban"]');
  await page.waitForSelector('#gdReasonIn');
  assert.equal(await text('.dlg h3'), 'Ban ' + PAUL);
  await reason('');
  await page.waitForSelector('#gdMsg .note.ok');
  assert.deepEqual((await sent('gs.guard.action')).at(-1), { id: 'valheim-main', cmd: 'ban', target: PAUL, reason: '' });
  // Carried out, the plugin's list shows the second ban after the reload.
  await page.waitForFunction((id) => [...document.querySelectorAll('#gdBox tbody tr')].filter((r) => r.textContent.includes(id)).length === 2, PAUL, { timeout: 15000 });
  await shot('bans-en');

  await page.click(`[data-act="gdUnban"][data-id="${PAUL}"]`);
  await page.waitForSelector('.dlg [data-yes]');
  assert.equal(await text('.dlg .dlg-text'), 'Unban Paul?');
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('#gdMsg .note.ok');
  assert.equal(await page.$$eval('#gdBox tbody tr', (rs, id) => rs.filter((r) => r.textContent.includes(id)).length, PAUL), 0);
  // The plugin has it too.
  await page.waitForFunction(async (id) => {
    const r = await goCall('gs.guard.load', { id: 'valheim-main' });
    return !r.bans.some((b) => b.id === id);
  }, PAUL, { timeout: 15000, polling: 1000 });
});

test('roles: tick boxes, further commands, a new role, and save', async () => {
  await openGuard();
  await subTab('roles');
  await page.click('[data-act="gdRole"][data-i="2"]');
  await page.waitForSelector('.gdrolehead b');
  assert.equal(await text('.gdrolehead b'), 'Eventteam');
  assert.equal(await page.isDisabled('#gd_auto_fly'), true);
  await page.check('#gd_cmds_fly');
  await page.waitForFunction(() => !document.getElementById('gd_auto_fly').disabled);
  await page.check('#gd_auto_fly');
  await page.fill('#gd_cmds_more', 'Kartolo.tp, Other.cmd');
  assert.deepEqual(await tabLabels(), ['Players', 'Roles ●', 'Admins', 'Bans', 'Lists', 'Log']);
  assert.equal(await page.isVisible('.gdUns'), true);
  // All commands: every box ticked and disabled; unticked, the single ticks are back.
  await page.check('#gd_cmds__all');
  await page.waitForFunction(() => document.getElementById('gd_cmds_god').disabled);
  assert.equal(await page.isChecked('#gd_cmds_god'), true);
  await page.uncheck('#gd_cmds__all');
  await page.waitForFunction(() => !document.getElementById('gd_cmds_god').disabled);
  assert.equal(await page.isChecked('#gd_cmds_god'), false);
  assert.equal(await page.isChecked('#gd_cmds_fly'), true);

  await page.click('[data-act="gdNewRole"]');
  await page.waitForSelector('#gdNameIn');
  await page.fill('#gdNameIn', 'Bauteam');
  await page.press('#gdNameIn', 'Enter');
  await page.waitForSelector('#gdNameErr:has-text("exists already")');
  await page.fill('#gdNameIn', 'Helfer');
  await page.press('#gdNameIn', 'Enter');
  await page.waitForSelector('.dlg', { state: 'detached' });
  assert.equal(await text('.gdrolehead b'), 'Helfer');
  await page.check('#gd_bg_spieler');
  await shot('roles-en');

  await page.click('[data-act="gdSave"][data-what="roles"]');
  await page.waitForSelector('#gdMsg .note.ok');
  assert.equal(await text('#gdMsg'), 'rollen.txt saved – Wardmoss takes it over within a few seconds.');
  assert.deepEqual(await tabLabels(), ['Players', 'Roles', 'Admins', 'Bans', 'Lists', 'Log']);
  assert.equal(await page.isVisible('.gdUns'), false);
  const roles = (await load()).roles;
  const ev = roles.find((r) => r.name === 'Eventteam');
  assert.deepEqual(ev.befehle, ['spawn', 'event', 'tod', 'env', 'skiptime', 'fly', 'Kartolo.tp', 'Other.cmd']);
  assert.deepEqual(ev.auto, ['fly']);
  assert.deepEqual(roles.at(-1), { name: 'Helfer', befehle: [], auto: [], bg: ['spieler'], rechte: [], spieler: [] });
});

test('giving a role with unsaved role edits asks: no keeps the edits, yes drops them and saves only the player', async () => {
  await openGuard();
  await subTab('roles');
  await page.click('[data-act="gdRole"][data-i="0"]');
  await page.check('#gd_cmds_killall');
  await subTab('players');
  await page.selectOption(`#gdGive_${LENA}`, 'Eventteam');
  await page.waitForSelector('.dlg [data-no]');
  assert.equal(await text('.dlg .dlg-text'), 'Discard unsaved changes?');
  await page.click('.dlg [data-no]');
  await page.waitForSelector('.dlg', { state: 'detached' });
  assert.equal(await page.$eval(`#gdGive_${LENA}`, (s) => s.value), '');
  assert.equal((await tabLabels())[1], 'Roles ●');
  const before = (await sent('gs.guard.save')).length;

  await page.selectOption(`#gdGive_${LENA}`, 'Eventteam');
  await page.waitForSelector('.dlg [data-yes]');
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('#gdMsg .note.ok');
  assert.equal(await text('#gdMsg'), 'rollen.txt saved – Wardmoss takes it over within a few seconds.');
  const saves = (await sent('gs.guard.save')).slice(before);
  assert.equal(saves.length, 1);
  assert.equal((await tabLabels())[1], 'Roles');
  const roles = (await load()).roles;
  assert.equal(roles.find((r) => r.name === 'Bauteam').befehle.includes('killall'), false, 'the dropped edit stays dropped');
  assert.deepEqual(roles.find((r) => r.name === 'Eventteam').spieler, [{ id: LENA, name: 'Lena' }]);
  // The player's badges follow with the next status.
  await page.waitForFunction((id) => document.querySelector(`tr[data-id="${id}"] .gdbadges`).textContent.includes('Eventteam'), LENA, { timeout: 15000 });
});

test('admins and lists: added, removed and saved; "Make admin" saves only the new admin', async () => {
  await openGuard();
  await subTab('admins');
  await page.selectOption('#gdPick_admins', LENA);
  assert.equal(await page.inputValue('#gdSid_admins'), LENA);
  assert.equal(await page.inputValue('#gdSname_admins'), 'Lena');
  await page.click('[data-act="gdAdd"][data-to="admins"]');
  await page.waitForFunction(() => document.querySelectorAll('#gdBox tbody tr').length === 2);
  assert.equal((await tabLabels())[2], 'Admins ●');
  // The same SteamID again changes nothing.
  await page.fill('#gdSid_admins', LENA);
  await page.click('[data-act="gdAdd"][data-to="admins"]');
  assert.equal(await page.$$eval('#gdBox tbody tr', (r) => r.length), 2);
  await page.click('[data-act="gdSave"][data-what="admins"]');
  await page.waitForSelector('#gdMsg .note.ok');
  assert.equal(await text('#gdMsg'), 'admins.txt saved – Wardmoss takes it over within a few seconds.');
  assert.deepEqual((await load()).admins.map((p) => p.id), [EINAR, LENA]);

  // An unsaved removal, then "Make admin" on the players sub-tab.
  await page.click('[data-act="gdRm"][data-to="admins"][data-i="1"]');
  assert.equal((await tabLabels())[2], 'Admins ●');
  await subTab('players');
  await page.click(`tr[data-id="${HOSTILE_ID}"] [data-act="gdMkAdmin"]`);
  await page.waitForSelector('#gdMsg .note.ok');
  assert.deepEqual((await load()).admins.map((p) => p.id), [EINAR, LENA, HOSTILE_ID]);
  assert.equal((await tabLabels())[2], 'Admins ●', 'the removal is still unsaved');
  await subTab('admins');
  assert.deepEqual(await page.$$eval('#gdBox tbody tr td.mono', (t) => t.map((x) => x.textContent)), [EINAR, HOSTILE_ID]);

  await subTab('lists');
  assert.equal(await page.$eval('#gdListSel', (s) => s.value), 'greylist.txt');
  await page.selectOption('#gdListSel', 'nur-admins.txt');
  await page.waitForFunction(() => document.getElementById('gdText').value === '');
  await page.fill('#gdText', 'AdminTools.dll\n');
  assert.equal((await tabLabels())[4], 'Lists ●');
  await page.selectOption('#gdListSel', 'greylist.txt');
  await page.waitForSelector('.dlg [data-no]');
  await page.click('.dlg [data-no]');
  assert.equal(await page.$eval('#gdListSel', (s) => s.value), 'nur-admins.txt');
  assert.equal(await page.inputValue('#gdText'), 'AdminTools.dll\n');
  await shot('lists-en');
  await page.click('[data-act="gdSave"][data-what="lists"]');
  await page.waitForSelector('#gdMsg .note.ok');
  assert.equal(await text('#gdMsg'), 'nur-admins.txt saved – Wardmoss takes it over within a few seconds.');
  assert.equal((await tabLabels())[4], 'Lists');
  assert.equal((await load()).lists['nur-admins.txt'], 'AdminTools.dll\n');
  // The unsaved admin removal: the member's reload asks first.
  await page.click('#gdReload');
  await page.waitForSelector('.dlg [data-yes]');
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => !document.querySelector('#gdTabs').textContent.includes('●'));
});

test('in German, without the plugin\'s folder, and with a slow or failing service', async () => {
  await setLang(page, 'de');
  await openGuard();
  await page.waitForSelector(`tr[data-id="${LENA}"]`);
  assert.match(await text('#gdSub'), /^Wardmoss 2\.4\.1 · Stand vor \d+ s · Discord-Meldungen an$/);
  await shot('players-de');
  await page.setViewportSize({ width: 800, height: 600 });
  await shot('players-800x600-de');
  await page.setViewportSize({ width: 1300, height: 900 });
  await subTab('roles');
  await shot('roles-de');
  await subTab('bans');
  await shot('bans-de');
  await subTab('players');

  await openGuard('sdtd-horde');
  await page.waitForSelector('#gdBox .note');
  assert.match(await text('#gdBox'), /^Auf diesem Server läuft \(noch\) kein Wardmoss/);
  assert.equal(await page.$$eval('#gdTabs .tab', (t) => t.length), 0);
  assert.equal(await text('#gdSub'), '');
  await shot('missing-de');
  await setLang(page, 'en');
  await openGuard('sdtd-horde');
  await page.waitForSelector('#gdBox .note');
  await shot('missing-en');

  await c.sim.command('fault delay 4000');
  await openServerOf(page, 'valheim-main', 'guard');
  await page.waitForSelector('#gdSub');
  assert.equal(await text('#gdSub'), 'Loading …');
  await shot('loading-en');
  await page.waitForSelector(`tr[data-id="${LENA}"]`, { timeout: 20000 });
  await c.sim.command('fault delay 0');
  await c.sim.command('fault garbage on');
  await page.click('#gdReload');
  await page.waitForSelector('#gdSub .errtext');
  // What was shown stays.
  assert.equal(await page.isVisible(`tr[data-id="${LENA}"]`), true);
  await shot('failing-en');
  await c.sim.command('fault garbage off');
});

test('several at once: kick the ticked players and unban the ticked bans, each after one question that names them', async () => {
  await setLang(page, 'en');
  await c.sim.command('fault delay 0').catch(() => {});
  await openGuard();
  await page.waitForSelector('[data-tb="gdPlayers"] tbody tr[data-key]');
  await page.waitForSelector(`tr[data-id="${ADA}"] [data-act="gdKick"]`);
  await page.waitForSelector(`tr[data-id="${BO}"] [data-act="gdKick"]`);
  const two = [[ADA, 'Ada'], [BO, 'Bo']];
  assert.ok(await page.isDisabled('[data-act="gdKickMany"]'), 'nothing ticked: nothing to do');
  for (const [id] of two) await page.check(`[data-tb="gdPlayers"] tr[data-key="${id}"] .tb-pick`);
  await page.click('[data-act="gdKickMany"]');
  assert.equal(await text('.dlg h3'), 'Kick 2 players');
  assert.equal(await text('.dlg .dlg-text'), 'To be kicked: ' + two.map(([, n]) => n).join(', '));
  const before = (await sent('gs.guard.action')).length;
  await reason('Neustart');
  await page.waitForSelector('#gdMsg .note.ok');
  assert.deepEqual((await sent('gs.guard.action')).slice(before),
    two.map(([id]) => ({ id: 'valheim-main', cmd: 'kick', target: id, reason: 'Neustart' })));

  await subTab('bans');
  await page.waitForSelector('[data-tb="gdBans"] tbody tr[data-key]');
  const bans = await page.$$eval('[data-tb="gdBans"] tbody tr[data-key]', (trs) => trs.map((tr) => [tr.dataset.key, tr.children[3].textContent, tr.children[2].textContent]));
  const pick = bans.filter(([, id], i) => bans.findIndex(([, j]) => j === id) === i).slice(0, 2);
  for (const [k] of pick) await page.check(`[data-tb="gdBans"] tr[data-key="${k}"] .tb-pick`);
  await page.click('[data-act="gdUnbanMany"]');
  assert.equal(await text('.dlg .dlg-text'), `Unban ${pick.map(([, , n]) => n).join(', ')}?`);
  const at = (await sent('gs.guard.action')).length;
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('#gdMsg .note.ok');
  assert.deepEqual((await sent('gs.guard.action')).slice(at), pick.map(([, id]) => ({ id: 'valheim-main', cmd: 'unban', target: id, reason: '' })));
  for (const [, id] of pick) assert.equal(await page.$$eval('[data-tb="gdBans"] tbody tr', (rs, i) => rs.filter((r) => r.textContent.includes(i)).length, id), 0);
});
