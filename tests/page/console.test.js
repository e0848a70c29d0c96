'use strict';
// The console's colours, command history and search: terminal sequences
// read into plain text and styled pieces, the buffer keeping both in step,
// the chunks' markup, history steps and matches.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

const page = loadPage();
const plain = (v) => JSON.parse(JSON.stringify(v));
const E = '\x1b';

test('colour sequences: colours, bold, reset, the rest dropped, the text kept plain', () => {
  const cases = [
    ['no sequence', 'INF Time: 5m', 'INF Time: 5m', null],
    ['colour and reset', `${E}[31mERR${E}[0m fine`, 'ERR fine', '<span class="af1">ERR</span> fine'],
    ['bold and colour in one, then normal', `${E}[1;32mok${E}[22m!`, 'ok!', '<span class="af2 abold">ok</span><span class="af2">!</span>'],
    ['bright and background', `${E}[93;44mx`, 'x', '<span class="af11 abg4">x</span>'],
    ['default colour again', `${E}[35ma${E}[39mb`, 'ab', '<span class="af5">a</span>b'],
    ['ESC [ m resets', `${E}[1mA${E}[mB`, 'AB', '<span class="abold">A</span>B'],
    ['256 colours and true colour to the nearest', `${E}[38;5;196mr${E}[38;2;0;0;250mb`, 'rb', '<span class="af1">r</span><span class="af4">b</span>'],
    ['unknown codes dropped, nothing styled', `${E}[3;4;5mtext${E}[0m`, 'text', null],
    ['cursor, title, charset and a lone ESC stripped', `${E}[2K${E}]0;title${E}\\a${E}(Bb${E}[?25lc${E}`, 'abc', null],
    ['markup in coloured text escaped', `${E}[31m<img src=x>&`, '<img src=x>&', '<span class="af1">&lt;img src=x&gt;&amp;</span>'],
  ];
  for (const [what, line, text, html] of cases) {
    const r = page.conSgr(line);
    assert.equal(r.plain, text, what);
    assert.equal(r.segs ? page.conSegsHTML(r.segs) : null, html, what);
  }
});

test('the buffer keeps plain lines and the colours of the lines still held', () => {
  const buf = { lines: [], cursor: '', all: false, filter: [], n: 0 };
  const cap = evalIn(page, 'CON_MAX');
  page.conAppend(buf, [`${E}[31mred`, 'plain']);
  assert.deepEqual(plain(buf.lines), ['red', 'plain']);
  assert.deepEqual([...buf.sgr.keys()], [0]);
  // Lines pushed out take their colours with them.
  page.conAppend(buf, Array.from({ length: cap }, (_, i) => (i === cap - 1 ? `${E}[32mlast` : 'x' + i)));
  assert.equal(buf.lines.length, cap);
  assert.equal(buf.n, cap + 2);
  assert.deepEqual([...buf.sgr.keys()], [cap + 1]);
  assert.equal(buf.lines[cap - 1], 'last');
  // More lines at once than the cap: only the last ones, numbered on.
  page.conAppend(buf, Array.from({ length: cap + 5 }, (_, i) => `${E}[33m` + i));
  assert.equal(buf.n, 2 * cap + 7);
  assert.equal(buf.lines[0], '5');
  assert.equal(buf.sgr.size, cap);
  assert.equal(Math.min(...buf.sgr.keys()), cap + 7);
});

test('a chunk is one text node while plain, markup with colours or with hidden lines shown', () => {
  const el = () => ({ textContent: '', innerHTML: '' });
  const fill = (buf, filter) => {
    const c = { el: el() };
    page.conChunkFill(buf, c, buf.n - buf.lines.length, buf.n, filter);
    return c;
  };
  const buf = { lines: [], all: false, filter: [], n: 0 };
  page.conAppend(buf, ['a <b>', 'noise here', 'c']);
  let c = fill(buf, ['noise']);
  assert.equal(c.el.textContent, 'a <b>\nc\n');
  assert.equal(c.html, null);
  assert.equal(c.hidden, 1);
  buf.all = true;
  c = fill(buf, ['noise']);
  assert.equal(c.el.innerHTML, 'a &lt;b&gt;\n<span class="con-hid">noise here</span>\nc\n');
  page.conAppend(buf, [`${E}[1mbold`]);
  buf.all = false;
  c = fill(buf, ['noise']);
  assert.equal(c.el.innerHTML, 'a &lt;b&gt;\nc\n<span class="abold">bold</span>\n');
});

test('history steps: up through older commands, down back to the unsent text', () => {
  const walk = (len, keys) => {
    let idx = null;
    const seen = [];
    for (const k of keys) {
      idx = page.conHistStep(len, idx, k === 'up' ? -1 : 1);
      seen.push(idx);
    }
    return seen;
  };
  assert.deepEqual(walk(3, ['up', 'up', 'up', 'up']), [2, 1, 0, 0]);
  assert.deepEqual(walk(3, ['up', 'up', 'down', 'down', 'down']), [2, 1, 2, null, null]);
  assert.deepEqual(walk(0, ['up', 'down']), [null, null]);
  evalIn(page, 'S.conHist = Object.create(null)');
  for (const c of ['say hi', 'say hi', 'lp', 'say hi']) page.conHistAdd('g', c);
  assert.deepEqual(plain(evalIn(page, 'S.conHist.g')), ['say hi', 'lp', 'say hi'], 'a repeat of the last is kept once');
});

test('matches: case-insensitive, not overlapping', () => {
  assert.deepEqual(plain(page.conFindIn('Player Einar joined; einar left', 'EINAR')), [7, 21]);
  assert.deepEqual(plain(page.conFindIn('aaaa', 'aa')), [0, 2]);
  assert.deepEqual(plain(page.conFindIn('abc', '')), []);
});
