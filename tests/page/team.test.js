'use strict';
// The team section's pure logic: what the invite and member dialogs send over
// what the editor may see and change, the rights block as drawn, the table's
// rows, the log's order and prefixes, and removing the access when the host
// fails after it locked.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

const GAMES = [{ id: 'a', label: 'Alpha' }, { id: 'b', label: 'Beta' }, { id: 'c', label: '' }];
const ROLES = [{ id: 'r1', name: 'Admin', perms: ['see.live', 'team'] }, { id: 'r2', name: 'Spieler', perms: ['see.live'] }];

// A page whose member record is the editor's.
function pageWith(me) {
  const ctx = loadPage();
  evalIn(ctx, 'S').me = { id: 'me', name: 'Me', community: 'C', games: GAMES, roles: ROLES, servers: ['a', 'b', 'c'], ...me };
  return ctx;
}

const plain = (v) => JSON.parse(JSON.stringify(v));

test('the invite dialog sends role and servers only for a member who is no manager', () => {
  const ctx = pageWith({});
  const cases = [
    ['a member', { name: '  Eve ', manager: false, role: 'r2', servers: ['a', 'c'] }, { name: 'Eve', manager: false, role: 'r2', servers: ['a', 'c'] }],
    ['a manager', { name: 'Eve', manager: true, role: 'r2', servers: ['a'] }, { name: 'Eve', manager: true }],
    ['no server ticked (the service decides)', { name: 'Eve', manager: false, role: 'r1', servers: [] }, { name: 'Eve', manager: false, role: 'r1', servers: [] }],
    ['a name of blanks', { name: '   ', manager: false, role: 'r1', servers: ['b'] }, { name: '', manager: false, role: 'r1', servers: ['b'] }],
  ];
  for (const [what, form, want] of cases) assert.deepEqual(plain(ctx.teamInviteParams(form)), want, what);
});

test('the member dialog sends only what the editor could see and change', () => {
  const all = { servers: ['a', 'b', 'c'] };
  const some = { servers: ['a'] };
  const lea = { id: 'm1', manager: false, role: 'r2', servers: ['a', 'b'] };
  const boss = { id: 'm2', manager: true, role: '', servers: ['a', 'b', 'c'] };
  const gone = { id: 'm3', manager: false, role: 'r-gone', servers: ['b'] };
  const cases = [
    // what, editor, entry, form, sent
    ['all servers seen, checkbox offered', all, lea, { offered: true, manager: false, role: 'r1', servers: ['a', 'c'] },
      { id: 'm1', manager: false, role: 'r1', servers: ['a', 'c'] }],
    ['a server the editor cannot see stays', some, lea, { offered: false, manager: false, role: 'r2', servers: ['a'] },
      { id: 'm1', manager: false, role: 'r2', servers: ['a', 'b'] }],
    ['a seen server unticked goes, the unseen stays', some, lea, { offered: false, manager: false, role: 'r2', servers: [] },
      { id: 'm1', manager: false, role: 'r2', servers: ['b'] }],
    ['a manager without the checkbox stays a manager', some, boss, { offered: false, manager: false, role: '', servers: ['a'] },
      { id: 'm2', manager: true, role: '', servers: ['a'] }],
    ['a member without the checkbox stays a member', all, lea, { offered: false, manager: false, role: 'r2', servers: ['a', 'b'] },
      { id: 'm1', manager: false, role: 'r2', servers: ['a', 'b'] }],
    ['ticked as manager still sends role and servers', all, lea, { offered: true, manager: true, role: 'r2', servers: ['b'] },
      { id: 'm1', manager: true, role: 'r2', servers: ['b'] }],
    ['a manager unticked becomes a member', all, boss, { offered: true, manager: false, role: 'r2', servers: ['c'] },
      { id: 'm2', manager: false, role: 'r2', servers: ['c'] }],
    ['an unknown role comes back as it was', all, gone, { offered: true, manager: false, role: 'r-gone', servers: ['b'] },
      { id: 'm3', manager: false, role: 'r-gone', servers: ['b'] }],
    ['a box for a server not offered is not read', some, lea, { offered: false, manager: false, role: 'r2', servers: ['a', 'c'] },
      { id: 'm1', manager: false, role: 'r2', servers: ['a', 'b'] }],
  ];
  for (const [what, editor, entry, form, want] of cases) {
    const ctx = pageWith(editor);
    assert.deepEqual(plain(ctx.teamMemberParams(entry, form, evalIn(ctx, 'S').me)), want, what);
  }
});

// The selected role and the ticked servers of a drawn rights block.
function blockOf(html) {
  const sel = [...html.matchAll(/<option value="([^"]*)"( selected)?>([^<]*)</g)].map((m) => ({ value: m[1], sel: !!m[2], text: m[3] }));
  const boxes = [...html.matchAll(/data-srv="([^"]*)"( checked)?/g)].map((m) => [m[1], !!m[2]]);
  return { options: sel.map((o) => o.text), selected: sel.filter((o) => o.sel).map((o) => o.value), boxes };
}

test('the rights block selects the entry\'s own role, whatever it is, and ticks the right servers', () => {
  const cases = [
    // what, editor's servers, entry (null: new invitation), options, selected, boxes
    ['a new invitation: first role, every own server', ['a', 'b'], null, ['Admin', 'Spieler'], ['r1'], [['a', true], ['b', true]]],
    ['an entry: its role and exactly its servers', ['a', 'b', 'c'], { role: 'r2', servers: ['b'] }, ['Admin', 'Spieler'], ['r2'],
      [['a', false], ['b', true], ['c', false]]],
    ['an unknown role stays selected as its id', ['a'], { role: 'r-gone', servers: ['a'] }, ['r-gone', 'Admin', 'Spieler'], ['r-gone'], [['a', true]]],
    ['a missing role stays selected as "–"', ['a'], { role: '', servers: [] }, ['–', 'Admin', 'Spieler'], [''], [['a', false]]],
  ];
  for (const [what, servers, entry, options, selected, boxes] of cases) {
    const ctx = pageWith({ servers });
    const b = blockOf(ctx.rightsHTML(entry));
    assert.deepEqual(b.options, options, what);
    assert.deepEqual(b.selected, selected, what);
    assert.deepEqual(b.boxes, boxes, what);
  }
  // The permissions line shows the selected role's rights.
  const ctx = pageWith({});
  assert.match(ctx.rightsHTML({ role: 'r1', servers: [] }), /id="trPerms">See load · Manage team</);
});

test('roles and server labels as the table shows them', () => {
  const ctx = pageWith({});
  const roles = [
    [{ manager: true, role: 'r1' }, 'Manager'],
    [{ manager: false, role: 'r2' }, 'Spieler'],
    [{ manager: false, role: 'r-gone' }, 'r-gone'],
    [{ manager: false, role: '' }, '–'],
    [{ manager: false }, '–'],
  ];
  for (const [e, want] of roles) assert.equal(ctx.roleOf(e), want, JSON.stringify(e));
  const labels = [['a', 'Alpha'], ['c', 'c'], ['zz', 'zz'], ['', '']];
  for (const [id, want] of labels) assert.equal(ctx.gLabel(id), want, id);
});

test('the members table: own row without actions, pending with remove only, manager and hostile names', () => {
  const hostile = '<img src=x onerror=alert(1)>"\u202Eevil';
  const ctx = pageWith({
    community: '<b>C</b>',
    team: [
      { id: 'me', name: 'Me', state: 'active', manager: true, role: '', servers: ['a'] },
      { id: 'p', name: hostile, invitedBy: hostile, state: 'pending', role: 'r2', servers: ['a', 'zz'], lastSeen: '' },
      { id: 'b', name: 'Bo', state: 'blocked', role: hostile, servers: ['b'], lastSeen: '01.02.2026 10:00' },
      { id: 'm', name: 'Mo', state: 'active', manager: true, role: 'r2', servers: [] },
    ],
    invites: [{ id: 'i1', name: hostile, manager: false, role: 'r1', by: hostile, expires: 1767225600 }],
  });
  // The rows as the members' and invitations' tables draw them from their columns.
  const me = evalIn(ctx, 'S').me;
  const draw = (cols, list) => list.map((e) => `<tr data-id="${ctx.esc(e.id)}">` +
    cols.map((c) => `<td${c.cls ? ` class="${c.cls}"` : ''}>${c.html(e, 0)}</td>`).join('') + '</tr>').join('');
  const h = ctx.teamHeadHTML(me) + draw(ctx.teamCols(), me.team) + draw(ctx.teamInviteCols(), me.invites);
  assert.ok(!h.includes('teamRoles'), 'roles only for managers');
});

test('the log\'s cells: a server\'s entries with its label in the community log, names escaped', () => {
  const ctx = pageWith({});
  const entries = [
    { time: '1', who: 'A', what: 'first', game: '' },
    { time: '2', who: 'B', what: 'second', game: 'a' },
    { time: '3', who: '<i>C</i>', what: 'third', whatEn: 'third (en)', game: 'zz' },
  ];
  const text = (cell) => cell.replace(/<\/?bdi>/g, '');
  const cells = (community) => entries.map((e) => ctx.logCols(community).map((c) => text(c.html(e))).join('|'));
  assert.deepEqual(cells(true), ['1|A|first', '2|B|Alpha: second', '3|&lt;i&gt;C&lt;/i&gt;|zz: third (en)']);
  assert.deepEqual(cells(false), ['1|A|first', '2|B|second', '3|&lt;i&gt;C&lt;/i&gt;|third (en)']);
  // What the table's filter and sort read: the shown texts.
  assert.deepEqual(entries.map((e) => ctx.logCols(true)[2].text(e)), ['first', 'Alpha: second', 'zz: third (en)']);
});

test('the log\'s filter: member, server, time span and text, newest first', () => {
  const ctx = pageWith({});
  const now = new Date(2026, 11, 16, 12, 0).getTime();
  const entries = [
    { time: '01.01.2025 10:00', who: 'Ada', what: 'Server gestartet', whatEn: 'Started the server', game: 'a' },
    { time: '10.12.2026 09:30', who: 'Bo', what: 'Rolle geändert', game: '' },
    { time: '15.12.2026 20:15', who: 'Ada', what: 'Mods übernommen', game: 'zz' },
    { time: 'kaputt', who: 'Cy', what: 'ohne Zeit', game: 'a' },
  ];
  const run = (f) => [...ctx.logFilter(entries, { who: '', game: '', days: 0, text: '', ...f }, true, now)].map((e) => e.who + '@' + e.time);
  const cases = [
    [{}, ['Cy@kaputt', 'Ada@15.12.2026 20:15', 'Bo@10.12.2026 09:30', 'Ada@01.01.2025 10:00']],
    [{ who: 'Ada' }, ['Ada@15.12.2026 20:15', 'Ada@01.01.2025 10:00']],
    [{ game: 'a' }, ['Cy@kaputt', 'Ada@01.01.2025 10:00']],
    [{ who: 'Ada', game: 'a' }, ['Ada@01.01.2025 10:00']],
    [{ days: 7 }, ['Ada@15.12.2026 20:15', 'Bo@10.12.2026 09:30']],
    [{ days: 1 }, ['Ada@15.12.2026 20:15']],
    [{ text: 'ALPHA' }, ['Cy@kaputt', 'Ada@01.01.2025 10:00']], // the server's label
    [{ text: 'rolle' }, ['Bo@10.12.2026 09:30']],
    [{ text: 'nothing like it' }, []],
  ];
  for (const [f, want] of cases) assert.deepEqual(run(f), want, JSON.stringify(f));
});

test('removing the access: a failure after the host locked ends on the locked screen; a wrong word changes nothing', async () => {
  const cases = [
    // what, goForget fails?, access state after, screen drawn
    ['removed', false, { account: false, unlocked: false }, 'draw'],
    ['a wrong word', true, { account: true, unlocked: true }, 'none'],
    ['the file stayed, the host locked', true, { account: true, unlocked: false }, 'locked'],
  ];
  for (const [what, fails, after, screen] of cases) {
    const ctx = pageWith({});
    const S = evalIn(ctx, 'S');
    S.acc = { account: true, unlocked: true, host: 'h' };
    const drawn = [];
    const failed = [];
    ctx.goForget = () => (fails ? Promise.reject(new Error('nope')) : Promise.resolve(null));
    ctx.goState = () => Promise.resolve(after);
    ctx.drawLocked = () => drawn.push('locked');
    ctx.draw = () => drawn.push('draw');
    ctx.hideNav = () => {};
    ctx.head = () => {};
    ctx.fail = (e) => failed.push(e.message);
    const epoch = S.epoch;
    await ctx.accForget('DELETE');
    assert.deepEqual(drawn, screen === 'none' ? [] : [screen], what);
    assert.deepEqual(failed, fails ? ['nope'] : [], what);
    assert.equal(S.me === null, screen !== 'none', what);
    assert.equal(S.epoch > epoch, screen !== 'none', what);
    assert.equal(S.accForgetting, false, what);
  }
});
