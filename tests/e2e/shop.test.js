'use strict';
// The modules, shop, orders and in-game names tabs through the real host in
// browser mode and the real SSH link to zandrel-sim: applying modules as a
// job, an item's way from the dialog through the shop team's release to
// deletion, orders filtered, fulfilled and refunded, a name freed, what a
// member with only "see.players" sees, and players' texts shown literally.
// Screenshots land in test-artifacts/shop-*.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { SOURCE } = require('../harness');
const { community, openServer: openServerOf, recordCalls } = require('./community');

const ARTIFACTS = path.join(SOURCE, 'test-artifacts');
const H = 'sdtd-horde';

// What players typed: markup, quotes, an entity, right-to-left text, length.
const EVIL = {
  ingame: '<img src=x onerror="window.__pwned=1">Kar"l\'',
  player: '<b>bold</b>&amp;',
  item: '<i>Kiste</i> "A\'s"',
  note: 'Bitte \u202Eneben\u202C das Tor <script>window.__pwned=2</script> ' + 'W'.repeat(150),
  nameIngame: '<svg onload="window.__pwned=3">Sven',
  namePlayer: '\u05E9\u05DC\u05D5\u05DD <u>x</u>',
};

let c, page, sent;
before(async () => {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  c = await community({
    edit: (d) => {
      const a = d.areas.shop[H];
      a.orders.push({ id: 'o-evil', time: '15.12.2026 10:00', ingame: EVIL.ingame, player: EVIL.player, name: EVIL.item,
        note: EVIL.note, price: 77, status: 'open', by: '', updated: '' });
      a.names.push({ player: EVIL.namePlayer, ingame: EVIL.nameIngame, linked: false, account: 'acc-evil' });
      const v = (name) => ({ name, desc: '', price: 9, cooldown: 0, stock: -1 });
      a.items.push({ id: 'it-evil', live: v(EVIL.item), pending: v(EVIL.ingame), rejected: EVIL.player, off: false, sold: 1 });
    },
  });
  page = c.page;
  await page.setViewportSize({ width: 1300, height: 900 });
  await lang('en');
  // Every remote call the page makes, with its parameters as sent.
  sent = await recordCalls(page);
});
after(async () => {
  if (c) {
    assert.deepEqual(c.problems, []);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await c.stop();
  }
});

async function lang(want) {
  if ((await page.evaluate(() => LANG)) !== want) await page.click('#hLang');
  await page.waitForFunction((l) => LANG === l, want);
}
const openServer = (id, tab) => openServerOf(page, id, tab);
const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `shop-${name}.png`), fullPage: true });
const paneText = () => page.textContent('#dPane');
// Draws the tab anew (the panes do not poll).
async function reopen(tab) {
  await page.click('#dTabs [data-tab="status"]');
  await page.click(`#dTabs [data-tab="${tab}"]`);
  await page.waitForSelector(`#dTabs [data-tab="${tab}"].sel`);
}

test('modules: an update is offered, a module switched on and applied as a job', async () => {
  await openServer(H, 'plugins');
  const ward = '#dPane [data-plmod="wardmoss"]';
  await page.waitForSelector(ward);
  assert.match(await page.textContent(ward), /update: 2\.4\.1/);
  assert.equal(await page.inputValue(`${ward} select`), '2.3.0');
  assert.equal(await page.isDisabled('#plApply'), true);
  // On and off again changes nothing; off and on again chooses the active version.
  const jl = '#dPane [data-plmod="joinlane"]';
  await page.click(`${jl} input[type=checkbox]`);
  await page.click(`${jl} input[type=checkbox]`);
  assert.equal(await page.isDisabled('#plApply'), true);
  await page.click(`${ward} input[type=checkbox]`);
  assert.equal(await page.isDisabled(`${ward} select`), true);
  await page.click(`${ward} input[type=checkbox]`);
  assert.equal(await page.inputValue(`${ward} select`), '2.3.0');
  assert.equal(await page.isDisabled('#plApply'), true);
  // No BepInEx on a game whose mods do not run on it.
  assert.doesNotMatch(await paneText(), /BepInEx/);

  await page.click(`${jl} input[type=checkbox]`);
  // Drawn anew, the pane keeps the keyboard on the box just ticked.
  assert.equal(await page.evaluate(() => document.activeElement.closest('[data-plmod]')?.dataset.plmod), 'joinlane');
  await page.selectOption(`${jl} select`, '1.2.0');
  assert.equal(await page.isEnabled('#plApply'), true);
  await shot('plugins-en');
  await page.click('#plApply');
  await page.click('.dlg [data-yes]'); // players on the running server
  await page.waitForSelector('#dLeft .job .note.ok', { timeout: 30000 });
  assert.equal(await page.isDisabled('#plApply'), true);
  assert.deepEqual((await sent('gs.plugins.apply')).at(-1),
    { id: H, plugins: { wardmoss: '2.3.0', kartolo: '1.8.2', plotmark: '1.2.0', joinlane: '1.2.0' } });
  await reopen('plugins');
  await page.waitForSelector(jl);
  assert.equal(await page.isChecked(`${jl} input[type=checkbox]`), true);
  assert.match(await page.textContent(jl), /update: 1\.3\.0/);
  assert.match(await paneText(), /last applied: \d\d\/\d\d\/\d{4}, \d\d:\d\d/);

  // A BepInEx game offers the choice and sends it.
  await openServer('valheim-main', 'plugins');
  await page.waitForSelector('#dPane [data-act="plBep"]');
  await page.click('#dPane [data-act="plBep"]');
  await page.click('#plApply');
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => window.__sent.filter(([o]) => o === 'gs.plugins.apply').length === 2);
  assert.equal((await sent('gs.plugins.apply')).at(-1).bepinex, true);
  await page.waitForSelector('#dLeft .job .note.ok', { timeout: 30000 });
});

// Fills the item dialog's fields that are given.
async function fillItem(f) {
  for (const [k, v] of Object.entries(f)) await page.fill('#shF_' + k, v);
}
const row = (name) => page.locator('#dPane tr[data-shitem]', { hasText: name });

test('shop: the dialog checks its fields, the service refuses, an item is created, edited, released, switched off and deleted', async () => {
  await openServer(H, 'shop');
  await page.waitForSelector('#dPane .shop-table');
  assert.match(await row('Minibike (vollgetankt)').textContent(), /In the shop: Minibike.*awaiting release.*3 \/ 10/);
  assert.match(await row('Unverwundbar').textContent(), /Refused: Unverwundbarkeit/);
  assert.match(await row('Starterpaket').textContent(), /in the shop38Edit/);
  // Members' and the shop team's texts show literally, in the question too.
  const evil = await page.textContent('#dPane tr[data-shitem="it-evil"]');
  for (const t of [EVIL.ingame, `In the shop: ${EVIL.item}`, `Refused: ${EVIL.player}`]) assert.ok(evil.includes(t), t);
  assert.equal(await page.$$eval('#dPane img, #dPane i, #dPane td b b', (x) => x.length), 0);
  await page.click('#dPane tr[data-shitem="it-evil"] [data-act="shDel"]');
  assert.equal(await page.textContent('.dlg .dlg-text'), `Really delete “${EVIL.ingame}”? Orders stay.`);
  await page.click('.dlg [data-no]');
  await page.click('#dPane tr[data-shitem="it-evil"] [data-act="shEdit"]');
  assert.equal(await page.inputValue('#shF_name'), EVIL.ingame);
  await page.click('.dlg [data-no]');

  const before = (await sent('gs.shop.save')).length;
  await page.click('#dPane [data-act="shNew"]');
  await page.waitForSelector('.dlg #shF_name');
  assert.equal(await page.inputValue('#shF_price'), '100');
  assert.equal(await page.inputValue('#shF_stock'), '');
  // The page's own checks: nothing is sent.
  await fillItem({ name: '  ', price: '-5', stock: '-3' });
  await page.click('#shSend');
  assert.equal(await page.textContent('[data-sherr="name"]'), 'Please enter a name.');
  assert.equal(await page.textContent('[data-sherr="price"]'), 'Please enter 0 or more.');
  assert.match(await page.textContent('[data-sherr="stock"]'), /unlimited/);
  await shot('item-checks-en');
  assert.equal((await sent('gs.shop.save')).length, before);
  // What only the service judges: its message stands in the dialog.
  await fillItem({ name: 'X', price: '50', stock: '' });
  await page.click('#shSend');
  await page.waitForSelector('#shMsg .note.err');
  assert.equal(await page.textContent('#shMsg'), 'Name 2–80 characters, description up to 1000, price from 1 coin');
  assert.equal(await page.textContent('[data-sherr="name"]'), '');
  await shot('item-refused-en');
  // A double click sends once.
  await fillItem({ name: 'Heiltrank', desc: 'Drei Verbände', price: '120', cooldown: '6', stock: '5' });
  await page.dblclick('#shSend');
  await page.waitForSelector('.dlg', { state: 'detached' });
  const saves = (await sent('gs.shop.save')).slice(before);
  assert.equal(saves.length, 2); // the refused one and this one
  assert.deepEqual(saves[1], { id: H, item: '', data: { name: 'Heiltrank', desc: 'Drei Verbände', price: 120, cooldown: 6, stock: 5 } });
  await page.waitForSelector('#dPane tr[data-shitem]:has-text("Heiltrank")');
  assert.match(await row('Heiltrank').textContent(), /awaiting release.*0 \/ 5/);

  // Edited: the dialog starts from the waiting version.
  await row('Heiltrank').locator('[data-act="shEdit"]').click();
  assert.equal(await page.inputValue('#shF_stock'), '5');
  await fillItem({ name: 'Großer Heiltrank', stock: '' });
  await page.click('#shSend');
  await page.waitForSelector('.dlg', { state: 'detached' });
  assert.equal((await sent('gs.shop.save')).at(-1).data.stock, -1);
  await page.waitForSelector('#dPane tr[data-shitem]:has-text("Großer Heiltrank")');

  // The shop team releases it; then it can be switched off and on.
  await c.sim.command(`shop release ${H}`);
  await reopen('shop');
  await page.waitForSelector('#dPane tr[data-shitem]:has-text("Großer Heiltrank")');
  assert.match(await row('Großer Heiltrank').textContent(), /in the shop0Edit/);
  await row('Großer Heiltrank').locator('[data-act="shOff"]').click();
  await page.waitForFunction(() => /switched off/.test([...document.querySelectorAll('#dPane tr[data-shitem]')].find((r) => r.textContent.includes('Großer Heiltrank'))?.textContent || ''));
  assert.match(await row('Großer Heiltrank').locator('[data-act="shOff"]').textContent(), /Switch on/);
  assert.deepEqual((await sent('gs.shop.off')).at(-1), { id: H, item: (await sent('gs.shop.off')).at(-1).item, off: true });

  // Deleted after the question; cancel first keeps it.
  await row('Großer Heiltrank').locator('[data-act="shDel"]').click();
  assert.match(await page.textContent('.dlg'), /Really delete “Großer Heiltrank”\?/);
  await page.click('.dlg [data-no]');
  assert.equal(await row('Großer Heiltrank').count(), 1);
  await row('Großer Heiltrank').locator('[data-act="shDel"]').click();
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => ![...document.querySelectorAll('#dPane tr[data-shitem]')].some((r) => r.textContent.includes('Heiltrank')));
});

const orderRow = (id) => `#dPane tr[data-order="${id}"]`;

test('orders: counted and filtered, one fulfilled, one refunded after the question; players\' texts show literally', async () => {
  await openServer(H, 'orders');
  await page.waitForSelector('#dPane .subtabs');
  const tabs = await page.$$eval('#dPane .subtabs .tab', (b) => b.map((x) => x.textContent));
  assert.deepEqual(tabs, ['open (4)', 'done (2)', 'not found (1)', 'refunded (1)', 'all']);
  // Open ones, the last order first.
  assert.deepEqual(await page.$$eval('#dPane tr[data-order]', (r) => r.map((x) => x.dataset.order)), ['o-evil', 'o-1007', 'o-1006', 'o-1005']);
  const evil = await page.textContent(orderRow('o-evil'));
  for (const t of [EVIL.ingame, 'Discord: ' + EVIL.player, EVIL.item, EVIL.note]) assert.ok(evil.includes(t), t);
  assert.equal(await page.$$eval('#dPane img, #dPane script, #dPane i', (x) => x.length), 0);
  await shot('orders-en');

  await page.click('#dPane [data-f="done"]');
  await page.waitForSelector('#dPane [data-f="done"].sel');
  await page.waitForSelector('#dPane tr[data-order]');
  assert.deepEqual(await page.$$eval('#dPane tr[data-order]', (r) => r.map((x) => x.dataset.order)), ['o-1002', 'o-1001']);
  assert.match(await page.textContent(orderRow('o-1002')), /Lea · \d\d\.\d\d\.\d{4}/);
  await page.click('#dPane [data-f="refunded"]');
  await page.waitForSelector(`${orderRow('o-1004')}`);
  // A refunded order can no longer be changed.
  assert.equal(await page.$(`${orderRow('o-1004')} select, ${orderRow('o-1004')} button`), null);

  // Fulfilled; the filter stays across tab switches.
  await page.click('#dPane [data-f="open"]');
  await page.waitForSelector(orderRow('o-1007'));
  await page.selectOption(`${orderRow('o-1007')} select`, 'done');
  await page.waitForFunction(() => !document.querySelector('#dPane tr[data-order="o-1007"]') && document.querySelector('#dPane .subtabs'));
  assert.deepEqual((await sent('gs.orders.set')).at(-1), { id: H, order: 'o-1007', status: 'done' });
  assert.match(await page.textContent('#dPane .subtabs'), /open \(3\)done \(3\)/);

  // Refunded: the question shows the player's texts literally.
  await page.click(`${orderRow('o-evil')} [data-act="orRefund"]`);
  await page.waitForSelector('.dlg');
  assert.equal(await page.textContent('.dlg .dlg-text'),
    `Refund “${EVIL.item}” (77 coins) to ${EVIL.ingame}? The coins go back, the player sees it in Wendlet.`);
  assert.equal(await page.$$eval('.dlg img, .dlg i', (x) => x.length), 0);
  await shot('refund-en');
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => !document.querySelector('#dPane tr[data-order="o-evil"]') && document.querySelector('#dPane .subtabs'));
  await page.click('#dPane [data-f="refunded"]');
  await page.waitForSelector(orderRow('o-evil'));
  assert.match(await page.textContent(orderRow('o-evil')), /refunded/);
  assert.equal((await sent('gs.orders.set')).filter((p) => p.status === 'refunded').length, 1);
  // The service closes it for good.
  const again = await page.evaluate(() => goCall('gs.orders.set', { id: 'sdtd-horde', order: 'o-evil', status: 'open' }).then(() => 'ok', (e) => e.message));
  assert.equal(again, 'This order is refunded already');
  await reopen('orders');
  await page.waitForSelector('#dPane [data-f="refunded"].sel');
});

test('names: searched on the page, one freed after the question', async () => {
  await openServer(H, 'names');
  await page.waitForSelector('#nmQ');
  const calls = (await sent('gs.names.list')).length;
  await page.fill('#nmQ', '  LUCHS ');
  const visible = () => page.$$eval('#dPane tr[data-nm]', (r) => r.filter((x) => !x.hidden).map((x) => x.textContent));
  assert.deepEqual(await visible(), ['lena.luchsLenaLuchs ✔ confirmedFree']);
  await page.fill('#nmQ', 'sven');
  assert.equal((await visible()).length, 1);
  assert.equal((await sent('gs.names.list')).length, calls);
  await page.fill('#nmQ', '');
  assert.equal((await visible()).length, 6);
  await shot('names-en');

  const evil = page.locator('#dPane tr[data-nm]', { hasText: 'Sven' });
  assert.ok((await evil.textContent()).includes(EVIL.nameIngame));
  await evil.locator('[data-act="nmFree"]').click();
  assert.equal(await page.textContent('.dlg .dlg-text'),
    `Free the name ${EVIL.nameIngame} of ${EVIL.namePlayer}? The player can then enter a new name (and has to confirm again on 7DTD).`);
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => document.querySelectorAll('#dPane tr[data-nm]').length === 5);
  assert.deepEqual((await sent('gs.names.delete')).at(-1), { id: H, account: 'acc-evil' });
  // A name without a Discord name reads "?".
  assert.match(await page.textContent('#dPane tr[data-nm]:has-text("Nachtfalke")'), /^\?Nachtfalke/);
});

test('German texts, a slow and a failing service', async () => {
  await lang('de');
  await openServer(H, 'shop');
  await page.waitForSelector('#dPane .shop-table');
  await shot('shop-de');
  await reopen('orders');
  await page.waitForSelector('#dPane tr[data-order]');
  await shot('orders-de');
  await reopen('plugins');
  await page.waitForSelector('#plApply');
  await shot('plugins-de');
  await c.sim.command('fault delay 3000');
  try {
    await reopen('names');
    await page.waitForSelector('#dPane p.quiet:has-text("Lädt")');
    await shot('names-slow-de');
  } finally {
    await c.sim.command('fault delay 0');
  }
  await page.waitForSelector('#nmQ', { timeout: 15000 });
  await shot('names-de');
  await c.sim.command('fault garbage on');
  try {
    await reopen('shop');
    await page.waitForSelector('#dPane .note.err', { timeout: 15000 });
    await shot('shop-failing-de');
  } finally {
    await c.sim.command('fault garbage off');
  }
  await lang('en');
});

test('a member with only "see.players" sees the names tab and none of the others, and frees no names', async () => {
  await openServer(H, 'shop');
  await c.sim.command(`role ${c.fingerprint} r-player ${H}`);
  await page.waitForFunction(() => S.list.length === 1 && !S.list[0].perms.includes('do.shop'), null, { timeout: 15000 });
  await page.waitForSelector('#dTabs [data-tab="status"].sel', { timeout: 15000 });
  const tabs = await page.$$eval('#dTabs .tab', (b) => b.map((x) => x.dataset.tab));
  assert.ok(tabs.includes('names'));
  for (const t of ['plugins', 'shop', 'orders']) assert.ok(!tabs.includes(t), t);
  await page.click('#dTabs [data-tab="names"]');
  await page.waitForSelector('#nmQ');
  assert.equal(await page.$('#dPane [data-act="nmFree"]'), null);
  // The service refuses what the page only hides.
  const r = await page.evaluate(() => goCall('gs.names.delete', { id: 'sdtd-horde', account: 'acc-karl' }).then(() => 'ok', (e) => e.message));
  assert.equal(r, 'You may not do that');
  await shot('names-player-en');
});
