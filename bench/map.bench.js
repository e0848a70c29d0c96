'use strict';
// The map tab in Chromium, on the page the real host serves, over Nordwacht's
// world from zandrel-sim:
//   - a full frame with 100 players, 400 cached detail tiles and every layer
//     on (fog, places of all categories, vehicles, workbenches, own places);
//     the view stands still, so the ground (world picture, tiles, fog) comes
//     from the picture the map keeps of it, as it does between two polls,
//   - the same frame over the whole world (roads instead of tiles),
//   - frames while panning continuously (the ground drawn anew every frame),
//   - the placement of the frame's labels on its own,
// each as the median time of one frame against the 16 ms frame budget and
// against a floor measured in the same run: filling the canvas and drawing
// the world picture once. Then an hour-long pan across the whole world at
// detail zoom (one step per 0.7 s of page time, the tiles arriving as they
// are asked for): the tile cache and the request marks against their caps,
// and the page's heap against the heap after the first minutes.
// Exits 1 when a frame takes longer than the budget or the cache grows past its cap.
const path = require('node:path');
const { community, openServer } = require(path.join(__dirname, '..', 'tests', 'e2e', 'community'));

const BUDGET = 16;
const RUNS = 60;

function median(a) {
  const s = [...a].sort((x, y) => x - y);
  return s[Math.floor(s.length / 2)];
}

async function main() {
  let failed = false;
  const c = await community();
  try {
    const { page, context } = c;
    await page.setViewportSize({ width: 1920, height: 1200 });
    await openServer(page, 'valheim-main', 'map');
    await page.waitForFunction(() => S.map && S.map.img && S.map.fogGray && S.map.live && S.map.meta, null, { timeout: 60000 });

    // Page side: the pane with its poll stopped and a loaded world of 100
    // players, 400 cached tiles in view and everything switched on.
    await page.evaluate(() => {
      const M = S.map;
      for (const id of M.timers) clearTimeout(id);
      M.timers.clear();
      M.fogOn = true;
      for (const k of Object.keys(M.locCats)) M.locCats[k] = true;
      const p0 = M.live.players[0];
      M.live = { ...M.live, players: Array.from({ length: 100 }, (_, i) => ({
        name: 'Spieler ' + i, x: p0.x + ((i * 37) % 1400) - 700, z: p0.z + ((i * 53) % 900) - 450,
        public: i % 4 !== 0, hp: 50, maxHp: 100 })) };
      const tile = document.createElement('canvas');
      tile.width = 128;
      tile.height = 128;
      const tc = tile.getContext('2d');
      tc.fillStyle = '#6a8f3a';
      tc.fillRect(0, 0, 128, 128);
      tc.fillStyle = '#3d5a22';
      for (let i = 0; i < 200; i++) tc.fillRect((i * 37) % 128, (i * 91) % 128, 3, 3);
      window.__tile = tile;
      // A map area tall enough for 400 tiles in view at detail zoom.
      M.area.style.height = '1400px';
      mapResize(M);
      mapCenterOn(M, p0.x, p0.z);
      M.scale = (0.7 * 2 * M.radius) / M.size;
      mapCenterOn(M, p0.x, p0.z);
      const r = mapDetail(M, M.canvas.width, M.canvas.height);
      M.tileIdx = {};
      M.tileImgs.clear();
      let n = 0;
      for (let zz = r.z0; zz <= r.z1; zz++) {
        for (let zx = r.x0; zx <= r.x1; zx++) {
          M.tileIdx[zx + '_' + zz] = 'r1';
          if (n++ < 400) mapTileStore(M, zx + '_' + zz, 'r1', tile);
        }
      }
      M.tileBusy = true; // the frames are measured without requests going out
    });

    const frames = async (mode) => page.evaluate(async ({ runs, mode }) => {
      const M = S.map;
      const cx = M.canvas.getContext('2d');
      const sync = () => cx.getImageData(0, 0, 1, 1);
      const t = [];
      const floor = [];
      for (let i = 0; i < runs; i++) {
        if (mode === 'pan') M.ox += 7;
        sync();
        let t0 = performance.now();
        mapDraw(M);
        sync();
        t.push(performance.now() - t0);
        t0 = performance.now();
        cx.setTransform(1, 0, 0, 1, 0, 0);
        cx.fillStyle = '#0b1a2b';
        cx.fillRect(0, 0, M.canvas.width, M.canvas.height);
        cx.drawImage(M.img, M.ox, M.oy, M.size * M.scale, M.size * M.scale);
        sync();
        floor.push(performance.now() - t0);
        await new Promise((r) => requestAnimationFrame(r));
      }
      return { t, floor, tiles: M.tileImgs.size, detail: !!mapDetail(M, M.canvas.width, M.canvas.height),
        size: [M.canvas.width, M.canvas.height] };
    }, { runs: RUNS, mode });

    const report = (what, r) => {
      const m = median(r.t);
      const f = median(r.floor);
      const over = m > BUDGET;
      failed = failed || over;
      console.log(`${what}: ${(m / BUDGET).toFixed(2)} × the 16 ms frame budget, ${(m / f).toFixed(2)} × the floor ` +
        `(median ${m.toFixed(2)} ms vs ${f.toFixed(2)} ms; canvas ${r.size.join(' × ')})${over ? '  OVER BUDGET' : ''}`);
    };
    const detail = await frames('still');
    if (!detail.detail || detail.tiles !== 400) throw new Error(`the frame is not the one asked for: ${JSON.stringify(detail.tiles)}`);
    report('full frame, 100 players, 400 tiles, all layers', detail);
    // Label placement on its own, over what the last full frame gave it:
    // every label of the frame (100 players, places, vehicles, own places)
    // against the markers, timed apart from drawing.
    const place = await page.evaluate(({ runs }) => {
      const M = S.map;
      mapDraw(M);
      const { labels, markers, W, H } = M.lblIn;
      const t = [];
      let placed = 0;
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        for (let k = 0; k < 10; k++) placed = mapPlaceLabels(labels, markers, W, H).length;
        t.push((performance.now() - t0) / 10);
      }
      return { t, placed, asked: labels.length, markers: markers.length };
    }, { runs: RUNS });
    const pm = median(place.t);
    const floor = median(detail.floor);
    console.log(`label placement alone (${place.asked} labels asked, ${place.markers} markers, ${place.placed} placed): ` +
      `${(pm / BUDGET).toFixed(3)} × the 16 ms frame budget, ${(pm / floor).toFixed(2)} × the floor, ` +
      `${(pm / median(detail.t)).toFixed(2)} × the full frame (median ${pm.toFixed(3)} ms)`);
    report('panning continuously at detail zoom', await frames('pan'));
    // Where the still frame's time goes: the same frame with one layer left out.
    const without = async (what, off, on) => {
      await page.evaluate(off);
      const r = await frames('still');
      await page.evaluate(on);
      console.log(`  without ${what}: ${(median(r.t) / median(detail.t)).toFixed(2)} × the full frame`);
    };
    await without('the 100 players', () => { window.__pl = S.map.live.players; S.map.live = { ...S.map.live, players: [] }; },
      () => { S.map.live = { ...S.map.live, players: window.__pl }; });
    await without('the 400 tiles', () => { window.__ti = S.map.tileImgs; S.map.tileImgs = new Map(); }, () => { S.map.tileImgs = window.__ti; });
    await without('the fog', () => { S.map.fogOn = false; }, () => { S.map.fogOn = true; });
    await without('the places', () => { for (const k of Object.keys(S.map.locCats)) S.map.locCats[k] = false; },
      () => { for (const k of Object.keys(S.map.locCats)) S.map.locCats[k] = true; });
    await page.evaluate(() => mapFit(S.map));
    report('full frame over the whole world (roads, no tiles)', await frames('still'));

    // The hour-long pan: rows across the whole world, a view's height apart,
    // the wanted tiles arriving at once; a step is 0.7 s of page time.
    const cdp = await context.newCDPSession(page);
    const heap = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Runtime.getHeapUsage')).usedSize;
    };
    await page.evaluate(() => {
      const M = S.map;
      M.tileBusy = false;
      M.tileIdx = {};
      const last = Math.floor((M.radius + 32) / 64);
      for (let zz = -last; zz <= last; zz++) for (let zx = -last; zx <= last; zx++) M.tileIdx[zx + '_' + zz] = 'r1';
      M.tileImgs.clear();
      M.tilePend.clear();
      M.scale = (0.7 * 2 * M.radius) / M.size;
      window.__pan = { x: -M.radius, z: M.radius, dir: 1, now: Date.now(), steps: 0 };
    });
    const pan = (seconds) => page.evaluate((s) => {
      const M = S.map;
      const P = window.__pan;
      const W = M.canvas.width;
      const H = M.canvas.height;
      const end = P.now + s * 1000;
      const rowStep = H / mapPxPerM(M);
      while (P.now < end) {
        P.x += P.dir * 48;
        if (P.x > M.radius || P.x < -M.radius) {
          P.dir = -P.dir;
          P.z -= rowStep;
          if (P.z < -M.radius) P.z = M.radius;
        }
        mapCenterView(M, P.x, P.z, W, H);
        const r = mapDetail(M, W, H);
        if (r) {
          const keys = mapTilesWanted(M, r, P.now);
          mapTileMark(M, keys, P.now);
          for (const k of keys) if (P.steps % 7) mapTileStore(M, k, 'r1', window.__tile); // every 7th answer leaves its tiles out
        }
        if (P.steps % 25 === 0) mapDraw(M);
        P.steps++;
        P.now += 700;
      }
      return { tiles: M.tileImgs.size, marks: M.tilePend.size, steps: P.steps, z: P.z };
    }, seconds);
    await pan(300);
    const early = await heap();
    let state = null;
    const marks = [];
    let done = 5;
    for (const minutes of [20, 40, 60]) {
      state = await pan((minutes - done) * 60);
      done = minutes;
      marks.push([minutes, await heap()]);
    }
    const last = marks.at(-1)[1];
    const growing = state.tiles > 1500 || state.marks > 24 * 20 || last > early * 1.5;
    failed = failed || growing;
    console.log(`hour-long pan (${state.steps} steps): ${state.tiles} cached tiles (cap 1500), ${state.marks} request marks; ` +
      `heap after 5 min ${(early / 1048576).toFixed(1)} MB, then ` +
      marks.map(([m, h]) => `${m} min: ${(h / early).toFixed(2)} ×`).join(', ') + (growing ? '  GROWING' : ''));
    if (c.problems.length) {
      console.log('page problems:', c.problems);
      failed = true;
    }
  } finally {
    await c.stop();
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
