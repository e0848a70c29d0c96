'use strict';
// The page in the real WebKitGTK window: the first-start screen in each
// language, kept as screenshots in test-artifacts/join-de.png and join-en.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { BUILD, SOURCE, tempBase } = require('../harness');
const x11 = require('./x11');

const TITLE = 'Zandrel 0.15.0';
// The join screen's card alone covers far more pixels than the header and
// the "…" that stand before the page has booted.
const CARD = 150000;

let wm;
before(async () => { wm = await x11.startWM(); });
after(async () => { await wm?.stop(); });

test('the join screen is drawn in the stored language', async () => {
  const shots = {};
  for (const lang of ['de', 'en']) {
    const base = tempBase('zdl-gui-');
    fs.mkdirSync(path.join(base, 'data'));
    fs.writeFileSync(path.join(base, 'data', 'settings.json'), `{\n  "lang": "${lang}"\n}`);
    const app = spawn(path.join(BUILD, 'zandrel'), [], { env: { ...process.env, ZDL_BASE: base }, stdio: 'ignore' });
    const exited = new Promise((r) => app.once('exit', (code, signal) => r({ code, signal })));
    const win = await x11.findWindow(TITLE);
    // Drawn and settled: two grabs in a row show the same card.
    let last = null;
    const img = await x11.until(`join screen (${lang})`, async () => {
      await x11.sleep(150);
      const i = x11.grab(win);
      const same = last && last.rgb.equals(i.rgb);
      last = i;
      return same && x11.nonBlankPixels(i) >= CARD ? i : undefined;
    });
    x11.savePng(img, path.join(SOURCE, 'test-artifacts', `join-${lang}.png`));
    shots[lang] = img;
    x11.closeWindow(win);
    assert.deepEqual(await exited, { code: 0, signal: null }, lang);
  }
  assert.ok(!shots.de.rgb.equals(shots.en.rgb), 'the two languages look different');
});
