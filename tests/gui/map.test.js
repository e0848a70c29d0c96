'use strict';
// The map tab in the real WebKitGTK window against zandrel-sim: the member
// joins, opens the map, which draws its world on the canvas; the place
// categories chosen there are still chosen after the program started again.
// The window lands in test-artifacts/map-window.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { BUILD, SOURCE, tempBase } = require('../harness');
const { startSim, PASSWORD } = require('../e2e/community');
const x11 = require('./x11');

const TITLE = 'Zandrel 0.15.0';

// Helpers the scripts share: waiting for a state of the page, and getting
// from wherever the page starts (join, unlock) to the map of a server.
const COMMON = x11.PAGE_HELPERS + `
const toMap = async (invitation, password) => {
  await until('the page', () => document.documentElement.dataset.ready === '1');
  await until('a first screen', () => $q('#jInv') || $q('#uPw') || $q('.tile'));
  if ($q('#jInv')) {
    $q('#jInv').value = invitation;
    $q('#jPw').value = password;
    $q('#jPw2').value = password;
    $q('#jGo').click();
  } else if ($q('#uPw')) {
    $q('#uPw').value = password;
    $q('#uGo').click();
  }
  await until('the servers', () => {
    if ($q('#pChk') && !$q('#pChk').disabled) $q('#pChk').click();
    return $q('.tile[data-id="valheim-main"]');
  });
  $q('.tile[data-id="valheim-main"]').click();
  await until('the tabs', () => $q('#dTabs [data-tab="map"]'));
  $q('#dTabs [data-tab="map"]').click();
  await until('the map', () => S.map && S.map.img && S.map.meta && S.map.live && S.map.locDrawn.length);
  mapDraw(S.map);
};
const cats = () => [...new Set(S.map.locDrawn.map((d) => locCat(d.l.id)))].sort();
`;

function drive(base, script) {
  const file = path.join(base, 'drive.js');
  fs.writeFileSync(file, COMMON + script);
  const child = x11.track(spawn(path.join(BUILD, 'tests', 'zdl_gui_drive'), [file], {
    env: { ...process.env, ZDL_BASE: base },
    stdio: ['ignore', 'pipe', 'inherit'],
  }));
  const exited = new Promise((r) => child.once('exit', (code, signal) => r({ code, signal })));
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  async function next(tag) {
    const { value, done } = await x11.within(lines.next(), `${tag} line`, 120000);
    assert.ok(!done, `the program ended before ${tag}`);
    assert.ok(value.startsWith(tag), `expected ${tag}, got: ${value}`);
    return value.slice(tag.length).trim();
  }
  return { exited, next };
}

async function close(run) {
  x11.closeWindow(await x11.findWindow(TITLE));
  assert.equal(await run.next('END'), '');
  assert.deepEqual(await x11.within(run.exited, 'the end'), { code: 0, signal: null });
}

let wm, sim;
before(async () => {
  wm = await x11.startWM();
  sim = await startSim();
});
after(async () => {
  x11.killStarted();
  await sim?.stop();
  await wm?.stop();
});

test('the map draws in the real window and its place categories survive a restart', async () => {
  const base = tempBase('zdl-gui-');
  const args = `${JSON.stringify(sim.invitation)}, ${JSON.stringify(PASSWORD)}`;

  const first = drive(base, `
await toMap(${args});
const [cx, cy] = w2c(S.map, 0, 0);
const px = (x, y) => [...S.map.canvas.getContext('2d').getImageData(Math.round(x), Math.round(y), 1, 1).data];
const before = cats();
$q('#mpLoc').click();
const box = $q('#mpLocMenu input[data-cat="boss"]');
box.checked = false;
box.dispatchEvent(new Event('change'));
$q('#mpLocMenu input[data-cat="camp"]').click();
// A click beside the menu closes it, should it still be open.
document.body.click();
report({ before, after: cats(), stored: localStorage.getItem('zdl.mapLocCats'), land: [-60, -30, 0, 30, 60].flatMap((dx) => [-60, -30, 0, 30, 60].map((dy) => px(cx + dx, cy + dy))),
  edge: px(1, 1), canvas: [S.map.canvas.width, S.map.canvas.height], info: $q('#mpInfo').textContent });
`);
  const r1 = JSON.parse(await first.next('REPORT'));
  assert.equal(r1.error, undefined, r1.error);
  assert.deepEqual(r1.before, ['boss', 'dungeon', 'start', 'vendor']);
  assert.deepEqual(r1.after, ['camp', 'dungeon', 'start', 'vendor']);
  assert.equal(JSON.parse(r1.stored).boss, false);
  // Land around the world's centre: the map's zoom follows the window's
  // height, so the spots are a small grid rather than one pixel.
  assert.ok(r1.land.some(([, g, b]) => g > 80 && g > b), 'land is green-ish: ' + JSON.stringify(r1.land));
  assert.ok(r1.canvas[0] >= 100 && r1.canvas[1] >= 420, 'canvas ' + r1.canvas);
  assert.match(r1.info, /Nordwacht/);
  // What the window shows: the map's land, green and yellow in thousands of pixels.
  const win = await x11.findWindow(TITLE);
  const land = (i) => {
    let n = 0;
    for (let k = 0; k < i.rgb.length; k += 3) if (i.rgb[k + 1] > 110 && i.rgb[k + 1] > i.rgb[k + 2] + 30) n++;
    return n;
  };
  let last = null;
  const img = await x11.until('a painted map', async () => {
    await x11.sleep(200);
    last = x11.grab(win);
    return land(last) >= 20000 ? last : undefined;
  }, 30000).catch((e) => {
    if (last) x11.savePng(last, path.join(SOURCE, 'test-artifacts', 'map-window.png'));
    throw e;
  });
  x11.savePng(img, path.join(SOURCE, 'test-artifacts', 'map-window.png'));
  await close(first);

  const second = drive(base, `
await toMap(${args});
report({ cats: cats(), choice: S.map.locCats, button: $q('#mpLoc').textContent });
`);
  const r2 = JSON.parse(await second.next('REPORT'));
  assert.equal(r2.error, undefined, r2.error);
  assert.deepEqual(r2.cats, ['camp', 'dungeon', 'start', 'vendor']);
  assert.equal(r2.choice.boss, false);
  assert.equal(r2.choice.camp, true);
  assert.match(r2.button, /\(4\) ▾$/);
  await close(second);
});
