'use strict';
// The console as a terminal reads: colours of game output, command history,
// search with highlighted matches, hidden lines marked when shown. Through
// the real host in browser mode against zandrel-sim.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');
const { community, openServer } = require('./community');

const ARTIFACTS = path.join(__dirname, '..', '..', 'test-artifacts');

let c, page;
before(async () => {
  c = await community();
  page = c.page;
  await page.setViewportSize({ width: 1300, height: 900 });
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  if (await page.evaluate(() => LANG) !== 'en') await page.click('#hLang');
  await page.waitForFunction(() => LANG === 'en');
});
after(async () => {
  if (c) {
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});

const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `consolex-${name}.png`) });

test('colours of game output show as colours; the text itself stays plain', async () => {
  await openServer(page, 'mc-create', 'console');
  // Colours lie as highlights over the plain text: the text each one covers.
  const painted = (name) => page.evaluate((n) => [...(CSS.highlights.get(n) || [])]
    .map((r) => r.startContainer.data.slice(r.startOffset, r.endOffset)), name);
  await page.waitForFunction(() => CSS.highlights.has('con-f2') && CSS.highlights.has('con-f1'));
  assert.ok((await painted('con-f2')).includes('Done (14.812s)!'));
  assert.ok((await painted('con-f1')).some((t) => /^\[Server thread\/ERROR\]: Encountered an unexpected exception$/.test(t)));
  assert.equal(await page.$$eval('#conOut span', (s) => s.length), 0);
  // And they are painted: the error line looks different once its colour is taken away.
  const box = await page.evaluate(() => {
    const s = [...CSS.highlights.get('con-f1')][0];
    const r = document.createRange();
    r.setStart(s.startContainer, s.startOffset);
    r.setEnd(s.endContainer, s.endOffset);
    const out = $('#conOut');
    out.scrollTop += r.getBoundingClientRect().top - out.getBoundingClientRect().top - 40;
    const b = r.getClientRects()[0];
    return { x: b.x, y: b.y, width: b.width, height: b.height };
  });
  const withColour = await page.screenshot({ clip: box });
  await page.evaluate(() => { window.__f1 = CSS.highlights.get('con-f1'); CSS.highlights.delete('con-f1'); });
  const without = await page.screenshot({ clip: box });
  await page.evaluate(() => CSS.highlights.set('con-f1', window.__f1));
  assert.ok(!withColour.equals(without));
  // Nothing of the sequences is left in what the member reads or copies.
  const text = await page.evaluate(() => $('#conOut').textContent + conShown(S.conPane.buf).join('\n'));
  assert.ok(!text.includes('\x1b') && !/\[3\dm/.test(text));
  await shot('colours-en');
});

test('command history per server: up and down, the unsent text kept, kept across tabs', async () => {
  await openServer(page, 'sdtd-horde', 'console');
  for (const cmd of ['help', 'gettime']) {
    await page.fill('#conCmd', cmd);
    await page.press('#conCmd', 'Enter');
    await page.waitForFunction((t) => $('#conOut').textContent.includes('> ' + t), cmd);
    await page.waitForFunction(() => !$('#conSend').disabled);
  }
  await page.fill('#conCmd', 'say hal');
  const keys = [['ArrowUp', 'gettime'], ['ArrowUp', 'help'], ['ArrowUp', 'help'], ['ArrowDown', 'gettime'], ['ArrowDown', 'say hal']];
  for (const [key, want] of keys) {
    await page.press('#conCmd', key);
    assert.equal(await page.inputValue('#conCmd'), want, key);
  }
  await page.click('#dTabs [data-tab="status"]');
  await page.click('#dTabs [data-tab="console"]');
  await page.waitForSelector('#conCmd');
  await page.press('#conCmd', 'ArrowUp');
  assert.equal(await page.inputValue('#conCmd'), 'gettime');
  // Another server has its own.
  await openServer(page, 'valheim-main', 'console');
  if (await page.$('#conCmd')) {
    await page.press('#conCmd', 'ArrowUp');
    assert.equal(await page.inputValue('#conCmd'), '');
  }
});

test('search: matches counted and highlighted, next and previous, the view moved to the match', async () => {
  await openServer(page, 'sdtd-horde', 'console');
  await page.waitForFunction(() => $('#conOut').textContent.includes('> help'));
  await page.fill('#conFind', 'COMMANDS:');
  await page.waitForFunction(() => /^1 of 1$/.test($('#conFound').textContent));
  const cur = await page.evaluate(() => [...CSS.highlights.get('con-cur')][0].toString());
  assert.equal(cur, 'Commands:');
  await page.fill('#conFind', 'INF');
  await page.waitForFunction(() => / of \d+$/.test($('#conFound').textContent));
  const n = Number((await page.textContent('#conFound')).split(' of ')[1]);
  assert.ok(n > 1);
  await page.press('#conFind', 'Enter');
  assert.equal(await page.textContent('#conFound'), `2 of ${n}`);
  await page.press('#conFind', 'Shift+Enter');
  await page.press('#conFind', 'Shift+Enter');
  assert.equal(await page.textContent('#conFound'), `${n} of ${n}`, 'previous from the first wraps to the last');
  await page.click('#conNext');
  assert.equal(await page.textContent('#conFound'), `1 of ${n}`);
  // The current match is inside the visible part of the block.
  const inView = await page.evaluate(() => {
    const r = [...CSS.highlights.get('con-cur')][0].getBoundingClientRect();
    const o = $('#conOut').getBoundingClientRect();
    return r.top >= o.top && r.bottom <= o.bottom;
  });
  assert.ok(inView);
  assert.equal(await page.evaluate(() => CSS.highlights.get('con-find').size), n);
  await page.fill('#conFind', 'no such text at all');
  await page.waitForFunction(() => $('#conFound').textContent === 'no matches');
  await page.fill('#conFind', 'INF');
  await shot('search-en');
  // Leaving the tab takes the marks away.
  await page.click('#dTabs [data-tab="status"]');
  assert.equal(await page.evaluate(() => CSS.highlights.has('con-find')), false);
});

test('hidden lines shown are marked; German texts', async () => {
  await openServer(page, 'sdtd-horde', 'console');
  await page.waitForFunction(() => /lines hidden/.test($('#conCount').textContent));
  assert.equal(await page.locator('#conOut .con-hid').count(), 0);
  await page.check('#conAll');
  await page.waitForSelector('#conOut .con-hid');
  const marked = await page.locator('#conOut .con-hid').allTextContents();
  assert.ok(marked.length && marked.every((t) => t.includes('INF [EOS]') || t.includes('WRN Shader')));
  await page.uncheck('#conAll');
  await page.click('#hLang');
  await page.waitForFunction(() => LANG === 'de');
  await openServer(page, 'mc-create', 'console');
  await page.fill('#conFind', 'server');
  await page.waitForFunction(() => / von \d+$/.test($('#conFound').textContent));
  await shot('search-de');
  await page.click('#hLang');
  await page.waitForFunction(() => LANG === 'en');
});
