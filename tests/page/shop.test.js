'use strict';
// The pure logic of the modules, shop, orders and names tabs: the item
// dialog's reading and checks, the sold column, the order filters and their
// counts, the modules' "changed" rule and what "Apply" sends, the names search.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

const page = loadPage();
const plain = (v) => JSON.parse(JSON.stringify(v));

test('the item dialog reads the fields as the service takes them and names each field\'s problem', () => {
  const base = { name: 'Kiste', desc: 'Eine Kiste', price: '100', cooldown: '0', stock: '' };
  const cases = [
    // [what, fields changed, data sent (changed fields), problems]
    ['as drawn for a new item', {}, { price: 100, cooldown: 0, stock: -1 }, {}],
    ['an empty stock is unlimited', { stock: '   ' }, { stock: -1 }, {}],
    ['the digit 5', { stock: '5' }, { stock: 5 }, {}],
    ['a letter reads 0', { stock: 'x' }, { stock: 0 }, {}],
    ['leading digits count', { price: '12 Coins', cooldown: '3h' }, { price: 12, cooldown: 3 }, {}],
    ['a price that is no number reads 0 (the service judges it)', { price: 'viel' }, { price: 0 }, {}],
    ['name and description as typed', { name: ' Kiste ', desc: ' a\nb ' }, { name: ' Kiste ', desc: ' a\nb ' }, {}],
    ['an empty name', { name: '' }, {}, { name: 'Please enter a name.' }],
    ['a name of blanks', { name: '   ' }, {}, { name: 'Please enter a name.' }],
    ['81 characters', { name: 'n'.repeat(81) }, {}, { name: '80 characters at most.' }],
    ['80 emoji are 80 characters', { name: '🪓'.repeat(80) }, {}, {}],
    ['a description of 1001 characters', { desc: 'd'.repeat(1001) }, {}, { desc: '1000 characters at most.' }],
    ['a negative price', { price: '-1' }, { price: -1 }, { price: 'Please enter 0 or more.' }],
    ['a negative waiting time', { cooldown: '-24' }, { cooldown: -24 }, { cooldown: 'Please enter 0 or more.' }],
    ['stock −1 typed is unlimited', { stock: '-1' }, { stock: -1 }, {}],
    ['stock below −1', { stock: '-2' }, { stock: -2 }, { stock: 'Leave empty for unlimited, else 0 or more.' }],
    ['everything wrong at once', { name: '', price: '-3', stock: '-9' }, { price: -3, stock: -9 },
      { name: 'Please enter a name.', price: 'Please enter 0 or more.', stock: 'Leave empty for unlimited, else 0 or more.' }],
  ];
  for (const [what, change, want, errs] of cases) {
    const raw = { ...base, ...change };
    const r = plain(page.shItemForm(raw));
    const full = { name: raw.name, desc: raw.desc, price: 100, cooldown: 0, stock: -1, ...want };
    if (!('name' in want)) full.name = raw.name;
    assert.deepEqual(r.data, full, what);
    assert.deepEqual(r.errs, errs, what);
  }
});

test('the sold column shows the stock only when it is limited', () => {
  const cases = [
    [{ sold: 3, live: { stock: 10 } }, '3 / 10'],
    [{ sold: 3, live: { stock: -1 } }, '3'],
    [{ sold: 0, live: { stock: 0 } }, '0 / 0'],
    [{ sold: 2, live: { stock: 10 }, pending: { stock: 4 } }, '2 / 4'], // the waiting version is shown
    [{ pending: { stock: -1 } }, '0'],
  ];
  for (const [it, want] of cases) assert.equal(page.shSold(it), want, JSON.stringify(it));
});

test('order filters: the last order first, by status or all; the counts ignore the filter', () => {
  const orders = [
    { id: 1, status: 'done' }, { id: 2, status: 'open' }, { id: 3, status: 'refunded' },
    { id: 4, status: 'open' }, { id: 5, status: 'notfound' }, null, { id: 6, status: 'lost' },
  ];
  const ids = (f) => page.orFilter(orders, f).map((o) => o.id);
  const cases = [['open', [4, 2]], ['done', [1]], ['notfound', [5]], ['refunded', [3]], ['all', [6, 5, 4, 3, 2, 1]]];
  for (const [f, want] of cases) assert.deepEqual(ids(f), want, f);
  assert.deepEqual(orders.map((o) => o && o.id), [1, 2, 3, 4, 5, null, 6]); // the list itself stays
  assert.deepEqual(plain(page.orCounts(orders)), { open: 2, done: 1, notfound: 1, refunded: 1 });
  assert.deepEqual(plain(page.orCounts(null)), { open: 0, done: 0, notfound: 0, refunded: 0 });
  assert.deepEqual(page.orFilter(undefined, 'all').length, 0);
});

test('modules: "Apply" only for a change, and it sends the switched-on modules (BepInEx only where it applies)', () => {
  const mod = (id, active) => ({ latest: { id, version: '1.3' }, older: [{ id, version: '1.2' }], active });
  const mods = [mod('a', '1.2'), mod('b', '')];
  const cases = [
    ['as applied', { a: '1.2' }, false, false, true, false],
    ['another version', { a: '1.3' }, false, false, true, true],
    ['switched off', {}, false, false, true, true],
    ['one more on', { a: '1.2', b: '1.3' }, false, false, true, true],
    ['the BepInEx choice', { a: '1.2' }, false, true, true, true],
    ['BepInEx on another game counts not', { a: '1.2' }, false, true, false, false],
  ];
  for (const [what, chosen, bep, bepChosen, bepGame, want] of cases) {
    assert.equal(page.plChanged(mods, chosen, bep, bepChosen, bepGame), want, what);
  }
  assert.deepEqual(plain(page.plApplyParams('g', mods, { a: '1.3' }, true, false)), { id: 'g', plugins: { a: '1.3' } });
  assert.deepEqual(plain(page.plApplyParams('g', mods, { b: '1.2', x: '9' }, false, true)), { id: 'g', plugins: { b: '1.2' }, bepinex: false });
});

test('the panes\' entry points', () => {
  assert.equal(evalIn(page, 'typeof shopPane + typeof ordersPane + typeof namesPane + typeof pluginsPane'), 'functionfunctionfunctionfunction');
});
