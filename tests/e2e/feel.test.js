'use strict';
// The servers screen as a member feels it, against a slow, failing and
// silent service: buttons that started remote work say so until the answer,
// stale data says how old it is, a save without a job says it is saved, the
// copy mark outlives a poll, and the screen stays usable in a small window.
// Screenshots of each land in test-artifacts/feel-*.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { community, openServer: openServerOf, setLang } = require('./community');
const { SOURCE, startClient, launchBrowser, openPage } = require('../harness');

const ARTIFACTS = path.join(SOURCE, 'test-artifacts');
const WIDE = { width: 1240, height: 820 };
const SMALL = { width: 800, height: 600 };

let c, page;
before(async () => {
  c = await community();
  page = c.page;
  await c.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(c.client.url).origin });
  await page.setViewportSize(WIDE);
  await setLang(page, 'en');
  fs.mkdirSync(ARTIFACTS, { recursive: true });
});
after(async () => {
  if (c) {
    await c.sim.command('fault delay 0').catch(() => {});
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});


const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `feel-${name}.png`) });

const openServer = (id, tab) => openServerOf(page, id, tab);

// Every remote call takes this long from now on (0: answers come at once).
const delay = (ms) => c.sim.command(`fault delay ${ms}`);

// What the left card's actions show: [action, disabled, working] each.
const actions = () => page.$$eval('#dLeft [data-a]', (bs) => bs.map((b) => [b.dataset.a, b.disabled, b.classList.contains('working')]));

test('an action is disabled and working from the confirmation until the answer, across a poll; the old job box gives way', async () => {
  await openServer('sdtd-test');
  await page.click('#dLeft [data-a="start"]');
  await page.waitForSelector('#dLeft .job .note.ok', { timeout: 30000 });
  await page.waitForSelector('#dLeft [data-a="stop"]:enabled', { timeout: 15000 });

  const started = await page.evaluate(() => S.jobs['sdtd-test'].id);
  await delay(4000);
  try {
    await page.click('#dLeft [data-a="stop"]');
    await page.click('.dlg [data-yes]');
    // At once, not with the answer four seconds later.
    await page.waitForSelector('#dLeft [data-a="stop"].working:disabled', { timeout: 1000 });
    assert.deepEqual(await actions(), [['stop', true, true], ['restart', true, false], ['update', true, false]]);
    assert.equal(await page.textContent('#dLeft .job'), await page.evaluate(() => T.en.gs_sending));
    // A poll redraws the left card; the working state is the page's, so it stays.
    await page.evaluate(() => { $('#dLeft [data-a="stop"]').__old = 1; S.leftHTML = ''; drawDetail(); });
    assert.deepEqual(await page.$eval('#dLeft [data-a="stop"]', (b) => [b.__old, b.classList.contains('working')]), [undefined, true]);
    await shot('working-1240x820-en');
    // A second click on the working button sends nothing more.
    await page.$eval('#dLeft [data-a="stop"]', (b) => { b.disabled = false; b.click(); });
    assert.equal(await page.$('.dlg'), null);
    // The answer brings the job: its box, and no working mark any more.
    await page.waitForFunction((old) => !$('#dLeft .working') && S.jobs['sdtd-test'].id !== old, started, { timeout: 15000 });
    assert.notEqual(await page.textContent('#dLeft .job'), await page.evaluate(() => T.en.gs_sending));
  } finally {
    await delay(0);
  }
  await page.waitForSelector('#dLeft .job .note.ok', { timeout: 30000 });
  await page.waitForFunction(() => $('#dLeft .badge')?.textContent === 'stopped', null, { timeout: 15000 });
});

test('save, backup, filter and send show that they work until the answer; a save without a job says it is saved', async () => {
  // Each: the tab, what the member does before, the button, and what the answer leaves.
  const cases = [
    ['sdtd-test', 'settings', async () => page.fill('#dPane [data-key="ServerDescription"]', 'Nur Test ' + Date.now()),
      '#setSave', () => page.waitForSelector('#setMsg .note.ok')],
    ['sdtd-test', 'status', async () => page.click('#bkOn'),
      '#dBackup [data-act="bkSave"]', () => page.waitForSelector('#bkMsg .note.ok')],
    ['sdtd-horde', 'filter', async () => page.fill('#cfText', 'INF [EOS]\nWRN Shader\nGMSG'),
      '#dPane [data-act="cfSave"]', () => page.waitForSelector('#cfMsg .oktext')],
    ['sdtd-horde', 'console', async () => page.fill('#conCmd', 'help'),
      '#conSend', () => page.waitForFunction(() => /^> help$/m.test($('#conOut').textContent))],
  ];
  for (const [id, tab, prepare, button, answered] of cases) {
    await openServer(id, tab);
    await prepare();
    await delay(4000);
    try {
      await page.click(button);
      await page.waitForSelector(`${button}.working:disabled`, { timeout: 1000 });
      if (tab === 'settings') await shot('saving-1240x820-en');
      await answered();
      assert.equal(await page.$eval(button, (b) => [b.disabled, b.classList.contains('working')].join()), 'false,false', button);
    } finally {
      await delay(0);
    }
  }

  // The saved note: the stopped server took the values without a job, and
  // editing again outdates the note.
  await openServer('sdtd-test', 'settings');
  await page.fill('#dPane [data-key="ServerDescription"]', 'Ruhig');
  await page.click('#setSave');
  await page.waitForSelector('#setMsg .note.ok');
  assert.equal(await page.textContent('#setMsg'), 'Saved.');
  assert.equal(await page.evaluate(() => S.jobs['sdtd-test']?.done), true, 'no new job');
  await setLang(page, 'de');
  await openServer('sdtd-test', 'settings');
  await page.fill('#dPane [data-key="ServerDescription"]', 'Ganz ruhig');
  await page.click('#setSave');
  await page.waitForSelector('#setMsg .note.ok');
  assert.equal(await page.textContent('#setMsg'), 'Gespeichert.');
  await shot('saved-1240x820-de');
  await page.type('#dPane [data-key="ServerDescription"]', '!');
  assert.equal(await page.textContent('#setMsg'), '');
  // Typed back to what is saved: nothing unsaved holds up the language switch.
  await page.press('#dPane [data-key="ServerDescription"]', 'Backspace');
  await setLang(page, 'en');
});

test('a failing and a silent list poll mark the left card stale with the data\'s age; the pane stays; success clears it', async () => {
  await openServer('valheim-main', 'settings');
  const saved = await page.inputValue('#dPane [data-key="world"]');
  await page.fill('#dPane [data-key="world"]', 'Halbfertig');
  await page.evaluate(() => { $('#dPane [data-key="world"]').__mine = 1; });
  const field = () => page.evaluate(() => { const f = $('#dPane [data-key="world"]'); return [f.__mine, f.value]; });
  const polls = await page.evaluate(() => S.listN);

  await c.sim.command('fault garbage on');
  try {
    await page.waitForSelector('#dStale .note.err', { timeout: 15000 });
  } finally {
    await c.sim.command('fault garbage off');
  }
  const failed = await page.textContent('#dStale');
  assert.match(failed, /Not up to date – as of \d\d:\d\d:\d\d, \d+ s ago/);
  // The age moves on while the note shows.
  await page.waitForFunction((t) => $('#dStale').textContent !== t, failed, { timeout: 5000 });
  await shot('stale-1240x820-en');
  await page.waitForFunction(() => $('#dStale').textContent === '', null, { timeout: 15000 });
  assert.deepEqual(await field(), [1, 'Halbfertig']);

  // A poll that gets no answer at all: the note comes without one.
  await page.waitForFunction((n) => S.listN > n, polls);
  await delay(16000);
  try {
    await page.waitForSelector('#dStale .note.err', { timeout: 25000 });
  } finally {
    await delay(0);
  }
  assert.match(await page.textContent('#dStale'), /^The service is not answering right now\.Not up to date – as of \d\d:\d\d:\d\d, \d+ s ago$/);
  assert.deepEqual(await field(), [1, 'Halbfertig']);
  // Typed back to what is saved: nothing unsaved holds up the language switch.
  await page.fill('#dPane [data-key="world"]', saved);
  await setLang(page, 'de');
  // The language switch draws the view anew, the note with it.
  await page.waitForFunction(() => /^Der Dienst antwortet gerade nicht\.Nicht aktuell – Stand \d\d:\d\d:\d\d, vor \d+ s$/.test($('#dStale').textContent));
  await shot('stale-1240x820-de');
  await page.waitForFunction(() => $('#dStale').textContent === '', null, { timeout: 20000 });
  await setLang(page, 'en');
});

test('the copy mark of the address outlives a poll that redraws the left card', async () => {
  await openServer('valheim-main');
  const addr = await page.getAttribute('#dLeft .addr [data-copy]', 'data-copy');
  await page.click('#dLeft .addr [data-copy]');
  await page.waitForFunction(() => $('#dLeft .addr [data-copy]').textContent === '✔ Copied');
  await page.evaluate(() => { $('#dLeft .addr [data-copy]').__old = 1; });
  await page.evaluate(() => loadList()); // a poll, now, within the mark's time
  const after = await page.$eval('#dLeft .addr [data-copy]', (b) => [b.__old === 1, b.textContent]);
  assert.deepEqual(after, [false, '✔ Copied']);
  await page.waitForFunction(() => $('#dLeft .addr [data-copy]').textContent === '⧉ Copy', null, { timeout: 5000 });
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), addr);
});

test('overview values break only between words and items; long ones show their full text on hover', async () => {
  await openServer('valheim-main');
  const lines = await page.evaluate(() => ({
    chips: [...document.querySelectorAll('#dStatus .chip')].map((e) => e.getClientRects().length),
    items: [...document.querySelectorAll('#dStatus .ovv .nb')].map((e) => e.getClientRects().length),
    tips: [...document.querySelectorAll('#dStatus .chip')].every((e) => e.title === e.textContent),
  }));
  assert.ok(lines.chips.length >= 9 && lines.chips.every((n) => n === 1), JSON.stringify(lines.chips));
  assert.deepEqual(lines.items, [1, 1]); // the two admin ids, each whole
  assert.equal(lines.tips, true);
});

test('at 800×600 the left card folds above the tabs, a clicked tab comes into view, in both languages', async () => {
  await page.setViewportSize(SMALL);
  try {
    for (const lang of ['en', 'de']) {
      await setLang(page, lang);
      await openServer('sdtd-horde');
      assert.equal(await page.isVisible('#dLeft .rings'), false);
      const tabs = await page.$eval('#dTabs', (e) => e.getBoundingClientRect().top);
      assert.ok(tabs < SMALL.height, `tabs at ${tabs}`);
      await shot(`detail-800x600-${lang}`);
      await page.screenshot({ path: path.join(ARTIFACTS, `feel-overview-800x600-${lang}.png`), fullPage: true });
      await page.click('#dFold');
      assert.equal(await page.isVisible('#dLeft .rings'), true);
      await page.evaluate(() => { S.leftHTML = ''; drawDetail(); }); // a poll keeps it open
      assert.equal(await page.isVisible('#dLeft .rings'), true);
      await page.click('#dTabs [data-tab="console"]');
      await page.waitForSelector('#conOut');
      const top = await page.$eval('#dPane', (e) => e.getBoundingClientRect().top);
      assert.ok(top >= 0 && top < SMALL.height / 2, `pane at ${top}`);
      await shot(`console-800x600-${lang}`);
      await page.click('#dFold');
      await page.setViewportSize(WIDE);
      await openServer('valheim-main');
      await page.screenshot({ path: path.join(ARTIFACTS, `feel-detail-1240x820-${lang}.png`), fullPage: true });
      await page.setViewportSize(SMALL);
    }
  } finally {
    await page.setViewportSize(WIDE);
    await setLang(page, 'en');
  }
});

test('the join form at 800×600: the button is in view, and an old error goes when the member edits', async (t) => {
  const client = await startClient();
  t.after(() => client.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const { page: p, problems } = await openPage(browser, client.url);
  await p.setViewportSize(SMALL);
  await p.waitForSelector('#jInv');
  for (const lang of ['de', 'en']) {
    if (await p.evaluate(() => LANG) !== lang) await p.click('#hLang');
    await p.waitForFunction((l) => LANG === l && $('#jGo').textContent === T[l].join, lang);
    const go = await p.$eval('#jGo', (b) => b.getBoundingClientRect().bottom);
    assert.ok(go <= SMALL.height, `join button ends at ${go}`);
    await p.fill('#jInv', 'ZDL1-kaputt');
    await p.fill('#jPw', 'demo-pass-1234');
    await p.fill('#jPw2', 'demo-pass-1234');
    await p.click('#jGo');
    await p.waitForSelector('#jErr .note.err');
    await p.screenshot({ path: path.join(ARTIFACTS, `feel-join-800x600-${lang}.png`) });
    await p.type('#jInv', 'x');
    assert.equal(await p.innerHTML('#jErr'), '');
  }
  assert.deepEqual(problems, []);
});
