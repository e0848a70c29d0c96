'use strict';
// The long lists' table: which rows a filter leaves and in which order, and
// the names a question about several rows gives.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

const page = loadPage();
const plain = (v) => JSON.parse(JSON.stringify(v));

// The watchdog's players as its table sees them: the name and the state
// are shown texts, the ids are found only by a long query.
const players = [
  { name: 'Einar', eos: 'EOS_0a1b2c3d', plattform: 'Steam_76561198', online: true, lv: 12 },
  { name: 'lena', eos: 'EOS_aabbccdd', online: false, lv: 3 },
  { name: 'Ärger', plattform: 'Steam_7656', online: true, lv: 100 },
  { name: 'Greta', eos: 'EOS_ffee0011', online: false, lv: 3 },
];
const cols = [
  { text: (p) => p.name },
  { text: (p) => (p.online ? 'online' : 'offline') },
  { text: (p) => String(p.lv), num: (p) => p.lv },
  { text: (p) => p.eos || '', find: 'long' },
  { text: () => 'Kick', find: false },
];
const also = (p) => p.plattform || '';
const view = (q, { keep, col = -1, dir = 1 } = {}) => {
  const hay = players.map((p) => page.tbHay(cols, p, also));
  return plain(page.tbView(players, hay, cols, q, keep, col, dir)).map((i) => players[i].name);
};

test('the filter: shown texts without regard to case; ids only for a long query; never a column left out', () => {
  const cases = [
    ['', ['Einar', 'lena', 'Ärger', 'Greta']],
    ['  ', ['Einar', 'lena', 'Ärger', 'Greta']],
    ['a', ['Einar', 'lena', 'Greta']], // the hex ids and "Steam_" hold an "a" too
    ['RET', ['Greta']],
    ['LENA', ['lena']],
    ['ärg', ['Ärger']],
    ['offline', ['lena', 'Greta']],
    ['eos_aa', ['lena']], // too short for an id
    ['eos_aab', ['lena']],
    ['EOS_0A1B', ['Einar']],
    ['steam_7656', ['Einar', 'Ärger']],
    ['kick', []],
    ['nobody here', []],
  ];
  for (const [q, want] of cases) assert.deepEqual(view(q), want, JSON.stringify(q));
  assert.deepEqual(view('', { keep: (p) => p.online }), ['Einar', 'Ärger']);
  assert.deepEqual(view('e', { keep: (p) => !p.online }), ['lena', 'Greta']);
});

test('sorting: by text in the language\'s order, by number, both ways; equal keys keep the list\'s order', () => {
  evalIn(page, "LANG = 'de'");
  try {
    assert.deepEqual(view('', { col: 0 }), ['Ärger', 'Einar', 'Greta', 'lena']);
    assert.deepEqual(view('', { col: 0, dir: -1 }), ['lena', 'Greta', 'Einar', 'Ärger']);
  } finally {
    evalIn(page, "LANG = 'en'");
  }
  assert.deepEqual(view('', { col: 2 }), ['lena', 'Greta', 'Einar', 'Ärger']);
  assert.deepEqual(view('', { col: 2, dir: -1 }), ['Ärger', 'Einar', 'lena', 'Greta']);
  assert.deepEqual(view('offline', { col: 1 }), ['lena', 'Greta']);
});

test('the names a question gives: all of a few, the first ten and how many more', () => {
  assert.equal(page.tbNames(['Einar', '<b>x</b>']), 'Einar, <b>x</b>', 'plain text: the caller escapes');
  const many = Array.from({ length: 13 }, (_, i) => 'P' + i);
  assert.equal(page.tbNames(many), 'P0, P1, P2, P3, P4, P5, P6, P7, P8, P9 and 3 more');
});
