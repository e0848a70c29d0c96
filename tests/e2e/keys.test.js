'use strict';
// Each pane's main flow with the keyboard alone, through the real host in
// browser mode: Tab and Shift+Tab to the control, Enter or the pane's own
// keys to act, typing where the focus lands. What the page sends is read
// from the calls it makes; the mouse is never used after the server is open.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { community, recordCalls, setLang, tabTo: tabToOn } = require('./community');

const V = 'valheim-main';
const H = 'sdtd-horde';
let c;
let page;
let sent;

before(async () => {
  c = await community();
  page = c.page;
  await page.setViewportSize({ width: 1240, height: 820 });
  await setLang(page, 'en');
  sent = await recordCalls(page);
});
after(async () => {
  if (c) {
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});

// Tab or Shift+Tab to the control; the test fails when it cannot be reached.
async function tabTo(sel) {
  assert.ok(await tabToOn(page, sel), `Tab does not reach ${sel}`);
}

const focused = () => page.evaluate(() => {
  const a = document.activeElement;
  return a ? a.id || a.dataset.act || a.tagName.toLowerCase() : '';
});

// From the server list: the server's tile, then its tab, by keyboard.
async function openTab(srv, tab) {
  if (await page.$('#dBack')) {
    await tabTo('#dBack');
    await page.keyboard.press('Enter');
  }
  await page.waitForSelector('.tile');
  await tabTo(`.tile[data-id="${srv}"]`);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#dTabs');
  await tabTo(`#dTabs [data-tab="${tab}"]`);
  await page.keyboard.press('Enter');
  await page.waitForSelector(`#dTabs [data-tab="${tab}"].sel`);
}

test('console: the command field by Tab, a command sent with Enter', async () => {
  await openTab(H, 'console');
  await tabTo('#conCmd');
  await page.keyboard.type('say hello');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__sent.some(([op]) => op === 'gs.cmd'));
  assert.deepEqual((await sent('gs.cmd', H)).map((p) => p.command), ['say hello']);
});

test('files: the editor opened from its row with Enter, the caret in the text, Ctrl+S saves, Shift+Tab leaves the text, Close goes back', async () => {
  await openTab(V, 'files');
  const edit = '#fBody tr[data-key="f:start_server.sh"] [data-act="fEdit"]';
  await tabTo(edit);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#fText');
  assert.equal(await focused(), 'fText');
  const before = await page.inputValue('#fText');
  await page.keyboard.type('# by keyboard\n');
  await page.keyboard.press('Control+s');
  await page.waitForSelector('#fMsg .note.ok');
  assert.deepEqual((await sent('gs.files.write', V)).map((p) => p.text.replace(/\r\n/g, '\n')), ['# by keyboard\n' + before.replace(/\r\n/g, '\n')]);
  // Tab types a tab in the text; Shift+Tab leaves it for the buttons above.
  await page.keyboard.press('Shift+Tab');
  assert.notEqual(await focused(), 'fText');
  await tabTo('[data-act="fClose"]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#fBody table');
});

test('shop: a new item through its dialog by keyboard; the focus comes back to the button', async () => {
  await openTab(H, 'shop');
  await tabTo('[data-act="shNew"]');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#shF_name');
  assert.equal(await focused(), 'shF_name');
  await page.keyboard.type('Keyboard crate');
  await page.keyboard.press('Tab'); // description
  await page.keyboard.press('Tab'); // price
  await page.keyboard.press('Control+a');
  await page.keyboard.type('250');
  await tabTo('#shSend');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#shF_name', { state: 'detached' });
  assert.deepEqual((await sent('gs.shop.save', H)).map((p) => [p.item, p.data.name, p.data.price]), [['', 'Keyboard crate', 250]]);
  assert.equal(await focused(), 'shNew');
});

test('guard: a player kicked from the row\'s button, the reason typed and sent with Enter', async () => {
  await openTab(V, 'guard');
  await page.waitForSelector('#gdBox [data-act="gdKick"]');
  await tabTo('#gdBox [data-act="gdKick"]');
  const target = await page.evaluate(() => document.activeElement.dataset.id);
  await page.keyboard.press('Enter');
  await page.waitForSelector('#gdReasonIn');
  assert.equal(await focused(), 'gdReasonIn');
  await page.keyboard.type('keyboard test');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.dlg', { state: 'detached' });
  await page.waitForFunction(() => window.__sent.some(([op]) => op === 'gs.guard.action'));
  assert.deepEqual((await sent('gs.guard.action', V)).map((p) => [p.cmd, p.target, p.reason]), [['kick', target, 'keyboard test']]);
});

// Last: the save restarts the server to take the value.
test('settings: a value typed and saved with the keyboard', async () => {
  await openTab(V, 'settings');
  const field = '#setList input[type="text"]:not([disabled])';
  await tabTo(field);
  const key = await page.$eval(field, (el) => el.dataset.key);
  await page.keyboard.press('Control+a');
  await page.keyboard.type('typed by keyboard');
  await tabTo('#setSave');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.__settled.some(([op]) => op === 'gs.set'));
  assert.deepEqual((await sent('gs.set', V)).map((p) => p.settings), [{ [key]: 'typed by keyboard' }]);
});
