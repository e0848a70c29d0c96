'use strict';
// Unsaved work through the real host in browser mode and the real SSH link
// to zandrel-sim: every place where the member types or ticks asks before a
// way out drops the work, "cancel" keeps everything, "discard" goes on; a
// lock keeps the work for the member's return; a pane's own redraw keeps it.
// Screenshots land in test-artifacts/keep-*.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { community, openServer, setLang, join, recordCalls, leaveDiscarding, PASSWORD } = require('./community');
const { SOURCE, startClient, openPage } = require('../harness');

const ARTIFACTS = path.join(SOURCE, 'test-artifacts');
const V = 'valheim-main';
const H = 'sdtd-horde';

let c, page;
before(async () => {
  // A role with the orders right but not the shop's.
  c = await community({ edit: (d) => d.roles.push({ id: 'r-orders', name: 'Orders', perms: ['see.live', 'see.players', 'do.orders'] }) });
  page = c.page;
  await page.setViewportSize({ width: 1300, height: 900 });
  await setLang(page, 'en');
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  // The mod sites' icons (the recipe table shows them), served in place of their hosts.
  const dot = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
  await c.context.route(/^https:\/\/icons\.[a-z]+\.example\//, (route) => route.fulfill({ contentType: 'image/png', body: dot }));
});
after(async () => {
  if (c) {
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});

// A server's tab, from wherever the page stands (another section included);
// work a test left unsaved is discarded on the way.
async function goToOn(p, srv, tab) {
  if (await p.$('#dBack')) {
    await leaveDiscarding(p, '#dBack');
    await p.waitForSelector('.tile');
  }
  if (!(await p.$('.tile'))) {
    await p.click('#nav [data-top="servers"]');
    await p.waitForSelector('.tile');
  }
  await openServer(p, srv, tab);
}

const goTo = (srv, tab) => goToOn(page, srv, tab);

const click = (sel) => async () => {
  await page.click(sel);
};

// A configuration file with settings to edit.
async function openQuick() {
  await page.locator('#cfgBody tbody tr', { hasText: 'randyknapp.mods.equipmentandquickslots.cfg' }).locator('[data-act="cfgOpen"]').click();
}

// The places, each reached by its steps, with the field the member edits and
// the way out clicked by mistake.
const PLACES = [
  { place: 'files editor · another tab', srv: V, tab: 'files', field: '#fText', leave: '#dTabs [data-tab="status"]',
    reach: async () => {
      await page.waitForSelector('#fBody [data-act="fEdit"]');
      await page.click('#fBody [data-act="fEdit"] >> nth=0');
    } },
  { place: 'config file editor · back to the list', srv: V, tab: 'cfgs', field: '#cfgEd input[data-cfgi]', leave: '#cfgEd [data-act="cfgBack"]',
    reach: openQuick },
  { place: 'config file editor · another tab', srv: V, tab: 'cfgs', field: '#cfgEd input[data-cfgi]', leave: '#dTabs [data-tab="status"]',
    reach: openQuick },
  { place: 'settings · back', srv: V, tab: 'settings', field: '#setList input[type="text"]:not([disabled])', leave: '#dBack' },
  { place: 'settings · Escape', srv: V, tab: 'settings', field: '#setList input[type="checkbox"]:not([disabled])', leave: 'Escape' },
  { place: 'settings · another section', srv: V, tab: 'settings', field: '#setList input[type="text"]:not([disabled])', leave: '#nav [data-top="team"]' },
  { place: 'settings · language', srv: V, tab: 'settings', field: '#setList input[type="text"]:not([disabled])', leave: '#hLang' },
  { place: 'guard roles · another tab', srv: V, tab: 'guard', field: '#gdBox input[data-sec="rights"]:not([data-key="*"]):not([disabled])',
    leave: '#dTabs [data-tab="status"]', reach: click('#gdTabs [data-tab="roles"]') },
  { place: 'guard roles · another server', srv: V, tab: 'guard', field: '#gdBox input[data-sec="rights"]:not([data-key="*"]):not([disabled])',
    leave: 'server', reach: click('#gdTabs [data-tab="roles"]') },
  { place: 'watchdog command levels · sub-tab', srv: H, tab: 'waechter', field: '[data-wd="clv"]', leave: '[data-act="wdSub"][data-sub="players"]',
    reach: click('[data-act="wdSub"][data-sub="commands"]') },
  { place: 'watchdog settings · sub-tab', srv: H, tab: 'waechter', field: '[data-wd="schutz"]', leave: '[data-act="wdSub"][data-sub="bans"]',
    reach: click('[data-act="wdSub"][data-sub="settings"]') },
  { place: 'folder mods choices · another tab', srv: H, tab: 'mods', field: 'select[data-mods-side]', leave: '#dTabs [data-tab="status"]' },
  { place: 'mod pack description · back', srv: H, tab: 'pack', field: '#pkDesc', leave: '#dBack' },
];

// Edits the field the way a member would; its value afterwards.
async function edit(sel) {
  const f = page.locator(sel).first();
  await f.waitFor();
  const kind = await f.evaluate((el) => (el.tagName === 'SELECT' ? 'select' : el.type));
  if (kind === 'checkbox') await f.click();
  else if (kind === 'select') {
    const other = await f.evaluate((el) => Array.from(el.options).find((o) => !o.selected && !o.disabled).value);
    await f.selectOption(other);
  } else if (kind === 'number') await f.fill(String(Number(await f.inputValue()) + 7));
  else await f.fill('typed by a member ✎');
  return value(sel);
}

const value = (sel) => page.locator(sel).first().evaluate((el) => (el.type === 'checkbox' ? el.checked : el.value));

// The mistaken click on the way out.
async function leave(p) {
  if (p.leave === 'Escape') {
    await page.focus(p.field);
    await page.keyboard.press('Escape');
  } else if (p.leave === 'server') {
    // Another server through the keyboard's palette, as the member would.
    await page.evaluate(() => kbServer('sdtd-horde', 'status'));
  } else {
    await page.click(p.leave);
  }
}

async function reach(p) {
  await goTo(p.srv, p.tab);
  if (p.reach) await p.reach();
  await page.waitForSelector(p.field);
}

test('every place with unsaved work asks before a way out: cancel keeps everything, discard goes on', async () => {
  let shots = 0;
  for (const p of PLACES) {
    await reach(p);
    const typed = await edit(p.field);
    const where = await page.evaluate(() => [S.top, S.view, S.sel, S.tab, LANG].join('/'));
    const leaving = leave(p);
    // The question comes at once; a loaded machine may only be slow to show it.
    await page.waitForSelector('.dlg').catch(() => assert.fail(`${p.place}: no question`));
    if (shots++ < 1) await page.screenshot({ path: path.join(ARTIFACTS, 'keep-question-en.png') });
    await page.click('.dlg [data-no]');
    await page.waitForSelector('.dlg', { state: 'detached' });
    await leaving;
    assert.equal(await page.evaluate(() => [S.top, S.view, S.sel, S.tab, LANG].join('/')), where, `${p.place}: stays`);
    assert.deepEqual(await value(p.field), typed, `${p.place}: the typing stays`);
    // The same way out again, and this time the member discards.
    const again = leave(p);
    await page.waitForSelector('.dlg');
    await page.click('.dlg [data-yes]');
    await page.waitForSelector('.dlg', { state: 'detached' });
    await again;
    await page.waitForFunction(([w, sel]) => [S.top, S.view, S.sel, S.tab, LANG].join('/') !== w || !document.querySelector(sel),
      [where, p.field]);
    if (p.leave === '#hLang') await setLang(page, 'en');
  }
});

test('unsaved work asks in German too, and nothing is asked where nothing was typed', async () => {
  await setLang(page, 'de');
  await reach(PLACES[3]);
  await edit(PLACES[3].field);
  await page.click('#dBack');
  await page.waitForSelector('.dlg');
  assert.equal(await page.textContent('.dlg h3'), 'Nicht gespeichert');
  assert.equal(await page.textContent('.dlg .dlg-text'), 'Nicht gespeicherte Änderungen verwerfen?');
  await page.screenshot({ path: path.join(ARTIFACTS, 'keep-question-de.png') });
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('.tile');
  await setLang(page, 'en');
  // Untouched places leave at once.
  for (const p of [PLACES[1], PLACES[3], PLACES[9]]) {
    await reach(p);
    await page.click('#dBack');
    await page.waitForSelector('.tile');
    assert.equal(await page.$('.dlg'), null, p.place);
  }
});

test('a lock keeps the unsaved work for the member\'s return, sending nothing', async () => {
  for (const p of [PLACES[1], PLACES[3], PLACES[7], PLACES[9], PLACES[10], PLACES[11], PLACES[12]]) {
    await reach(p);
    const typed = await edit(p.field);
    await page.click('#hLock');
    await page.waitForSelector('#uPw');
    await page.fill('#uPw', PASSWORD);
    await page.click('#uGo');
    await page.waitForSelector('#dBack');
    await page.waitForSelector(p.field);
    await page.waitForFunction(([sel, want]) => {
      const el = document.querySelector(sel);
      return !!el && (el.type === 'checkbox' ? el.checked : el.value) === want;
    }, [p.field, typed], { timeout: 5000 }).catch(async () => assert.deepEqual(await value(p.field), typed, `${p.place}: kept over the lock`));
    // Still unsaved: leaving asks.
    await page.click('#dBack');
    await page.waitForSelector('.dlg');
    await page.click('.dlg [data-yes]');
    await page.waitForSelector('.tile');
  }
});

test('the mod pack keeps the description\'s draft when a changelog entry is added', async () => {
  await goTo(H, 'pack');
  await page.fill('#pkDesc', 'a description not saved yet');
  await page.fill('#pkText', 'Fixed the bridges');
  await page.click('[data-act="pkAdd"]');
  await page.waitForFunction(() => document.querySelector('.pk-entry .pk-text') &&
    Array.from(document.querySelectorAll('.pk-entry .pk-text')).some((e) => e.textContent === 'Fixed the bridges'));
  assert.equal(await page.inputValue('#pkDesc'), 'a description not saved yet');
  assert.equal(await page.inputValue('#pkText'), '');
});

test('the folder mods\' choices stay over the pane\'s own reload', async () => {
  await goTo(H, 'mods');
  const typed = await edit('select[data-mods-side]');
  await page.click('[data-act="modsReload"]');
  await page.waitForSelector('select[data-mods-side]');
  await page.waitForTimeout(300);
  assert.equal(await value('select[data-mods-side]'), typed);
  await page.click('#dBack');
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('.tile');
});

// ---- two members, one service --------------------------------------------------

const QUICK = 'randyknapp.mods.equipmentandquickslots.cfg';

const opened = async (p, sel) => {
  await p.waitForSelector(sel);
};

// The files tab's listing: an editor left open there is closed first.
async function filesList(p) {
  await goToOn(p, V, 'files');
  if (await p.$('#fText')) await leaveDiscarding(p, '[data-act="fClose"]');
  await p.waitForSelector('#fBody table');
}

async function editFile(p, name) {
  await filesList(p);
  await p.locator('#fBody tr', { hasText: name }).locator('[data-act="fEdit"]').click();
  await opened(p, '#fText');
}

async function saveFile(p) {
  await p.click('#fSave');
  await p.waitForSelector('#fMsg .note.ok');
}

test('two members on one service: saving what the other saved meanwhile offers the choice, and nothing of theirs is lost', async () => {
  const invitation = (await c.sim.command('invite Bea')).trim();
  const client = await startClient();
  const other = await openPage(c.browser, client.url);
  const b = other.page;
  try {
    await b.setViewportSize({ width: 1300, height: 900 });
    await join(b, invitation);
    await setLang(b, 'en');
    const read = (path) => page.evaluate((f) => goCall('gs.files.read', { id: 'valheim-main', path: f }).then((r) => r.text), path);

    // A server file: A opens and types, B saves meanwhile.
    await editFile(page, 'adminlist.txt');
    await page.fill('#fText', 'A was here\n');
    await editFile(b, 'adminlist.txt');
    await b.fill('#fText', 'B was here first\n');
    await saveFile(b);
    await page.click('#fSave');
    await page.waitForSelector('.dlg [data-cx]');
    assert.equal(await page.textContent('.dlg h3'), 'Changed meanwhile');
    await page.screenshot({ path: path.join(ARTIFACTS, 'keep-conflict-en.png') });
    // Cancel writes nothing.
    await page.click('.dlg [data-no]');
    assert.equal(await read('adminlist.txt'), 'B was here first\n');
    // Compare: theirs beside the own text, both as they are.
    await page.click('#fSave');
    await page.click('.dlg [data-cx="compare"]');
    await page.waitForSelector('#fTheirs');
    assert.equal(await page.inputValue('#fTheirs'), 'B was here first\n');
    assert.equal(await page.inputValue('#fText'), 'A was here\n');
    await page.screenshot({ path: path.join(ARTIFACTS, 'keep-compare-en.png') });
    // B saves once more; A's save asks again, and A takes B's text.
    await b.fill('#fText', 'B again\n');
    await saveFile(b);
    await page.click('#fSave');
    await page.click('.dlg [data-cx="reload"]');
    await page.waitForFunction(() => !document.querySelector('#fTheirs') && $('#fText').value === 'B again\n');
    assert.equal(await read('adminlist.txt'), 'B again\n');
    // From what A now has, A's save goes through without a question.
    await page.fill('#fText', 'B again\nand A\n');
    await saveFile(page);
    assert.equal(await read('adminlist.txt'), 'B again\nand A\n');
    // "Save mine" overwrites knowingly.
    await b.click('[data-act="fClose"]');
    await editFile(b, 'adminlist.txt');
    await b.fill('#fText', 'B the third\n');
    await saveFile(b);
    await page.fill('#fText', 'A wins\n');
    await page.click('#fSave');
    await page.click('.dlg [data-cx="over"]');
    await page.waitForSelector('#fMsg .note.ok');
    assert.equal(await read('adminlist.txt'), 'A wins\n');

    // A configuration file: A edits a value, B saves the file meanwhile.
    const cfgRow = (p) => p.locator('#cfgBody tbody tr').filter({ has: p.locator('.cfgname', { hasText: QUICK }) }).first();
    // The file keeps its CRLF line breaks; a text area shows LF.
    const lf = (t) => t.replace(/\r\n/g, '\n');
    const cfgText = () => page.evaluate((n) => goCall('gs.mods.cfgfile', { id: 'valheim-main', name: n }).then((r) => r.text), QUICK).then(lf);
    await goToOn(page, V, 'cfgs');
    await cfgRow(page).locator('[data-act="cfgOpen"]').click();
    await page.waitForSelector('#cfgEd input[data-cfgi]');
    await page.locator('#cfgEd input[data-cfgi]').first().fill('A-value');
    await goToOn(b, V, 'cfgs');
    await cfgRow(b).locator('[data-act="cfgOpen"]').click();
    await b.waitForSelector('#cfgEd [data-act="cfgView"][data-v="text"]');
    await b.click('#cfgEd [data-act="cfgView"][data-v="text"]');
    const theirs = (await b.inputValue('#cfgDraft')) + '\n# B\n';
    await b.fill('#cfgDraft', theirs);
    await b.click('#cfgSave');
    await b.waitForSelector('#cfgEdMsg .cfgok');
    assert.equal(await cfgText(), theirs);
    await page.click('#cfgSave');
    await page.waitForSelector('.dlg [data-cx]');
    await page.click('.dlg [data-cx="compare"]');
    await page.waitForSelector('#cfgOld');
    assert.equal(lf(await page.inputValue('#cfgOld')), theirs);
    assert.match(await page.inputValue('#cfgDraft'), /A-value/);
    await page.screenshot({ path: path.join(ARTIFACTS, 'keep-cfg-compare-en.png') });
    assert.equal(await cfgText(), theirs, 'comparing saves nothing');
    // Back to the settings view, and A loads B's file instead.
    await b.fill('#cfgDraft', theirs + '# B again\n');
    await b.click('#cfgSave');
    await b.waitForSelector('#cfgEdMsg .cfgok');
    await page.click('#cfgSave');
    await page.click('.dlg [data-cx="reload"]');
    await page.waitForFunction(() => !document.querySelector('.dlg') && !!document.querySelector('#cfgEd .cfghead'));
    assert.equal(await cfgText(), theirs + '# B again\n');
    await page.click('#cfgEd [data-act="cfgView"][data-v="text"]');
    assert.equal(lf(await page.inputValue('#cfgDraft')), theirs + '# B again\n');
    assert.deepEqual(other.problems, []);
  } finally {
    await other.context.close().catch(() => {});
    await client.stop();
  }
});

test('a guard file and the watchdog settings saved by someone else meanwhile: the save asks, "load theirs" shows theirs', async () => {
  // Someone else's save is a save on the same service, here through this client.
  const other = (op, params) => page.evaluate(([o, p]) => goCall(o, p), [op, params]);
  await goTo(V, 'guard');
  await page.click('#gdTabs [data-tab="lists"]');
  await page.waitForSelector('#gdText');
  const list = await page.evaluate(() => S.gd.list);
  await page.fill('#gdText', 'mine\n');
  await other('gs.guard.save', { id: V, what: 'list', name: list, text: 'theirs\n' });
  await page.click('#gdBox [data-act="gdSave"]');
  await page.waitForSelector('.dlg [data-cx]');
  assert.equal(await page.$('.dlg [data-cx="compare"]'), null, 'a record offers no side by side');
  await page.click('.dlg [data-cx="reload"]');
  await page.waitForFunction(() => $('#gdText').value === 'theirs\n');
  await page.fill('#gdText', 'theirs\nmine\n');
  await page.click('#gdBox [data-act="gdSave"]');
  await page.waitForSelector('#gdMsg .note.ok');
  assert.equal(await page.$('.dlg'), null, 'saved without a question');

  await goTo(H, 'waechter');
  await page.click('[data-act="wdSub"][data-sub="settings"]');
  await page.waitForSelector('[data-wd="nach"]');
  await page.fill('[data-wd="nach"]', '77');
  const cfg = (await other('gs.wd.status', { id: H })).config;
  await other('gs.wd.config', { id: H, config: Object.assign({}, cfg, { geisterNach: 99 }) });
  await page.click('[data-act="wdCfgSave"]');
  await page.waitForSelector('.dlg [data-cx]');
  await page.click('.dlg [data-cx="reload"]');
  await page.waitForFunction(() => $('[data-wd="gnach"]').value === '99' && $('[data-wd="nach"]').value !== '77');
  await page.fill('[data-wd="nach"]', '78');
  await page.click('[data-act="wdCfgSave"]');
  await page.waitForSelector('[data-wd="msg"] .note.ok');
  assert.equal(await page.$('.dlg'), null, 'saved without a question');
  assert.equal((await other('gs.wd.status', { id: H })).config.geisterNach, 99, 'theirs kept');
});

test('a recipe someone else stored since the draft began: Apply asks first, and "load theirs" starts from it', async () => {
  await goTo(V, 'mods');
  await page.waitForSelector('#tsTop [data-act="tsDel"]');
  await page.locator('#tsTop [data-act="tsDel"]').first().click();
  // Someone else stores a recipe with the last mod left out.
  const theirs = await page.evaluate(async (id) => {
    const r = await goCall('gs.mods.list', { id });
    const mods = r.mods.map(tsEntry).slice(0, -1);
    await goCall('gs.mods.set', { id, mods });
    return tsPrint(mods);
  }, V);
  const sent = await recordCalls(page);
  await page.click('#modsApply');
  await page.waitForSelector('.dlg [data-cx]');
  await page.click('.dlg [data-cx="reload"]');
  await page.waitForFunction((t) => S.ts && S.ts.draft && tsPrint(S.ts.draft) === t && !!document.querySelector('#tsTop table'), theirs);
  assert.deepEqual(await sent('gs.mods.apply'), []);
});

test('a shop item someone else sent meanwhile: the save asks; "load theirs" fills the dialog, "save mine" sends', async () => {
  await goTo(H, 'shop');
  const row = page.locator('#dPane tr', { hasText: 'Starterpaket' });
  await row.locator('[data-act="shEdit"]').click();
  await page.waitForSelector('#shF_name');
  // Someone else sends a version of the same item.
  await page.evaluate(async (id) => {
    const r = await goCall('gs.shop.list', { id });
    const it = r.items.find((x) => (x.pending || x.live).name === 'Starterpaket');
    await goCall('gs.shop.save', { id, item: it.id, data: { name: 'Starterpaket', desc: 'theirs', price: 77, cooldown: 0, stock: 5 } });
  }, H);
  await page.fill('#shF_price', '55');
  const sent = await recordCalls(page);
  await page.click('#shSend');
  await page.waitForSelector('.dlg [data-cx]');
  assert.equal(await page.locator('.dlg [data-cx="compare"]').count(), 0);
  await page.click('.dlg [data-cx="reload"]');
  await page.waitForSelector('#shMsg .note');
  assert.deepEqual(await page.evaluate(() => ['desc', 'price', 'stock'].map((k) => $('#shF_' + k).value)), ['theirs', '77', '5']);
  assert.deepEqual(await sent('gs.shop.save'), []);
  // From theirs on, nothing new meanwhile: the save goes through at once.
  await page.fill('#shF_price', '60');
  await page.click('#shSend');
  await page.waitForSelector('#shF_name', { state: 'detached' });
  assert.deepEqual((await sent('gs.shop.save')).map((p) => [p.data.desc, p.data.price, p.data.stock]), [['theirs', 60, 5]]);
  // Someone else again; this time the member saves theirs over it.
  await page.locator('#dPane tr', { hasText: 'Starterpaket' }).locator('[data-act="shEdit"]').click();
  await page.waitForSelector('#shF_name');
  await page.evaluate(async (id) => {
    const r = await goCall('gs.shop.list', { id });
    const it = r.items.find((x) => (x.pending || x.live).name === 'Starterpaket');
    await goCall('gs.shop.save', { id, item: it.id, data: { name: 'Starterpaket', desc: 'again', price: 1, cooldown: 0, stock: -1 } });
  }, H);
  await page.click('#shSend');
  await page.click('.dlg [data-cx="over"]');
  await page.waitForSelector('#shF_name', { state: 'detached' });
  assert.deepEqual((await sent('gs.shop.save')).at(-1).data.desc, 'theirs');
});

// ---- mends ------------------------------------------------------------------------

test('the file editor opens with the caret in the text, and Ctrl+Z undoes past a Tab', async () => {
  await filesList(page);
  await page.locator('#fBody tr', { hasText: 'start_server.sh' }).locator('[data-act="fEdit"]').click();
  await page.waitForSelector('#fText');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'fText');
  const before = await page.inputValue('#fText');
  await page.keyboard.type('x');
  await page.keyboard.press('Tab');
  await page.keyboard.type('y');
  assert.equal(await page.inputValue('#fText'), 'x\ty' + before);
  for (let i = 0; i < 3 && (await page.inputValue('#fText')) !== before; i++) await page.keyboard.press('Control+z');
  assert.equal(await page.inputValue('#fText'), before);
  await page.click('[data-act="fClose"]');
  await page.waitForSelector('#fBody table');
});

test('Escape after "all" or "none" in the map\'s places menu closes only the menu', async () => {
  await goTo(V, 'map');
  await page.waitForSelector('#mpLoc');
  for (const which of ['0', '1']) {
    await page.click('#mpLoc');
    await page.click(`#mpLocMenu [data-all="${which}"]`);
    assert.equal(await page.isVisible('#mpLocMenu'), true, 'the menu stays open');
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#mpLocMenu'), false);
    assert.equal(await page.evaluate(() => S.view + '/' + S.tab), 'detail/map');
  }
});

test('watchdog: Ban by ID checks the ID before the reason; Reload runs one at a time; the player list keeps its place at the poll', async () => {
  await goTo(H, 'waechter');
  await page.click('[data-act="wdSub"][data-sub="bans"]');
  await page.waitForSelector('[data-wd="banid"]');
  for (const id of ['', '  ', '76561198012345678', 'Steam_ 1']) {
    await page.fill('[data-wd="banid"]', id);
    await page.click('[data-act="wdBanId"]');
    await page.waitForSelector('[data-wd="msg"] .note.err');
    assert.equal(await page.$('.dlg'), null, `no reason asked for “${id}”`);
    assert.equal(await page.textContent('[data-wd="msg"]'), 'The ID must look like EOS_… or Steam_…');
  }
  const sent = await recordCalls(page);
  await c.sim.command('fault delay 1200');
  try {
    // The bans a reload draws again (the 5-second status poll asks for the status too, never for these).
    const before = (await sent('gs.wd.bans', H)).length;
    await page.click('[data-act="wdReload"]');
    assert.equal(await page.getAttribute('[data-act="wdReload"]', 'aria-busy'), 'true');
    await page.click('[data-act="wdReload"]', { force: true });
    await page.click('[data-act="wdReload"]', { force: true });
    await page.waitForSelector('[data-act="wdReload"]:not([aria-busy])', { timeout: 15000 });
    assert.equal((await sent('gs.wd.bans', H)).length - before, 1);
  } finally {
    await c.sim.command('fault delay 0');
  }
  await page.setViewportSize({ width: 1300, height: 600 });
  try {
    await page.click('[data-act="wdSub"][data-sub="players"]');
    await page.waitForSelector('.wd-scroll tbody tr');
    await page.evaluate(() => { $('.wd-scroll').scrollTop = 120; });
    const n = (await sent('gs.wd.players', H)).length;
    await page.waitForFunction((k) => window.__settled.filter(([o]) => o === 'gs.wd.players').length > k, n, { timeout: 15000 });
    await page.waitForTimeout(100);
    assert.equal(await page.evaluate(() => $('.wd-scroll').scrollTop), 120);
  } finally {
    await page.setViewportSize({ width: 1300, height: 900 });
  }
});

test('a slow or failing status keeps the navigation: Team shows its loading line at once, a failure stays in its place', async () => {
  await goTo(V, 'status');
  await c.sim.command('fault delay 1500');
  try {
    await page.click('#nav [data-top="team"]');
    assert.equal(await page.evaluate(() => !!document.querySelector('#secPane .quiet') && !document.querySelector('#dBack')), true);
    await page.waitForSelector('#secPane table, #secPane .tm-list, #secPane .card', { timeout: 15000 }).catch(() => {});
  } finally {
    await c.sim.command('fault delay 0');
  }
  await c.sim.command('fault garbage on');
  try {
    await page.click('#nav [data-top="team"]');
    await page.waitForSelector('#rTry');
    assert.equal(await page.isVisible('#nav'), true);
    assert.deepEqual(await page.$$eval('#nav .tab', (b) => b.map((x) => x.dataset.top)), ['servers', 'team', 'log', 'access']);
  } finally {
    await c.sim.command('fault garbage off');
  }
  await page.click('#nav [data-top="servers"]');
  await page.waitForSelector('.tile');
});

test('an upload under way can be cancelled: nothing of it stays on the service', async () => {
  await filesList(page);
  await c.sim.command('fault delay 700');
  try {
    await page.setInputFiles('#fFile', [{ name: 'huge.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(4 * 524288, 66) }]);
    await page.click('#fMsg [data-act="fUpStop"]');
    await page.waitForSelector('#fMsg .note:has-text("cancelled")', { timeout: 15000 });
  } finally {
    await c.sim.command('fault delay 0');
  }
  assert.equal(await page.textContent('#fMsg'), 'Upload of “huge.bin” cancelled – nothing of it stays on the server.');
  await page.waitForSelector('#fBody table');
  assert.equal(await page.locator('#fBody tr', { hasText: 'huge.bin' }).count(), 0);
  const r = await page.evaluate(() => goCall('gs.files.read', { id: 'valheim-main', path: 'huge.bin' }).then(() => 'there', () => 'gone'));
  assert.equal(r, 'gone');
});

// Last: the member's rights change for good here.
test('rights taken reach the navigation without a lock; the orders right alone refunds', async () => {
  await goTo(H, 'status');
  await c.sim.command(`role ${c.fingerprint} r-orders ${H}`);
  await page.waitForFunction(() => !document.querySelector('#nav [data-top="team"]'), null, { timeout: 15000 });
  await page.waitForSelector('#dTabs [data-tab="orders"]', { timeout: 15000 });
  await page.click('#dTabs [data-tab="orders"]');
  await page.waitForSelector('#dPane [data-act="orRefund"]');
  await page.locator('#dPane [data-act="orRefund"]').first().click();
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => !document.querySelector('.dlg'));
  await page.click('#dPane [data-f="refunded"]');
  await page.waitForFunction(() => document.querySelectorAll('#dPane tbody tr').length === 2);
});
