'use strict';
// The guard tab's own logic: SteamIDs as typed, the role tick boxes and
// their fields, the head line, what counts as unsaved and what a save sends
// when edits are pending, and names from the game shown as text.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

const ADMIN = { id: '76561198000000001', name: 'Einar' };
const PAUL = { id: '76561198000000002', name: 'Paul' };
const LENA = { id: '76561198000000003', name: 'Lena' };
const HOSTILE = '<img src=x onerror=alert(1)>';

const role = (name, more = {}) => ({ name, befehle: [], auto: [], bg: [], rechte: [], spieler: [], ...more });

function record() {
  return {
    installed: true, canEdit: true, canKick: true, webhook: true, statusAge: 3,
    status: { version: '2.4.1', players: [{ id: PAUL.id, name: PAUL.name, admin: false, roles: [] }] },
    names: { [PAUL.id]: PAUL.name, [LENA.id]: LENA.name },
    roles: [role('Bau', { befehle: ['fly'], spieler: [LENA] }), role('Mod', { befehle: ['*'] })],
    admins: [ADMIN], bans: [], lists: { 'greylist.txt': 'a\n' }, log: 'x',
  };
}

// A fake element: enough of the DOM for the pane's drawing and buttons.
function fakeEl(extra = {}) {
  return Object.assign({
    innerHTML: '', textContent: '', value: '', dataset: {}, disabled: false, isConnected: true,
    classList: { toggle() {}, add() {}, remove() {} }, setAttribute() {}, removeAttribute() {},
    querySelector: () => null, querySelectorAll: () => [], contains: () => false, focus() {},
  }, extra);
}

// A page with an open guard pane on a loaded record; calls answers the
// service's replies and records what was sent.
function pane({ answers = {}, asks = [] } = {}) {
  const ctx = loadPage();
  ctx.setLang('en');
  const sent = [];
  ctx.goCall = (op, p) => {
    sent.push([op, JSON.parse(JSON.stringify(p))]);
    // A save reads the plugin's files first: unless a test says otherwise,
    // nobody else changed them since the pane loaded them.
    const a = op in answers ? answers[op] : op === 'gs.guard.load' ? record() : undefined;
    return a instanceof Error ? Promise.reject(a) : Promise.resolve(a === undefined ? null : a);
  };
  const asked = [];
  ctx.ask = (title, text) => {
    asked.push(text);
    return Promise.resolve(asks.shift());
  };
  const S = evalIn(ctx, 'S');
  const st = {
    paneKey: 'gd', open: true, timers: new Set(), el: fakeEl(), root: fakeEl(), head: fakeEl(), tabsEl: fakeEl(),
    box: fakeEl(), msg: fakeEl(), gid: 'valheim-main', tab: 'players', role: 0, list: 'greylist.txt',
    rec: null, saved: { roles: [], admins: [] }, draft: null, loadSeq: 0,
  };
  S.gd = st;
  ctx.gdTake(st, record(), false);
  const run = (name, el) => evalIn(ctx, 'ACTS')[name](el);
  return { ctx, st, sent, asked, run };
}

const saves = (sent) => sent.filter(([op]) => op === 'gs.guard.save').map(([, p]) => p);

test('SteamIDs as typed: trimmed, "Steam_" dropped, 15 to 20 digits', () => {
  const { ctx } = pane();
  const cases = [
    ['76561198012345678', '76561198012345678'],
    ['  76561198012345678 ', '76561198012345678'],
    ['Steam_76561198012345678', '76561198012345678'],
    [' Steam_76561198012345678', '76561198012345678'],
    ['123456789012345', '123456789012345'], // 15
    ['12345678901234567890', '12345678901234567890'], // 20
    ['12345678901234', null], // 14
    ['123456789012345678901', null], // 21
    ['7656119801234567a', null],
    ['steam_76561198012345678', null],
    ['Steam_Steam_76561198012345678', null],
    ['7656 1198012345678', null],
    ['', null],
    [null, null],
  ];
  for (const [typed, want] of cases) assert.equal(ctx.gdSteamId(typed), want, String(typed));
});

test('tick boxes: case-free matching, lower-case adds, "*" for all, and the further-names field', () => {
  const { ctx } = pane();
  const known = ['fly', 'god'];
  const tick = [
    // list, key, on, result
    [['Fly'], 'fly', true, ['Fly']],
    [['god'], 'FLY', true, ['god', 'fly']],
    [['FLY', 'god', 'fly'], 'fly', false, ['god']],
    [['fly'], '*', true, ['fly', '*']],
    [['fly', '*'], '*', false, ['fly']], // the single ticks come back
    [undefined, 'god', true, ['god']],
  ];
  for (const [list, key, on, want] of tick) assert.deepEqual([...ctx.gdTick(list, key, on)], want, JSON.stringify([list, key, on]));

  const more = [
    // list, shown in the field
    [['fly', 'Kartolo.tp', '*', 'GOD', 'x'], 'Kartolo.tp, x'],
    [[], ''],
  ];
  for (const [list, want] of more) assert.equal(ctx.gdMore(list, known), want);

  const setMore = [
    // list, typed, result
    [['fly', 'old', '*'], ' a, ,b ,', ['fly', '*', 'a', 'b']],
    [['God', 'old'], '', ['God']],
  ];
  for (const [list, typed, want] of setMore) assert.deepEqual([...ctx.gdSetMore(list, known, typed)], want, typed);

  assert.deepEqual([...ctx.gdRoleCount(role('r', { befehle: ['fly', 'god'], spieler: [PAUL] }))], [1, 2]);
  assert.deepEqual([...ctx.gdRoleCount(role('r', { befehle: ['fly', '*'] }))], [0, '*']);
});

// The boxes of a section as drawn: key → "on", "on off" (disabled), "" or "off".
function boxes(ctx, r, sec) {
  const out = {};
  const html = ctx.gdSection(r, sec);
  for (const m of html.matchAll(/<input type="checkbox" id="gd_\w+?_([^"]+)" data-sec="\w+" data-key="[^"]+"( checked)?( disabled)?>/g)) {
    out[m[1]] = [m[2] ? 'on' : '', m[3] ? 'off' : ''].filter((x) => x).join(' ');
  }
  const field = /data-more="\w+" [^>]*value="([^"]*)"/.exec(html);
  return { out, field: field ? field[1] : null, fieldDisabled: field ? / disabled/.test(field[0]) : null };
}

test('role sections: "all" ticks and disables, automatic commands follow the commands, rights and extras share one list', () => {
  const { ctx } = pane();
  const cases = [
    // role, section, boxes to check, field shown
    [role('r', { befehle: ['fly'] }), 'cmds', { _all: '', fly: 'on', god: '' }, ''],
    [role('r', { befehle: ['fly', '*', 'Other.cmd'] }), 'cmds', { _all: 'on', fly: 'on off', god: 'on off', location: 'on off' }, 'Other.cmd'],
    // every automatic command can be chosen once the role may use all commands
    [role('r', { befehle: ['*'], auto: ['god'] }), 'auto', { god: 'on', ghost: '', fly: '', nocost: '', debugmode: '' }, null],
    // an automatic tick for a command the role lost stays, shown ticked but disabled
    [role('r', { befehle: ['fly'], auto: ['god', 'fly'] }), 'auto', { god: 'on off', fly: 'on', ghost: 'off' }, null],
    [role('r', { rechte: ['*'] }), 'extras', { kisten: 'on off', adminbau: 'on off' }, ''],
    [role('r', { rechte: ['Verbotene-Items', 'Plotmark.admin'] }), 'rights', { 'verbotene-items': 'on', 'ohne-pruefung': '', _all: '' }, null],
    [role('r', { rechte: ['Verbotene-Items', 'Plotmark.admin'] }), 'extras', { kisten: '' }, 'Plotmark.admin'],
    [role('r', { bg: ['*'] }), 'bg', { _all: 'on', kick: 'on off' }, null],
  ];
  for (const [r, sec, want, field] of cases) {
    const got = boxes(ctx, r, sec);
    for (const [k, v] of Object.entries(want)) assert.equal(got.out[k], v, `${sec} ${k} of ${JSON.stringify(r)}`);
    assert.equal(got.field, field, `${sec} field of ${JSON.stringify(r)}`);
    if (field != null) assert.equal(got.fieldDisabled, false);
  }
});

test('the head line: no status, fresh, and old in rounded minutes', () => {
  const { ctx } = pane();
  const text = (rec) => ctx.gdHeadLine(rec).replace(/<[^>]+>/g, '');
  const rec = (age, more = {}) => ({ installed: true, status: { version: '2<b>', players: [] }, statusAge: age, webhook: false, ...more });
  const cases = [
    [rec(7), 'Wardmoss 2&lt;b&gt; · updated 7 s ago · Discord reports off'],
    [rec(120, { webhook: true }), 'Wardmoss 2&lt;b&gt; · updated 120 s ago · Discord reports on'],
    [rec(149), 'Wardmoss 2&lt;b&gt; · last update 2 min ago – is the server running?'],
    [rec(150), 'Wardmoss 2&lt;b&gt; · last update 3 min ago – is the server running?'],
    [rec(5, { status: null }), 'No status from the server yet – is it running?'],
    [{ installed: false }, ''],
  ];
  for (const [r, want] of cases) assert.equal(text(r), want, JSON.stringify(r));
  assert.match(ctx.gdHeadLine(rec(121)), /class="errtext"/);
});

test('sub-tabs follow the rights; unsaved marks follow the difference to what the plugin has', () => {
  const { ctx, st } = pane();
  const tabs = [
    [{ installed: true, canEdit: true }, 'players roles admins bans lists log'],
    [{ installed: true, canEdit: false, canKick: true }, 'players bans log'],
    [{ installed: false, canEdit: true }, ''],
  ];
  for (const [rec, want] of tabs) assert.equal([...ctx.gdTabs(rec)].join(' '), want);

  const dirty = () => ['roles', 'admins', 'lists'].filter((p) => ctx.gdDirty(st, p)).join(' ');
  assert.equal(dirty(), '');
  st.rec.roles[0].befehle = ctx.gdTick(st.rec.roles[0].befehle, 'god', true);
  assert.equal(dirty(), 'roles');
  st.rec.roles[0].befehle = ctx.gdTick(st.rec.roles[0].befehle, 'god', false);
  assert.equal(dirty(), '', 'ticked and unticked again is what the plugin has');
  // A player the role holds already: the same list, nothing unsaved.
  const same = st.rec.roles[0].spieler;
  assert.equal(ctx.gdAddPerson(same, LENA.id, 'Other'), same);
  assert.equal(dirty(), '');
  st.draft = 'a\n';
  assert.equal(dirty(), '', 'a draft equal to the stored text');
  st.draft = 'b\n';
  st.rec.admins = ctx.gdAddPerson(st.rec.admins, PAUL.id, PAUL.name);
  assert.equal(dirty(), 'admins lists');
});

test('the reload after an action keeps unsaved edits and takes everything else fresh; a reload the member asked for drops them', () => {
  for (const keep of [true, false]) {
    const { ctx, st } = pane();
    st.rec.roles[1].bg = ['kick'];
    st.draft = 'edited';
    st.role = 1;
    const fresh = record();
    fresh.bans = [{ id: PAUL.id, name: 'Paul', date: 'd', reason: 'r' }];
    fresh.admins = [ADMIN, LENA];
    delete fresh.roles[1]; // the plugin has only the first role now
    fresh.roles = fresh.roles.filter((x) => x);
    ctx.gdTake(st, fresh, keep);
    assert.equal(st.rec.bans.length, 1);
    assert.equal(st.rec.admins.length, 2, 'admins had no edits: fresh');
    assert.equal(ctx.gdDirty(st, 'admins'), false);
    assert.equal(st.rec.roles.length, keep ? 2 : 1);
    assert.equal(ctx.gdDirty(st, 'roles'), keep);
    assert.equal(st.draft, keep ? 'edited' : null);
    assert.equal(st.role, keep ? 1 : 0);
  }
});

test('"Give role" with unsaved role edits: no keeps everything; yes saves the plugin\'s roles with the player, never the dropped edits', async () => {
  const sel = (name) => fakeEl({ value: name, dataset: { id: PAUL.id } });
  // Answered no.
  {
    const { ctx, st, sent, asked } = pane({ asks: [false] });
    st.rec.roles[0].befehle.push('god');
    const s = sel('Mod');
    await ctx.gdGive(st, s);
    assert.deepEqual(asked, ['Discard unsaved changes?']);
    assert.deepEqual(saves(sent), []);
    assert.equal(s.value, '');
    assert.deepEqual([...st.rec.roles[0].befehle], ['fly', 'god']);
  }
  // Answered yes.
  {
    const { ctx, st, sent } = pane({ asks: [true] });
    st.rec.roles[0].befehle.push('god');
    st.rec.roles.push(role('Unsaved'));
    await ctx.gdGive(st, sel('Mod'));
    const [p] = saves(sent);
    assert.equal(p.what, 'roles');
    assert.deepEqual(p.roles.map((r) => r.name), ['Bau', 'Mod']);
    assert.deepEqual(p.roles[0].befehle, ['fly']);
    assert.deepEqual(p.roles[1].spieler, [PAUL]);
    assert.equal(ctx.gdDirty(st, 'roles'), false);
    assert.match(st.msg.innerHTML, /rollen\.txt saved/);
  }
  // Without edits nothing is asked.
  {
    const { ctx, st, sent, asked } = pane();
    await ctx.gdGive(st, sel('Bau'));
    assert.deepEqual(asked, []);
    assert.deepEqual(saves(sent)[0].roles[0].spieler, [LENA, PAUL]);
  }
});

test('"Make admin" saves only the new admin; admin edits not saved yet stay unsaved', async () => {
  const { st, sent, run, ctx } = pane();
  st.rec.admins = [ADMIN, LENA]; // Lena added, not saved
  await run('gdMkAdmin', fakeEl({ dataset: { id: PAUL.id } }));
  assert.deepEqual(saves(sent), [{ id: 'valheim-main', what: 'admins', admins: [ADMIN, PAUL] }]);
  assert.deepEqual(st.rec.admins.map((p) => p.name), ['Einar', 'Lena', 'Paul']);
  assert.equal(ctx.gdDirty(st, 'admins'), true);
  assert.match(st.msg.innerHTML, /admins\.txt saved/);
});

test('a failed save keeps the unsaved mark and shows the message as text', async () => {
  const { st, run, ctx } = pane({ answers: { 'gs.guard.save': new Error('No <b>way</b>') } });
  st.rec.admins = [];
  await run('gdSave', fakeEl({ dataset: { what: 'admins' } }));
  assert.equal(ctx.gdDirty(st, 'admins'), true);
  assert.match(st.msg.innerHTML, /note err/);
  assert.match(st.msg.innerHTML, /No &lt;b&gt;way&lt;\/b&gt;/);
});

test('a part someone else saved meanwhile: the member chooses; "load theirs" takes it and sends nothing', async () => {
  const theirs = record();
  theirs.admins = [ADMIN, PAUL];
  for (const [choice, saved, admins] of [[null, 0, 'Einar Lena'], ['reload', 0, 'Einar Paul'], ['over', 1, 'Einar Lena']]) {
    const { ctx, st, sent, run } = pane({ answers: { 'gs.guard.load': theirs } });
    st.rec.admins = [ADMIN, LENA];
    let asked = 0;
    ctx.conflictDlg = () => {
      asked++;
      return Promise.resolve(choice);
    };
    await run('gdSave', fakeEl({ dataset: { what: 'admins' } }));
    assert.equal(asked, 1, String(choice));
    assert.equal(saves(sent).length, saved, String(choice));
    assert.equal(st.rec.admins.map((p) => p.name).join(' '), admins, String(choice));
  }
});

test('names, reasons, the sent text and the log from the game show as text everywhere', async () => {
  const { ctx, st, run } = pane({ answers: { 'gs.guard.action': { sent: 'kick ' + HOSTILE } } });
  const bad = { id: PAUL.id, name: HOSTILE };
  st.rec.status.players = [{ ...bad, admin: false, roles: [HOSTILE] }];
  st.rec.names[PAUL.id] = HOSTILE;
  st.rec.bans = [{ date: HOSTILE, name: HOSTILE, id: PAUL.id, reason: HOSTILE }];
  st.rec.admins = [bad];
  st.rec.roles = [role(HOSTILE, { spieler: [bad], befehle: [HOSTILE] })];
  st.saved.roles = [role(HOSTILE)];
  st.rec.log = HOSTILE;
  // The players' and the bans' rows are drawn by the table from their columns.
  const cells = (cols, row) => cols.map((c) => c.html(row, 0) + esc(c.text(row))).join('');
  const esc = (v) => ctx.esc(v);
  const drawn = {
    gdPlayerCols: () => cells(ctx.gdPlayerCols(st), st.rec.status.players[0]),
    gdBanCols: () => cells(ctx.gdBanCols(st), st.rec.bans[0]),
  };
  for (const f of ['gdPlayerCols', 'gdRolesHTML', 'gdAdminsHTML', 'gdBanCols', 'gdLogHTML']) {
    const html = drawn[f] ? drawn[f]() : ctx[f](st);
    assert.doesNotMatch(html, /<img/, f);
    assert.match(html, /&lt;img src=x onerror=alert\(1\)&gt;/, f);
  }
  // The reason dialog's title goes in unescaped: dialog markup escapes it once.
  let title = null;
  ctx.gdReason = (t) => {
    title = t;
    return Promise.resolve('');
  };
  await run('gdKick', fakeEl({ dataset: { id: PAUL.id } }));
  assert.equal(title, 'Kick ' + HOSTILE);
  assert.doesNotMatch(st.msg.innerHTML, /<img/);
  assert.match(st.msg.innerHTML, /Sent to Wardmoss: kick &lt;img/);
});

test('role names: the name dialog refuses empty, slashes, "." and "..", and a name another role has', () => {
  const { ctx } = pane();
  const cases = [['Bau', ''], ['', 'gd_name_bad'], ['a/b', 'gd_name_bad'], ['a\\b', 'gd_name_bad'], ['.', 'gd_name_bad'], ['..', 'gd_name_bad'], ['...', ''], ['Mod', 'gd_name_taken']];
  for (const [name, want] of cases) assert.equal(ctx.gdNameFault(name, ['Mod']), want, name);
});
