'use strict';
// The page frame through the real host in browser mode: the first-start
// screen, the language switch, dialogs, copy buttons, and a clean console and
// policy on every screen the host can reach without an account.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startClient, launchBrowser } = require('../harness');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// A page that records console errors, page errors and policy violations.
async function open(client) {
  const context = await browser.newContext();
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(client.url).origin });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('pageerror: ' + e.message));
  await page.exposeFunction('__violation', (v) => problems.push('policy: ' + v));
  await page.addInitScript(() => document.addEventListener('securitypolicyviolation',
    (e) => window.__violation(`${e.violatedDirective} ${e.blockedURI} ${e.sample}`)));
  await page.goto(client.url);
  await page.waitForSelector('html[data-ready="1"]');
  return { page, context, problems };
}

const settings = (client) => fs.readFileSync(path.join(client.base, 'data', 'settings.json'), 'utf8');

test('first start: the join form in the start language, then the switch both ways', async (t) => {
  const client = await startClient({ env: { LC_ALL: 'de_DE.UTF-8' } });
  t.after(() => client.stop());
  const { page, context, problems } = await open(client);
  // Only the language button in the header, no navigation, no member line.
  assert.deepEqual(await page.$$eval('#hb button', (b) => b.map((x) => x.id)), ['hLang']);
  assert.equal(await page.isHidden('#nav'), true);
  assert.equal(await page.textContent('#who'), '');
  assert.equal(await page.isHidden('#hUpd'), true);

  const form = () => page.evaluate(() => ({
    heading: document.querySelector('#main h2').textContent,
    button: document.querySelector('#jGo').textContent,
    lang: document.querySelector('#hLang').textContent,
    doc: document.documentElement.lang,
    fields: ['#jInv', '#jPw', '#jPw2'].map((s) => document.querySelector(s).value),
  }));
  assert.deepEqual(await form(), { heading: 'Willkommen bei Zandrel', button: 'Einladung einlösen', lang: 'English', doc: 'de', fields: ['', '', ''] });

  const steps = [
    { heading: 'Welcome to Zandrel', button: 'Redeem invitation', lang: 'Deutsch', doc: 'en', stored: 'en' },
    { heading: 'Willkommen bei Zandrel', button: 'Einladung einlösen', lang: 'English', doc: 'de', stored: 'de' },
  ];
  for (const want of steps) {
    await page.fill('#jInv', 'ZDL1-abc');
    await page.fill('#jPw', 'secret-1');
    await page.fill('#jPw2', 'secret-1');
    await page.click('#hLang');
    await page.waitForFunction((h) => document.querySelector('#main h2').textContent === h, want.heading);
    const { stored, ...shown } = want;
    assert.deepEqual(await form(), { ...shown, fields: ['', '', ''] }, 'the form is drawn anew, empty');
    // goLang answers before the page redraws, so the file is written by now.
    assert.equal(settings(client), `{\n  "lang": "${stored}"\n}`);
  }
  assert.deepEqual(problems, []);
  await context.close();
});

test('a page loaded after the switch starts in the stored language', async (t) => {
  const client = await startClient({ env: { LC_ALL: 'en_GB.UTF-8' } });
  t.after(() => client.stop());
  let { page, context } = await open(client);
  assert.equal(await page.textContent('#main h2'), 'Welcome to Zandrel');
  await page.click('#hLang');
  await page.waitForFunction(() => document.querySelector('#hLang').textContent === 'English');
  await context.close();
  ({ page, context } = await open(client));
  assert.equal(await page.textContent('#main h2'), 'Willkommen bei Zandrel');
  await context.close();
});

test('a dialog takes the focus, closes on Escape with null and gives the focus back', async (t) => {
  const client = await startClient({ env: { LC_ALL: 'en_GB.UTF-8' } });
  t.after(() => client.stop());
  const { page, context, problems } = await open(client);
  const cases = [
    // [opened by, element that gets the focus]
    ['note("Title <i>", "Text")', 'BUTTON primary'],
    ['ask("Sure?", "Really?", "Yes")', 'BUTTON primary'],
    ['dialog("<p>x</p><input id=dIn><div class=buttons><button class=\'btn primary\'>OK</button></div>")', 'INPUT '],
    ['dialog("<p>nothing to focus</p>")', 'DIV dlg'],
  ];
  for (const [opener, focused] of cases) {
    await page.focus('#hLang');
    await page.evaluate(`window.__closed = undefined; void (${opener}).then((v) => { window.__closed = v; })`);
    await page.waitForSelector('.dlg-bg');
    assert.equal(await page.evaluate(() => document.activeElement.tagName + ' ' + document.activeElement.className.replace('btn ', '')), focused, opener);
    if (opener.startsWith('note')) assert.equal(await page.textContent('.dlg h3'), 'Title <i>', 'the title is escaped');
    await page.click('.dlg-bg', { position: { x: 5, y: 5 } });
    assert.equal(await page.locator('.dlg-bg').count(), 1, 'a click on the backdrop does nothing');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.__closed !== undefined);
    assert.equal(await page.evaluate(() => window.__closed), null, opener);
    assert.equal(await page.locator('.dlg-bg').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'hLang', opener);
  }
  // The buttons fulfil with their values.
  for (const [button, want] of [['[data-yes]', true], ['[data-no]', false]]) {
    await page.evaluate('window.__closed = undefined; void ask("t", "q", "Go").then((v) => { window.__closed = v; })');
    await page.click(`.dlg ${button}`);
    await page.waitForFunction(() => window.__closed !== undefined);
    assert.equal(await page.evaluate(() => window.__closed), want);
  }
  assert.deepEqual(problems, []);
  await context.close();
});

test('a copy button copies exactly its text and shows the tick for a while', async (t) => {
  const client = await startClient({ env: { LC_ALL: 'en_GB.UTF-8' } });
  t.after(() => client.stop());
  const { page, context, problems } = await open(client);
  const text = 'SHA256:Grüße 🐞 "<b>" \n';
  await page.evaluate((v) => {
    const b = document.createElement('button');
    b.id = 'cp';
    b.dataset.copy = v;
    b.innerHTML = '⧉ <span>Copy</span>';
    document.querySelector('#main').append(b);
  }, text);
  const t0 = Date.now();
  await page.click('#cp span'); // a click on a child counts
  await page.waitForFunction(() => document.querySelector('#cp').textContent === '✔ Copied');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);
  await page.click('#cp'); // a second click while the tick shows keeps the label
  await page.waitForFunction(() => document.querySelector('#cp').innerHTML === '⧉ <span>Copy</span>', null, { timeout: 5000 });
  assert.ok(Date.now() - t0 >= 1000, 'the tick stays for its time');

  // A failed write changes nothing.
  await page.evaluate(() => { navigator.clipboard.writeText = () => Promise.reject(new Error('denied')); });
  await page.click('#cp');
  await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
  assert.equal(await page.innerHTML('#cp'), '⧉ <span>Copy</span>');
  assert.deepEqual(problems, []);
  await context.close();
});

test('loading the page again boots it anew every time', async (t) => {
  const client = await startClient({ env: { LC_ALL: 'en_GB.UTF-8' } });
  t.after(() => client.stop());
  const { page, context, problems } = await open(client);
  // Each new page replaces the one before; its first answers must reach it,
  // and none of the old page's may.
  for (let i = 0; i < 8; i++) {
    await page.goto(client.url);
    await page.waitForSelector('html[data-ready="1"]', { timeout: 10000 });
    assert.equal(await page.textContent('#main h2'), 'Welcome to Zandrel', `load ${i + 2}`);
  }
  assert.deepEqual(problems, []);
  await context.close();
});
