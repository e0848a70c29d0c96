'use strict';
// What the GUI tests and benchmarks see of the X display (Xvfb under
// xvfb-run): a window manager as on a member's desktop, windows found by
// title, their geometry, size hints and icons, key presses, closing through
// the window manager, and screenshots.
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const X = (cmd, ...args) => execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls fn until it answers something other than undefined.
async function until(what, fn, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v !== undefined) return v;
    if (Date.now() > end) throw new Error(`${what}: not within ${ms} ms`);
    await sleep(50);
  }
}

// The promise's value, or a failure naming what did not happen in time.
function within(promise, what, ms = 30000) {
  let timer;
  const late = new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: not within ${ms} ms`)), ms); });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Processes a test file started; what is still running at its end is killed,
// so a failed test cannot leave a window behind or keep the runner waiting.
const started = new Set();
function track(child) {
  started.add(child);
  child.once('exit', () => started.delete(child));
  return child;
}
function killStarted() {
  for (const c of started) c.kill('SIGKILL');
}

// A window manager with a frame around each window (JWM, with no panel, so
// the whole screen is the work area).
async function startWM() {
  if (!process.env.DISPLAY) throw new Error('no DISPLAY: run under xvfb-run');
  const rc = path.join(fs.mkdtempSync('/tmp/zdl-wm-'), 'jwmrc');
  fs.writeFileSync(rc, '<?xml version="1.0"?>\n<JWM><FocusModel>click</FocusModel></JWM>\n');
  const managed = () => /window id # 0x/.test(X('xprop', '-root', '_NET_SUPPORTING_WM_CHECK'));
  // On a busy machine JWM has now and then ended with status 1 and no word
  // before it managed the display; such a start is tried again.
  let wm, said;
  for (let attempt = 1; ; attempt++) {
    wm = spawn('jwm', ['-f', rc], { stdio: ['ignore', 'pipe', 'pipe'] });
    said = '';
    wm.stdout.on('data', (d) => { said += d; });
    wm.stderr.on('data', (d) => { said += d; });
    const up = await until('window manager', () => {
      if (managed()) return true;
      if (wm.exitCode !== null || wm.signalCode !== null) return false;
      return undefined;
    });
    if (up) break;
    if (attempt === 3) {
      throw new Error(`window manager: jwm ended with ${wm.exitCode ?? wm.signalCode} three times${said ? ': ' + said.trim() : ''}`);
    }
  }
  return {
    async stop() {
      if (wm.exitCode !== null) return;
      wm.kill('SIGTERM');
      await new Promise((r) => wm.once('exit', r));
    },
  };
}

// The id of the one window whose title is exactly `title`.
function findWindow(title, ms) {
  const re = new RegExp('^(0x[0-9a-f]+) "' + title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '":', 'm');
  return until(`window "${title}"`, () => {
    // The listing walks every window; one that goes away during the walk
    // (a tooltip, a popup the toolkit throws away) makes xwininfo fail, so
    // such a listing only means: look again.
    let tree;
    try { tree = X('xwininfo', '-root', '-tree'); } catch { return undefined; }
    const m = re.exec(tree.replace(/^\s+/gm, ''));
    return m ? m[1] : undefined;
  }, ms);
}

function screenSize() {
  const out = X('xwininfo', '-root');
  return { width: Number(/Width: (\d+)/.exec(out)[1]), height: Number(/Height: (\d+)/.exec(out)[1]) };
}

// The window's outer frame on the screen: its content plus the frame the
// window manager reports.
function frame(id) {
  const out = X('xwininfo', '-id', id);
  const n = (re) => Number(re.exec(out)[1]);
  const c = { x: n(/Absolute upper-left X:\s+(-?\d+)/), y: n(/Absolute upper-left Y:\s+(-?\d+)/), width: n(/Width: (\d+)/), height: n(/Height: (\d+)/) };
  const ext = /= (\d+), (\d+), (\d+), (\d+)/.exec(X('xprop', '-id', id, '_NET_FRAME_EXTENTS'));
  const [l, r, t, b] = ext ? ext.slice(1).map(Number) : [0, 0, 0, 0];
  return { x: c.x - l, y: c.y - t, width: c.width + l + r, height: c.height + t + b, extents: [l, r, t, b] };
}

// The minimum size the window asks for, of its content.
function minSize(id) {
  const m = /minimum size: (\d+) by (\d+)/.exec(X('xprop', '-id', id, 'WM_NORMAL_HINTS'));
  return m ? { width: Number(m[1]), height: Number(m[2]) } : null;
}

// The sizes of the window's icons, e.g. ["16x16", "32x32"].
function iconSizes(id) {
  return [...X('xprop', '-id', id, '_NET_WM_ICON').matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
}

// Activates the window through the window manager, then types a key.
function pressKey(id, key) {
  X('xdotool', 'windowactivate', '--sync', String(Number(id)));
  X('xdotool', 'key', '--clearmodifiers', key);
}

// A right click at (x, y) inside the window.
function rightClick(id, x, y) {
  X('xdotool', 'mousemove', '--window', String(Number(id)), String(x), String(y), 'click', '3');
}

// Asks the window manager to close the window, as its close button does.
function closeWindow(id) {
  X('wmctrl', '-i', '-c', id);
}

// The window's content as { width, height, rgb } from xwd's ZPixmap dump.
function grab(id) {
  const b = execFileSync('xwd', ['-silent', '-id', id], { maxBuffer: 64 << 20 });
  const h = (i) => b.readUInt32BE(i * 4);
  const [headerSize, width, height, byteOrder, bpp, stride, ncolors] = [h(0), h(4), h(5), h(7), h(11), h(12), h(19)];
  const masks = [h(14), h(15), h(16)];
  if (h(2) !== 2 || (bpp !== 32 && bpp !== 24)) throw new Error(`xwd: unsupported format ${h(2)}/${bpp}`);
  const data = headerSize + ncolors * 12;
  const shift = (m) => 31 - Math.clz32(m & -m);
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const o = data + y * stride + x * (bpp / 8);
      const px = bpp === 32 ? (byteOrder ? b.readUInt32BE(o) : b.readUInt32LE(o))
        : (byteOrder ? b.readUIntBE(o, 3) : b.readUIntLE(o, 3));
      for (let c = 0; c < 3; c++) rgb[(y * width + x) * 3 + c] = (px & masks[c]) >>> shift(masks[c]);
    }
  }
  return { width, height, rgb };
}

// How many pixels differ from the most common colour: 0 for a blank window.
function nonBlankPixels(img) {
  const counts = new Map();
  for (let i = 0; i < img.rgb.length; i += 3) {
    const k = img.rgb.readUIntBE(i, 3);
    counts.set(k, (counts.get(k) || 0) + 1);
  }
  return img.width * img.height - Math.max(...counts.values());
}

const CRC = new Int32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c;
});
function crc32(buf) {
  let c = -1;
  for (const x of buf) c = CRC[(c ^ x) & 255] ^ (c >>> 8);
  return (c ^ -1) >>> 0;
}

function savePng(img, file) {
  const chunk = (type, body) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(body.length);
    const tb = Buffer.concat([Buffer.from(type), body]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(tb));
    return Buffer.concat([len, tb, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(img.width, 0);
  ihdr.writeUInt32BE(img.height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc((img.width * 3 + 1) * img.height);
  for (let y = 0; y < img.height; y++) img.rgb.copy(rows, y * (img.width * 3 + 1) + 1, y * img.width * 3, (y + 1) * img.width * 3);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0)),
  ]));
}

// Helpers for the scripts the window driver plays in the page: waiting for
// a state of the page (90 s unless told), and a query shorthand.
const PAGE_HELPERS = `
const until = async (what, fn, ms = 90000) => {
  const end = Date.now() + ms;
  for (;;) {
    const v = fn();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
};
const $q = (s) => document.querySelector(s);
`;

module.exports = {
  PAGE_HELPERS,
  until, sleep, within, track, killStarted, startWM, findWindow, screenSize, frame, minSize, iconSizes, pressKey, rightClick, closeWindow,
  grab, nonBlankPixels, savePng,
};
