'use strict';
// The real WebKitGTK window with the real App, page and bridge (zdl_gui_smoke):
// the page boots under its private address, bound calls round-trip, local
// storage survives a restart, keys reach the page once the window is
// activated, and closing the window with calls in flight ends the program.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { BUILD, tempBase } = require('../harness');
const x11 = require('./x11');

const TITLE = 'Zandrel 0.15.0';

let wm;
before(async () => { wm = await x11.startWM(); });
after(async () => {
  x11.killStarted();
  await wm?.stop();
});

// One run of the smoke program; next(tag) gives its next output line, which must carry the tag.
function runSmoke(base, token) {
  const child = x11.track(spawn(path.join(BUILD, 'tests', 'zdl_gui_smoke'), [token], {
    env: { ...process.env, ZDL_BASE: base },
    stdio: ['ignore', 'pipe', 'inherit'],
  }));
  const exited = new Promise((r) => child.once('exit', (code, signal) => r({ code, signal })));
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  async function next(tag) {
    const { value, done } = await x11.within(lines.next(), `${tag} line`);
    assert.ok(!done, `smoke program ended before ${tag}`);
    assert.ok(value.startsWith(tag), `expected ${tag}, got: ${value}`);
    return value.slice(tag.length).trim();
  }
  return { child, exited, next };
}

test('the page boots, calls round-trip, local storage persists, keys arrive, closing ends', async () => {
  const base = tempBase('zdl-gui-');
  fs.mkdirSync(path.join(base, 'data'));
  fs.writeFileSync(path.join(base, 'data', 'settings.json'), '{\n  "lang": "de"\n}');

  for (const [token, previous, lang] of [['first', null, 'de'], ['second', 'first', 'en']]) {
    const run = runSmoke(base, token);
    const r = JSON.parse(await run.next('REPORT'));
    assert.equal(r.error, undefined, r.error);
    assert.equal(r.ready, '1');
    assert.equal(r.text, lang === 'de' ? 'Willkommen bei Zandrel' : 'Welcome to Zandrel', 'the join screen');
    assert.equal(r.lang, lang);
    assert.equal(r.href, 'zandrel://app/');
    assert.equal(r.origin, 'zandrel://app');
    assert.equal(r.state.version, '0.15.0');
    assert.equal(r.state.lang, lang);
    assert.equal(r.setLang, null);
    assert.equal(r.langArg, 'goLang: argument 1: cannot decode number into a text');
    assert.deepEqual(r.inFlight, ['0.15.0', null, '0.15.0']);
    assert.equal(r.previous, previous, 'local storage of the previous run');
    assert.equal(r.stored, token);

    // The page tried to navigate away before its report, and a right click
    // would open the default context menu, which takes the keyboard: the key
    // arrives only when the page is still the one that listens and no menu
    // opened.
    const win = await x11.findWindow(TITLE);
    x11.rightClick(win, 300, 300);
    x11.pressKey(win, 'z');
    assert.deepEqual(JSON.parse(await run.next('KEY')), { key: 'z' });

    // The page keeps calling, and writing its settings, while the window closes:
    // the program ends without waiting, and the settings file stays whole.
    x11.closeWindow(win);
    assert.equal(await run.next('END'), '');
    assert.deepEqual(await x11.within(run.exited, 'the end'), { code: 0, signal: null });
    assert.equal(fs.readFileSync(path.join(base, 'data', 'settings.json'), 'utf8'), '{\n  "lang": "en"\n}');
  }
  assert.ok(fs.statSync(path.join(base, 'data', 'webview', 'localstorage')).isDirectory());
});
