'use strict';
// The servers section through the real host in browser mode and the real SSH
// link to zandrel-sim: tiles, the detail view, jobs, the console and its
// filter, settings, the refresh contract, a failing poll and changed rights.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { community, openServer: openServerOf, recordCalls } = require('./community');

// A setting whose template texts and values hold markup, to be shown as text.
const MARKUP = {
  key: 'motd<x>', kind: 'choice', label: 'Gruß <img src=x>', labelEn: 'Greeting <img src=x>', group: 'Welt',
  groupEn: 'World', hint: '<b>fett</b>', hintEn: '<b>bold</b>', choices: ['"a"', 'b'], choiceLabels: ['<i>A</i>', 'B'],
  default: 'b', editable: true,
};

// A role of the community without "do.start" (and without settings rights).
const WATCH = {
  id: 'r-watch', name: 'Aufsicht',
  perms: ['see.live', 'see.players', 'see.console', 'see.settings', 'do.stop', 'do.restart'],
};

let c, page, sent;
before(async () => {
  c = await community({
    edit: (d) => {
      d.roles.push(WATCH);
      const vh = d.servers.find((g) => g.id === 'valheim-main');
      vh.defs.push(MARKUP);
      vh.settings[MARKUP.key] = '"a"';
    },
  });
  page = c.page;
  await page.setViewportSize({ width: 1300, height: 900 });
  if ((await page.textContent('#hLang')) === 'English') await page.click('#hLang');
  await page.waitForFunction(() => LANG === 'en');
  // Every remote call the page makes, with its parameters as sent.
  sent = await recordCalls(page);
});
after(async () => {
  if (c) {
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});

const gsRunning = (g) => g.state === 'running' || g.state === 'starting';
const list = () => page.evaluate(() => goCall('gs.list', null));
const gsRecOf = async (id) => (await list()).find((g) => g.id === id);

const openServer = (id, tab) => openServerOf(page, id, tab);

// Selects the first occurrence of text inside the console block.
function selectInConsole(text) {
  return page.evaluate((t) => {
    const walk = document.createTreeWalker(document.querySelector('#conOut'), NodeFilter.SHOW_TEXT);
    for (let node = walk.nextNode(); node; node = walk.nextNode()) {
      const i = node.data.indexOf(t);
      if (i < 0) continue;
      const r = document.createRange();
      r.setStart(node, i);
      r.setEnd(node, i + t.length);
      const sel = document.getSelection();
      sel.removeAllRanges();
      sel.addRange(r);
      return true;
    }
    return false;
  }, text);
}

test('tiles for every server, and the detail view with live rings', async () => {
  const recs = await list();
  assert.ok(recs.length >= 5);
  await page.waitForFunction((n) => document.querySelectorAll('.tile').length === n, recs.length);
  const en = await page.evaluate(() => T.en);
  for (const g of recs) {
    const tile = `.tile[data-id="${g.id}"]`;
    assert.equal(await page.textContent(`${tile} .badge`), g.busy ? en.busy : en[g.state], g.id);
    assert.equal(await page.$$eval(`${tile} .meter`, (m) => m.length), g.live ? 2 : 0, g.id);
  }
  await openServer('valheim-main');
  assert.equal(await page.$$eval('#dLeft svg.ring', (r) => r.length), 2);
  assert.match(await page.textContent('#dLeft'), /of 4 cores/);
  assert.ok(await page.$('#dTabs [data-tab="cfgs"]'));
  assert.match(await page.textContent('#dStatus'), /Greeting <img src=x>\s*<i>A<\/i>/);
  assert.equal(await page.$$eval('#dStatus img, #dStatus i', (n) => n.length), 0);
  assert.equal(await page.$('#dTabs [data-tab="waechter"]'), null);
  // A tab whose pane comes later says so (the first offered tab without a
  // pane yet; once every pane is there, nothing is left to say so).
  const later = await page.evaluate(() => [...document.querySelectorAll('#dTabs [data-tab]')]
    .map((b) => b.dataset.tab).find((t) => t !== 'status' && !PANES[t]));
  if (later) {
    await page.click(`#dTabs [data-tab="${later}"]`);
    assert.equal(await page.textContent('#dPane .note'), en.t_soon);
  }
  // The language switch draws the whole detail view in the other language.
  const de = await page.evaluate(() => T.de);
  await page.click('#hLang');
  try {
    await page.waitForFunction(() => $('#hLang').textContent === T.de.lang);
    assert.deepEqual(await page.evaluate(() => [$('#dBack').textContent, $('#dTabs [data-tab="status"]').textContent]),
      [de.back, de.t_status]);
    if (later) assert.equal(await page.textContent('#dPane .note'), de.t_soon);
  } finally {
    await page.click('#hLang');
  }
  await page.waitForFunction(() => LANG === 'en');
});

test('start follows the job to "running"; stop and restart ask first; busy disables the actions', async () => {
  await openServer('sdtd-test');
  await page.click('#dLeft [data-a="start"]');
  await page.waitForFunction(() => /\d+ % · Starting/.test(document.querySelector('#dLeft .job')?.textContent || ''));
  await page.waitForSelector('#dLeft [data-a="update"]:disabled');
  await page.waitForSelector('#dLeft .job .note.ok', { timeout: 20000 });
  await page.waitForFunction(() => document.querySelector('#dLeft .badge')?.textContent === 'running', null, { timeout: 10000 });
  await page.waitForSelector('#dLeft [data-a="stop"]:enabled', { timeout: 10000 });

  await page.click('#dLeft [data-a="stop"]');
  await page.waitForSelector('.dlg');
  assert.match(await page.textContent('.dlg'), /Stop Testwelt\? Whoever plays right now is kicked\./);
  await page.click('.dlg [data-no]');
  assert.deepEqual(await sent('gs.action'), [{ id: 'sdtd-test', action: 'start' }]);

  await page.click('#dLeft [data-a="restart"]');
  await page.waitForSelector('.dlg');
  assert.match(await page.textContent('.dlg'), /Restart Testwelt\?/);
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => /\d+ % · Restarting/.test(document.querySelector('#dLeft .job')?.textContent || ''));
  await page.waitForSelector('#dLeft .job .note.ok', { timeout: 25000 });
  assert.deepEqual((await sent('gs.action')).at(-1), { id: 'sdtd-test', action: 'restart' });
});

test('the console follows, hides marked text, shows it again, sends commands and shows text literally', async () => {
  await openServer('sdtd-horde', 'console');
  await page.waitForFunction(() => document.querySelector('#conStatus').textContent.startsWith('live · '));
  const first = await page.textContent('#conOut');
  assert.ok(first.length > 0);
  await page.waitForFunction((t) => document.querySelector('#conOut').textContent !== t, first, { timeout: 15000 });

  const text = await page.textContent('#conOut');
  const mark = ['INF Time:', 'GMSG', 'INF'].find((m) => text.includes(m));
  assert.ok(await selectInConsole(mark));
  await page.waitForSelector('#conHide:enabled');
  await page.click('#conHide');
  await page.waitForFunction((m) => !document.querySelector('#conOut').textContent.includes(m), mark);
  assert.ok((await sent('gs.filter.set')).at(-1).filter.includes(mark));
  assert.match(await page.textContent('#conCount'), /^\d+ lines hidden$/);
  await page.check('#conAll');
  await page.waitForFunction((m) => document.querySelector('#conOut').textContent.includes(m), mark);
  await page.uncheck('#conAll');
  await page.waitForFunction((m) => !document.querySelector('#conOut').textContent.includes(m), mark);

  await page.fill('#conCmd', 'help');
  await page.press('#conCmd', 'Enter');
  await page.waitForFunction(() => /^> help\n.+/m.test(document.querySelector('#conOut').textContent));
  assert.deepEqual((await sent('gs.cmd')).at(-1), { id: 'sdtd-horde', command: 'help' });

  const evil = 'say <script>window.__pwned=1</script><img src=x>';
  await page.fill('#conCmd', evil);
  await page.click('.concmd button');
  await page.waitForFunction((e) => document.querySelector('#conOut').textContent.includes('> ' + e), evil);
  // Only the line chunks themselves are elements; every line is text.
  assert.equal(await page.$$eval('#conOut :not(#conOut > div)', (n) => n.length), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);

  // The service owns the filter: once it holds none, the next poll clears the page's.
  await page.evaluate(() => goCall('gs.filter.set', { id: 'sdtd-horde', filter: [] }));
  await page.waitForFunction((m) => document.querySelector('#conOut').textContent.includes(m), mark);
  assert.equal(await page.textContent('#conCount'), '');
});

test('polls never redraw the console or a settings input the member is using', async () => {
  await openServer('sdtd-horde', 'console');
  await page.waitForFunction(() => document.querySelector('#conStatus').textContent.startsWith('live · '));
  const lines = () => page.evaluate(() => S.conPane.buf.lines.length);
  const polls = () => page.evaluate(() => S.listN);
  // Two list polls and new console lines go by while the member types.
  await page.fill('#conCmd', 'lp and more');
  await page.evaluate(() => {
    document.querySelector('#conOut').__mine = 1;
    document.querySelector('#conCmd').setSelectionRange(2, 2);
  });
  let had = await lines();
  let p0 = await polls();
  await page.waitForFunction(([n, p]) => S.conPane.buf.lines.length > n && S.listN >= p + 2, [had, p0], { timeout: 20000 });
  assert.deepEqual(await page.evaluate(() => {
    const cmd = document.querySelector('#conCmd');
    return [document.querySelector('#conOut').__mine, cmd.value, cmd.selectionStart, document.activeElement === cmd];
  }), [1, 'lp and more', 2, true]);
  await page.fill('#conCmd', '');

  // While text in the console is selected, new lines wait in the buffer.
  const text = await page.textContent('#conOut');
  assert.ok(await selectInConsole(text.trimEnd().split('\n').at(-1).slice(0, 12)));
  had = await lines();
  p0 = await polls();
  await page.waitForFunction(([n, p]) => S.conPane.buf.lines.length > n && S.listN >= p + 2, [had, p0], { timeout: 20000 });
  assert.equal(await page.textContent('#conOut') === text, true);
  assert.equal(await page.evaluate(() => document.getSelection().toString().length), 12);
  await page.evaluate(() => document.getSelection().removeAllRanges());
  await page.waitForFunction((t) => document.querySelector('#conOut').textContent !== t, text, { timeout: 15000 });

  await openServer('valheim-main', 'settings');
  await page.click('#dPane [data-key="world"]');
  await page.keyboard.press('End');
  await page.keyboard.type('X');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.type('yz');
  await page.evaluate(() => { document.querySelector('#dPane [data-key="world"]').__mine = 1; });
  p0 = await polls();
  await page.waitForFunction((n) => S.listN >= n + 2, p0, { timeout: 15000 });
  const field = await page.evaluate(() => {
    const el = document.querySelector('#dPane [data-key="world"]');
    return { same: el.__mine === 1, value: el.value, caret: el.selectionStart, focused: document.activeElement === el };
  });
  assert.deepEqual(field, { same: true, value: 'NordwachtyzX', caret: 11, focused: true });
  // Typed back to what is saved: nothing unsaved holds up the next test.
  await page.fill('#dPane [data-key="world"]', 'Nordwacht');
});

test('settings: every kind renders and saves, only changes are sent, the gate reverts on failure', async () => {
  await openServer('valheim-main', 'settings'); // drawn anew: the typing above is gone
  const kinds = [
    ['name', 'input[type="text"]'], ['saveinterval', 'input[type="number"]'], ['preset', 'select'],
    ['password', 'input[type="password"]'], ['public', 'input[type="checkbox"]'], ['admins', 'textarea'],
  ];
  for (const [key, sel] of kinds) assert.ok(await page.$(`#dPane ${sel}[data-key="${key}"]`), key);
  // Template texts and values are text, never markup.
  const markup = await page.$eval('#dPane [data-key="motd<x>"]', (s) => ({
    label: s.labels[0].textContent, hint: s.parentElement.querySelector('.quiet').textContent,
    option: s.options[s.selectedIndex].text, value: s.value,
  }));
  assert.deepEqual(markup, { label: 'Greeting <img src=x>', hint: '<b>bold</b>', option: '<i>A</i>', value: '"a"' });
  assert.equal(await page.$$eval('#dPane img, #dPane b:not(.chk b), #dPane i', (n) => n.length), 0);
  assert.ok(await page.$('#dPane .sitem.ro [data-key="maxplayers"]:disabled'));
  // A choice without a default and without a value stands on "no change".
  assert.equal(await page.$eval('#dPane [data-key="raids"]', (s) => s.options[s.selectedIndex].text), '– no change (default) –');

  await page.click('#setSave');
  assert.deepEqual(await sent('gs.set'), []);

  const g = await gsRecOf('valheim-main');
  const preset = await page.$eval('#dPane [data-key="preset"]', (s, v) => [...s.options].map((o) => o.value).find((x) => x && x !== v), g.settings.preset);
  await page.fill('#dPane [data-key="name"]', '  Nordwacht <b>Test</b> ');
  await page.fill('#dPane [data-key="saveinterval"]', '900');
  await page.selectOption('#dPane [data-key="preset"]', preset);
  await page.fill('#dPane [data-key="password"]', 'Neu-Pass-1');
  await page.uncheck('#dPane [data-key="public"]');
  await page.fill('#dPane [data-key="admins"]', 'a, b;c\nd // comment');
  await page.click('#setSave');
  const want = { name: 'Nordwacht <b>Test</b>', saveinterval: '900', preset, password: 'Neu-Pass-1', public: '0', admins: 'a,b,c,d' };
  assert.deepEqual(await sent('gs.set'), [{ id: 'valheim-main', settings: want }]);
  // The running server restarts as a job in the left card.
  await page.waitForSelector('#dLeft .job .note.ok', { timeout: 30000 });
  const now = await gsRecOf('valheim-main');
  for (const [k, v] of Object.entries(want)) assert.equal(now.settings[k], v, k);
  await page.waitForFunction(() => S.list.find((x) => x.id === 'valheim-main').settings.admins === 'a,b,c,d');

  // Drawn anew from the service's values, templated text stays text.
  await page.click('#dTabs [data-tab="status"]');
  await page.click('#dTabs [data-tab="settings"]');
  assert.equal(await page.inputValue('#dPane [data-key="name"]'), 'Nordwacht <b>Test</b>');
  assert.equal(await page.inputValue('#dPane [data-key="admins"]'), 'a\nb\nc\nd');
  await page.click('#setSave');
  assert.equal((await sent('gs.set')).length, 1);

  // The join gate: on and off, and back where it was when the change fails.
  await page.check('#setDoor');
  await page.waitForFunction(() => document.querySelector('#setDoorT').textContent.startsWith('Join only through WLT now.'));
  await page.uncheck('#setDoor');
  await page.waitForFunction(() => document.querySelector('#setDoorT').textContent.startsWith('Join open for everyone again.'));
  await c.sim.command('fault garbage on');
  try {
    await page.click('#setDoor');
    await page.waitForSelector('.dlg');
    assert.equal(await page.isChecked('#setDoor'), false);
    await page.click('.dlg [data-yes]');
  } finally {
    await c.sim.command('fault garbage off');
  }
  assert.deepEqual((await sent('gs.door.set')).map((p) => p.on), [true, false, true]);
  assert.equal((await gsRecOf('valheim-main')).wltOnly, false);

  // A new template revision: a notice once, save disabled, reload draws anew.
  await c.sim.command('template valheim-main');
  await page.waitForSelector('#setNotice .note.err', { timeout: 15000 });
  assert.match(await page.textContent('#setNotice'), /rev 8/);
  assert.ok(await page.$('#setSave:disabled'));
  await page.click('#setNotice button');
  await page.waitForSelector('#setSave:enabled', { timeout: 15000 });
  assert.equal(await page.textContent('#setNotice'), '');
});

test('a failing list poll shows its message and slows to 8 s; the next success recovers', async () => {
  await page.click('#dBack');
  await page.waitForSelector('#gsTiles');
  await page.evaluate(() => {
    window.__listDelays = [];
    const st = window.setTimeout;
    window.setTimeout = function (f, ms, ...a) {
      if (f === loadList) window.__listDelays.push(ms);
      return st.call(this, f, ms, ...a);
    };
  });
  const tiles = await page.$$eval('.tile', (t) => t.length);
  await c.sim.command('fault garbage on');
  try {
    await page.waitForSelector('#gsErr .note.err', { timeout: 10000 });
  } finally {
    await c.sim.command('fault garbage off');
  }
  assert.equal(await page.evaluate(() => window.__listDelays.at(-1)), 8000);
  assert.equal(await page.$$eval('.tile', (t) => t.length), tiles);
  await page.waitForFunction(() => document.querySelector('#gsErr').innerHTML === '', null, { timeout: 15000 });
  assert.equal(await page.evaluate(() => window.__listDelays.at(-1)), 3000);
});

test('rights: a tab no longer allowed falls back to the overview; without do.start no start button', async () => {
  await openServer('sdtd-horde', 'console');
  await c.sim.command(`role ${c.fingerprint} r-player sdtd-horde,sdtd-test`);
  await page.waitForSelector('#dTabs [data-tab="status"].sel', { timeout: 15000 });
  assert.equal(await page.$('#dTabs [data-tab="console"]'), null);

  await c.sim.command(`role ${c.fingerprint} r-watch sdtd-horde,sdtd-test`);
  await page.waitForFunction(() => S.list.every((g) => !g.perms.includes('do.start')), null, { timeout: 15000 });
  await openServer('sdtd-test');
  if (gsRunning(await gsRecOf('sdtd-test'))) {
    await page.click('#dLeft [data-a="stop"]');
    await page.click('.dlg [data-yes]');
    await page.waitForFunction(() => document.querySelector('#dLeft .badge')?.textContent === 'stopped', null, { timeout: 20000 });
  }
  // Stopped, and neither start nor update for this member.
  assert.equal(await page.$('#dLeft [data-a]'), null);
  // Without do.settings every input is greyed out and there is no save or gate.
  await openServer('sdtd-horde', 'settings');
  assert.equal(await page.$('#setSave'), null);
  assert.equal(await page.$('#setDoor'), null);
  assert.equal(await page.$('#dPane [data-key]:enabled'), null);
});
