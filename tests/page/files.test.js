'use strict';
// Pure logic of the files tab: paths, icons, dates, breadcrumbs, upload
// pieces and percentages, the name dialog's rules, and line endings on save.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { loadPage, evalIn } = require('./load');

// Values made inside the page's context compare by structure only across realms.
const plain = (v) => JSON.parse(JSON.stringify(v));

test('paths, breadcrumbs and icons', () => {
  const ctx = loadPage();
  assert.equal(ctx.fJoin('', 'a.cfg'), 'a.cfg');
  assert.equal(ctx.fJoin('BepInEx/config', 'a.cfg'), 'BepInEx/config/a.cfg');
  assert.equal(ctx.fParent('a/b/c'), 'a/b');
  assert.equal(ctx.fParent('a'), '');
  assert.equal(ctx.fBase('a/b/c.txt'), 'c.txt');
  // Three parts: four buttons, each leading to the path up to and including its part.
  assert.deepEqual(plain(ctx.fCrumbs('Saves/RWG/World')),
    [[null, ''], ['Saves', 'Saves'], ['RWG', 'Saves/RWG'], ['World', 'Saves/RWG/World']]);
  assert.deepEqual(plain(ctx.fCrumbs('')), [[null, '']]);
  const icons = [
    [{ name: 'x', dir: true, link: true }, '📁'],
    [{ name: 'x.cfg', link: true }, '🔗'],
    [{ name: 'Server.PROPERTIES' }, '📝'],
    [{ name: 'notes.md' }, '📝'],
    [{ name: 'world.tar.GZ' }, '📦'],
    [{ name: 'mod.jar' }, '📦'],
    [{ name: 'world.db' }, '📄'],
    [{ name: 'cfg' }, '📄'],
    [{ name: '.txt.bak' }, '📄'],
  ];
  for (const [e, want] of icons) assert.equal(ctx.fIcon(e), want, e.name);
});

test('dates in the language\'s short form, empty when unknown', () => {
  const de = loadPage({}, 'de');
  const t = Date.UTC(2026, 11, 24, 18, 30) / 1000;
  const d = new Date(t * 1000);
  assert.equal(de.fDate(t), d.toLocaleString('de-DE', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', hour12: false }));
  const en = loadPage({}, 'en');
  assert.equal(en.fDate(t), d.toLocaleString('en-GB', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', hour12: false }));
  for (const v of [0, undefined, null, 'x']) assert.equal(en.fDate(v), '', String(v));
});

test('upload pieces and the percent already sent', () => {
  const ctx = loadPage({ crypto: require('node:crypto').webcrypto });
  const cases = [
    [0, [[0, 0, true]]],
    [1, [[0, 1, true]]],
    [524288, [[0, 524288, true]]],
    [524289, [[0, 524288, false], [524288, 1, true]]],
    [1048576, [[0, 524288, false], [524288, 524288, true]]],
  ];
  for (const [size, want] of cases) assert.deepEqual(plain(ctx.fPieces(size)), want, String(size));
  assert.equal(ctx.fPct(0, 0), 0);
  assert.equal(ctx.fPct(524288, 1048577), 49);
  assert.equal(ctx.fPct(1048576, 1048576), 100);
  assert.match(ctx.fUploadId(), /^[0-9a-f]{16}$/);
});

test('the name dialog: what it accepts and what it selects', () => {
  const ctx = loadPage();
  const names = [
    ['  a.cfg  ', 'a.cfg'], ['', null], ['   ', null], ['.', null], ['..', null], [' .. ', null],
    ['a/b', null], ['a\\b', null], ['.env', '.env'], ['...x', '...x'],
  ];
  for (const [v, want] of names) assert.equal(ctx.fNameOk(v), want, JSON.stringify(v));
  const sel = [['server.cfg', [0, 6]], ['a.tar.gz', [0, 5]], ['README', [0, 6]], ['.env', [0, 4]], ['', [0, 0]]];
  for (const [v, want] of sel) assert.deepEqual(plain(ctx.fSelRange(v)), want, v);
});

test('line endings: a CRLF file is saved with CRLF, a LF file with LF', () => {
  const ctx = loadPage();
  assert.equal(ctx.fUsesCrlf('a\r\nb\r\n'), true);
  assert.equal(ctx.fUsesCrlf('a\nb\r\n'), false);
  assert.equal(ctx.fUsesCrlf('one line'), false);
  // What a text area gives back has "\n" only.
  assert.equal(ctx.fToSave('a\nb\n\tc', true), 'a\r\nb\r\n\tc');
  assert.equal(ctx.fToSave('a\nb', false), 'a\nb');
  assert.equal(ctx.fToSave('a\r\nb', false), 'a\nb');
  assert.equal(ctx.fLf('a\r\nb\rc'), 'a\nb\nc');
});

test('progress reaches the note of the download shown, and no other', () => {
  const note = { innerHTML: 'start' };
  const ctx = loadPage();
  ctx.document.getElementById = (id) => (id === 'fDlNote' ? note : null);
  const S = vm.runInContext('S', ctx);
  S.fdl = 'worlds/<b>.db';
  ctx.fileProgress('worlds/other.db', 40);
  assert.equal(note.innerHTML, 'start');
  ctx.fileProgress('worlds/<b>.db', 40);
  assert.equal(note.innerHTML, 'Downloading: &lt;b&gt;.db – 40 %');
  S.fdl = '';
  ctx.fileProgress('worlds/<b>.db', 90);
  assert.equal(note.innerHTML, 'Downloading: &lt;b&gt;.db – 40 %');
  assert.equal(evalIn(ctx, 'typeof filesPane'), 'function');
});
