'use strict';
// Desktop notifications: which list changes raise one, members seen waiting,
// and the gate in front of every notification (switched off, window in
// front, which way it goes, one per job).
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

const plain = (v) => JSON.parse(JSON.stringify(v));

// A page with an active member, the window away (another in front) and
// notifications on; host calls and browser notifications are recorded.
function pageAway(over = {}) {
  const calls = [];
  const shown = [];
  const ctx = loadPage({
    goNotify: (...a) => { calls.push(['goNotify', ...a]); return Promise.resolve(null); },
    goCall: (op, p) => { calls.push(['goCall', op, p]); return Promise.resolve(null); },
  });
  const doc = ctx.document;
  doc.hasFocus = () => false;
  doc.visibilityState = 'visible';
  const S = evalIn(ctx, 'S');
  S.me = { id: 'me', name: 'Me', manager: false, perms: [], ...over.me };
  S.notify.on = true;
  S.notify.way = over.way || 'desktop';
  ctx.Notification = class {
    constructor(title, opt) { shown.push([title, opt.body, opt.tag]); }
  };
  ctx.Notification.permission = over.permission || 'granted';
  ctx.Notification.requestPermission = async () => { calls.push(['requestPermission']); return over.answer || 'granted'; };
  return { ctx, S, doc, calls, shown };
}

const srv = (id, state, more) => ({ id, label: id.toUpperCase(), state, ...more });

test('a list poll raises for a server turning crashing or stopping on its own, never on the first poll', () => {
  const { ctx } = pageAway();
  const ours = (id) => id === 'mine';
  const cases = [
    // what, previous states (null: first poll), now, want
    ['first poll', null, [srv('a', 'crashing')], []],
    ['running → crashing', { a: 'running' }, [srv('a', 'crashing')], ['crash a']],
    ['stopped → crashing', { a: 'stopped' }, [srv('a', 'crashing')], ['crash a']],
    ['still crashing', { a: 'crashing' }, [srv('a', 'crashing')], []],
    ['running → stopped', { a: 'running' }, [srv('a', 'stopped')], ['halt a']],
    ['starting → stopped', { a: 'starting' }, [srv('a', 'stopped')], ['halt a']],
    ['our own stop', { mine: 'running' }, [srv('mine', 'stopped')], []],
    ['someone\'s job on it', { a: 'running' }, [srv('a', 'stopped', { busy: true })], []],
    ['failed → stopped', { a: 'failed' }, [srv('a', 'stopped')], []],
    ['running → failed', { a: 'running' }, [srv('a', 'failed')], []],
    ['stopped → running', { a: 'stopped' }, [srv('a', 'running')], []],
    ['new in the list', { a: 'running' }, [srv('a', 'running'), srv('b', 'crashing')], []],
    ['two at once', { a: 'running', b: 'running' }, [srv('a', 'crashing'), srv('b', 'stopped')], ['crash a', 'halt b']],
  ];
  for (const [what, prev, list, want] of cases) {
    const got = ctx.notifyListEvents(prev, list, ours).map((e) => `${e.kind} ${e.g.id}`);
    assert.deepEqual(plain(got), want, what);
  }
});

test('a manager is told once of each member who waits, not of those waiting at the first look', () => {
  const { ctx } = pageAway();
  const team = (...pending) => ({ manager: true, team: [{ id: 'x', state: 'active' }, ...pending.map((id) => ({ id, name: id, state: 'pending' }))] });
  let seen = null;
  const steps = [
    // what, member record, fresh ids
    ['first look', team('p1'), []],
    ['a new one', team('p1', 'p2'), ['p2']],
    ['the same again', team('p1', 'p2'), []],
    ['one approved, another new', team('p2', 'p3'), ['p3']],
  ];
  for (const [what, me, want] of steps) {
    const r = ctx.notifyWaiting(me, seen);
    seen = r.seen;
    assert.deepEqual(plain(r.fresh.map((m) => m.id)), want, what);
  }
  const noManager = ctx.notifyWaiting({ manager: false, team: [{ id: 'q', state: 'pending' }] }, new Set());
  assert.deepEqual(plain(noManager.fresh), [], 'not a manager');
});

test('nothing is raised while the window is in front or the switch is off', async () => {
  const cases = [
    // what, hasFocus, visibility, on, raised
    ['away (another window in front)', false, 'visible', true, 1],
    ['hidden tab', true, 'hidden', true, 1],
    ['in front', true, 'visible', true, 0],
    ['switched off', false, 'hidden', false, 0],
  ];
  for (const [what, focus, vis, on, want] of cases) {
    const { ctx, S, doc, calls } = pageAway();
    doc.hasFocus = () => focus;
    doc.visibilityState = vis;
    S.notify.on = on;
    ctx.notifyRaise('T', 'B', 's:a');
    await new Promise((r) => setImmediate(r));
    assert.equal(calls.filter((c) => c[0] === 'goNotify').length, want, what);
  }
});

test('the list hook raises once per change, with the server label, and not for our own stop', async () => {
  const { ctx, S, calls } = pageAway();
  const poll = (list) => { S.list = list; ctx.notifyList(list); };
  poll([srv('a', 'running'), srv('b', 'running')]);
  assert.equal(calls.length, 0, 'first poll');
  S.jobs.b = { id: 'j1', done: false };
  poll([srv('a', 'crashing'), srv('b', 'stopped')]);
  poll([srv('a', 'crashing'), srv('b', 'stopped')]);
  assert.deepEqual(plain(calls), [['goNotify', 'A', 'The server is crashing.', 's:a']]);
  // A stop job of ours that has just ended still counts as ours.
  poll([srv('a', 'crashing'), srv('b', 'running')]);
  ctx.notifyJob('b', { id: 'j2', done: true, ok: true, error: '' });
  S.jobs.b = { id: 'j2', done: true };
  poll([srv('a', 'crashing'), srv('b', 'stopped')]);
  assert.equal(calls.filter((c) => c[2] === 'The server stopped unexpectedly.').length, 0);
});

test('a followed job raises one notification with its outcome, however often it is reported', () => {
  const { ctx, S, calls } = pageAway();
  S.list = [srv('a', 'running')];
  ctx.notifyJob('a', { id: 'j1', done: true, ok: true, error: '' });
  ctx.notifyJob('a', { id: 'j1', done: true, ok: true, error: '' });
  ctx.notifyJob('zz', { id: 'j2', done: true, ok: false, error: 'disk <full>' });
  assert.deepEqual(plain(calls), [
    ['goNotify', 'A', 'Job done', 's:a'],
    ['goNotify', 'zz', 'Job failed: disk <full>', 's:zz'],
  ]);
});

test('in a browser the page notifies itself, asking for permission on first use only', async () => {
  const cases = [
    // what, permission, answer to the request, shown, asked
    ['granted', 'granted', null, 1, 0],
    ['asked and granted', 'default', 'granted', 1, 1],
    ['asked and refused', 'default', 'denied', 0, 1],
    ['refused before', 'denied', null, 0, 0],
  ];
  for (const [what, permission, answer, want, asked] of cases) {
    const { ctx, calls, shown } = pageAway({ way: 'browser', permission, answer });
    ctx.notifyRaise('T', 'B', 's:a');
    await new Promise((r) => setImmediate(r));
    assert.equal(shown.length, want, what);
    assert.equal(calls.filter((c) => c[0] === 'requestPermission').length, asked, what + ': asked');
    assert.equal(calls.filter((c) => c[0] === 'goNotify').length, 0, what + ': not through the host');
  }
});

test('locking starts anew: the first poll after it raises nothing', () => {
  const { ctx, S, calls } = pageAway();
  const poll = (list) => { S.list = list; ctx.notifyList(list); };
  poll([srv('a', 'running')]);
  S.epoch++;
  poll([srv('a', 'crashing')]);
  assert.equal(calls.length, 0);
});
