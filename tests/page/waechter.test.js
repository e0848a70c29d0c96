'use strict';
// Pure logic of the watchdog tab: which sub-tabs a status allows, ban ids and levels, the remaining time of a land claim, the
// teleport command, command levels and descriptions, and the settings sent.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

const page = loadPage();
const inLang = (lang, fn) => {
  evalIn(page, `LANG = ${JSON.stringify(lang)}`);
  try {
    return fn();
  } finally {
    evalIn(page, "LANG = 'en'");
  }
};
const plain = (v) => JSON.parse(JSON.stringify(v));

test('the catalogue: both languages hold the same keys, placeholders filled, lists as they are', () => {
  const WT = evalIn(page, 'WT');
  assert.deepEqual(Object.keys(WT.de).sort(), Object.keys(WT.en).sort());
  assert.equal(inLang('en', () => page.wt('conn', 3, '18:04:05')), 'connected · 3 online · as of 18:04:05');
  assert.equal(inLang('de', () => page.wt('kick_t')), ' kicken', 'a missing argument gives an empty text');
  assert.equal(inLang('fr', () => page.wt('players')), 'Spieler', 'German unless the language is English');
  assert.equal(inLang('en', () => page.wt('quick')).length, 3);
  assert.equal(inLang('de', () => page.wt('kinds')).intruder, 'Eindringling');
  const names = Object.keys(evalIn(page, 'BEFEHLE_DE'));
  assert.equal(names.length, 194);
  assert.ok(names.includes('dynamic mesh debug'));
});

test('sub-tabs follow the status flags in the bar\'s order', () => {
  const cases = [
    [{}, []],
    [{ canSee: true }, ['bases']],
    [{ canKick: true }, ['players', 'message', 'bans', 'log']],
    [{ canEdit: true }, ['admins', 'commands', 'settings']],
    [{ canKick: true, canSee: true, canEdit: true }, ['players', 'bases', 'message', 'bans', 'admins', 'commands', 'log', 'settings']],
  ];
  for (const [rec, want] of cases) assert.deepEqual(plain(page.wdSubsOf(rec)), want, JSON.stringify(rec));
});

test('ban ids and levels', () => {
  const ps = [
    { name: 'Einar', eos: 'EOS_aa', plattform: 'Steam_1', online: true },
    { name: 'Lena', eos: 'EOS_BB', online: false },
    { name: 'Greta', plattform: 'Steam_77', online: true },
    { name: 'Altmeister', key: 'p18' },
  ];
  assert.deepEqual(ps.map((p) => page.wdBanID(p)), ['EOS_aa', 'EOS_BB', 'Steam_77', 'p18']);
  assert.deepEqual([0, 1, 1000, '0'].map((l) => inLang('en', () => page.wdLv(l))), ['0 · admin', '1 · mod', '1000', '0 · admin']);
});

test('remaining time of a land claim block and the teleport command', () => {
  const now = Date.UTC(2026, 11, 15, 10, 0);
  const cases = [
    ['en', undefined, ''],
    ['en', -1, 'does not expire (owner online)'],
    ['en', 0, 'expired – no longer protected'],
    ['en', 5, /^expires in 5 h \(/],
    ['en', 24, /^expires in 1 d 0 h \(/],
    ['de', 50.5, /^läuft ab in 2 T 2 Std \(am /],
  ];
  for (const [lang, h, want] of cases) {
    const got = inLang(lang, () => page.lpAblauf(h, now));
    if (want instanceof RegExp) assert.match(got, want, `${lang} ${h}`);
    else assert.equal(got, want, `${lang} ${h}`);
  }
  // The end time: day and month, hours and minutes, in the language's form.
  assert.match(inLang('de', () => page.lpAblauf(50.5, now)), /\d\d\.\d\d\.?,? \d\d:\d\d\)$/);
  assert.match(inLang('en', () => page.lpAblauf(50.5, now)), /\d\d\/\d\d,? \d\d:\d\d\)$/);
  assert.equal(page.wdTeleport({ x: 10, y: 60, z: -20 }), 'teleport 10 61 -20');
});

test('command levels: a change leaves the set when typed back or not a number; descriptions by any name', () => {
  const say = { befehl: 'say', stufe: 1 };
  let ch = page.wdCmdChange({}, say, '0');
  assert.deepEqual(plain(ch), { say: 0 });
  assert.deepEqual(plain(page.wdCmdChange(ch, say, '1')), {}, 'typed back');
  assert.deepEqual(plain(page.wdCmdChange(ch, say, '')), {}, 'empty');
  assert.deepEqual(plain(page.wdCmdChange(ch, say, '2.5')), {}, 'no whole number');
  ch = page.wdCmdChange(ch, { befehl: 'kick', stufe: 1 }, '1000');
  assert.deepEqual(plain(ch), { say: 0, kick: 1000 });

  const alias = { befehl: 'lp', namen: ['lp', 'listplayers'], beschreibung: 'lists all players' };
  const mod = { befehl: 'plotmark', namen: ['plotmark'], beschreibung: 'Plotmark: list claims' };
  assert.equal(inLang('de', () => page.wdCmdText(alias)), 'Alle Spieler auflisten');
  assert.equal(inLang('en', () => page.wdCmdText(alias)), 'lists all players');
  assert.equal(inLang('de', () => page.wdCmdText(mod)), 'Plotmark: list claims');
  assert.equal(inLang('de', () => page.wdCmdText({ befehl: 'Say' })), 'Nachricht an alle Spieler schicken');
  assert.equal(inLang('de', () => page.wdCmdText({ befehl: 'nosuch' })), '');
});

test('settings sent: the stored record with the form, off the opposite of the first box, numbers or null', () => {
  const base = { off: false, ausnahmeBis: 0, schutz: true, schutzNach: 300, geister: true, geisterKick: false, geisterNach: 600, webhook: 'x' };
  const cfg = plain(page.wdConfigOf(base, { on: false, ausnahmeBis: '-1', schutz: false, schutzNach: '5', geister: true, geisterKick: true, geisterNach: '' }));
  assert.deepEqual(cfg, { off: true, ausnahmeBis: -1, schutz: false, schutzNach: 5, geister: true, geisterKick: true, geisterNach: null, webhook: 'x' });
});
