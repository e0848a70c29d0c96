'use strict';
// What the servers screen tells the member between a click and its answer,
// and about data a poll could not refresh: the left card's working state,
// the stale note with the data's age, and copy marks that outlive a redraw.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

function page() {
  const ctx = loadPage();
  ctx.setLang('en');
  const S = evalIn(ctx, 'S');
  S.acc = { host: 'h.example' };
  return { ctx, S };
}

test('data ages read coarsely', () => {
  const { ctx } = page();
  const cases = [[0, '0 s'], [59999, '59 s'], [60000, '1 min'], [3599999, '59 min'], [3600000, '1 h'], [-5, '0 s'], [undefined, '0 s']];
  for (const [ms, want] of cases) assert.equal(ctx.fmtAge(ms), want, String(ms));
});

test('the stale note: none while fresh or while a poll is young; the reason and the age after a failure or a silent poll', () => {
  const { ctx, S } = page();
  const now = Date.now();
  const cases = [
    // S.err, poll under way since (ms ago, null: none), last success (ms ago, null: never), the note's text
    ['', null, 2000, ''],
    ['', 9000, 12000, ''],
    ['', 11000, 14500, 'The service is not answering right now.|Not up to date – as of T, 14 s ago'],
    ['Lost the <connection>', null, 125000, 'Lost the &lt;connection&gt;|Not up to date – as of T, 2 min ago'],
    ['Lost', 3000, 125000, 'Lost|Not up to date – as of T, 2 min ago'],
    ['Lost', null, null, 'Lost'],
  ];
  for (const [err, since, at, want] of cases) {
    S.err = err;
    S.listSince = since == null ? 0 : now - since;
    S.listAt = at == null ? 0 : now - at;
    const html = ctx.staleNote();
    const text = html.replace(/<div class="small">/, '|').replace(/<[^>]+>/g, '').replace(/\d\d:\d\d:\d\d/, 'T');
    assert.equal(text, want, JSON.stringify([err, since, at]));
    if (want) assert.match(html, /^<div class="note err stale">/);
  }
});

test('the left card: an action under way marks its button and disables all; a running job disables them too', () => {
  const { ctx, S } = page();
  const g = { id: 'a', state: 'running', perms: ['do.stop', 'do.restart', 'do.update'] };
  const buttons = () => {
    const html = ctx.leftHTML(g);
    return [...html.matchAll(/<button class="btn([^"]*)" data-act="gsAct" data-a="(\w+)"[^>]*?( disabled)?>/g)]
      .map((m) => `${m[2]}${m[3] ? ' disabled' : ''}${m[1].includes('working') ? ' working' : ''}`);
  };
  const jobBox = () => /<div class="job">[\s\S]*$/.exec(ctx.leftHTML(g))[0].replace(/<[^>]+>/g, '');
  const cases = [
    // acting, job, busy, buttons, job box
    [null, null, false, ['stop', 'restart', 'update'], null],
    ['stop', null, false, ['stop disabled working', 'restart disabled', 'update disabled'], 'Sent – waiting for the service to answer …'],
    ['stop', { done: true, ok: false, error: 'old' }, false, ['stop disabled working', 'restart disabled', 'update disabled'], 'Sent – waiting for the service to answer …'],
    [null, { done: true, ok: false, error: 'old' }, false, ['stop', 'restart', 'update'], 'Failed: old'],
    [null, { done: false, pct: 10, step: 'x' }, false, ['stop disabled', 'restart disabled', 'update disabled'], null],
    [null, null, true, ['stop disabled', 'restart disabled', 'update disabled'], null],
  ];
  for (const [acting, job, busy, want, box] of cases) {
    S.acting = acting ? { a: acting } : {};
    S.jobs = job ? { a: job } : {};
    g.busy = busy;
    assert.deepEqual(buttons(), want, JSON.stringify([acting, job, busy]));
    if (box) assert.equal(jobBox(), box);
  }
});

test('a copy button drawn anew while its text is marked keeps the tick and its label for later', () => {
  const { ctx } = page();
  const marks = evalIn(ctx, 'copyMarks');
  assert.equal(ctx.copyBtn('h:1 "x"', '⧉ Copy'), '<button class="btn mini" data-copy="h:1 &quot;x&quot;">⧉ Copy</button>');
  marks.set('h:1 "x"', 0);
  assert.equal(ctx.copyBtn('h:1 "x"', '⧉ <b>Copy</b>'),
    '<button class="btn mini" data-copy="h:1 &quot;x&quot;" data-copied="" data-label="⧉ &lt;b&gt;Copy&lt;/b&gt;">✔ Copied</button>');
  assert.equal(ctx.copyBtn('other', 'c'), '<button class="btn mini" data-copy="other">c</button>');
});
