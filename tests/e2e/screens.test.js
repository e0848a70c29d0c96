'use strict';
// The frame's screens that need a member record, an update offer or a failing
// host: the assembled page runs in Chromium under its own policy against a
// scripted host, whose bound functions answer from a table the test controls.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { launchBrowser, assembledPage } = require('../harness');

const ORIGIN = 'http://zandrel.test/';
let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// The host's side in the page: every name in `answers` becomes a bound
// function. An answer is {ok: value}, {err: text} or {wait: true} (never
// settles); a list is answered in turn, its last entry from then on.
// window.__calls records every call; window.__answers can be changed later.
function scriptedHost(answers) {
  window.__answers = answers;
  window.__calls = [];
  for (const name of Object.keys(answers)) {
    window[name] = (...args) => {
      window.__calls.push([name, ...args]);
      let a = window.__answers[name];
      if (Array.isArray(a)) a = a.length > 1 ? a.shift() : a[0];
      if (a.wait) return new Promise(() => {});
      return a.err !== undefined ? Promise.reject(new Error(a.err)) : Promise.resolve(a.ok === undefined ? null : a.ok);
    };
  }
  document.addEventListener('securitypolicyviolation', (e) => window.__violation(`${e.violatedDirective} ${e.sample}`));
}

async function open(answers, lang = 'en') {
  const html = assembledPage({ lang, nonce: crypto.randomBytes(16).toString('hex') });
  const context = await browser.newContext();
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('pageerror: ' + e.message));
  await page.exposeFunction('__violation', (v) => problems.push('policy: ' + v));
  await page.route(ORIGIN + '**', (route) => route.fulfill({ contentType: 'text/html; charset=utf-8', body: html }));
  await page.addInitScript(scriptedHost, answers);
  await page.goto(ORIGIN);
  await page.waitForSelector('html[data-ready="1"]');
  return { page, problems, close: () => context.close() };
}

const acc = (over = {}) => ({ ok: { account: true, unlocked: true, host: 'gs.example.net', port: 2022, name: 'Ada',
  community: 'Nordwind', fingerprint: 'SHA256:abc', version: '0.15.0', lang: 'en', ...over } });
const member = (perms, over = {}) => ({ ok: { state: 'active', name: 'Ada', community: 'Nordwind', manager: false,
  role: 'Moderator <3', perms, ...over } });
const calls = (page, name) => page.evaluate((n) => window.__calls.filter((c) => c[0] === n), name);
const text = (page, sel) => page.$eval(sel, (e) => e.textContent);

test('the start: a failed state shows the message escaped and nothing else', async () => {
  const { page, problems, close } = await open({ goState: { err: '<b>host</b> gone' } });
  assert.equal(await page.innerHTML('#main'), '<div class="note err">&lt;b&gt;host&lt;/b&gt; gone</div>');
  assert.equal(await page.innerHTML('#hb'), '', 'the header stays empty');
  assert.deepEqual(problems, []);
  await close();
});

test('the locked screen: a failed unlock keeps the field for retyping, a good one leads on', async () => {
  const { page, problems, close } = await open({
    goState: [acc({ unlocked: false, host: 'gs.<i>example</i>' }), acc()],
    goUnlock: [{ err: 'Wrong password' }, { ok: null }],
    goStatus: { ok: { state: 'pending', fingerprint: 'SHA256:xyz' } },
  });
  assert.equal(await text(page, '#main h2'), '🔒 Zandrel is locked');
  assert.equal(await text(page, '#main p:nth-of-type(2)'), 'Ada · Nordwind · gs.<i>example</i>');
  assert.equal(await text(page, '#who'), 'gs.<i>example</i>');
  assert.deepEqual(await page.$$eval('#hb button', (b) => b.map((x) => x.id)), ['hLang'], 'no lock button while locked');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'uPw');
  await page.fill('#uPw', 'wrong-one');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#uErr .note.err');
  assert.equal(await text(page, '#uErr'), 'Wrong password');
  assert.deepEqual(await page.evaluate(() => [document.querySelector('#uGo').disabled, document.activeElement.id,
    document.activeElement.selectionStart, document.activeElement.selectionEnd]), [false, 'uPw', 0, 9]);
  await page.fill('#uPw', 'right-one');
  await page.click('#uGo');
  await page.waitForSelector('#pChk');
  assert.deepEqual((await calls(page, 'goUnlock')).map((c) => c[1]), ['wrong-one', 'right-one']);
  assert.deepEqual(await page.$$eval('#hb button', (b) => b.map((x) => x.id)), ['hLock', 'hLang'], 'the key is unlocked now');
  assert.deepEqual(problems, []);
  await close();
});

test('the waiting screen by state', async () => {
  const cases = [
    // [record, heading, explanation, fingerprint box, forget button, re-check timer]
    [{ state: 'pending', name: 'Ada', community: 'Nordwind', fingerprint: 'SHA256:xyz' }, '⏳ Waiting for approval', 'Your invitation is redeemed.', true, false, true],
    [{ state: 'blocked' }, '⏳ blocked', 'Your access is blocked.', false, true, false],
    [{ state: 'unknown' }, '⏳ unknown', 'The server does not know this key', false, true, false],
    [{ state: '<img src=x>' }, '⏳ <img src=x>', 'Your invitation is redeemed.', false, true, false],
  ];
  for (const [rec, heading, explanation, fp, forget, timer] of cases) {
    const { page, problems, close } = await open({ goState: acc(), goStatus: { ok: rec } });
    await page.evaluate(() => { window.forgetDlg = () => { window.__forget = true; }; });
    await page.waitForSelector('#pChk');
    const what = rec.state;
    assert.equal(await text(page, '#main h2'), heading, what);
    assert.ok((await text(page, '#main')).includes(explanation), what);
    assert.equal(await page.locator('#main .fp').count(), fp ? 1 : 0, what);
    assert.equal(await page.isHidden('#nav'), true, what);
    assert.equal(await page.evaluate(() => S.timer !== 0), timer, what);
    // A draw after forgetDlg arrived offers the button where it belongs.
    await page.click('#pChk');
    await page.waitForFunction(() => window.__calls.filter((c) => c[0] === 'goStatus').length === 2);
    await page.waitForSelector('#pChk');
    assert.equal(await page.locator('#pForget').count(), forget ? 1 : 0, what);
    if (fp) {
      assert.equal(await text(page, '#main .fp'), 'SHA256:xyz');
      assert.equal(await page.getAttribute('#main [data-copy]', 'data-copy'), 'SHA256:xyz');
    }
    if (forget) {
      await page.click('#pForget');
      assert.equal(await page.evaluate(() => window.__forget), true);
    }
    assert.deepEqual(problems, [], what);
    await close();
  }
});

test('the status failure screen tries again with its button', async () => {
  const { page, problems, close } = await open({
    goState: acc(),
    goStatus: [{ err: 'Lost the connection to the server' }, { ok: { state: 'blocked' } }],
  });
  await page.waitForSelector('#rTry');
  assert.equal(await text(page, '#main .note.err'), 'Lost the connection to the server');
  await page.click('#rTry');
  await page.waitForSelector('#pChk');
  assert.deepEqual(problems, []);
  await close();
});

test('a status refresh that leaves the main view takes the member line out of the header', async () => {
  const { page, problems, close } = await open({
    goState: acc(),
    goStatus: [member(['team']), { ok: { state: 'blocked', name: 'Ada', community: 'Nordwind' } }],
  });
  await page.waitForSelector('#nav:not([hidden])');
  assert.match(await text(page, '#who'), /^Ada · Nordwind · Moderator/);
  await page.click('#nav button:has-text("Team")'); // the team section checks the status first
  await page.waitForSelector('#pForget, #pChk');
  assert.equal(await text(page, '#who'), 'gs.example.net');
  assert.equal(await page.isHidden('#nav'), true);
  assert.deepEqual(problems, []);
  await close();
});

test('the main view: member line, navigation by rights, missing sections leave no error', async () => {
  const { page, problems, close } = await open({
    goState: acc(),
    goStatus: member(['team', 'see.audit']),
    goLock: { ok: null },
  });
  await page.waitForSelector('#nav:not([hidden])');
  assert.equal(await text(page, '#who'), 'Ada · Nordwind · Moderator <3gs.example.net');
  const tabs = () => page.$$eval('#nav button', (b) => b.map((x) => x.textContent + (x.classList.contains('sel') ? '*' : '')));
  assert.deepEqual(await tabs(), ['Servers*', 'Team', 'Log', 'Access']);
  await page.click('#nav button:has-text("Access")');
  assert.deepEqual(await tabs(), ['Servers', 'Team', 'Log', 'Access*']);
  // The team tab reloads the rights first; without "team" it lands on the servers.
  await page.evaluate(() => { window.__answers.goStatus = { ok: { state: 'active', name: 'Ada', community: 'Nordwind', perms: ['see.audit'] } }; });
  await page.click('#nav button:has-text("Team")');
  await page.waitForFunction(() => document.querySelectorAll('#nav button').length === 3);
  assert.deepEqual(await tabs(), ['Servers*', 'Log', 'Access']);
  // A section that is loaded (a pane of its name) gets drawn.
  await page.click('#nav button:has-text("Access")');
  await page.waitForSelector('#main .accbox');
  // Locking: the locked screen, no navigation, no member line, no lock button.
  await page.evaluate(() => { window.__answers.goState = { ok: { ...window.__answers.goState.ok, unlocked: false } }; });
  await page.click('#hLock');
  await page.waitForSelector('#uPw');
  assert.equal(await page.isHidden('#nav'), true);
  assert.equal(await text(page, '#who'), 'gs.example.net');
  assert.deepEqual(await page.$$eval('#hb button', (b) => b.map((x) => x.id)), ['hLang']);
  assert.equal(await page.evaluate(() => S.me), null);
  assert.deepEqual(problems, []);
  await close();
});

test('the language switch: a failed store keeps the new language; the waiting screen keeps its body', async () => {
  const { page, problems, close } = await open({
    goState: acc(), goStatus: { ok: { state: 'blocked' } }, goLang: { err: 'disk full' },
  }, 'de');
  await page.waitForSelector('#pChk');
  assert.equal(await text(page, '#hLang'), 'Deutsch', 'the access state said en');
  await page.click('#hLang');
  await page.waitForFunction(() => document.querySelector('#hLang').textContent === 'English');
  assert.deepEqual((await calls(page, 'goLang')).map((c) => c[1]), ['de']);
  assert.equal(await page.evaluate(() => LANG), 'de');
  assert.equal(await text(page, '#pChk'), 'Check again', 'the rest follows at the next refresh');
  assert.equal(await text(page, '#hLock'), '🔒 Sperren');
  assert.deepEqual(problems, []);
  await close();
});

test('the update offer: the header button, the dialog, progress, failure and the required screen', async () => {
  const offer = { ok: { mine: '0.15.0', version: '0.16.0', newer: true, required: true } };
  const { page, problems, close } = await open({
    goState: acc(), goStatus: member([]), goUpdateInfo: offer,
    goUpdateRun: [{ err: 'Checksum does not match' }, { wait: true }],
  });
  await page.waitForSelector('#rqGo');
  assert.equal(await text(page, '#main h2'), '⬆ Required update');
  assert.ok((await text(page, '#main p')).includes('This version (0.15.0) is too old'));
  assert.equal(await text(page, '#hUpd'), '⬆ Update 0.16.0 available');
  const red = (sel) => page.$eval(sel, (e) => getComputedStyle(e).backgroundColor);
  assert.deepEqual([await red('#rqGo'), await red('#hUpd')], ['rgb(198, 40, 40)', 'rgb(198, 40, 40)'], 'both update buttons are red');
  await page.click('#rqGo');
  assert.equal(await text(page, '.dlg h3'), 'Required update');
  assert.ok((await text(page, '.dlg p')).startsWith('Version 0.16.0 is on the server, you have 0.15.0.'));
  // A failure shows in the dialog and gives everything back.
  await page.click('#upGo');
  await page.waitForSelector('#upErr .note.err');
  assert.equal(await text(page, '#upErr'), 'Checksum does not match');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.dlg button, #hUpd')].map((b) => b.disabled)), [false, false, false]);
  assert.equal(await text(page, '#upGo'), 'Update now');
  // Progress goes onto both buttons; Escape leaves it on the header's.
  await page.click('#upGo');
  await page.evaluate(() => updProgress(42));
  assert.equal(await text(page, '#upGo'), 'Loading … 42 %');
  assert.equal(await text(page, '#hUpd'), 'Loading … 42 %');
  await page.keyboard.press('Escape');
  await page.evaluate(() => updProgress(57));
  assert.equal(await text(page, '#hUpd'), 'Loading … 57 %');
  await page.evaluate(() => checkUpdate());
  assert.equal(await text(page, '#hUpd'), 'Loading … 57 %', 'a later check keeps the progress');
  assert.deepEqual(problems, []);
  await close();
});

test('no update: the check fails silently and the button stays hidden', async () => {
  const { page, problems, close } = await open({ goState: acc({ unlocked: false }) });
  await page.waitForSelector('#uPw');
  assert.equal(await page.isHidden('#hUpd'), true);
  assert.notEqual(await page.evaluate(() => S.updTimer), 0, 'the next check is set');
  assert.deepEqual(problems, []);
  await close();
});
