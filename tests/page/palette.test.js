'use strict';
// The command palette's entries and their matching: words in any order,
// accents and case folded, the ranking, and only what the member may do.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

const ALL = ['see.live', 'see.console', 'see.settings', 'see.files', 'do.start', 'do.stop', 'do.restart', 'do.update'];

// A page with two servers: Nordwacht running, "Éowyn's Hof" stopped.
function page({ perms = ALL, lang = 'en', busy = false } = {}) {
  const ctx = loadPage({}, lang);
  const S = evalIn(ctx, 'S');
  S.me = { name: 'Mara', perms: ['team'] };
  S.acc = { unlocked: true };
  S.list = [
    { id: 'valheim-main', label: 'Nordwacht', state: 'running', busy, perms },
    { id: 'eowyn', label: 'Éowyn’s Hof', state: 'stopped', perms },
  ];
  const find = (q) => plain(evalIn(ctx, `palFind(palEntries(), ${JSON.stringify(q)})`));
  return { ctx, S, find };
}

// Values of the page's realm as this realm's (deepEqual compares prototypes).
const plain = (v) => JSON.parse(JSON.stringify(v));

// An entry as a short text: kind and what it names.
const say = (e) => [e.kind, e.id || e.top || e.go, e.tab || e.a].filter(Boolean).join(' ');

test('the first result for a query, whatever the word order, accents, case or language', () => {
  const en = page();
  const de = page({ lang: 'de' });
  const cases = [
    // page, query, first result
    [en, 'Nordwacht console', 'tab valheim-main console'],
    [en, 'nordwacht con', 'tab valheim-main console'],
    [en, 'CONSOLE nordwacht', 'tab valheim-main console'],
    [en, 'nordwacht konsole', 'tab valheim-main console'], // the German name on an English page
    [de, 'Nordwacht console', 'tab valheim-main console'],
    [en, 'nordwacht console filter', 'tab valheim-main filter'],
    [en, 'nordwacht', 'server valheim-main'],
    [en, 'eowyn', 'server eowyn'],
    [en, 'EOWYN HOF', 'server eowyn'],
    [de, 'éowyn dateien', 'tab eowyn files'],
    [en, 'nord stop', 'action valheim-main stop'],
    [de, 'nordwacht stoppen', 'action valheim-main stop'],
    [en, 'eowyn start', 'action eowyn start'],
    [en, 'team', 'section team'],
    [de, 'zugang', 'section access'],
    [en, 'lock', 'page lock'],
    [de, 'sperren', 'page lock'],
    [en, 'shortcuts', 'page help'],
    [de, 'hilfe', 'page help'],
  ];
  for (const [p, q, first] of cases) {
    const r = p.find(q);
    assert.ok(r.length, `nothing for "${q}"`);
    assert.equal(say(r[0]), first, `"${q}"`);
  }
});

test('every word must be found; an empty query lists servers, sections and the page entries only', () => {
  const { find } = page();
  for (const q of ['nordwacht xyz', 'eowyn console stop', 'qqq']) assert.deepEqual(find(q), [], q);
  assert.deepEqual(find('  ').map(say), [
    'server valheim-main', 'server eowyn', 'section servers', 'section team', 'section access', 'page lock', 'page help',
  ]);
  // Better fitting words first: a whole word beats the start of one, which beats a part inside one.
  const r = find('hof').map(say);
  assert.equal(r[0], 'server eowyn');
  assert.ok(r.every((s) => s.includes('eowyn')));
});

test('actions and tabs follow the rights and the state of each server', () => {
  const cases = [
    // rights, busy, the actions offered
    [ALL, false, ['valheim-main stop', 'valheim-main restart', 'valheim-main update', 'eowyn start', 'eowyn update']],
    [['see.live', 'do.start'], false, ['eowyn start']],
    [['see.live', 'do.stop'], false, ['valheim-main stop']],
    // A busy server offers none, as its buttons are disabled.
    [ALL, true, ['eowyn start', 'eowyn update']],
  ];
  for (const [perms, busy, want] of cases) {
    const { ctx } = page({ perms, busy });
    const acts = plain(evalIn(ctx, 'palEntries()')).filter((e) => e.kind === 'action').map((e) => `${e.id} ${e.a}`);
    assert.deepEqual(acts, want, JSON.stringify([perms, busy]));
  }
  const bare = page({ perms: ['see.live'] });
  assert.deepEqual(bare.find('nordwacht stop'), []);
  assert.deepEqual(bare.find('nordwacht console'), []);
  const tabs = plain(evalIn(bare.ctx, 'palEntries()')).filter((e) => e.kind === 'tab').map((e) => e.tab);
  assert.deepEqual(tabs, ['status', 'status']);
});

test('the sections follow the member record, and lock only while unlocked', () => {
  const { ctx, S, find } = page();
  S.me = { name: 'Ben', perms: [] };
  S.acc = { unlocked: false };
  const kinds = plain(evalIn(ctx, 'palEntries()')).filter((e) => e.kind === 'section' || e.kind === 'page').map(say);
  assert.deepEqual(kinds, ['section servers', 'section access', 'page help']);
  assert.deepEqual(find('team'), []);
});

test('a result line shows the server name as text, never as markup', () => {
  const { ctx, S } = page();
  S.list = [{ id: 'x', label: '<img src=x onerror=alert(1)>', state: 'stopped', perms: ['do.start'] }];
  const lines = plain(evalIn(ctx, 'palEntries().filter((e) => e.id === "x").map(palLine)'));
  assert.ok(lines.length >= 3);
  for (const l of lines) {
    assert.ok(!l.includes('<img'), l);
    assert.ok(l.includes('&lt;img src=x onerror=alert(1)&gt;'), l);
  }
});

test('shortcut keys: which event is which shortcut, in a field and outside', () => {
  const { ctx } = page();
  const which = (ev, typing) => evalIn(ctx, `kbWhich(${JSON.stringify(ev)}, ${typing})`);
  const cases = [
    // event, typing in a field, shortcut
    [{ key: 'k', ctrlKey: true }, false, 'palette'],
    [{ key: 'K', metaKey: true }, true, 'palette'],
    [{ key: 'k', ctrlKey: true, shiftKey: true }, false, ''],
    [{ key: 'Escape' }, true, 'escape'],
    [{ key: 'Escape' }, false, 'escape'],
    [{ key: '?', shiftKey: true }, false, 'help'],
    [{ key: '?', shiftKey: true }, true, ''],
    [{ key: 'F1' }, false, 'help'],
    [{ key: 'L', ctrlKey: true, shiftKey: true }, false, 'lock'],
    [{ key: 'L', ctrlKey: true, shiftKey: true }, true, ''],
    [{ key: 'l', ctrlKey: true }, false, ''],
    [{ key: 'ArrowLeft', altKey: true }, false, 'back'],
    [{ key: 'ArrowLeft', altKey: true }, true, ''],
    [{ key: 'ArrowLeft' }, false, ''],
    [{ key: 'PageDown', altKey: true }, false, 'next'],
    [{ key: 'PageUp', altKey: true }, false, 'prev'],
    [{ key: 'PageDown', ctrlKey: true }, false, ''],
    [{ key: '¡', code: 'Digit1', altKey: true }, false, 'tab1'],
    [{ key: '9', code: 'Digit9', altKey: true }, false, 'tab9'],
    [{ key: '0', code: 'Digit0', altKey: true }, false, ''],
    [{ key: '3', code: 'Digit3', altKey: true }, true, ''],
  ];
  for (const [ev, typing, want] of cases) assert.equal(which(ev, typing), want, JSON.stringify([ev, typing]));
});
