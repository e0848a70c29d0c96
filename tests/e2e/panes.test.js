'use strict';
// The pane contract in the real browser: the assembled page with a host
// stand-in whose console answers the test hands out by hand. A pane that is
// left — tab switch, server switch, back, lock, language redraw — keeps no
// timer running, and its answer still under way changes nothing.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, assembledPage } = require('../harness');

const ALL = ['see.live', 'see.console', 'see.settings', 'do.start', 'do.stop', 'do.command'];
const SERVERS = [
  { id: 'a', label: 'Alpha', state: 'running', port: 2456, perms: ALL, console: true, created: '1' },
  { id: 'b', label: 'Beta', state: 'stopped', port: 2458, perms: ALL, console: true, created: '1' },
];

// Stands in for the host's bound functions before the page's scripts run, and
// counts the timers still pending by the script file that set them.
function host(servers) {
  window.__list = servers;
  window.__calls = [];
  window.__held = [];
  const ok = (v) => () => Promise.resolve(v);
  Object.assign(window, {
    goState: ok({ account: true, unlocked: true, host: 'play.example', name: 'Mia', community: 'C', lang: 'en' }),
    goStatus: ok({ state: 'active', name: 'Mia', community: 'C', role: 'Admin', perms: [] }),
    goUpdateInfo: ok({ newer: false }),
    goLock: ok(null),
    goLang: ok(null),
    goClipboardWrite: ok(null),
    goCall: (op, p) => {
      window.__calls.push(op);
      if (op === 'gs.list') return Promise.resolve(window.__list);
      if (op === 'gs.console') return new Promise((resolve) => window.__held.push({ p, resolve }));
      return Promise.resolve(null);
    },
  });
  const pending = new Map();
  const set = window.setTimeout;
  const clear = window.clearTimeout;
  window.setTimeout = function (fn, ms, ...args) {
    const from = new Error().stack;
    const id = set.call(window, (...a) => { pending.delete(id); fn(...a); }, ms, ...args);
    pending.set(id, from);
    return id;
  };
  window.clearTimeout = function (id) {
    pending.delete(id);
    return clear.call(window, id);
  };
  window.__timersFrom = (file) => [...pending.values()].filter((s) => s.includes(file)).length;
}

let browser, page;
const problems = [];
before(async () => {
  const html = assembledPage();
  browser = await launchBrowser();
  const context = await browser.newContext();
  await context.route('http://zandrel.test/**', (r) => r.fulfill({ contentType: 'text/html', body: html }));
  page = await context.newPage();
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  await page.addInitScript(host, SERVERS);
});
after(async () => {
  if (browser) await browser.close();
  assert.deepEqual(problems, []);
});

// A fresh page on the console of server a, its first poll answered and the
// second one under way.
async function consoleOpen() {
  await page.goto('http://zandrel.test/');
  await page.waitForSelector('.tile[data-id="a"]');
  await page.click('.tile[data-id="a"]');
  await page.click('[data-act="gsTab"][data-tab="console"]');
  await page.waitForFunction(() => window.__held.length === 1);
  await page.evaluate(() => window.__held.shift().resolve({ cursor: 'c1', lines: ['first line'] }));
  await page.waitForFunction(() => window.__held.length === 1);
  assert.equal(await page.evaluate(() => window.__timersFrom('console.js')), 0, 'no timer while a poll is under way');
}

const bufLines = () => page.evaluate(() => S.con['a|1'].lines.join('|'));

// How each way out leaves the page: the pane then open, if any.
const leaving = [
  ['a tab switch', 'status', () => page.click('[data-act="gsTab"][data-tab="status"]')],
  ['back to the list', null, () => page.click('#dBack')],
  ['a switch to another server', 'console b', () => page.evaluate(() => { S.sel = 'b'; S.drawn = ''; drawDetail(); })],
  ['the server gone from the list', null, async () => {
    await page.evaluate(() => { window.__list = window.__list.filter((g) => g.id !== 'a'); loadList(); });
    await page.waitForSelector('#gsTiles');
  }],
  ['lock', null, async () => {
    await page.click('#hLock');
    await page.waitForSelector('#uPw');
  }],
];

test('a console left while its poll is under way stops, and its late answer changes nothing', async () => {
  for (const [what, open, leave] of leaving) {
    await consoleOpen();
    const before = await bufLines();
    await leave();
    assert.equal(await page.evaluate(() => window.__timersFrom('console.js')), 0, `${what}: a console timer runs on`);
    const now = await page.evaluate(() => S.pane && (S.pane.name + (S.pane.name === 'console' ? ' ' + S.pane.gid : '')));
    assert.equal(now, open, what);
    const polls = await page.evaluate(() => window.__calls.filter((op) => op === 'gs.console').length);
    // The first call held is the left pane's; another server's pane has its own.
    await page.evaluate(() => window.__held.shift().resolve({ cursor: 'c2', lines: ['late line'] }));
    await page.waitForTimeout(800); // longer than one console poll interval
    assert.equal(await bufLines(), before, `${what}: the late answer was taken`);
    assert.equal(await page.evaluate(() => window.__calls.filter((op) => op === 'gs.console').length), polls, `${what}: polled again`);
    assert.equal(await page.evaluate(() => window.__timersFrom('console.js')), 0, `${what}: the late answer set a timer`);
  }
});

test('a language redraw leaves one console chain: the new pane\'s', async () => {
  await consoleOpen();
  await page.click('#hLang');
  await page.waitForFunction(() => LANG === 'de');
  // The redrawn pane polls at once; the old chain's answer is dropped.
  await page.waitForFunction(() => window.__held.length === 2);
  await page.evaluate(() => window.__held.shift().resolve({ cursor: 'old', lines: ['late line'] }));
  await page.evaluate(() => window.__held.shift().resolve({ cursor: 'c2', lines: ['second line'] }));
  await page.waitForFunction(() => window.__held.length === 1);
  assert.equal(await bufLines(), 'first line|second line');
  assert.equal(await page.evaluate(() => S.con['a|1'].cursor), 'c2');
  assert.match(await page.textContent('#conOut'), /second line/);
  assert.equal(await page.evaluate(() => window.__timersFrom('console.js')), 0);
});
