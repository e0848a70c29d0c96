'use strict';
// The configs tab through the real host in browser mode and the real SSH
// link to zandrel-sim: the list with its marks, modes that stay, the report,
// the probe job, comparing with the base and an older version, editing and
// saving settings and text, and names from mod files shown as text.
// Screenshots land in test-artifacts/cfgs-*.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { community, openServer, recordCalls, setLang } = require('./community');
const { SOURCE } = require('../harness');

const ARTIFACTS = path.join(SOURCE, 'test-artifacts');
const SRV = 'valheim-main';
const QUICK = 'randyknapp.mods.equipmentandquickslots.cfg';
// A mod file whose name, settings, explanation and findings hold markup,
// quotes, a right-to-left mark and great length.
const EVIL = '<img src=x id=cfgEvil>&amp;"q\'‮lfc.' + 'long'.repeat(30) + '.cfg';
const EVIL_TEXT = [
  '[<b>Sec</b>]',
  '',
  '## <img src=x id=cfgEvil2> explains',
  '# Default value: <i>d</i>',
  'Key<b>1</b> = <u>v</u>',
  '',
  'Old<img src=x id=cfgEvil3> = "x" & <s>y</s>',
  '',
].join('\n');

// A file with 45 findings: the heading counts them all, the list shows 30.
const MANY = 'zz.many.cfg';
const MANY_TEXT = '[S]\n' + Array.from({ length: 45 }, (_, i) => `stray line ${i + 1}`).join('\n') + '\n';

let c, page, sent;
before(async () => {
  c = await community({
    edit: (d) => {
      d.areas.cfgs[SRV].files.push({ name: EVIL, src: 'server', mode: '', text: EVIL_TEXT });
      d.areas.cfgs[SRV].files.push({ name: MANY, src: 'server', mode: '', text: MANY_TEXT });
    },
  });
  page = c.page;
  await page.setViewportSize({ width: 1300, height: 900 });
  await setLang(page, 'en');
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  sent = await recordCalls(page);
});
after(async () => {
  if (c) {
    await c.sim.command('fault delay 0').catch(() => {});
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});


const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `cfgs-${name}.png`), fullPage: true });
const call = (op, params) => page.evaluate(([o, p]) => goCall(o, p), [op, params]);
const fileText = async (name, ver) => (await call('gs.mods.cfgfile', ver ? { id: SRV, name, ver } : { id: SRV, name })).text;

async function openTab() {
  await openServer(page, SRV, 'cfgs');
  await page.waitForSelector('#cfgBody table, #cfgBody .note.err');
}

const row = (name) => page.locator('#cfgBody tbody tr').filter({ has: page.locator('.cfgname', { hasText: name }) }).first();

async function openFile(name) {
  await row(name).locator('[data-act="cfgOpen"]').click();
  await page.waitForSelector('#cfgEd .cfghead');
}

async function backToList() {
  await page.click('#cfgEd [data-act="cfgBack"]');
  await page.waitForSelector('#cfgBody table');
}

// The settings view's row of a key: its cells' texts.
async function setting(key) {
  return page.$$eval('#cfgView tbody tr', (trs, k) => {
    for (const tr of trs) {
      const b = tr.querySelector('td b');
      if (b && b.textContent === k) return [...tr.children].map((td) => td.querySelector('input') ? td.querySelector('input').value : td.textContent);
    }
    return null;
  }, key);
}

test('the list shows every file with its marks, the report and the counts; names from mod files stay text', async () => {
  await openTab();
  const names = await page.$$eval('#cfgBody .cfgname', (els) => els.map((e) => e.textContent));
  assert.equal(names.length, 12);
  assert.equal(names[2], QUICK);
  assert.ok(names.includes(EVIL), 'the hostile name, literally');
  const badges = (name) => row(name).locator('.badge').allTextContents();
  assert.deepEqual(await badges(QUICK), ['changed', '⚠ 3']);
  assert.deepEqual(await badges('Azumatt.AzuCraftyBoxes.cfg'), ['new', '⚠ 2']);
  assert.deepEqual(await badges('Azumatt.HudTweaks.cfg'), ['client']);
  assert.deepEqual(await badges('BepInEx.cfg'), []);
  const report = await page.textContent('#cfgBody .cfgwarn');
  assert.match(report, /: 1 config changed, 1 new, 7 with findings/);
  assert.equal(await page.textContent('.cfgcount'), '7 locked · 2 free · 3 server only');
  assert.equal(await row('Smoothbrain.ServerCharacters.cfg').locator('select').inputValue(), 'server');
  assert.equal(await page.$('#cfgEvil'), null);
  // The search filters by name and keeps the counts over every file.
  await page.fill('#cfgQ', 'JOTUNN');
  await page.waitForFunction(() => document.querySelectorAll('#cfgBody tbody tr').length === 2);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'cfgQ');
  assert.equal(await page.textContent('.cfgcount'), '7 locked · 2 free · 3 server only');
  await page.fill('#cfgQ', '');
  await page.waitForFunction(() => document.querySelectorAll('#cfgBody tbody tr').length === 12);
  await shot('list-en');
  await setLang(page, 'de');
  await openTab();
  assert.match(await page.textContent('#cfgBody .cfgwarn'), /1 Config geändert, 1 neu, 7 mit Auffälligkeiten/);
  await shot('list-de');
  await setLang(page, 'en');
  await openTab();
});

test('a mode changed and saved is still set after a reload, and only that file was sent', async () => {
  await openTab();
  // Another member changes a file's mode meanwhile: this list does not undo it.
  await call('gs.mods.cfgmode', { id: SRV, modes: { 'BepInEx.cfg': 'server' } });
  await row('com.jotunn.keybinds.cfg').locator('select').selectOption('free');
  assert.equal(await page.textContent('.cfgcount'), '6 locked · 3 free · 3 server only');
  await page.click('[data-act="cfgSaveModes"]');
  await page.waitForSelector('#cfgMsg .cfgok');
  assert.deepEqual((await sent('gs.mods.cfgmode')).at(-1), { id: SRV, modes: { 'com.jotunn.keybinds.cfg': 'free' } });
  await page.click('[data-act="cfgReload"]');
  await page.waitForSelector('#cfgBody table');
  assert.equal(await row('com.jotunn.keybinds.cfg').locator('select').inputValue(), 'free');
  assert.equal(await row('BepInEx.cfg').locator('select').inputValue(), 'server');
  // "Lock all (shown)" changes only what the search shows.
  await page.fill('#cfgQ', 'keybinds');
  await page.click('[data-act="cfgAll"][data-m=""]');
  await page.fill('#cfgQ', '');
  await page.waitForFunction(() => document.querySelectorAll('#cfgBody tbody tr').length === 12);
  assert.equal(await row('com.jotunn.keybinds.cfg').locator('select').inputValue(), '');
  assert.equal(await row('com.jotunn.jotunn.cfg').locator('select').inputValue(), 'free');
  await page.click('[data-act="cfgReload"]'); // unsaved choices are dropped
  await page.waitForSelector('#cfgBody table');
  assert.equal(await row('com.jotunn.keybinds.cfg').locator('select').inputValue(), 'free');
});

test('a file compared with its base version and with an older one; a late answer for another version is dropped', async () => {
  await openTab();
  await openFile(QUICK);
  assert.equal(await page.textContent('#cfgEd .cfghead .cfgname'), QUICK);
  assert.match(await page.textContent('#cfgEd .cfgissues'), /3 findings/);
  assert.equal(await page.$eval('#cfgVer', (s) => s.value), 'base');
  assert.match(await page.textContent('#cfgView thead'), /before the update \(/);
  assert.deepEqual((await setting('QuickSlotCount')).slice(1, 3), ['4', '12']);
  assert.match((await setting('QuickSlotCount'))[0], /changed/);
  assert.match((await setting('ShowEquipmentSlots'))[0], /reset to default/);
  const drop = await setting('ItemDropChance');
  assert.match(drop[0], /new/);
  assert.match(drop[0], /Probably renamed from ItemChance \(value 25\)/);
  assert.deepEqual(drop.slice(1, 3), ['25', '0']);
  assert.match((await setting('ItemChance'))[0], /no explanation/);
  assert.match((await setting('HideVanillaHotbar'))[0], /removed/);
  await shot('editor-en');

  // The answer for v5 comes only after v3 was chosen: v3 stays.
  await page.evaluate(() => { window.__hold = (op, p) => op === 'gs.mods.cfgfile' && p.ver === 'v5'; });
  await page.selectOption('#cfgVer', 'v5');
  await page.waitForFunction(() => window.__held.length === 1);
  await page.evaluate(() => { window.__hold = null; });
  await page.selectOption('#cfgVer', 'v3');
  await page.waitForFunction(() => /version of/.test(document.querySelector('#cfgView thead').textContent));
  assert.deepEqual((await setting('QuickSlotCount')).slice(1, 3), ['3', '12']);
  await page.evaluate(() => window.__held.shift()());
  await page.waitForTimeout(500);
  assert.equal(await page.$eval('#cfgVer', (s) => s.value), 'v3');
  assert.deepEqual((await setting('QuickSlotCount')).slice(1, 3), ['3', '12']);
  // A version that cannot be fetched: the error dialog, then no comparison.
  await page.evaluate(() => { window.__fail = (op, p) => op === 'gs.mods.cfgfile' && p.ver === 'v5' && 'Does not exist (any more) – please refresh'; });
  await page.selectOption('#cfgVer', 'v5');
  await page.waitForSelector('.dlg');
  assert.match(await page.textContent('.dlg'), /Does not exist \(any more\)/);
  await page.click('.dlg [data-yes]');
  await page.evaluate(() => { window.__fail = null; });
  assert.equal(await page.$eval('#cfgVer', (s) => s.value), '');
  await page.selectOption('#cfgVer', 'v3');
  await page.waitForFunction(() => /version of/.test(document.querySelector('#cfgView thead').textContent));
  // Compared with nothing: no earlier values, no "new" or "removed".
  await page.selectOption('#cfgVer', '');
  await page.waitForFunction(() => /Before/.test(document.querySelector('#cfgView thead').textContent));
  const plain = await setting('ItemDropChance');
  assert.doesNotMatch(plain[0], /new|renamed/);
  assert.equal(plain[1], '–');
  assert.equal(await setting('HideVanillaHotbar'), null);
  await setLang(page, 'de');
  await openTab();
  await openFile(QUICK);
  await shot('editor-de');
  await setLang(page, 'en');
});

test('settings edited and saved: values, a taken earlier value and a deleted line, every "\\r" kept', async () => {
  await openTab();
  await openFile(QUICK);
  const before = await fileText(QUICK);
  await page.fill('#cfgView input[aria-label="QuickSlotCount"]', '8');
  await page.locator('#cfgView tr', { hasText: 'ItemDropChance' }).locator('[data-act="cfgTake"]').click();
  const orphan = page.locator('#cfgView tr').filter({ has: page.locator('td > b', { hasText: /^ItemChance$/ }) });
  await orphan.locator('[data-act="cfgDrop"]').click();
  await page.waitForSelector('#cfgView tr.cfgdrop');
  assert.equal(await orphan.getAttribute('class'), 'cfgdrop');
  assert.equal(await page.inputValue('#cfgView input[aria-label="ItemDropChance"]'), '25');
  // A save that fails says so next to the button and keeps every edit.
  await page.evaluate(() => { window.__fail = (op) => op === 'gs.mods.cfgsave' && 'Does not exist (any more) – please refresh'; });
  await page.click('#cfgSave');
  await page.waitForSelector('#cfgEdMsg .cfgerr');
  await page.evaluate(() => { window.__fail = null; });
  assert.equal(await page.inputValue('#cfgView input[aria-label="QuickSlotCount"]'), '8');
  assert.equal(await page.$eval('#cfgSave', (b) => b.disabled), false);
  await page.click('#cfgSave');
  await page.waitForSelector('#cfgEdMsg .cfgok');
  const after = await fileText(QUICK);
  const want = before.replace('QuickSlotCount = 12\r\n', 'QuickSlotCount = 8\r\n')
    .replace('ItemDropChance = 0\r\n', 'ItemDropChance = 25\r\n').replace('ItemChance = 25\r\n', '');
  assert.equal(after, want);
  // Saved again without a change: nothing is sent.
  const saves = (await sent('gs.mods.cfgsave')).length;
  await page.fill('#cfgView input[aria-label="IconScale"]', '2');
  await page.fill('#cfgView input[aria-label="IconScale"]', '1.25');
  await page.click('#cfgSave');
  await page.waitForFunction(() => /Nothing changed/.test(document.querySelector('#cfgEdMsg').textContent));
  assert.equal((await sent('gs.mods.cfgsave')).length, saves);
});

test('the text view: edited and saved, with the settings view\'s edits carried over', async () => {
  await openTab();
  await openFile(QUICK);
  const before = await fileText(QUICK);
  // An edit in the settings view is not lost by saving from the text view.
  await page.fill('#cfgView input[aria-label="IconScale"]', '1.5');
  await page.click('[data-act="cfgView"][data-v="text"]');
  const draft = await page.inputValue('#cfgDraft');
  assert.match(draft, /IconScale = 1\.5/);
  assert.ok(await page.$('#cfgOld'), 'the earlier version beside it');
  await page.fill('#cfgDraft', draft.replace('Enabled = true', 'Enabled = false'));
  await shot('text-en');
  // And back: the settings view reads the edited text.
  await page.click('[data-act="cfgView"][data-v="set"]');
  assert.equal(await page.inputValue('#cfgView input[aria-label="Enabled"]'), 'false');
  await page.click('[data-act="cfgView"][data-v="text"]');
  await page.click('#cfgSave');
  await page.waitForSelector('#cfgEdMsg .cfgok');
  const after = await fileText(QUICK);
  assert.equal(after, before.replace('Enabled = true\r\n', 'Enabled = false\r\n').replace('IconScale = 1.25', 'IconScale = 1.5'));
  // The replaced text is the newest earlier version.
  const hist = (await call('gs.mods.cfgfile', { id: SRV, name: QUICK })).history;
  assert.equal(await fileText(QUICK, hist[0].ver), before);
  // A JSON file has only its text.
  await backToList();
  await openFile('Azumatt.AzuCraftyBoxes.Additional.json');
  assert.equal(await page.$('[data-act="cfgView"]'), null);
  assert.match(await page.inputValue('#cfgDraft'), /"Metals"/);
  await backToList();
});

test('a hostile file: its name, settings and findings show literally; of 45 findings the first 30 are listed', async () => {
  await openTab();
  await openFile(EVIL);
  assert.equal(await page.textContent('#cfgEd .cfghead .cfgname'), EVIL);
  // The key ends at the first "=": the finding names "Old<img src", the rest is its value.
  const issues = await page.textContent('#cfgEd .cfgissues');
  assert.ok(issues.includes('line 7: Old<img src = x id=cfgEvil3> = "x" & <s>y</s> has no explanation'), issues);
  const key = await setting('Key<b>1</b>');
  assert.ok(key[0].includes('[<b>Sec</b>] · line 5'), key[0]);
  assert.ok(key[0].includes('<img src=x id=cfgEvil2> explains'), key[0]);
  assert.equal(key[2], '<u>v</u>');
  for (const id of ['cfgEvil', 'cfgEvil2', 'cfgEvil3']) assert.equal(await page.$('#' + id), null, id);
  await shot('hostile-en');
  await backToList();
  await openFile(MANY);
  assert.match(await page.textContent('#cfgEd .cfgissues b'), /^45 findings$/);
  const listed = await page.$$eval('#cfgEd .cfgissues li', (lis) => lis.map((li) => li.textContent));
  assert.equal(listed.length, 30);
  assert.equal(listed[29], 'line 31: Line without “=”: stray line 30');
  await backToList();
});

test('the report closes; the probe runs as a job in the left card', async () => {
  await openTab();
  await page.click('[data-act="cfgDone"]');
  await page.waitForFunction(() => !document.querySelector('#cfgBody [data-act="cfgDone"]') && document.querySelector('#cfgBody table'));
  assert.deepEqual(await row(QUICK).locator('.badge').allTextContents(), ['⚠ 1']);
  assert.match(await page.textContent('#cfgBody .cfgwarn'), /configs with findings/);
  await page.click('[data-act="cfgProbe"]');
  await page.waitForSelector('#dLeft .job');
  await page.waitForSelector('#dLeft .job .note.ok', { timeout: 30000 });
  await page.click('[data-act="cfgReload"]');
  await page.waitForSelector('#cfgBody table');
  assert.deepEqual(await row('org.bepinex.plugins.camerazoom.cfg').locator('.badge').allTextContents(), ['client', 'new']);
});

test('a slow and a failing service: the loading line, the error in place of the list, the last state with its error', async () => {
  await c.sim.command('fault delay 2500');
  try {
    await openServer(page, SRV, 'status');
    await page.click('#dTabs [data-tab="cfgs"]');
    await page.waitForSelector('#cfgBody .quiet');
    await shot('slow-en');
    await page.waitForSelector('#cfgBody table', { timeout: 20000 });
  } finally {
    await c.sim.command('fault delay 0');
  }
  await page.evaluate(() => {
    const call = window.goCall;
    window.goCall = (op, p) => (op === 'gs.mods.cfgs' ? Promise.reject(new Error('Corvane did not answer')) : call(op, p));
    window.__restore = () => { window.goCall = call; };
  });
  try {
    await page.click('[data-act="cfgReload"]');
    await page.waitForSelector('#cfgBody .note.err');
    assert.equal(await page.textContent('#cfgBody .note.err'), 'Corvane did not answer');
    assert.equal(await page.$('[data-act="cfgReload"]'), null);
    await shot('fail-en');
  } finally {
    await page.evaluate(() => window.__restore());
  }
  // The service could not ask the game server: its rows are the last known state, and everything works.
  await page.evaluate(() => {
    const call = window.goCall;
    window.goCall = (op, p) => (op === 'gs.mods.cfgs'
      ? call(op, p).then((r) => Object.assign({}, r, { error: 'BepInEx/config: <timeout> after 10 s' }))
      : call(op, p));
    window.__restore = () => { window.goCall = call; };
  });
  try {
    await page.click('#dTabs [data-tab="status"]');
    await page.click('#dTabs [data-tab="cfgs"]');
    await page.waitForSelector('#cfgBody table');
    assert.match(await page.textContent('#cfgBody .note.err'), /showing the last state: BepInEx\/config: <timeout> after 10 s$/);
    await shot('stale-en');
  } finally {
    await page.evaluate(() => window.__restore());
  }
});
