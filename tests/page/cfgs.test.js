'use strict';
// The configs tab's own logic: reading a BepInEx text, the marks of the
// settings view, rename guesses, the rebuilt file text, and the list's
// counts and mode changes.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./load');

const page = loadPage();
// Plain objects out of the page's context, for deepEqual.
const plain = (v) => JSON.parse(JSON.stringify(v));

const FILE = [
  '## Settings file was created by plugin Quick Slots v2.1.7', // 1
  '',
  '[General]',
  '',
  '## Number of quick slots', // 5
  '## next to the hotbar',
  '# Setting type: Int32',
  '# Default value: 3',
  '# Acceptable value range: From 0 to 10',
  'QuickSlotCount = 12', // 10
  '',
  'ItemChance=25',
  '',
  '[ Layout ]',
  '## Corner', // 15
  '# Default value:',
  '  Anchor   =  Bottom Right = yes  ',
  'stray line',
].join('\r\n');

test('cfgParse: sections, explanations, defaults, orphans and "\\r" line ends', () => {
  assert.deepEqual(plain(page.cfgParse(FILE)), [
    { section: 'General', key: 'QuickSlotCount', value: '12', line: 10, desc: 'Number of quick slots\nnext to the hotbar', default: '3' },
    { section: 'General', key: 'ItemChance', value: '25', line: 12, desc: '', orphan: true },
    { section: 'Layout', key: 'Anchor', value: 'Bottom Right = yes', line: 17, desc: 'Corner', default: '' },
  ]);
  const cases = [
    ['', []],
    ['{ "json": true }', []],
    // A blank line between explanation and setting ends the explanation.
    ['## text\n\nA = 1', [{ section: '', key: 'A', value: '1', line: 3, desc: '', orphan: true }]],
    // The comments of one setting do not carry over to the next.
    ['## a\n# Default value: 1\nA = 1\nB = 2', [
      { section: '', key: 'A', value: '1', line: 3, desc: 'a', default: '1' },
      { section: '', key: 'B', value: '2', line: 4, desc: '', orphan: true },
    ]],
    ['[S]\n## x\nA =\n', [{ section: 'S', key: 'A', value: '', line: 3, desc: 'x' }]],
  ];
  for (const [text, want] of cases) assert.deepEqual(plain(page.cfgParse(text)), want, JSON.stringify(text));
});

test('cfgSimilar: shared words, one name inside the other, edit distance', () => {
  const cases = [
    ['ItemChance', 'ItemDropChance', true], // two shared words of two
    ['Damage', 'DamageMultiplier', true], // one shared word of one
    ['HP', 'HPMax', true], // HPMax is one word; "hp" lies inside "hpmax"
    ['Speed', 'Spead', true], // distance 1, limit 2
    ['MaxHealth', 'StaminaRegen', false], // distance 10, limit 4
    ['Item Drop Chance', 'ItemDropChance', true],
    ['Enable Boats', 'Enable Carts Fast', false], // a near miss: 1 shared word of 2 is less than 0.66 × 2
    ['Enable Boats Fast', 'Enable Carts Fast Now', true], // 2 of 3 is at least 1.98
    ['WolfSpeedLimit', 'BoarSizeMaximum', false],
    ['RespawnTimer', 'RespawnTimes', true], // distance 1
    ['abcdefghijkl', 'abcdwxyzijkl', true], // distance 4, limit a third of 12 = 4
    ['abcdefghijkl', 'abcdvwxyzjkl', false], // distance 5
    ['__', 'HP', false], // nothing left of one name
  ];
  for (const [a, b, want] of cases) {
    assert.equal(page.cfgSimilar(a, b), want, `${a} ~ ${b}`);
    assert.equal(page.cfgSimilar(b, a), want, `${b} ~ ${a}`);
  }
  assert.deepEqual(plain(page.cfgWords('Item Drop Chance')), ['item', 'drop', 'chance']);
  assert.deepEqual(plain(page.cfgWords('ItemChance2X')), ['item', 'chance2', 'x']);
});

const e = (section, key, value, extra = {}) => Object.assign({ section, key, value: String(value), line: 0, desc: 'd' }, extra);

test('cfgMarks: each mark, the first that applies', () => {
  const cmp = [
    e('S', 'Same', 1), e('S', 'Changed', 1), e('S', 'Reset', 5), e('S', 'ResetNoDefault', 5), e('S', 'Dup', 1),
    e('S', 'Orphan', 1), e('S', 'Dup', 9),
  ];
  const cur = [
    e('S', 'Same', 1),
    e('S', 'Changed', 2, { default: 1 }), // differs from before, not the default
    e('S', 'Reset', 3, { default: 3 }),
    e('S', 'ResetNoDefault', 3),
    e('S', 'Dup', 1),
    e('S', 'Dup', 2), // second occurrence: a duplicate even though its value changed
    e('S', 'Orphan', 7, { orphan: true }), // orphan comes first
    e('S', 'Brand New', 1),
    e('T', 'Same', 1), // another section: another identity
  ];
  const marks = (c) => plain(page.cfgMarks(cur, c).rows.map((r) => r.mark));
  assert.deepEqual(marks(cmp), ['', 'changed', 'reset', 'changed', '', 'dup', 'orphan', 'new', 'new']);
  // Compared with nothing: no "new", and no earlier values.
  assert.deepEqual(marks(null), ['', '', '', '', '', 'dup', 'orphan', '', '']);
  assert.ok(page.cfgMarks(cur, null).rows.every((r) => r.before === null && r.guess === null));
  // The earlier value comes from the first setting of the identity.
  assert.equal(page.cfgMarks(cur, cmp).rows[5].before, '1');
});

test('cfgMarks: removed settings and rename guesses', () => {
  const cmp = [
    e('General', 'ItemChance', 25), e('General', 'MaxHealth', 100), e('General', 'OldOrphan', 1, { orphan: true }),
    e('Layout', 'IconScale', 1.1), e('General', 'Keep', 1),
  ];
  const cur = [
    e('General', 'ItemDropChance', 0),
    e('General', 'StaminaRegen', 4), // new, nothing like it
    e('Layout', 'IconSize', 2), // new; IconScale is alike but stands in another section of this file
    e('General', 'Keep', 1),
  ];
  const { rows, gone } = page.cfgMarks(cur, cmp);
  assert.deepEqual(plain(rows.map((r) => [r.mark, r.guess && r.guess.key, r.before])), [
    ['new', 'ItemChance', '25'],
    ['new', null, null],
    ['new', 'IconScale', '1.1'],
    ['', null, '1'],
  ]);
  // Every earlier setting whose identity is gone, orphans left out.
  assert.deepEqual(plain(gone.map((g) => g.key)), ['ItemChance', 'MaxHealth', 'IconScale']);
  // An orphan of the current file beside the new setting wins over the earlier file.
  const withOrphan = [e('General', 'ItemDropChance', 0), e('General', 'ItemChance', 30, { orphan: true })];
  const r = page.cfgMarks(withOrphan, cmp).rows[0];
  assert.equal(r.guess.key, 'ItemChance');
  assert.equal(r.before, '30');
  // An orphan of another section is no guess.
  const elsewhere = [e('General', 'ItemDropChance', 0), e('Other', 'ItemChance', 30, { orphan: true })];
  assert.equal(page.cfgMarks(elsewhere, [e('General', 'X', 1)]).rows[0].guess, null);
});

test('cfgBuild: the file unchanged without edits; edited lines keep their "\\r"', () => {
  const entries = page.cfgParse(FILE);
  assert.equal(page.cfgBuild(FILE, entries, {}, new Set()), FILE);
  const lf = FILE.replace(/\r/g, '');
  assert.equal(page.cfgBuild(lf, page.cfgParse(lf), {}, []), lf);
  const lines = (t) => t.split('\n');
  const cases = [
    // edits by setting index, lines to delete, the lines expected at (number, text)
    [{ 0: '8' }, [], [[10, 'QuickSlotCount = 8\r']]],
    [{ 1: '30' }, [], [[12, 'ItemChance = 30\r']]], // blanks around "=" added
    [{ 1: 'two\nlines\r' }, [], [[12, 'ItemChance = two lines \r']]],
    [{ 2: 'TopLeft' }, [], [[17, '  Anchor = TopLeft\r']]], // indent kept, the rest after the first "=" replaced
  ];
  for (const [edits, drops, want] of cases) {
    const out = page.cfgBuild(FILE, entries, edits, drops);
    for (const [n, text] of want) assert.equal(lines(out)[n - 1], text, JSON.stringify(edits));
    // Every other line stays as it was.
    const changed = new Set(want.map(([n]) => n - 1));
    lines(FILE).forEach((l, i) => { if (!changed.has(i)) assert.equal(lines(out)[i], l); });
  }
  // Deleting a duplicate takes only its line.
  const dup = 'A = 1\r\n## x\r\nA = 2\r\nB = 3';
  const de = page.cfgParse(dup);
  assert.equal(page.cfgBuild(dup, de, {}, new Set([1])), 'A = 1\r\n## x\r\nB = 3');
  // An edit of a deleted line goes with it.
  const gone = lines(FILE);
  gone[9] = 'QuickSlotCount = 8\r';
  gone.splice(11, 1);
  assert.equal(page.cfgBuild(FILE, entries, { 0: '8', 1: '30' }, new Set([1])), gone.join('\n'));
  // The last line has no "\r" to keep.
  assert.equal(page.cfgBuild(dup, de, { 2: '4' }, []), 'A = 1\r\n## x\r\nA = 2\r\nB = 4');
  // A line without "=" (a changed text) stays as it was.
  assert.equal(page.cfgBuild('A\n', [{ line: 1 }], { 0: 'x' }, []), 'A\n');
});

test('cfgKeepCr: text back from a text area gets the file\'s "\\r\\n" again', () => {
  const cases = [
    ['a\r\nb\r\n', 'a\nB\n', 'a\r\nB\r\n'],
    ['a\r\nb', 'a\nb\nc', 'a\r\nb\r\nc'],
    ['a\nb\n', 'a\nB\n', 'a\nB\n'],
    ['a\r\nb\n', 'a\nB\n', 'a\nB\n'], // mixed: left alone
    ['one line', 'one\nline', 'one\nline'],
  ];
  for (const [orig, edited, want] of cases) assert.equal(page.cfgKeepCr(orig, edited), want, JSON.stringify([orig, edited]));
});

test('the list: counts over every row, only shown rows, only changed modes', () => {
  const rows = [{ name: 'a.cfg' }, { name: 'B.cfg' }, { name: 'c.json' }];
  const modes = { 'a.cfg': '', 'B.cfg': 'free', 'c.json': 'server' };
  // The search hides the free file; the counts still cover it.
  assert.deepEqual(plain(page.cfgShown(rows, 'cfg').map((r) => r.name)), ['a.cfg', 'B.cfg']);
  assert.deepEqual(plain(page.cfgShown(rows, 'b.c').map((r) => r.name)), ['B.cfg']);
  assert.deepEqual(plain(page.cfgCounts(rows, modes)), { lock: 1, free: 1, server: 1 });
  assert.deepEqual(plain(page.cfgModeChanges(rows, modes, { 'a.cfg': '', 'B.cfg': '', 'c.json': 'server' })), { 'B.cfg': 'free' });
  assert.deepEqual(plain(page.cfgModeChanges(rows, modes, modes)), {});
  assert.deepEqual(plain(page.cfgReport([{ changed: true }, { new: true, issues: 2 }, { issues: 0 }, { changed: true, issues: 1 }])),
    { changed: 2, fresh: 1, bad: 2 });
  for (const [m, want] of [['free', 'free'], ['server', 'server'], ['', ''], [undefined, ''], ['locked', '']]) {
    assert.equal(page.cfgMode(m), want);
  }
});

test('the editor keeps one working text: edits of either view reach the saved text', () => {
  const text = '[S]\r\n## a\r\nA = 1\r\n\r\n## b\r\nB = 2\r\n';
  const ed = { file: { text, entries: page.cfgParse(text) }, edits: { 0: '5' }, drops: new Set(), draft: null, view: 'set' };
  assert.equal(page.cfgNewText(ed), text.replace('A = 1', 'A = 5'));
  // To the text view: the settings' edits are written into the draft.
  page.cfgFold(ed);
  ed.view = 'text';
  assert.deepEqual(plain(ed.edits), {});
  assert.equal(page.cfgNewText(ed), text.replace('A = 1', 'A = 5'));
  // The text edited, and back to the settings: they read the draft and build on it.
  ed.draft = page.cfgKeepCr(text, ed.draft.replace(/\r/g, '').replace('B = 2', 'B = 7'));
  ed.view = 'set';
  assert.deepEqual(plain(page.cfgEntries(ed).map((e) => e.value)), ['5', '7']);
  ed.edits = { 1: '8' };
  assert.equal(page.cfgNewText(ed), '[S]\r\n## a\r\nA = 5\r\n\r\n## b\r\nB = 8\r\n');
  // Without any edit the working text is the file's, unchanged.
  const clean = { file: { text, entries: page.cfgParse(text) }, edits: {}, drops: new Set(), draft: null, view: 'set' };
  page.cfgFold(clean);
  assert.equal(clean.draft, null);
  assert.equal(page.cfgNewText(clean), text);
});
