'use strict';
// Formats and widgets that every pane uses.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./load');

const page = loadPage();

test('fmtB: bytes plain, larger units with one decimal below 10', () => {
  const cases = [
    [undefined, '0 B'],
    [0, '0 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10 * 1024, '10 KB'],
    [10.6 * 1024 * 1024, '11 MB'],
    [5.5 * 1024 ** 3, '5.5 GB'],
    [2 ** 40, '1.0 TB'],
    [2 ** 50, '1024 TB'],
  ];
  for (const [n, want] of cases) assert.equal(page.fmtB(n), want, String(n));
});

test('numbers, dates and counts in the page\'s language', () => {
  const de = loadPage({}, 'de');
  const local = new Date(2026, 11, 17, 23, 21).getTime() / 1000;
  const cases = [
    // [call, German, English]
    [(p) => p.fmtNum(5.5, 1), '5,5', '5.5'],
    [(p) => p.fmtNum(12345.678, 2), '12.345,68', '12,345.68'],
    [(p) => p.fmtNum(NaN, 1), '', ''],
    [(p) => p.fmtB(1536), '1,5 KB', '1.5 KB'],
    [(p) => p.fmtWhen(local), '17.12.2026, 23:21', '17/12/2026, 23:21'],
    [(p) => p.fmtWhen(String(local)), '17.12.2026, 23:21', '17/12/2026, 23:21'],
    [(p) => p.fmtWhen('17.12.2026 23:21'), '17.12.2026, 23:21', '17/12/2026, 23:21'],
    [(p) => p.fmtWhen('7.1.2026 09:05:30'), '07.01.2026, 09:05', '07/01/2026, 09:05'],
    [(p) => p.fmtWhen('next week'), 'next week', 'next week'],
    [(p) => p.fmtWhen(0), '', ''],
    [(p) => p.fmtWhen(null), '', ''],
    [(p) => p.Ln('cf3_issues', 1), '1 Auffälligkeit', '1 finding'],
    [(p) => p.Ln('cf3_issues', 2), '2 Auffälligkeiten', '2 findings'],
    [(p) => p.Ln('cf3_issues', 0), '0 Auffälligkeiten', '0 findings'],
    [(p) => p.Ln('cores', 1, 4), '1 von 4 Kernen', '1 of 4 cores'],
  ];
  for (const [f, wantDe, wantEn] of cases) assert.deepEqual([f(de), f(page)], [wantDe, wantEn], f.toString());
});

test('fmtUp: days and hours, else hours and minutes, else minutes', () => {
  const cases = [
    [undefined, '0 min'],
    [59, '0 min'],
    [61 * 60, '1 h 1 min'],
    [3600, '1 h 0 min'],
    [86399, '23 h 59 min'],
    [2 * 86400 + 3 * 3600 + 59 * 60, '2 d 3 h'],
    [86400, '1 d 0 h'],
  ];
  for (const [s, want] of cases) assert.equal(page.fmtUp(s), want, String(s));
});

test('col: critical from 95, high from 80', () => {
  const cases = [[0, 'accent'], [79, 'accent'], [79.99, 'accent'], [80, 'warn'], [94.9, 'warn'], [95, 'red'], [100, 'red']];
  for (const [p, v] of cases) assert.equal(page.col(p), `var(--${v})`, String(p));
});

test('esc makes any value safe as markup and inside attributes', () => {
  const cases = [
    [null, ''],
    [undefined, ''],
    [0, '0'],
    [`<a href="x" title='y'>&amp;</a>`, '&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;'],
    ['Grüße 🐞', 'Grüße 🐞'],
  ];
  for (const [v, want] of cases) assert.equal(page.esc(v), want, String(v));
});

test('clock writes hours, minutes and seconds on the 24-hour clock in both languages', () => {
  for (const lang of ['de', 'en']) {
    page.setLang(lang);
    assert.match(page.clock(), /^\d\d:\d\d:\d\d$/, lang);
  }
});

test('widgets clamp their level and escape what they show of outside data', () => {
  assert.match(page.ring(150, 100, 'CPU'), /aria-label="CPU 100 %"/);
  assert.match(page.ring(-5, 100, 'CPU'), /stroke-dashoffset="([\d.]+)"/);
  const [, c, off] = /stroke-dasharray="([\d.]+)" stroke-dashoffset="([\d.]+)"/.exec(page.ring(undefined, 100, 'x'));
  assert.equal(Number(off), Number(c), 'a missing level draws an empty ring');
  assert.match(page.meter('RAM', 250, '1 GB'), /width:100%;background:var\(--red\)/);
  page.setLang('en');
  const cases = [
    [{ state: 'running' }, 'badge ok', 'running'],
    [{ state: 'running', busy: true }, 'badge warn', 'busy'],
    [{ state: 'crashing' }, 'badge err', 'crashing'],
    [{ state: 'starting' }, 'badge warn', 'starting'],
    [{ state: 'vm-off' }, 'badge', 'machine off'],
    [{}, 'badge', 'unknown'],
    [{ state: '<i>x</i>' }, 'badge', '&lt;i&gt;x&lt;/i&gt;'],
  ];
  for (const [g, cls, text] of cases) assert.equal(page.badge(g), `<span class="${cls}">${text}</span>`, JSON.stringify(g));
});

test('has reads the record\'s permissions, a missing list counts as empty', () => {
  const cases = [
    [{ perms: ['see.console', 'do.start'] }, 'do.start', true],
    [{ perms: ['see.console'] }, 'do.start', false],
    [{ perms: 'do.start' }, 'do.start', false],
    [{}, 'do.start', false],
    [null, 'do.start', false],
  ];
  for (const [g, p, want] of cases) assert.equal(page.has(g, p), want, JSON.stringify(g));
});
