'use strict';
// Desktop notifications from the real WebKitGTK window: with another window
// in front, a crash in zandrel-sim makes the window send one Notify call over
// the session bus (a private bus with a test notification service,
// zdl_gui_notifyd); the service reporting a click brings the window forward
// on that server.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { BUILD, tempBase } = require('../harness');
const { startSim, PASSWORD } = require('../e2e/community');
const x11 = require('./x11');

const TITLE = 'Zandrel 0.15.0';
const X = (cmd, ...args) => execFileSync(cmd, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });

// The lines of a child's standard output, read one at a time.
function lines(child, what) {
  const it = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  return async (tag) => {
    const { value, done } = await x11.within(it.next(), `${what}: ${tag} line`, 90000);
    assert.ok(!done, `${what} ended before ${tag}`);
    assert.ok(value.startsWith(tag), `${what}: expected ${tag}, got: ${value}`);
    return value.slice(tag.length).trim();
  };
}

// A session bus of the test's own, so nothing of the machine's desktop
// answers or sees the calls.
async function privateBus() {
  const bus = x11.track(spawn('dbus-daemon', ['--session', '--print-address', '--nofork'], { stdio: ['ignore', 'pipe', 'ignore'] }));
  const address = await lines(bus, 'dbus-daemon')('');
  assert.match(address, /^unix:/);
  return address;
}

const activeWindow = () => {
  const m = /window id # (0x[0-9a-f]+)/.exec(X('xprop', '-root', '_NET_ACTIVE_WINDOW'));
  return m ? Number(m[1]) : 0;
};

let wm, sim, env, notifyd, notices;
before(async () => {
  wm = await x11.startWM();
  sim = await startSim();
  // No accessibility bus: it would be started on the private bus and outlive it.
  env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: await privateBus(), NO_AT_BRIDGE: '1' };
  notifyd = x11.track(spawn(path.join(BUILD, 'tests', 'zdl_gui_notifyd'), [], { env, stdio: ['pipe', 'pipe', 'inherit'] }));
  notices = lines(notifyd, 'zdl_gui_notifyd');
  assert.equal(await notices('READY'), '');
});
after(async () => {
  notifyd?.stdin.end();
  x11.killStarted();
  await sim?.stop();
  await wm?.stop();
});

test('with another window in front a crash is notified over the session bus, and its click brings the window forward on the server', async () => {
  const base = tempBase('zdl-gui-');
  fs.mkdirSync(path.join(base, 'data'));
  fs.writeFileSync(path.join(base, 'data', 'settings.json'), '{\n  "lang": "en"\n}');
  const script = path.join(base, 'drive.js');
  fs.writeFileSync(script, x11.PAGE_HELPERS + `
await until('the page', () => document.documentElement.dataset.ready === '1');
await until('the join screen', () => $q('#jInv'));
$q('#jInv').value = ${JSON.stringify(sim.invitation)};
$q('#jPw').value = ${JSON.stringify(PASSWORD)};
$q('#jPw2').value = ${JSON.stringify(PASSWORD)};
$q('#jGo').click();
await until('the servers', () => {
  if ($q('#pChk') && !$q('#pChk').disabled) $q('#pChk').click();
  return $q('.tile[data-id="valheim-main"]') && S.notify.states;
});
report({ stage: 'tiles', way: S.notify.way, on: S.notify.on, focus: document.hasFocus() });
await until('the window away', () => notifyAway());
report({ stage: 'away', focus: document.hasFocus(), visibility: document.visibilityState });
await until('the server opened', () => S.view === 'detail' && S.sel === 'valheim-main' && $q('#dLeft') && document.hasFocus());
report({ stage: 'opened', top: S.top, visibility: document.visibilityState });
// Service text in the body shows as it is on a service that reads markup.
await goNotify('Nordwacht', 'disk <b>full</b> & gone', 's:valheim-main');
`);
  const child = x11.track(spawn(path.join(BUILD, 'tests', 'zdl_gui_drive'), [script], {
    env: { ...env, ZDL_BASE: base },
    stdio: ['ignore', 'pipe', 'inherit'],
  }));
  const exited = new Promise((r) => child.once('exit', (code, signal) => r({ code, signal })));
  const next = lines(child, 'zdl_gui_drive');
  const report = async () => {
    const r = JSON.parse(await next('REPORT'));
    assert.equal(r.error, undefined, r.error);
    return r;
  };

  const tiles = await report();
  assert.deepEqual(tiles, { stage: 'tiles', way: 'desktop', on: true, focus: true });
  const win = await x11.findWindow(TITLE);

  // Another window in front, as the member's other work would be.
  const other = x11.track(spawn('xmessage', ['-title', 'elsewhere', 'elsewhere'], { stdio: 'ignore' }));
  const otherId = await x11.findWindow('elsewhere');
  await x11.until('the other window active', () => {
    try { X('xdotool', 'windowactivate', otherId); } catch { /* not mapped yet */ }
    return activeWindow() === Number(otherId) || undefined;
  });
  const away = await report();
  assert.equal(away.stage, 'away');
  assert.equal(away.focus, false);

  await sim.command('crash valheim-main');
  const n = JSON.parse(await notices('NOTIFY'));
  assert.equal(n.app, 'Zandrel');
  assert.equal(n.title, 'Nordwacht');
  assert.equal(n.body, 'The server is crashing.');
  assert.deepEqual(n.actions.slice(0, 1), ['default']);

  notifyd.stdin.write(`click ${n.id}\n`);
  const opened = await report();
  assert.deepEqual(opened, { stage: 'opened', top: 'servers', visibility: 'visible' });
  await x11.until('the window in front', () => activeWindow() === Number(win) || undefined);
  const marked = JSON.parse(await notices('NOTIFY'));
  assert.equal(marked.body, 'disk &lt;b&gt;full&lt;/b&gt; &amp; gone');
  assert.equal(marked.id, n.id + 1, 'nothing was sent in between');

  other.kill();
  x11.closeWindow(win);
  assert.equal(await next('END'), '');
  assert.deepEqual(await x11.within(exited, 'the end'), { code: 0, signal: null });
});
