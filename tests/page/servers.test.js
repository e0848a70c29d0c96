'use strict';
// Pure logic of the servers section: list poll timing, job progress, the
// overview's values, the backup count, the console buffer and filter, and
// which settings a save sends.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const vm = require('node:vm');
const { loadPage } = require('./load');

// The page's state object is a lexical binding of its scripts, not a global property.
const stateOf = (ctx) => vm.runInContext('S', ctx);

// Timers that record their delays and run at once, so job loops finish
// without waiting.
function quickTimers() {
  const delays = [];
  return {
    delays,
    setTimeout: (f, ms) => { delays.push(ms); setImmediate(f); return delays.length; },
    clearTimeout: () => {},
  };
}

test('the list poll slows after a failure, recovers, and checks for updates on recovery and every 40th poll', async () => {
  const ctx = loadPage();
  const S = stateOf(ctx);
  const answers = [];
  const calls = [];
  ctx.goCall = (op, p) => { calls.push(op); const a = answers.shift(); return a instanceof vm.runInContext('Error', ctx) ? Promise.reject(a) : Promise.resolve(a); };
  let checks = 0;
  ctx.checkUpdate = () => { checks++; return Promise.resolve(null); };
  let draws = 0;
  ctx.drawServers = () => { draws++; };
  const timers = [];
  ctx.setTimeout = (f, ms) => { if (f === ctx.loadList) timers.push(ms); return timers.length + 1; };
  S.me = { name: 'm', perms: [] };
  S.top = 'servers';

  const cases = [
    // answer, timer after it, update checks so far, S.err, listN after it
    [[{ id: 'a' }], 3000, 0, '', 2],
    [new (vm.runInContext('Error', ctx))('Lost the connection to the server'), 8000, 0, 'Lost the connection to the server', 2],
    [null, 3000, 1, '', 2], // recovery checks and does not count
    [[], 3000, 1, '', 3],
  ];
  for (const [answer, ms, nChecks, err, listN] of cases) {
    answers.push(answer);
    await ctx.loadList();
    assert.equal(timers.at(-1), ms);
    assert.equal(checks, nChecks);
    assert.equal(S.err, err);
    assert.equal(S.listN, listN);
  }
  assert.deepEqual(S.list, []); // a null list counts as empty
  assert.equal(draws, cases.length);

  S.listN = 40;
  answers.push([]);
  await ctx.loadList();
  assert.equal(checks, 2);
  assert.equal(S.listN, 41);

  // Away from the servers section the poll stops at its first check.
  S.top = 'team';
  const before = calls.length;
  await ctx.loadList();
  assert.equal(calls.length, before);
});

test('an answer of an older list poll is dropped and schedules nothing', async () => {
  const ctx = loadPage();
  const S = stateOf(ctx);
  const pending = [];
  ctx.goCall = () => new Promise((res) => pending.push(res));
  ctx.checkUpdate = () => Promise.resolve(null);
  ctx.drawServers = () => {};
  const timers = [];
  ctx.setTimeout = (f, ms) => { if (f === ctx.loadList) timers.push(ms); return timers.length + 1; };
  S.me = { perms: [] };
  const first = ctx.loadList();
  const second = ctx.loadList();
  pending[0]([{ id: 'old' }]);
  pending[1]([{ id: 'new' }]);
  await Promise.all([first, second]);
  assert.equal(timers.length, 1);
  assert.deepEqual(S.list.map((g) => g.id), ['new']);
});

test('progress lines map to percent and step text', () => {
  const ctx = loadPage();
  const S = stateOf(ctx);
  const cases = [
    ['en', ['line', 'PROGRESS 10 gsqueue', 'PROGRESS 40 gsdl 1.2 GB of 3 GB'], 40, 'Download'],
    ['de', ['PROGRESS 40 gsdl x'], 40, 'Download'],
    ['de', ['PROGRESS 70 gsbackup'], 70, 'Sicherung'],
    ['en', ['PROGRESS 55 gsnew unpacking the <world>'], 55, 'unpacking the <world>'],
    ['en', ['PROGRESS x gsstart'], 0, 'Starting'],
    ['en', ['NOTE PROGRESS 90 gsdl', 'ERROR broken'], null, ''],
  ];
  for (const [lang, lines, pct, step] of cases) {
    ctx.setLang(lang);
    const j = ctx.jobRead({ pct: null, step: '' }, { done: false, lines });
    assert.equal(j.pct, pct, lines.join('|'));
    assert.equal(j.step, step);
  }
  ctx.setLang('en');
  const box = ctx.jobHTML({ pct: 55, step: 'unpacking the <world>', done: false });
  assert.match(box, /55 % · unpacking the &lt;world&gt;/);
  assert.match(ctx.jobHTML({ done: true, ok: false, error: '<b>x</b>' }), /Failed: &lt;b&gt;x&lt;\/b&gt;/);
  assert.match(ctx.jobHTML({ done: true, ok: true }), /Done\./);
});

test('a followed job ends on its last reply, and a newer job replaces it', async () => {
  const t = quickTimers();
  const ctx = loadPage({ setTimeout: t.setTimeout, clearTimeout: t.clearTimeout });
  const S = stateOf(ctx);
  const replies = {
    a: [{ done: false, lines: ['PROGRESS 10 gsstop'] }, { done: false, lines: ['PROGRESS 10 gsstop', 'PROGRESS 50 gsstart'] }],
    b: [{ done: false, lines: [] }, { done: true, ok: true, lines: ['PROGRESS 100 gsstart'] }],
  };
  const polls = [];
  ctx.goCall = (op, id) => { polls.push(id); return Promise.resolve(replies[id].shift() || { done: false }); };
  const a = ctx.followJob('vh', 'a');
  await new Promise((r) => setImmediate(r));
  const b = ctx.followJob('vh', 'b');
  const [ja, jb] = await Promise.all([a, b]);
  assert.equal(ja.done, false); // replaced: stopped without finishing
  assert.equal(polls.filter((p) => p === 'a').length, 1);
  assert.deepEqual([jb.done, jb.ok, jb.pct], [true, true, 100]);
  assert.equal(S.jobs.vh, jb);

  ctx.goCall = () => Promise.reject(new (vm.runInContext('Error', ctx))('Lost the connection to the server'));
  const jc = await ctx.followJob('vh', 'c');
  assert.deepEqual([jc.done, jc.ok, jc.error], [true, false, 'Lost the connection to the server']);
  const w = await ctx.waitJob('d');
  assert.deepEqual([w.done, w.ok, w.error], [true, false, 'Lost the connection to the server']);
});

test('waitJob hands over the last progress line of each reply', async () => {
  const t = quickTimers();
  const ctx = loadPage({ setTimeout: t.setTimeout, clearTimeout: t.clearTimeout });
  const S = stateOf(ctx);
  const replies = [{ done: false, lines: ['x'] }, { done: false, lines: ['PROGRESS 5 gsdl', 'PROGRESS 9 gsdl'] }, { done: true, ok: true, lines: ['PROGRESS 9 gsdl', 'end'] }];
  ctx.goCall = (op, id) => { assert.deepEqual([op, id], ['job', 'j1']); return Promise.resolve(replies.shift()); };
  const steps = [];
  const r = await ctx.waitJob('j1', (l) => steps.push(l));
  assert.deepEqual(steps, ['PROGRESS 9 gsdl', 'PROGRESS 9 gsdl']);
  assert.equal(r.ok, true);
  assert.deepEqual(t.delays, [1200, 1200]);
});

test('overview values of settings: texts wrap between words, lists between items, long ones carry a tooltip', () => {
  const ctx = loadPage();
  const S = stateOf(ctx);
  ctx.setLang('en');
  const choice = { kind: 'choice', choices: ['a', 'b', 2], choiceLabels: ['Eins', 'Zwei'], choiceLabelsEn: ['One'] };
  const v = (text, tip) => `<span class="ovv"${tip ? ` title="${tip}"` : ''}>${text}</span>`;
  const nb = (text) => `<span class="nb">${text}</span>`;
  const ids = '76561198012345678,EOS_0002a7c3f1e94b2c8d5e';
  const cases = [
    [{ kind: 'text' }, '••••••', '<span class="quiet">hidden</span>'],
    [{ kind: 'bool' }, '1', '✔ yes'],
    [{ kind: 'bool' }, '', '✖ no'],
    [choice, 'a', v('One')],
    [choice, 'b', v('Zwei')],
    [choice, '2', v('2')],
    [choice, 'zz<', v('zz&lt;')],
    [choice, '', '–'],
    [{ kind: 'password' }, 'hunter22', '••••••'],
    [{ kind: 'password' }, '', '–'],
    [{ kind: 'text' }, '', '–'],
    [{ kind: 'text' }, 'x'.repeat(24), v('x'.repeat(24))],
    [{ kind: 'text' }, 'x'.repeat(80), v('x'.repeat(80), 'x'.repeat(80))],
    [{ kind: 'text' }, 'ü'.repeat(81), v('ü'.repeat(80) + '…', 'ü'.repeat(81))],
    [{ kind: 'text' }, '"<b>" '.repeat(5), v('&quot;&lt;b&gt;&quot; '.repeat(5), '&quot;&lt;b&gt;&quot; '.repeat(5))],
    [{ kind: 'list' }, '<script>', v(nb('&lt;script&gt;'))],
    [{ kind: 'list' }, ' a, b,,c ', v([nb('a'), nb('b'), nb('c')].join(', '))],
    [{ kind: 'list' }, ids, v(ids.split(',').map(nb).join(', '), ids.replace(',', ', '))],
    [{ kind: 'list' }, ' , ', '–'],
  ];
  for (const [d, val, want] of cases) assert.equal(ctx.ovValue(d, val), want, JSON.stringify([d.kind, val]));
  assert.deepEqual(['4096', '3584', '0'].map(ctx.ovMem), ['4 GB', '3.5 GB', '–']);
});

test('the number of backups kept is read and held to 1 to 20', () => {
  const ctx = loadPage();
  const S = stateOf(ctx);
  const cases = [['99', 20], ['-3', 1], ['0', 5], ['abc', 5], ['', 5], ['7', 7], [' 12 ', 12], ['3.9', 3]];
  for (const [typed, want] of cases) assert.equal(ctx.bkKeep(typed), want, typed);
});

test('the console buffer keeps the last 2000 lines and hides filtered ones', () => {
  const ctx = loadPage();
  const S = stateOf(ctx);
  const buf = { lines: [], cursor: '', all: false, filter: [] };
  ctx.conAppend(buf, Array.from({ length: 1990 }, (_, i) => 'line ' + i));
  ctx.conAppend(buf, Array.from({ length: 30 }, (_, i) => 'more ' + i));
  assert.equal(buf.lines.length, 2000);
  assert.equal(buf.lines[0], 'line 20');
  assert.equal(buf.lines.at(-1), 'more 29');
  ctx.conAppend(buf, Array.from({ length: 5000 }, (_, i) => 'flood ' + i));
  assert.deepEqual([buf.lines.length, buf.lines[0]], [2000, 'flood 3000']);

  const b = { lines: ['Saving world', 'Player joined', 'saving WORLD', 'Tick 1', ''], all: false, filter: [] };
  const cases = [
    [[], false, ['Saving world', 'Player joined', 'saving WORLD', 'Tick 1', ''], 0],
    [['Saving'], false, ['Player joined', 'saving WORLD', 'Tick 1', ''], 1],
    [['Saving', 'Tick'], true, b.lines, 2],
    [[''], false, b.lines, 0],
  ];
  for (const [filter, all, shown, hidden] of cases) {
    Object.assign(b, { filter, all });
    const v = ctx.conView(b);
    assert.deepEqual([Array.from(v.shown), v.hidden], [shown, hidden], JSON.stringify(filter));
  }
});

test('a marked text counts from its first line of two characters, cut to 300', () => {
  const ctx = loadPage();
  const S = stateOf(ctx);
  const cases = [
    ['x', ''],
    [' \n a \n  Saving world  \nnext', 'Saving world'],
    ['é'.repeat(400), 'é'.repeat(300)],
    ['🙂🙂', '🙂🙂'],
  ];
  for (const [text, want] of cases) assert.equal(ctx.conFirstMark(text), want);
  assert.deepEqual(Array.from(ctx.cfLines('  a  \n\n\r\nb b\n   ')), ['a', 'b b']);
});

test('a list as typed is sent as its items joined by commas', () => {
  const ctx = loadPage();
  const S = stateOf(ctx);
  const cases = [
    ['a, b;c\nd // comment', 'a,b,c,d'],
    ['one\n\n two \n', 'one,two'],
    ['// all comment\nx//y', 'x'],
    ['a\tb;;c,,', 'a,b,c'],
    ['', ''],
  ];
  for (const [typed, want] of cases) assert.equal(ctx.setListValue(typed), want, typed);
  assert.equal(ctx.setListText('a, b,,c'), 'a\nb\nc');
});

test('save sends only the values the member changed', () => {
  const ctx = loadPage();
  const S = stateOf(ctx);
  const cur = {
    list: 'a, b // old', tags: 'x,y', name: '  padded ', pw: '••••••', mode: '••••••', pvp: '', port: '2456',
    ro: 'old',
  };
  const e = (key, kind, raw0, raw, disabled = false) => ({ key, kind, raw0, raw, disabled });
  const cases = [
    ['an untouched form', [
      e('list', 'list', 'a\nb // old', 'a\nb // old'), e('name', 'text', '  padded ', '  padded '),
      e('pw', 'password', '••••••', '••••••'), e('mode', 'choice', '', ''), e('pvp', 'bool', false, false),
      e('missing', 'bool', false, false), e('port', 'number', '2456', '2456'),
    ], {}],
    ['the typed list', [e('tags', 'list', 'x\ny', 'a, b;c\nd // comment')], { tags: 'a,b,c,d' }],
    ['edited back to the stored value', [e('tags', 'list', 'x\ny', 'x, y')], {}],
    ['ticked and a withheld secret replaced', [e('pvp', 'bool', false, true), e('pw', 'password', '••••••', ' new ')], { pvp: '1', pw: 'new' }],
    ['a choice picked, a bool unticked', [e('mode', 'choice', '', 'hard'), e('b', 'bool', true, false)], { mode: 'hard', b: '0' }],
    ['disabled inputs never', [e('ro', 'text', 'old', 'new', true)], {}],
    ['a padded text that only lost its blanks', [e('name', 'text', '  padded ', 'padded')], { name: 'padded' }],
  ];
  for (const [what, entries, want] of cases) {
    assert.deepEqual({ ...ctx.setChanges(entries, cur) }, want, what);
  }
});

test('the settings search needs every word, in any group', () => {
  const ctx = loadPage();
  const S = stateOf(ctx);
  const text = ['World seed', 'Fixed SEED for new maps', 'seed', 'Welt'].join(' ').toLowerCase();
  const cases = [['seed maps', true], ['WORLD fixed', true], ['seed pvp', false], ['  ', true]];
  for (const [q, want] of cases) assert.equal(ctx.setMatch(text, ctx.setWords(q)), want, q);
});

test('a group chosen on the sub-tabs filters only a pane that offers them', () => {
  const ctx = loadPage();
  const S = stateOf(ctx);
  const pane = (tabs) => ({
    q: null, tabs: tabs ? { children: [] } : null, heads: [{ dataset: { head: 'World' }, hidden: false }], nohit: { hidden: true },
    items: [{ g: 'General', s: 'name', el: { hidden: false } }, { g: 'World', s: 'seed', el: { hidden: false } }],
  });
  S.setGrp = 'World';
  const cases = [[true, [true, false], true], [false, [false, false], false]];
  for (const [tabs, hidden, headHidden] of cases) {
    const p = pane(tabs);
    ctx.setFilter(p);
    assert.deepEqual([p.items.map((it) => it.el.hidden), p.heads[0].hidden], [hidden, headHidden], `tabs ${tabs}`);
  }
});

// A console pane without a browser: what the poll touches. Painting is
// recorded rather than done.
function fakePane(S, gid) {
  const p = {
    paneKey: 'conPane', open: true, timers: new Set(), el: { isConnected: true },
    gid, buf: { lines: [], cursor: '', all: false, filter: ['noise'], n: 0 }, status: { textContent: '' },
  };
  Object.assign(S, { top: 'servers', view: 'detail', sel: gid, tab: 'console', conPane: p });
  return p;
}

test('a console poll takes the service filter (missing clears it) and its lines; a stale answer ends its chain', async () => {
  const ctx = loadPage();
  const S = stateOf(ctx);
  const timers = [];
  ctx.setTimeout = (f, ms) => { timers.push(ms); return timers.length; };
  const paints = [];
  ctx.paintCon = (buf, force) => paints.push([Array.from(buf.lines).join('|'), force]);
  S.list = [{ id: 'vh', created: 'x', conFilter: ['noise'] }];
  const p = fakePane(S, 'vh');
  const calls = [];
  let answer;
  ctx.goCall = (op, params) => { calls.push([op, { ...params }]); return new Promise((r) => { answer = r; }); };
  const settle = () => new Promise((r) => setImmediate(r));

  ctx.conPoll(p);
  answer({ cursor: 'c1', lines: ['noise 1', 'hello'] });
  await settle();
  assert.deepEqual(calls[0], ['gs.console', { id: 'vh', cursor: '' }]);
  assert.deepEqual(Array.from(p.buf.filter), []);
  assert.deepEqual(Array.from(S.list[0].conFilter), []);
  assert.deepEqual(paints, [['noise 1|hello', true]]);
  assert.equal(p.buf.cursor, 'c1');
  assert.match(p.status.textContent, /^live · \d\d:\d\d:\d\d$/);
  assert.deepEqual(timers, [500]);

  // Nothing new, same filter: no paint; new lines alone: an unforced paint.
  for (const [r, paint] of [[{ cursor: 'c2', filter: [] }, null], [{ cursor: 'c3', lines: ['x'], filter: [] }, ['noise 1|hello|x', false]]]) {
    const before = paints.length;
    ctx.conPoll(p);
    answer(r);
    await settle();
    assert.deepEqual(paints.slice(before), paint ? [paint] : []);
  }
  assert.deepEqual(calls.at(-1)[1], { id: 'vh', cursor: 'c2' });

  // The pane is drawn anew while a poll is under way: its answer is dropped.
  ctx.conPoll(p);
  fakePane(S, 'vh');
  answer({ cursor: 'c9', lines: ['late'] });
  await settle();
  assert.equal(p.buf.cursor, 'c3');
  assert.equal(p.buf.lines.length, 3);
  assert.equal(timers.length, 3);
});
