'use strict';
// The zandrel executable on a display with a window manager, and without a
// display: the window as the member gets it, the page painted in it, the
// orderly end, and the two ways start-up can go without a window.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { BUILD, SOURCE, tempBase, waitLine } = require('../harness');
const x11 = require('./x11');

const TITLE = 'Zandrel 0.15.0';
const ARTIFACTS = path.join(SOURCE, 'test-artifacts');

function start(base, { display = true } = {}) {
  const env = { ...process.env, ZDL_BASE: base };
  if (!display) { delete env.DISPLAY; delete env.WAYLAND_DISPLAY; }
  const child = x11.track(spawn(path.join(BUILD, 'zandrel'), [], { env, stdio: ['ignore', 'pipe', 'pipe'] }));
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((r) => child.once('exit', (code, signal) => r({ code, signal })));
  return { child, exited, stderr: () => stderr };
}

let wm;
before(async () => { wm = await x11.startWM(); });
after(async () => {
  x11.killStarted();
  await wm?.stop();
});

test('the window: title, outer size, centred, minimum size, icons, a painted page; closing ends with 0', async () => {
  const app = start(tempBase('zdl-gui-'));
  const win = await x11.findWindow(TITLE);

  // The outer frame is 1240 × 820 and centred once the frame is known.
  const screen = x11.screenSize();
  const want = { x: (screen.width - 1240) >> 1, y: (screen.height - 820) >> 1, width: 1240, height: 820 };
  const got = await x11.until('outer frame', () => {
    const f = x11.frame(win);
    return f.width === 1240 && f.height === 820 ? f : undefined;
  }).catch(() => x11.frame(win));
  assert.deepEqual({ x: got.x, y: got.y, width: got.width, height: got.height }, want);
  const [l, r, t, b] = got.extents;
  assert.ok(l + r + t + b > 0, 'the window manager framed the window');
  assert.deepEqual(x11.minSize(win), { width: 900 - l - r, height: 600 - t - b });
  assert.deepEqual(x11.iconSizes(win), ['16x16', '22x22', '24x24', '32x32', '48x48', '64x64', '128x128']);

  // The page paints: the content is not one colour.
  const img = await x11.until('a painted page', () => {
    const i = x11.grab(win);
    return x11.nonBlankPixels(i) >= 100 ? i : undefined;
  });
  x11.savePng(img, path.join(ARTIFACTS, 'window.png'));

  x11.closeWindow(win);
  assert.deepEqual(await x11.within(app.exited, 'the end'), { code: 0, signal: null });
});

test('a base folder that cannot be written: the English message, then status 0', async (t) => {
  const unwritable = () => {
    const base = tempBase('zdl-gui-');
    fs.mkdirSync(path.join(base, 'data'));
    // The settings would choose German; the message comes before they are read.
    fs.writeFileSync(path.join(base, 'data', 'settings.json'), '{\n  "lang": "de"\n}');
    fs.writeFileSync(path.join(base, 'data', 'webview'), '');
    return base;
  };
  const text = 'Cannot write next to the EXE (folder “data”):\r\n\r\n';

  await t.test('without a display, on standard error', async () => {
    const base = unwritable();
    const app = start(base, { display: false });
    assert.deepEqual(await x11.within(app.exited, 'the end'), { code: 0, signal: null });
    assert.equal(app.stderr(), `Zandrel: ${text}mkdir ${base}/data/webview: Not a directory\n`);
  });

  await t.test('with a display, in a dialog the member confirms', async () => {
    const app = start(unwritable());
    const dlg = await x11.findWindow('Zandrel');
    x11.savePng(x11.grab(dlg), path.join(ARTIFACTS, 'unwritable.png'));
    x11.pressKey(dlg, 'Return');
    assert.deepEqual(await x11.within(app.exited, 'the end'), { code: 0, signal: null });
    assert.equal(app.stderr(), '');
  });
});

test('without a display the client serves the browser and ends in order on a signal', async () => {
  const base = tempBase('zdl-gui-');
  const app = start(base, { display: false });
  const m = await waitLine(app.child, /^URL (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/)$/, 'zandrel');
  const res = await fetch(m[1]);
  assert.equal(res.status, 200);
  assert.match(await res.text(), /<html lang="en">/);
  assert.ok(fs.statSync(path.join(base, 'data', 'webview')).isDirectory());
  app.child.kill('SIGTERM');
  assert.deepEqual(await x11.within(app.exited, 'the end'), { code: 0, signal: null });
});
