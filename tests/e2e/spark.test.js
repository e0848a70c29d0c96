'use strict';
// Resource history through the real host and the real SSH link to
// zandrel-sim: the tiles' and the left card's sparklines fill as the list
// polls, the readout shows the values under the pointer and under the
// keyboard's cursor, and a failing poll leaves a gap.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { community, openServer } = require('./community');
const { SOURCE } = require('../harness');

const ARTIFACTS = path.join(SOURCE, 'test-artifacts');

let c, page, running;
before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  c = await community();
  page = c.page;
  await page.setViewportSize({ width: 1300, height: 900 });
  if ((await page.textContent('#hLang')) === 'English') await page.click('#hLang');
  await page.waitForFunction(() => LANG === 'en');
  running = await page.evaluate(() => S.list.filter((g) => gsRunning(g) && g.live).map((g) => g.id));
  assert.ok(running.length >= 2, 'the demo has running servers');
});
after(async () => {
  if (c) {
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});

const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `spark-${name}.png`) });

// Polls noted for a server so far.
const samples = (id) => page.evaluate((gid) => (S.spark && S.spark.hist.get(gid) ? S.spark.hist.get(gid).n : 0), id);
const morePolls = async (id, n) => {
  const from = await samples(id);
  await page.waitForFunction(([gid, m]) => S.spark && S.spark.hist.get(gid) && S.spark.hist.get(gid).n >= m,
    [id, from + n], { timeout: 15000 + n * 4000 });
};
// The points of each series' path in a sparkline, and how often the pen lifts.
const lineOf = (sel) => page.$eval(sel, (sv) => [...sv.querySelectorAll('.spark-s')].map((p) => {
  const d = p.getAttribute('d') || '';
  return { points: (d.match(/[ML]/g) || []).length, moves: (d.match(/M/g) || []).length };
}));
const tipText = () => page.$eval('#sparkTip', (t) => (t.hidden ? '' : t.textContent));

test('the tiles draw a line per figure that grows with every poll; the readout follows the pointer', async () => {
  const id = running[0];
  const sel = `.tile[data-id="${id}"] svg.spark`;
  await page.waitForSelector(sel);
  await morePolls(id, 2);
  const before = await lineOf(sel);
  assert.ok(before.every((s) => s.points >= 1), JSON.stringify(before));
  await morePolls(id, 2);
  const later = await lineOf(sel);
  assert.ok(later[0].points > before[0].points, `CPU line grows: ${before[0].points} → ${later[0].points}`);
  // A stopped server's tile has the box, and no line.
  const stopped = await page.evaluate(() => (S.list.find((g) => !gsRunning(g)) || {}).id);
  if (stopped) assert.deepEqual((await lineOf(`.tile[data-id="${stopped}"] svg.spark`)).map((s) => s.points), [0, 0, 0]);
  // The summary for a screen reader: the hour's figures.
  assert.match(await page.getAttribute(sel, 'aria-label'), /^Last hour: CPU: now \d+ %, min \d+ %, max \d+ %; RAM: now \d+ %/);

  // The pointer at the right end: the newest values, as the tile shows them.
  const box = await page.locator(sel).boundingBox();
  await page.mouse.move(box.x + box.width - 2, box.y + box.height / 2);
  await page.waitForSelector('#sparkTip:not([hidden])');
  const text = await tipText();
  assert.match(text, /ago|just now/);
  const shown = await page.textContent(`.tile[data-id="${id}"] .meter .mono`);
  assert.ok(text.includes('CPU ' + shown.trim()), `${text} has the tile's CPU ${shown}`);
  assert.notEqual(await page.getAttribute(`${sel} .spark-x`, 'd'), '');
  // Still over it after a poll, the readout stays and shows the new values.
  await morePolls(id, 1);
  assert.match(await tipText(), /CPU \d+ %/);
  await shot('tiles-en');
  await page.mouse.move(5, 5);
  await page.waitForSelector('#sparkTip[hidden]', { state: 'attached' });
  assert.equal(await page.getAttribute(`${sel} .spark-x`, 'd'), '');
});

test('the left card: a larger sparkline with a legend, the readout by pointer and by keyboard across polls', async () => {
  const id = running[0];
  await openServer(page, id);
  const sel = '#dLeft svg.spark.big';
  await page.waitForSelector(sel);
  assert.ok((await lineOf(sel))[0].points >= 3);
  assert.match(await page.textContent('#dLeft .spark-head'), /Last hour.*CPU.*RAM.*Players/);

  const box = await page.locator(sel).boundingBox();
  await page.mouse.move(box.x + box.width * 0.98, box.y + box.height / 2);
  await page.waitForSelector('#sparkTip:not([hidden])');
  assert.match(await tipText(), /CPU \d+ %.*RAM .*B \(\d+ %\).*Players/);
  await shot('card-en');
  await page.mouse.move(5, 5);
  await page.waitForSelector('#sparkTip[hidden]', { state: 'attached' });

  // The keyboard: focus shows the newest values; the arrows move the cursor;
  // the card is drawn anew at the next poll and the focus and cursor stay.
  await page.focus(sel);
  await page.waitForSelector('#sparkTip:not([hidden])');
  const end = await page.getAttribute(sel + ' .spark-x', 'd');
  for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowLeft');
  const moved = await page.getAttribute(sel + ' .spark-x', 'd');
  assert.notEqual(moved, end);
  await morePolls(id, 1);
  await page.waitForFunction((s) => document.activeElement && document.activeElement.matches(s), sel);
  assert.equal(await page.getAttribute(sel + ' .spark-x', 'd'), moved);
  assert.equal(await page.$eval('#sparkTip', (t) => t.hidden), false);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#sparkTip[hidden]', { state: 'attached' });
  await page.click('#dBack');
});

test('a failing poll leaves a gap in every line; the next success goes on after it', async () => {
  const id = running[1];
  const sel = `.tile[data-id="${id}"] svg.spark`;
  await page.waitForSelector(sel);
  const moves = (await lineOf(sel))[0].moves;
  await c.sim.command('fault garbage on');
  try {
    await page.waitForSelector('#gsErr .note.err', { timeout: 10000 });
    await shot('failing-en');
  } finally {
    await c.sim.command('fault garbage off');
  }
  await page.waitForFunction(() => document.querySelector('#gsErr').innerHTML === '', null, { timeout: 15000 });
  await morePolls(id, 1);
  const after = await lineOf(sel);
  assert.ok(after[0].moves > moves, `the CPU line breaks: ${moves} → ${after[0].moves} subpaths`);
  const gap = await page.evaluate((gid) => {
    const h = S.spark.hist.get(gid);
    const vals = [];
    for (let k = 0; k < h.n; k++) vals.push(h.cpu[(h.head - h.n + k + 1200) % 1200]);
    return vals.filter((v) => Number.isNaN(v)).length;
  }, id);
  assert.ok(gap >= 1, 'the failed poll is kept as a gap, not a zero');
});

test('in German: the readout and the summary; another section and back keeps the history', async () => {
  await page.click('#hLang');
  await page.waitForFunction(() => LANG === 'de');
  const id = running[0];
  const sel = `.tile[data-id="${id}"] svg.spark`;
  await morePolls(id, 1);
  assert.match(await page.getAttribute(sel, 'aria-label'), /^Verlauf der letzten Stunde: CPU: jetzt \d+ %/);
  const box = await page.locator(sel).boundingBox();
  await page.mouse.move(box.x + box.width - 2, box.y + box.height / 2);
  await page.waitForSelector('#sparkTip:not([hidden])');
  assert.match(await tipText(), /(vor .*|gerade eben)CPU \d+ %.*Spieler/);
  await shot('tiles-de');
  await page.mouse.move(5, 5);
  await openServer(page, id);
  const big = await page.locator('#dLeft svg.spark.big').boundingBox();
  await page.mouse.move(big.x + big.width * 0.6, big.y + big.height / 2);
  await page.waitForSelector('#sparkTip:not([hidden])');
  await shot('card-de');
  await page.mouse.move(5, 5);
  await page.click('#dBack');

  const n = await samples(id);
  const other = await page.$('#nav [data-top="log"], #nav [data-top="team"]');
  if (other) {
    await other.click();
    await page.click('#nav [data-top="servers"]');
    await page.waitForSelector(sel);
    await morePolls(id, 1);
    assert.ok((await samples(id)) > n, 'the history goes on after a section switch');
  }
  await page.click('#hLang');
  await page.waitForFunction(() => LANG === 'en');
});

test('locking drops the history', async () => {
  assert.ok(await page.evaluate(() => S.spark && S.spark.hist.size > 0));
  await page.click('#hLock');
  await page.waitForFunction(() => S.me === null);
  assert.equal(await page.evaluate(() => S.spark), null);
});
