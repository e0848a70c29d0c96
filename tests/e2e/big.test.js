'use strict';
// The big community (zandrel-sim --big) through the real host in browser
// mode: the screens that must serve at a busy community's size. The activity
// log of two years is a tool: filtered to one member and one server it finds
// their entries, by text too, and draws only a page of rows at a time.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { community, setLang } = require('./community');
const { SOURCE } = require('../harness');

const ARTIFACTS = path.join(SOURCE, 'test-artifacts');
let c;
let page;

before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  c = await community({ simArgs: ['--big'] });
  page = c.page;
  await page.setViewportSize({ width: 1240, height: 820 });
});
after(async () => { await c?.stop(); });

const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `big-${name}.png`) });

// The log's rows as [time, who, what] texts.
const rows = () => page.$$eval('#secPane .logt tbody tr', (trs) => trs.map((tr) => [...tr.children].map((td) => td.textContent)));

test('the activity log of two years, filtered to one member and one server, finds their entries', async () => {
  await page.click('#nav [data-top="log"]');
  await page.waitForSelector('#secPane .logt tbody tr');
  const all = await rows();
  assert.equal(all.length, 200, 'one page of rows at first');
  assert.match(await page.textContent('#logCount'), /^200 of \d[\d,]* shown/);

  // A member and a server that stand together in the log: the first row's.
  const [, who, what] = all.find(([, , w]) => /: /.test(w));
  const label = what.slice(0, what.indexOf(': '));
  await page.selectOption('#logWho', who);
  const game = await page.$eval('#logGame', (s, l) => [...s.options].find((o) => o.textContent === l).value, label);
  await page.selectOption('#logGame', game);
  await page.waitForFunction((w) => [...document.querySelectorAll('#secPane .logt tbody tr')]
    .every((tr) => tr.children[1].textContent === w), who);
  const theirs = await rows();
  assert.ok(theirs.length >= 1);
  for (const [, w, x] of theirs) {
    assert.equal(w, who);
    assert.ok(x.startsWith(label + ': '), x);
  }

  // Text narrows further; nothing like it says so.
  const word = theirs[0][2].slice(label.length + 2).split(' ')[0];
  await page.fill('#logText', word.toUpperCase());
  await page.waitForFunction(() => document.querySelectorAll('#secPane .logt tbody tr').length >= 1);
  for (const [, , x] of await rows()) assert.ok(x.toLowerCase().includes(word.toLowerCase()), x);
  await shot('log-filtered-en');
  await page.fill('#logText', 'nothing of the kind');
  await page.waitForSelector('text=No entry matches the filter.');

  // Back to everyone: "show older" adds the next page.
  await page.fill('#logText', '');
  await page.selectOption('#logWho', '');
  await page.selectOption('#logGame', '');
  await page.waitForFunction(() => document.querySelectorAll('#secPane .logt tbody tr').length === 200);
  await page.click('[data-act="logMore"]');
  await page.waitForFunction(() => document.querySelectorAll('#secPane .logt tbody tr').length === 400);
  await shot('log-en');

  await setLang(page, 'de');
  await page.waitForSelector('#secPane .logt tbody tr');
  assert.match(await page.textContent('#logCount'), /^200 von \d[\d.]* angezeigt/);
  await shot('log-de');
  await setLang(page, 'en');
});
