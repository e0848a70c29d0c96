'use strict';
// Pure logic of the mod tabs: the banner's size and quality steps, the
// description's light markup, changelog dates, dragging the visible section,
// the folder mods' choices and what "Apply" sends, and the recipe's rules for
// versions, sides, identities and the not-ready search answer.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage, evalIn } = require('./load');

const plain = (v) => JSON.parse(JSON.stringify(v));

test('a picture is sent at most 1600 pixels wide, its aspect ratio kept', () => {
  const ctx = loadPage();
  const cases = [
    [[4000, 1000], { w: 1600, h: 400 }],
    [[1200, 300], { w: 1200, h: 300 }],
    [[1600, 900], { w: 1600, h: 900 }],
    [[1601, 3], { w: 1600, h: 3 }],
    [[3000, 1001], { w: 1600, h: 534 }],
  ];
  for (const [[w, h], want] of cases) assert.deepEqual(plain(ctx.pkFit(w, h)), want, `${w}×${h}`);
});

test('the encoding steps down in quality until one call can carry it, never below 0.5', async () => {
  const ctx = loadPage({}, 'en');
  const limit = 690 * 1024;
  // base64 length whose three quarters are `bytes`.
  const b64 = (bytes) => 'A'.repeat(Math.ceil((bytes * 4) / 3));
  const cases = [
    // name, bytes per quality, quality expected (null: refused)
    ['a small picture keeps the best quality', { 0.88: 200 * 1024 }, 0.88],
    ['a large PNG is reduced below the limit', { 0.88: 1400 * 1024, 0.8: 990 * 1024, 0.7: 700 * 1024, 0.6: 600 * 1024 }, 0.6],
    ['exactly the limit is too much', { 0.88: limit, 0.8: limit - 2 }, 0.8],
    ['too large even at 0.5', { 0.88: 9e6, 0.8: 8e6, 0.7: 7e6, 0.6: 6e6, 0.5: 5e6 }, null],
  ];
  for (const [name, sizes, want] of cases) {
    const tried = [];
    const enc = (q) => { tried.push(q); return Promise.resolve(b64(sizes[q] == null ? 100 : sizes[q])); };
    if (want === null) {
      await assert.rejects(ctx.pkEncode(enc), (e) => e.message === evalIn(ctx, "L('pack.banner')"), name);
      assert.deepEqual(tried, [0.88, 0.8, 0.7, 0.6, 0.5], name);
    } else {
      const out = await ctx.pkEncode(enc);
      assert.equal(out, b64(sizes[want]), name);
      assert.equal(tried[tried.length - 1], want, name);
    }
  }
});

test('the description shows its light markup and everything else as text', () => {
  const ctx = loadPage();
  const cases = [
    ['**bold** and not', '<div><b>bold</b> and not</div>'],
    ['a **b** c **d**', '<div>a <b>b</b> c <b>d</b></div>'],
    ['one ** alone', '<div>one ** alone</div>'],
    ['- one\n- two\nafter', '<ul><li>one</li><li>two</li></ul><div>after</div>'],
    ['-no blank', '<div>-no blank</div>'],
    ['line\n\nline', '<div>line</div><br><div>line</div>'],
    ['see https://x.example/a?b=1&c=2.', '<div>see <a href="https://x.example/a?b=1&amp;c=2" target="_blank" rel="noopener noreferrer">https://x.example/a?b=1&amp;c=2</a>.</div>'],
    ['http://x.example stays text', '<div>http://x.example stays text</div>'],
    ['javascript:alert(1)', '<div>javascript:alert(1)</div>'],
    ['<img src=x onerror=alert(1)>', '<div>&lt;img src=x onerror=alert(1)&gt;</div>'],
    ['**<i>x</i>**', '<div><b>&lt;i&gt;x&lt;/i&gt;</b></div>'],
    ['https://x.example/"onmouseover="alert(1)', '<div><a href="https://x.example/" target="_blank" rel="noopener noreferrer">https://x.example/</a>&quot;onmouseover=&quot;alert(1)</div>'],
    ['- **fett** https://a.example', '<ul><li><b>fett</b> <a href="https://a.example" target="_blank" rel="noopener noreferrer">https://a.example</a></li></ul>'],
  ];
  for (const [text, want] of cases) assert.equal(ctx.pkMarkup(text), want, text);
});

test('changelog dates read day.month.year in German and stay as they are otherwise', () => {
  for (const [lang, date, want] of [
    ['de', '2024-03-07', '07.03.2024'],
    ['en', '2024-03-07', '2024-03-07'],
    ['de', '2024-3-7', '2024-3-7'],
    ['de', 'gestern', 'gestern'],
    ['de', null, ''],
  ]) {
    const ctx = loadPage({}, lang);
    assert.equal(ctx.pkDate(date), want, `${lang} ${date}`);
  }
});

test('dragging moves the section against the pointer, less when zoomed, and stops at the edges', () => {
  const ctx = loadPage();
  const cases = [
    // focus before, dx, dy, width, height, focus after
    [{ x: 50, y: 50, zoom: 200 }, -300, 0, 300, 120, { x: 100, y: 50, zoom: 200 }],
    [{ x: 75, y: 50, zoom: 200 }, 300, 0, 300, 120, { x: 25, y: 50, zoom: 200 }],
    [{ x: 50, y: 50, zoom: 100 }, 30, -12, 300, 120, { x: 40, y: 60, zoom: 100 }],
    [{ x: 5, y: 95, zoom: 100 }, 300, -300, 300, 120, { x: 0, y: 100, zoom: 100 }],
  ];
  for (const [f, dx, dy, w, h, want] of cases) assert.deepEqual(plain(ctx.pkDrag(f, dx, dy, w, h)), want, JSON.stringify([f, dx, dy]));
  // The stored section over the defaults; values out of range are held in it.
  assert.deepEqual(plain(ctx.pkFocus(null)), { x: 50, y: 50, zoom: 100 });
  assert.deepEqual(plain(ctx.pkFocus({ x: 12.5, zoom: 500 })), { x: 12.5, y: 50, zoom: 300 });
});

test('folder mods: a target counts only for players, "off" is not sent, the target is sent as chosen', () => {
  const ctx = loadPage();
  const mods = [
    { folder: 'A', choice: { side: 'server', target: 'game' } },
    { folder: 'B', choice: { side: 'client' } },
    { folder: 'C' },
  ];
  const choices = (a, b, c) => ({ A: a, B: b, C: c });
  const cases = [
    ['as stored', choices({ side: 'server', target: 'game' }, { side: 'client', target: 'mods' }, { side: 'off', target: 'mods' }), false],
    ['a server mod\'s target does not count', choices({ side: 'server', target: 'appdata' }, { side: 'client', target: 'mods' }, { side: 'off', target: 'mods' }), false],
    ['a player mod\'s target counts', choices({ side: 'server', target: 'game' }, { side: 'client', target: 'appdata' }, { side: 'off', target: 'mods' }), true],
    ['a side counts', choices({ side: 'server', target: 'game' }, { side: 'client', target: 'mods' }, { side: 'both', target: 'mods' }), true],
  ];
  for (const [name, ch, want] of cases) assert.equal(ctx.modsChanged(mods, ch), want, name);
  // Back to the stored side: nothing differs any more.
  const ch = choices({ side: 'server', target: 'game' }, { side: 'both', target: 'mods' }, { side: 'off', target: 'mods' });
  assert.equal(ctx.modsChanged(mods, ch), true);
  ch.B.side = 'client';
  assert.equal(ctx.modsChanged(mods, ch), false);
  assert.deepEqual(plain(ctx.modsPayload(mods, choices({ side: 'server', target: 'appdata' }, { side: 'client', target: 'game' }, { side: 'off', target: 'game' }))),
    { A: { side: 'server', target: 'appdata' }, B: { side: 'client', target: 'game' } });
  assert.deepEqual(plain(ctx.modsStored({ choice: { side: 'sideways' } })), { side: 'off', target: 'mods' });
});

test('the recipe: identities across sites, new entries, versions and the pending rule', () => {
  const ctx = loadPage();
  const e = (src, owner, name, version, side) => ({ src, owner, name, version, side });
  const stored = [e('thunderstore', 'A', 'One', '1.0', 'both'), e('hexium', 'B', 'Two', '2.0', 'client'), e('thunderstore', 'C', 'Three', '3.0', 'server')];
  const st = { draft: plain(stored), stored: ctx.tsPrint(stored), pending: false };
  assert.equal(ctx.tsPending(st), false);
  st.draft[0].version = '1.1';
  assert.equal(ctx.tsPending(st), true);
  st.draft[0].version = '1.0';
  assert.equal(ctx.tsPending(st), false, 'a version back to the stored one');
  assert.equal(ctx.tsPending(Object.assign({}, st, { pending: true })), true, 'the list says pending');

  // The same owner and name from either site is not added again.
  for (const src of ['thunderstore', 'hexium']) {
    assert.equal(ctx.tsAdd(st.draft, { src, owner: 'B', name: 'Two', latest: '9' }), false, src);
  }
  assert.equal(st.draft.length, 3);
  // Removing a mod that was not the last and adding it again changes the order.
  st.draft.splice(1, 1);
  assert.equal(ctx.tsAdd(st.draft, { src: 'hexium', owner: 'B', name: 'Two', latest: '2.0' }), true);
  assert.deepEqual(plain(st.draft[2]), e('hexium', 'B', 'Two', '2.0', 'both'), 'latest version, side both');
  st.draft[2].side = 'client';
  assert.equal(ctx.tsPending(st), true, 'the order changed');
  // Removing the last and adding it again leaves the recipe as stored.
  const st2 = { draft: plain(stored), stored: ctx.tsPrint(stored), pending: false };
  st2.draft.pop();
  ctx.tsAdd(st2.draft, { src: 'thunderstore', owner: 'C', name: 'Three', latest: '3.0' });
  st2.draft[2].side = 'server';
  assert.equal(ctx.tsPending(st2), false);

  const versions = [
    [null, '1.0', ['1.0']],
    [[], '1.0', ['1.0']],
    [['1.2', '1.1', '1.0'], '1.1', ['1.2', '1.1', '1.0']],
    [['1.2', '1.1'], '0.9', ['0.9', '1.2', '1.1']],
  ];
  for (const [loaded, cur, want] of versions) assert.deepEqual(plain(ctx.tsVersionList(loaded, cur)), want, `${loaded} ${cur}`);
  // An entry as stored: unknown sides and sites fall back, all fields are text.
  assert.deepEqual(plain(ctx.tsEntry({ src: 'x', owner: 'O', name: 'N', version: 3, side: 'players', latest: '4' })),
    e('thunderstore', 'O', 'N', '3', 'both'));
});

test('a search failure is a not-ready answer only when it names the mod list in the page\'s language', () => {
  const cases = [
    ['en', 'The mod list is loading – again in a moment', true],
    ['en', 'Die Mod-Liste wird gerade geladen', false],
    ['de', 'Die Mod-Liste wird gerade geladen – gleich noch einmal', true],
    ['de', 'The mod list is loading', false],
    ['en', 'Thunderstore/Hexium cannot be reached right now', false],
  ];
  for (const [lang, msg, want] of cases) {
    const ctx = loadPage({}, lang);
    assert.equal(ctx.tsNotReady(new Error(msg)), want, `${lang}: ${msg}`);
  }
});

// An element of a pane drawn by the code under test: it keeps its markup and
// hands out fixed children by selector.
function fakeEl(children = {}) {
  return {
    isConnected: true, innerHTML: '', value: '', dataset: {}, style: {},
    querySelector: (sel) => children[sel] || null,
    querySelectorAll: () => [],
    addEventListener() {},
    get firstElementChild() { return fakeEl(); },
  };
}

// Timers that run at once and record their delays.
function quickTimers() {
  const delays = [];
  return { delays, setTimeout: (f, ms) => { delays.push(ms); setImmediate(f); return delays.length; }, clearTimeout() {} };
}

test('the search tries again 3 s after a not-ready answer, at most 40 times, and stops at a final failure', async () => {
  const cases = [
    // name, answers (an Error, or hits), calls expected, hits area at the end (a pattern), loading notes shown
    ['two not-ready answers, then hits', ['nr', 'nr', [{ owner: 'A', name: 'Hit', latest: '1', downloads: 1234 }]], 3, /Hit.*1,234/s, 2],
    ['a final failure', ['nr', new Error('Thunderstore/Hexium cannot be reached right now')], 2, /note err.*cannot be reached/s, 1],
    ['only not-ready answers: the earlier hits', Array(45).fill('nr'), 40, /Earlier/, 40],
  ];
  for (const [name, answers, calls, end, notes] of cases) {
    const t = quickTimers();
    const ctx = loadPage({ setTimeout: t.setTimeout, clearTimeout: t.clearTimeout, setImmediate }, 'en');
    let n = 0;
    const shown = [];
    const hits = fakeEl();
    let html = '';
    Object.defineProperty(hits, 'innerHTML', { get: () => html, set: (v) => { html = v; shown.push(v); } });
    const q = Object.assign(fakeEl(), { value: '  azu ' });
    const st = {
      paneKey: 'ts', open: true, timers: new Set(), el: fakeEl({ '#tsQ': q, '#tsHits': hits }), gid: 'v', site: 'thunderstore',
      q: '', seq: 0, draft: [], hits: [{ owner: 'E', name: 'Earlier', latest: '1' }], know: {},
    };
    evalIn(ctx, 'S').ts = st;
    ctx.goCall = (op, p) => {
      assert.deepEqual(plain([op, p]), ['gs.mods.search', { id: 'v', src: 'thunderstore', q: 'azu' }]);
      const a = answers[n++];
      if (a === 'nr') return Promise.reject(new Error('The mod list is loading – again in a moment'));
      return a instanceof Error ? Promise.reject(a) : Promise.resolve(a);
    };
    await ctx.tsSearch(st);
    assert.equal(n, calls, name);
    assert.match(html, end, name);
    assert.equal(shown.filter((h) => h.includes('Loading the mod list')).length, notes, name);
    assert.ok(t.delays.filter((d) => d === 3000).length >= Math.min(notes, calls - 1), name);
  }
});

test('archives are unpacked at most once per opening of the pane, also when they stay listed', async () => {
  const ctx = loadPage({}, 'en');
  const calls = [];
  ctx.goCall = (op) => {
    calls.push(op);
    if (op === 'gs.mods.list') return Promise.resolve({ archives: ['a.zip', 'b.rar'], mods: [] });
    if (op === 'gs.mods.unpack') return Promise.resolve({ job: 'j1' });
    if (op === 'job') return Promise.resolve({ done: true, ok: false, error: 'x' });
    return Promise.reject(new Error('unexpected ' + op));
  };
  const S = evalIn(ctx, 'S');
  S.list = [{ id: 'h', modKind: 'folder' }];
  const el = fakeEl();
  const settle = () => new Promise((r) => setTimeout(r, 20));
  const unpacks = () => calls.filter((c) => c === 'gs.mods.unpack').length;
  ctx.modsPane(S.list[0], el, false);
  await settle();
  assert.equal(unpacks(), 1);
  assert.deepEqual(calls, ['gs.mods.list', 'gs.mods.unpack', 'job', 'gs.mods.list']);
  assert.match(el.innerHTML, /No mods in the folder yet/);
  ctx.modsPane(S.list[0], el, true); // the pane's own reload
  await settle();
  assert.equal(unpacks(), 1);
  ctx.modsPane(S.list[0], el, false); // a new opening
  await settle();
  assert.equal(unpacks(), 2);
});

test('hits show the sites\' texts as text, and an icon only from an https address', () => {
  const ctx = loadPage({}, 'en');
  const hitsEl = fakeEl();
  const st = {
    paneKey: 'ts', open: true, timers: new Set(), el: fakeEl({ '#tsHits': hitsEl }), draft: [{ owner: 'In', name: 'Draft' }],
    hits: [
      { src: 'hexium', owner: '<img src=x onerror=alert(1)>', name: '<b>n</b>', latest: '"1"', downloads: 'many', desc: '<script>x</script>', icon: 'javascript:alert(1)', deprecated: true },
      { owner: 'In', name: 'Draft', latest: '2', downloads: 1500, icon: 'https://icons.example/a"b.png' },
      { owner: 'O', name: 'Plain', latest: '3', icon: 'http://icons.example/c.png' },
    ],
  };
  evalIn(ctx, 'S').ts = st;
  ctx.tsDrawHits(st);
  const html = hitsEl.innerHTML;
  assert.doesNotMatch(html, /<img src=x|<b>n<\/b>|<script>/);
  assert.match(html, /&lt;img src=x onerror=alert\(1\)&gt;/);
  assert.match(html, /&lt;script&gt;x&lt;\/script&gt;/);
  assert.match(html, /⬇ 0</, 'a count that is no number reads 0');
  assert.match(html, /⬇ 1,500</);
  assert.equal((html.match(/<img /g) || []).length, 1, 'only the https icon');
  assert.match(html, /<img class="ts-hicon" alt="" data-ts-src="https:\/\/icons\.example\/a&quot;b\.png">/);
  assert.equal((html.match(/data-act="tsTake"/g) || []).length, 2, 'the mod in the draft has its badge instead');
  assert.match(html, /deprecated/);
});
