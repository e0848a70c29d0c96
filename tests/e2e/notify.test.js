'use strict';
// Desktop notifications in browser mode, through the real host and SSH link
// to zandrel-sim: the page raises the browser's Notification (a stub here
// that counts them) while the page is hidden, once per job end, crash
// or unasked stop; none while the page is in front or the switch is off; the
// switch is stored in settings.json and survives a reload; a click on a
// notification opens its server. The access section with the switch lands
// in test-artifacts/notify-*.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { SOURCE } = require('../harness');
const { community, openServer } = require('./community');

const SHOTS = path.join(SOURCE, 'test-artifacts');

// Stands in for the browser's Notification: every one raised is kept with
// its title, body and tag; the permission is the browser's answer.
function stubNotifications(page, permission = 'granted') {
  return page.evaluate((perm) => {
    window.__nt = window.__nt || [];
    window.Notification = class {
      constructor(title, opt) {
        this.title = title;
        this.body = opt && opt.body;
        this.tag = opt && opt.tag;
        this.onclick = null;
        window.__nt.push(this);
      }
      close() {}
      static async requestPermission() {
        window.__ntAsked = (window.__ntAsked || 0) + 1;
        return window.Notification.answer;
      }
    };
    window.Notification.permission = perm;
    window.Notification.answer = perm === 'default' ? 'granted' : perm;
  }, permission);
}

let c, page;
const raised = () => page.evaluate(() => window.__nt.map((n) => ({ title: n.title, body: n.body, tag: n.tag })));

// Headless Chromium keeps every tab visible and focused, whichever is in
// front: the page is told what a tab behind another one reads.
async function hide() {
  await page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.hasFocus = () => false;
  });
}
async function show() {
  await page.evaluate(() => {
    delete document.visibilityState;
    delete document.hasFocus;
  });
  await page.waitForFunction(() => document.visibilityState === 'visible' && document.hasFocus());
}

// The page's list poll has seen the server in that state (after which any
// notification it raises has been raised).
const polled = (id, state) => page.waitForFunction(([i, s]) => S.notify.states && S.notify.states[i] === s, [id, state], { timeout: 20000 });
// One more poll after that, so a second notification would have shown.
async function onePollMore() {
  const n = await page.evaluate(() => S.listN);
  await page.waitForFunction((k) => S.listN > k + 1, n, { timeout: 20000 });
}

before(async () => {
  c = await community();
  page = c.page;
  await page.setViewportSize({ width: 1300, height: 900 });
  if ((await page.textContent('#hLang')) === 'English') await page.click('#hLang');
  await page.waitForFunction(() => LANG === 'en');
  await stubNotifications(page);
  assert.equal(await page.evaluate(() => S.notify.way), 'browser');
});
after(async () => {
  if (c) {
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});

test('a crash or an unasked stop in the service raises one notification while the page is hidden', async () => {
  await page.evaluate(() => { window.__nt.length = 0; });
  await hide();
  await c.sim.command('crash valheim-main');
  await polled('valheim-main', 'crashing');
  await c.sim.command('halt sdtd-horde');
  await polled('sdtd-horde', 'stopped');
  await onePollMore();
  assert.deepEqual(await raised(), [
    { title: 'Nordwacht', body: 'The server is crashing.', tag: 's:valheim-main' },
    { title: 'Horde Night', body: 'The server stopped unexpectedly.', tag: 's:sdtd-horde' },
  ]);
  await show();
});

test('a followed job ending while the page is hidden raises one, and our own stop no other', async () => {
  await openServer(page, 'enshrouded');
  await page.evaluate(() => { window.__nt.length = 0; });
  await page.click('#dLeft [data-act="gsAct"][data-a="start"]');
  await page.waitForFunction(() => S.jobs.enshrouded);
  await hide();
  await page.waitForFunction(() => S.jobs.enshrouded.done, null, { timeout: 60000 });
  await polled('enshrouded', 'running');
  assert.deepEqual(await raised(), [{ title: 'Embervale', body: 'Job done', tag: 's:enshrouded' }]);

  await show();
  await page.evaluate(() => { window.__nt.length = 0; });
  await page.click('#dLeft [data-act="gsAct"][data-a="stop"]');
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => S.jobs.enshrouded && !S.jobs.enshrouded.done);
  await hide();
  await page.waitForFunction(() => S.jobs.enshrouded.done, null, { timeout: 60000 });
  await polled('enshrouded', 'stopped');
  await onePollMore();
  assert.deepEqual(await raised(), [{ title: 'Embervale', body: 'Job done', tag: 's:enshrouded' }]);
  await show();
});

test('nothing is raised while the page is in front', async () => {
  await page.evaluate(() => { window.__nt.length = 0; });
  await c.sim.command('halt valheim-main');
  await polled('valheim-main', 'stopped');
  await c.sim.command('crash sdtd-horde');
  await polled('sdtd-horde', 'crashing');
  await onePollMore();
  assert.deepEqual(await raised(), []);
});

test('a click on a notification brings the page forward on its server', async () => {
  await page.click('#dBack');
  await page.evaluate(() => { window.__nt.length = 0; });
  await hide();
  await c.sim.command('crash enshrouded');
  await page.waitForFunction(() => window.__nt.length === 1, null, { timeout: 20000 });
  // Meanwhile the member went on to another section.
  await page.click('#nav [data-top="access"]');
  await page.waitForSelector('#ntOn');
  await page.evaluate(() => window.__nt[0].onclick());
  await page.waitForFunction(() => S.top === 'servers' && S.view === 'detail' && S.sel === 'enshrouded');
  await page.waitForSelector('#dLeft');
  assert.equal(await page.evaluate(() => document.querySelector('#nav .sel').dataset.top), 'servers');
  await show();
});

test('switched off, nothing is raised; the choice is stored and survives a reload', async () => {
  const settings = path.join(c.client.base, 'data', 'settings.json');
  await page.click('#nav [data-top="access"]');
  await page.waitForSelector('#ntOn:checked');
  for (const lang of ['en', 'de']) {
    if ((await page.evaluate(() => LANG)) !== lang) await page.click('#hLang');
    await page.waitForSelector('#ntOn');
    await page.screenshot({ path: path.join(SHOTS, `notify-access-${lang}.png`) });
  }
  await page.click('#hLang');
  await page.waitForFunction(() => LANG === 'en');
  await page.click('#ntOn');
  await page.waitForFunction(() => S.notify.on === false);
  assert.equal(JSON.parse(fs.readFileSync(settings, 'utf8')).notify, false);
  assert.equal(JSON.parse(fs.readFileSync(settings, 'utf8')).lang, 'en', 'the language stays beside it');

  await page.click('#nav [data-top="servers"]');
  await page.waitForSelector('.tile');
  await page.evaluate(() => { window.__nt.length = 0; });
  await hide();
  await c.sim.command('crash valheim-main');
  await polled('valheim-main', 'crashing');
  await onePollMore();
  assert.deepEqual(await raised(), []);
  await show();

  await page.reload();
  await page.waitForSelector('.tile');
  await page.click('#nav [data-top="access"]');
  await page.waitForSelector('#ntOn:not(:checked)');
  // Switched on again, the member is asked at once (the click allows it).
  await stubNotifications(page, 'default');
  await page.click('#ntOn');
  await page.waitForFunction(() => S.notify.on === true && window.__ntAsked === 1);
  assert.equal(JSON.parse(fs.readFileSync(settings, 'utf8')).notify, undefined, 'on is the default and not written');
});

test('a browser that refuses says so beside the switch', async () => {
  await page.click('#ntOn');
  await page.waitForFunction(() => S.notify.on === false);
  await stubNotifications(page, 'denied');
  await page.click('#ntOn');
  await page.waitForSelector('#ntNote .note.err');
  assert.match(await page.textContent('#ntNote'), /does not allow/);
  await page.screenshot({ path: path.join(SHOTS, 'notify-access-denied-en.png') });
});
