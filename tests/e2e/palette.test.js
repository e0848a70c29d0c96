'use strict';
// The keyboard's ways through the page, in Chromium against zandrel-sim: the
// command palette opens a server's tab and runs actions with their usual
// question, Escape goes back, the tab and lock shortcuts, the help dialog,
// Tab kept inside dialogs with the focus returned to the opener, unsaved
// editor text still asked about, and actions the member's role lacks never
// offered. Screenshots land in test-artifacts/palette-*.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { community, openServer: openServerOf, recordCalls, PASSWORD } = require('./community');
const { SOURCE } = require('../harness');

const ARTIFACTS = path.join(SOURCE, 'test-artifacts');
const NW = 'valheim-main'; // labelled Nordwacht

let c, page, sent;
before(async () => {
  c = await community();
  page = c.page;
  await page.setViewportSize({ width: 1240, height: 820 });
  await setLang('en');
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  sent = await recordCalls(page);
  // The mods pane shows the mods' icons from their catalogue's host: one small picture for all.
  const dot = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64');
  await c.context.route(/^https:\/\/icons\.[a-z]+\.example\//, (route) => route.fulfill({ contentType: 'image/png', body: dot }));
});
after(async () => {
  if (c) {
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});

async function setLang(lang) {
  if (await page.evaluate(() => LANG) !== lang) await page.click('#hLang');
  await page.waitForFunction((l) => LANG === l && $('#hLang').textContent === T[l].lang, lang);
}

const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `palette-${name}.png`) });

// What has the keyboard focus: its id, or its action and data.
const focused = () => page.evaluate(() => {
  const el = document.activeElement;
  if (!el || el === document.body) return 'body';
  if (el.id) return '#' + el.id;
  return [el.dataset.act, el.dataset.a || el.dataset.tab || el.dataset.top || el.dataset.id].filter(Boolean).join(' ');
});
const inDialog = () => page.evaluate(() => !!document.activeElement && !!document.activeElement.closest('.dlg'));

async function palette(query) {
  await page.keyboard.press('Control+k');
  await page.waitForSelector('#palQ');
  assert.equal(await focused(), '#palQ');
  if (query) await page.keyboard.type(query);
}

// The palette's result lines as "kind: text".
const results = () => page.$$eval('#palList .pal-o', (os) => os.map((o) => `${o.querySelector('.pal-kind').textContent}: ${o.querySelector('.pal-main').textContent}`));

async function toList() {
  // A dialog that an earlier failed case left open goes first.
  while (await page.$('.dlg')) await page.keyboard.press('Escape');
  if (await page.$('#dBack')) await page.click('#dBack');
  await page.waitForSelector('#gsTiles');
}

// Waits until the server may act again (no job, not busy) and is in state.
async function settled(id, states) {
  await page.waitForFunction(([gid, sts]) => {
    const g = gsRec(gid);
    const job = S.jobs[gid];
    return g && !g.busy && !S.acting[gid] && (!job || job.done) && sts.includes(g.state);
  }, [id, states], { timeout: 30000 });
}

test('the palette finds "Nordwacht console" from the list and opens it; Escape goes back to its tile', async () => {
  await toList();
  await page.focus(`.tile[data-id="${NW}"]`);
  await palette('Nordwacht console');
  assert.equal((await results())[0], 'Tab: Nordwacht › Console');
  await shot('palette-en');
  await page.keyboard.press('Enter');
  await page.waitForSelector(`#dTabs [data-tab="console"].sel`);
  assert.equal(await page.evaluate(() => S.sel), NW);
  assert.equal(await focused(), 'gsTab console');
  await page.waitForSelector('#conCmd, #conOut');

  // Escape goes back, the focus on the server's tile, unless a field holds text.
  const cmd = await page.$('#conCmd');
  if (cmd) {
    await page.fill('#conCmd', 'say hello');
    await page.focus('#conCmd');
    await page.keyboard.press('Escape');
    assert.ok(await page.$('#dTabs [data-tab="console"].sel'), 'Escape in a field with text stays');
    await page.fill('#conCmd', '');
    await page.focus(`#dTabs [data-tab="console"]`);
  }
  await page.keyboard.press('Escape');
  await page.waitForSelector('#gsTiles');
  await page.waitForFunction((id) => document.activeElement.dataset.id === id, NW);
  await page.keyboard.press('Alt+ArrowLeft'); // nothing to go back to from the list
  assert.ok(await page.$('#gsTiles'));
});

test('words in any order, folded case, arrows and the mouse; German names on a German page', async () => {
  await palette('CON nordw');
  const r = await results();
  assert.equal(r[0], 'Tab: Nordwacht › Console');
  assert.ok(r.includes('Tab: Nordwacht › Console filter'), r.join('\n'));
  assert.ok(r.every((l) => l.includes('Nordwacht')), r.join('\n'));
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.getAttribute('#palQ', 'aria-activedescendant'), 'palO1');
  await page.keyboard.press('ArrowUp');
  await page.keyboard.press('ArrowUp'); // round to the last line
  assert.equal(await page.getAttribute('#palQ', 'aria-activedescendant'), `palO${r.length - 1}`);
  await page.fill('#palQ', 'zzz-nothing');
  await page.waitForSelector('#palList .pal-none');
  await page.keyboard.press('Enter'); // nothing to run: the palette stays
  assert.ok(await page.$('#palQ'));
  await page.fill('#palQ', 'horde night overview');
  await page.click('#palList .pal-o >> nth=0');
  await page.waitForSelector('#dTabs [data-tab="status"].sel');
  assert.equal(await page.evaluate(() => S.sel), 'sdtd-horde');

  await setLang('de');
  await palette('nordwacht dateien');
  assert.equal((await results())[0], 'Tab: Nordwacht › Dateien');
  await shot('palette-de');
  await page.keyboard.press('Escape');
  assert.equal(await page.$('.dlg'), null);
  await setLang('en');
});

test('a stop from the palette asks first: cancel sends nothing, yes sends one stop', async () => {
  await toList();
  await settled(NW, ['running']);
  const before = (await sent('gs.action', NW)).length;
  await palette('nordwacht stop');
  assert.equal((await results())[0], 'Action: Nordwacht › Stop');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.dlg [data-yes]');
  assert.match(await page.textContent('.dlg'), /Stop Nordwacht\? Whoever plays right now is kicked\./);
  assert.equal(await page.evaluate(() => S.sel), NW, 'the server is open behind the question');

  // Tab walks round inside the question; Shift+Tab back; the focus never leaves it.
  assert.ok(await page.evaluate(() => document.activeElement.hasAttribute('data-yes')), 'the focus starts on yes');
  const seen = new Set();
  for (let i = 0; i < 5; i++) {
    await page.keyboard.press('Tab');
    assert.ok(await inDialog(), `Tab ${i + 1} stays inside`);
    seen.add(await page.evaluate(() => document.activeElement.textContent));
  }
  assert.deepEqual([...seen].sort(), ['Cancel', 'Stop']);
  for (let i = 0; i < 3; i++) {
    await page.keyboard.press('Shift+Tab');
    assert.ok(await inDialog(), `Shift+Tab ${i + 1} stays inside`);
  }
  await shot('ask-focus-en');
  await page.keyboard.press('Escape');
  assert.equal(await page.$('.dlg'), null);
  assert.equal(await focused(), 'gsAct stop', 'the focus is back on the opener');
  assert.equal((await sent('gs.action', NW)).length, before, 'Escape sent nothing');

  await palette('nordwacht stop');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.dlg [data-no]');
  await page.click('.dlg [data-no]');
  assert.equal((await sent('gs.action', NW)).length, before, 'cancel sent nothing');

  await palette('nordwacht stop');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.dlg [data-yes]');
  await page.keyboard.press('Enter'); // the focus stands on the yes button
  await page.waitForFunction(([id, n]) => window.__sent.filter(([o, p]) => o === 'gs.action' && p.id === id).length === n + 1, [NW, before]);
  assert.deepEqual((await sent('gs.action', NW)).at(-1), { id: NW, action: 'stop' });
  await settled(NW, ['stopped']);

  // Stopped, it offers start (no question) and no stop.
  await palette('nordwacht st');
  const r = await results();
  assert.ok(r.includes('Action: Nordwacht › Start'), r.join('\n'));
  assert.ok(!r.includes('Action: Nordwacht › Stop'), r.join('\n'));
  await page.fill('#palQ', 'nordwacht start');
  await page.keyboard.press('Enter');
  await page.waitForFunction((id) => window.__sent.some(([o, p]) => o === 'gs.action' && p.id === id && p.action === 'start'), NW);
  assert.equal(await page.$('.dlg'), null);
  await settled(NW, ['running', 'starting']);
});

test('next and previous tab, a tab by number, and arrows inside a tab bar', async () => {
  await openServerOf(page, NW, 'status');
  const tabs = await page.$$eval('#dTabs .tab', (ts) => ts.map((t) => t.dataset.tab));
  assert.ok(tabs.length >= 4, tabs.join());
  await page.focus('#dTabs .tab.sel');
  const sel = () => page.$eval('#dTabs .tab.sel', (t) => t.dataset.tab);
  await page.keyboard.press('Alt+PageDown');
  await page.waitForFunction((t) => S.tab === t, tabs[1]);
  assert.equal(await sel(), tabs[1]);
  assert.equal(await focused(), `gsTab ${tabs[1]}`);
  await page.keyboard.press('Alt+PageUp');
  await page.keyboard.press('Alt+PageUp'); // round to the last
  await page.waitForFunction((t) => S.tab === t, tabs[tabs.length - 1]);
  await page.keyboard.press('Alt+3');
  await page.waitForFunction((t) => S.tab === t, tabs[2]);
  // ← → only move the focus; Enter opens.
  await page.focus('#dTabs .tab.sel');
  await page.keyboard.press('ArrowRight');
  assert.equal(await focused(), `gsTab ${tabs[3]}`);
  assert.equal(await page.evaluate(() => S.tab), tabs[2]);
  await page.keyboard.press('Enter');
  await page.waitForFunction((t) => S.tab === t, tabs[3]);
  await page.keyboard.press('Alt+1');
  await page.waitForFunction(() => S.tab === 'status');
  await page.focus('#dTabs .tab.sel');
  await shot('focus-ring-en');
});

// The sdtd-horde files tab at its root, editing serverconfig.xml with typing not saved.
async function dirtyEditor(typed) {
  await openServerOf(page, 'sdtd-horde', 'files');
  // The tab keeps an editor that was open when the member left it.
  await page.waitForSelector('#fText, #fReload');
  if (await page.$('#fText')) {
    await page.click('#fText');
    await page.keyboard.type(typed);
    return;
  }
  const loaded = () => page.waitForFunction(() => S.files && S.files.list && !document.querySelector('#fReload').disabled);
  await loaded();
  if (await page.evaluate(() => S.files.dir !== '')) {
    await page.click('#fCrumbs [data-path=""]');
    await loaded();
  }
  const i = await page.evaluate(() => S.files.list.findIndex((e) => e.name === 'serverconfig.xml'));
  assert.ok(i >= 0);
  await page.click(`#fBody [data-act="fEdit"][data-i="${i}"]`);
  await page.waitForSelector('#fText');
  await page.click('#fText');
  await page.keyboard.type(typed);
}

test('leaving unsaved editor text by palette or shortcut still asks; no stays', async () => {
  await dirtyEditor('x');
  // From inside the editor: Escape is the editor's (text to lose), the palette works.
  await page.keyboard.press('Escape');
  assert.ok(await page.$('#fText'));
  await palette('nordwacht console');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.dlg [data-no]');
  assert.equal(await page.textContent('.dlg .dlg-text'), await page.evaluate(() => L('f_unsaved')));
  await page.click('.dlg [data-no]');
  await page.waitForTimeout(300);
  assert.ok(await page.$('#fText'), 'cancel keeps the editor');
  assert.deepEqual(await page.evaluate(() => [S.sel, S.tab]), ['sdtd-horde', 'files']);
  // A tab shortcut from outside the field asks the same; yes goes on to the tab.
  await page.focus('#dTabs .tab.sel');
  await page.keyboard.press('Alt+1');
  await page.waitForSelector('.dlg [data-yes]');
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => S.tab === 'status');
  // The palette's way to another server, answered yes, ends on that server's console.
  await dirtyEditor('y');
  await palette('nordwacht console');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.dlg [data-yes]');
  await page.click('.dlg [data-yes]');
  await page.waitForFunction((id) => S.sel === id && S.tab === 'console', NW);
  assert.equal(await focused(), 'gsTab console');
});

test('the help dialog with ? and F1 in both languages; the focus comes back', async () => {
  await toList();
  await page.focus(`.tile[data-id="${NW}"]`);
  await page.keyboard.press('?');
  await page.waitForSelector('.dlg .kb-keys');
  const rows = await page.$$eval('.kb-keys tr', (trs) => trs.map((tr) => tr.textContent));
  assert.ok(rows.some((r) => r.includes('Ctrl+K') && r.includes('Find a command')), rows.join('\n'));
  assert.ok(rows.some((r) => r.includes('Ctrl+Shift+L') && r.includes('Lock')), rows.join('\n'));
  await shot('help-en');
  await page.keyboard.press('Tab');
  assert.ok(await inDialog());
  await page.keyboard.press('Escape');
  assert.equal(await page.$('.dlg'), null);
  assert.equal(await focused(), `gsOpen ${NW}`);
  // Shortcuts wait while a dialog stands: Ctrl+K over the help opens nothing more.
  await setLang('de');
  await page.keyboard.press('F1');
  await page.waitForSelector('.dlg .kb-keys');
  await page.keyboard.press('Control+k');
  assert.equal(await page.$$eval('.dlg', (d) => d.length), 1);
  assert.match(await page.textContent('.dlg'), /Strg\+Umschalt\+L/);
  await shot('help-de');
  await page.keyboard.press('Escape');
  // Typing ? into a field types it.
  await palette('');
  await page.keyboard.type('?');
  assert.equal(await page.inputValue('#palQ'), '?');
  assert.equal(await page.$$eval('.dlg', (d) => d.length), 1);
  await page.keyboard.press('Escape');
  await setLang('en');
});

// Every element of the screen that acts on a click (a data-act, a copy, a
// pointer cursor) and that Tab cannot reach, described; a control's own
// children and the palette's lines (chosen from its field) do not count.
const UNREACHABLE = () => {
  const native = 'button:not([disabled]), input:not([disabled]):not([type=hidden]), select:not([disabled]), textarea:not([disabled]), a[href]';
  const reach = (el) => el.matches(native) || Number(el.getAttribute('tabindex')) >= 0 && el.hasAttribute('tabindex');
  const out = [];
  for (const el of document.querySelectorAll('#main *, #nav *, #hb *, .dlg *')) {
    if (!el.getClientRects().length || reach(el) || el.closest('button, a[href], label, .pal-o')) continue;
    const clicky = el.hasAttribute('data-act') || el.hasAttribute('data-copy') || getComputedStyle(el).cursor === 'pointer';
    const inherited = el.parentElement && getComputedStyle(el.parentElement).cursor === 'pointer' && !el.hasAttribute('data-act');
    if (clicky && !inherited) out.push(`${el.tagName.toLowerCase()}.${el.className} "${el.textContent.trim().slice(0, 24)}"`);
  }
  return out;
};

test('keyboard reach: every clickable control of each pane and section is a stop of Tab', async () => {
  await toList();
  assert.deepEqual(await page.evaluate(UNREACHABLE), [], 'list');
  const panes = [[NW, await page.evaluate((id) => detailTabs(gsRec(id)), NW)], ['sdtd-horde', ['guard', 'waechter', 'map']]];
  for (const [id, tabs] of panes) {
    for (const t of tabs) {
      await openServerOf(page, id, t);
      await page.waitForTimeout(800); // the pane's first answer
      assert.deepEqual(await page.evaluate(UNREACHABLE), [], `${id} ${t}`);
    }
  }
  for (const top of ['team', 'log', 'access']) {
    await page.click(`#nav [data-top="${top}"]`);
    await page.waitForFunction((t) => S.top === t && $('#secPane') && $('#secPane').children.length > 0, top);
    await page.waitForTimeout(800);
    assert.deepEqual(await page.evaluate(UNREACHABLE), [], top);
  }
  await page.click('#nav [data-top="servers"]');
  await page.waitForSelector('#gsTiles');
});

test('keyboard reach: the map follows a player by Enter and moves and zooms by keys', async () => {
  await openServerOf(page, NW, 'map');
  await page.waitForSelector('#mpList .mp-row[data-kind="pl"]', { timeout: 15000 });
  // Once the picture is in, the map fits itself to the window once.
  await page.waitForFunction(() => S.map && S.map.img && S.map.fitted, null, { timeout: 30000 });
  await page.focus('#mpList .mp-row[data-kind="pl"]');
  const name = await page.textContent('#mpList .mp-row[data-kind="pl"] b');
  await page.keyboard.press('Enter');
  await page.waitForFunction((n) => S.map.follow === n, name);
  // A poll draws the rows anew; the keyboard stays on the row.
  await page.waitForFunction(() => document.activeElement.classList.contains('mp-row') && document.activeElement.classList.contains('sel'));
  await page.keyboard.press(' ');
  await page.waitForFunction(() => S.map.follow == null);

  await page.focus('#mpCanvas');
  const view = () => page.evaluate(() => [S.map.ox, S.map.oy, S.map.scale]);
  const [x0, y0, s0] = await view();
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowUp');
  const [x1, y1, s1] = await view();
  assert.ok(x1 > x0 && y1 > y0 && s1 === s0, JSON.stringify([x0, y0, s0, x1, y1, s1]));
  await page.keyboard.press('+');
  assert.ok((await view())[2] > s1);
  await page.keyboard.press('-');
  await page.keyboard.press('-');
  assert.ok((await view())[2] < s1);
  assert.ok(await page.$('#mpCanvas'), 'arrows on the map do not leave it');
  await page.screenshot({ path: path.join(ARTIFACTS, 'palette-map-focus-en.png') });

  // Escape closes the places menu first, then goes back.
  await page.focus('#mpLoc');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#mpLocMenu:not([hidden])');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#mpLocMenu', { state: 'hidden' });
  assert.equal(await focused(), '#mpLoc');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#gsTiles');
});

test('the lock shortcut locks; the palette offers no action the role lacks', async () => {
  await toList();
  await page.focus(`.tile[data-id="${NW}"]`);
  await page.keyboard.press('Control+Shift+L');
  await page.waitForSelector('#uPw');
  assert.equal(await page.evaluate(() => S.me), null);
  // Locked: no palette.
  await page.focus('#hLang');
  await page.keyboard.press('Control+k');
  assert.equal(await page.$('.dlg'), null);
  await page.fill('#uPw', PASSWORD);
  await page.click('#uGo');
  await page.waitForSelector('.tile');

  await c.sim.command(`role ${c.fingerprint} r-player ${NW}`);
  await page.waitForFunction(() => S.list.length === 1 && !S.list[0].perms.includes('do.stop'), null, { timeout: 15000 });
  await palette('nordwacht');
  const r = await results();
  assert.ok(r.includes('Server: Nordwacht'), r.join('\n'));
  for (const line of r) assert.ok(!/Stop|Restart|Update|Console/.test(line), line);
  await page.fill('#palQ', 'nordwacht stop');
  await page.waitForSelector('#palList .pal-none');
  await page.keyboard.press('Escape');
});
