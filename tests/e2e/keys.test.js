'use strict';
// Each pane's main flow with the keyboard alone, through the real host in
// browser mode: Tab and Shift+Tab to the control, Enter or the pane's own
// keys to act, typing where the focus lands. What the page sends is read
// from the calls it makes; the mouse is never used after the server is open.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { community, recordCalls, setLang, tabTo: tabToOn } = require('./community');

const V = 'valheim-main';
const H = 'sdtd-horde';
let c;
let page;
let sent;

// More log entries than one page of the activity log shows, so that "show
// older" is offered.
const OLD_ENTRIES = 230;

before(async () => {
  c = await community({
    edit: (d) => {
      const now = Math.floor(Date.now() / 1000);
      for (let i = 0; i < OLD_ENTRIES; i++) {
        d.log.unshift({ t: now - 86400 * 40 - i * 600, who: 'Ole', what: `Alter Eintrag ${i}`, whatEn: `Old entry ${i}`, game: '' });
      }
    },
  });
  page = c.page;
  await page.setViewportSize({ width: 1240, height: 820 });
  await setLang(page, 'en');
  sent = await recordCalls(page);
  // The mod sites' icons, served in place of their hosts.
  const icon = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
  await c.context.route(/^https:\/\/icons\.[a-z]+\.example\//, (route) => route.fulfill({ contentType: 'image/png', body: icon }));
});
after(async () => {
  if (c) {
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});

// Tab or Shift+Tab to the control; the test fails when it cannot be reached.
async function tabTo(sel) {
  assert.ok(await tabToOn(page, sel), `Tab does not reach ${sel}`);
}

const focused = () => page.evaluate(() => {
  const a = document.activeElement;
  return a ? a.id || a.dataset.act || a.tagName.toLowerCase() : '';
});

// A top section by its button in the navigation.
async function openSection(top) {
  await tabTo(`#nav [data-top="${top}"]`);
  await page.keyboard.press('Enter');
  await page.waitForSelector(`#nav [data-top="${top}"].sel`);
}

// From the server list: the server's tile, then its tab, by keyboard.
async function openTab(srv, tab) {
  if (!(await page.$('#nav [data-top="servers"].sel'))) await openSection('servers');
  if (await page.$('#dBack')) {
    await tabTo('#dBack');
    await page.keyboard.press('Enter');
  }
  await page.waitForSelector('.tile');
  await tabTo(`.tile[data-id="${srv}"]`);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#dTabs');
  await tabTo(`#dTabs [data-tab="${tab}"]`);
  await page.keyboard.press('Enter');
  await page.waitForSelector(`#dTabs [data-tab="${tab}"].sel`);
  // The bar is drawn anew: the focus stays on the chosen tab, or goes where the pane put it.
  assert.ok(await page.evaluate((t) => {
    const a = document.activeElement;
    return !!a && (a.matches(`#dTabs [data-tab="${t}"]`) || !!a.closest('#dPane'));
  }, tab), `the focus is lost after opening the ${tab} tab`);
}

test('console: the command field by Tab, a command sent with Enter', async () => {
  await openTab(H, 'console');
  await tabTo('#conCmd');
  await page.keyboard.type('say hello');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__sent.some(([op]) => op === 'gs.cmd'));
  assert.deepEqual((await sent('gs.cmd', H)).map((p) => p.command), ['say hello']);
});

test('files: the editor opened from its row with Enter, the caret in the text, Ctrl+S saves, Shift+Tab leaves the text, Close goes back', async () => {
  await openTab(V, 'files');
  const edit = '#fBody tr[data-key="f:start_server.sh"] [data-act="fEdit"]';
  await tabTo(edit);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#fText');
  assert.equal(await focused(), 'fText');
  const before = await page.inputValue('#fText');
  await page.keyboard.type('# by keyboard\n');
  await page.keyboard.press('Control+s');
  await page.waitForSelector('#fMsg .note.ok');
  assert.deepEqual((await sent('gs.files.write', V)).map((p) => p.text.replace(/\r\n/g, '\n')), ['# by keyboard\n' + before.replace(/\r\n/g, '\n')]);
  // Tab types a tab in the text; Shift+Tab leaves it for the buttons above.
  await page.keyboard.press('Shift+Tab');
  assert.notEqual(await focused(), 'fText');
  await tabTo('[data-act="fClose"]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#fBody table');
});

test('shop: a new item through its dialog by keyboard; the focus comes back to the button', async () => {
  await openTab(H, 'shop');
  await tabTo('[data-act="shNew"]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#shF_name');
  assert.equal(await focused(), 'shF_name');
  await page.keyboard.type('Keyboard crate');
  await page.keyboard.press('Tab'); // description
  await page.keyboard.press('Tab'); // price
  await page.keyboard.press('Control+a');
  await page.keyboard.type('250');
  await tabTo('#shSend');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#shF_name', { state: 'detached' });
  assert.deepEqual((await sent('gs.shop.save', H)).map((p) => [p.item, p.data.name, p.data.price]), [['', 'Keyboard crate', 250]]);
  assert.equal(await focused(), 'shNew');
});

test('guard: a player kicked from the row\'s button, the reason typed and sent with Enter', async () => {
  await openTab(V, 'guard');
  await page.waitForSelector('#gdBox [data-act="gdKick"]');
  await tabTo('#gdBox [data-act="gdKick"]');
  const target = await page.evaluate(() => document.activeElement.dataset.id);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#gdReasonIn');
  assert.equal(await focused(), 'gdReasonIn');
  await page.keyboard.type('keyboard test');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.dlg', { state: 'detached' });
  await page.waitForFunction(() => window.__sent.some(([op]) => op === 'gs.guard.action'));
  assert.deepEqual((await sent('gs.guard.action', V)).map((p) => [p.cmd, p.target, p.reason]), [['kick', target, 'keyboard test']]);
});

// A question or note of the page answered with Enter: the focus stands in
// the dialog on its main button.
async function answer(text) {
  await page.waitForSelector('.dlg');
  if (text) assert.match(await page.textContent('.dlg'), text);
  assert.ok(await page.evaluate(() => document.activeElement.matches('.dlg [data-yes], .dlg button.primary')),
    `the dialog's button has the focus, not ${await focused()}`);
  await page.keyboard.press('Enter');
  await page.waitForSelector('.dlg', { state: 'detached' });
}

test('configuration files: a file opened from its row, a setting typed and saved by keyboard; the focus stays in the editor', async () => {
  await openTab(V, 'cfgs');
  await tabTo('#cfgBody [data-act="cfgOpen"]');
  const name = await page.evaluate(() => S.cfgs.rows[Number(document.activeElement.dataset.i)].name);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#cfgEd input[data-cfgi]');
  // Opened, the editor takes the focus at its first setting.
  const field = '#cfgEd input[data-cfgi]:not([disabled])';
  assert.ok(await page.evaluate((f) => document.activeElement === document.querySelector(f), field), `focus on ${await focused()}`);
  const key = await page.$eval(field, (el) => el.getAttribute('aria-label'));
  await page.keyboard.press('Control+a');
  await page.keyboard.type('4711');
  await tabTo('#cfgSave');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#cfgEdMsg .cfgok');
  const saved = await sent('gs.mods.cfgsave', V);
  assert.deepEqual(saved.map((p) => p.name), [name]);
  assert.match(saved[0].text, new RegExp(`^${key.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')} = 4711\\r?$`, 'm'));
  assert.equal(await focused(), 'cfgSave', 'the focus comes back to the save button');
  await tabTo('[data-act="cfgBack"]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#cfgBody [data-act="cfgOpen"]');
});

test('mods: a mod found and taken into the recipe, a gone one removed, applied, every question answered by keyboard', async () => {
  await openTab(V, 'mods');
  await tabTo('#tsQ');
  await page.keyboard.type('azu');
  await page.keyboard.press('Enter');
  // The mod list is made at the first search: it may answer "not ready" a while.
  await page.waitForSelector('#tsHits [data-act="tsTake"]', { timeout: 40000 });
  const take = await page.evaluate(() => S.ts.hits.findIndex((h) => h.name === 'AzuExtendedPlayerInventory'));
  await tabTo(`#tsHits [data-act="tsTake"][data-i="${take}"]`);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => S.ts.draft.some((e) => e.name === 'AzuExtendedPlayerInventory'));
  assert.notEqual(await focused(), 'body', 'taking a mod keeps the focus in the pane');

  // The recipe holds a mod the sites no longer have: the apply is refused
  // with a note, and the focus is back on the button after it.
  await tabTo('#modsApply');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.dlg');
  if (!/No longer/.test(await page.textContent('.dlg'))) await answer(/Apply/); // players on the running server
  await answer(/No longer on Thunderstore\/Hexium: Vexil-OldMinimapPins/);
  assert.equal(await focused(), 'modsApply');

  const gone = await page.evaluate(() => S.ts.draft.findIndex((e) => e.name === 'OldMinimapPins'));
  await tabTo(`#tsTop [data-act="tsDel"][data-i="${gone}"]`);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !S.ts.draft.some((e) => e.name === 'OldMinimapPins'));
  assert.notEqual(await focused(), 'body', 'removing a mod keeps the focus in the pane');
  await tabTo('#modsApply');
  await page.keyboard.press('Enter');
  if (await page.evaluate(() => { const g = gsRec('valheim-main'); return gsRunning(g) && Number(g.players) > 0; })) await answer(/Apply/);
  await page.waitForFunction((id) => S.jobs[id] && S.jobs[id].done, V, { timeout: 60000 });
  assert.equal(await page.evaluate((id) => S.jobs[id].ok, V), true);
  const set = await sent('gs.mods.set', V);
  const names = set[set.length - 1].mods.map((e) => e.name);
  assert.ok(names.includes('AzuExtendedPlayerInventory') && !names.includes('OldMinimapPins'), names.join(' '));
});

test('watchdog: the sub-tabs by keyboard, a player banned through the reason dialog, a command\'s level saved', async () => {
  await openTab(H, 'waechter');
  await tabTo('[data-wd="bar"] [data-sub="players"]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-tb="wdPlayers"] [data-act="wdBan"]');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.sub), 'players', 'the chosen sub-tab keeps the focus');
  await tabTo('[data-tb="wdPlayers"] [data-act="wdBan"]');
  const who = await page.evaluate(() => S.wd.players[Number(document.activeElement.dataset.i)].name);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#wdReasonText');
  assert.equal(await focused(), 'wdReasonText');
  await page.keyboard.type('by keyboard');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.dlg', { state: 'detached' });
  await page.waitForFunction(() => window.__settled.some(([op]) => op === 'gs.wd.ban'));
  assert.deepEqual((await sent('gs.wd.ban', H)).map((p) => [p.name, p.grund]), [[who, 'by keyboard']]);
  assert.equal(await page.evaluate(() => document.activeElement.dataset.act), 'wdBan', 'the focus is back on a ban button');

  await tabTo('[data-wd="bar"] [data-sub="commands"]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('[data-wd="clv"]');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.sub), 'commands');
  await tabTo('[data-wd="clv"]');
  const cmd = await page.evaluate(() => S.wd.cmds[Number(document.activeElement.dataset.i)]);
  const level = Number(cmd.stufe) === 7 ? 8 : 7;
  await page.keyboard.press('Control+a');
  await page.keyboard.type(String(level));
  await tabTo('[data-act="wdCmdSave"]');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__settled.some(([op]) => op === 'gs.wd.commandset'));
  const set = await sent('gs.wd.commandset', H);
  assert.deepEqual(set.map((p) => p.befehle), [{ [cmd.befehl]: level }]);
});

test('map: the search reached by Tab finds and follows a player with Enter; the player\'s row ends following', async () => {
  await openTab(H, 'map');
  await page.waitForSelector('#mpList .mp-row[data-kind="pl"]');
  const name = await page.evaluate(() => S.map.live.players[0].name);
  await tabTo('#mpFind');
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => S.map.follow === n, name);
  await tabTo('#mpList .mp-row.sel');
  assert.ok((await page.evaluate(() => document.activeElement.textContent)).includes(name), 'the focus is on the player\'s row');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => S.map.follow === null);
  assert.equal(await page.evaluate(() => document.activeElement.matches('#mpList .mp-row')), true, 'the row keeps the focus');
  // Back to the player with the space bar, as a button takes it.
  await page.keyboard.press(' ');
  await page.waitForFunction((n) => S.map.follow === n, name);
});

test('team: an invitation made through its dialog by keyboard, the role chosen with the arrow keys; the focus comes back', async () => {
  await openSection('team');
  await tabTo('#teamInviteBtn');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#tdName');
  assert.equal(await focused(), 'tdName');
  await page.keyboard.type('Kira Keys');
  await tabTo('#trRole');
  const first = await page.inputValue('#trRole');
  await page.keyboard.press('ArrowDown');
  const role = await page.inputValue('#trRole');
  assert.notEqual(role, first);
  await tabTo('.dlg .trsrv [data-srv]');
  const srv = await page.evaluate(() => document.activeElement.dataset.srv);
  await page.keyboard.press(' '); // untick the first server
  await tabTo('.dlg [data-yes]');
  await page.keyboard.press('Enter');
  await answer(/Kira Keys/); // the invitation made, to hand over
  const inv = await sent('pt.invite');
  assert.equal(inv.length, 1);
  assert.equal(inv[0].name, 'Kira Keys');
  assert.equal(inv[0].role, role);
  assert.equal(inv[0].servers.includes(srv), false);
  await page.waitForFunction(() => document.activeElement && document.activeElement.id === 'teamInviteBtn');
  await page.waitForSelector('#teamInvites');
});

test('activity log: the filters, "show older" and reload by keyboard', async () => {
  await openSection('log');
  await page.waitForSelector('#logCount');
  const count = () => page.textContent('#logCount');
  assert.match(await count(), /^200 of/);
  await tabTo('[data-act="logMore"]');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !/^200 of/.test($('#logCount').textContent));
  assert.notEqual(await focused(), 'body', 'the focus stays in the log when "show older" goes');

  await tabTo('#logWho');
  await page.keyboard.press('ArrowDown');
  const who = await page.inputValue('#logWho');
  assert.notEqual(who, '');
  await tabTo('#logText');
  await page.keyboard.type('zzz no such entry');
  await page.waitForSelector('text=No entry matches the filter.');
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Backspace');
  await page.waitForFunction((w) => [...document.querySelectorAll('#secPane .logt tbody tr[data-key]')].every((tr) => tr.children[1].textContent === w), who);

  const loads = (await sent('pt.log')).length;
  await tabTo('[data-act="logReload"]');
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => window.__settled.filter(([op]) => op === 'pt.log').length > n, loads);
  await page.waitForSelector('#secPane .logt tbody tr[data-key]');
  assert.equal(await page.inputValue('#logWho'), who, 'the filter stays');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.act), 'logReload', 'the focus stays on the reload button');
});

// Last: the save restarts the server to take the value.
test('settings: a value typed and saved with the keyboard', async () => {
  await openTab(V, 'settings');
  const field = '#setList input[type="text"]:not([disabled])';
  await tabTo(field);
  const key = await page.$eval(field, (el) => el.dataset.key);
  await page.keyboard.press('Control+a');
  await page.keyboard.type('typed by keyboard');
  await tabTo('#setSave');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__settled.some(([op]) => op === 'gs.set'));
  assert.deepEqual((await sent('gs.set', V)).map((p) => p.settings), [{ [key]: 'typed by keyboard' }]);
});
