'use strict';
// A day's work in a few rounds: the page in Chromium, joined to zandrel-sim,
// tours every section, every server with every tab, sub-tab and editor, a
// few dialogs, a language round trip and the palette (tests/e2e/tour.js),
// once with a lock and unlock. After a warm-up round, and after each round
// that follows, the JS heap after garbage collection, the live DOM nodes and
// the JS event listeners of the renderer (Chrome DevTools Protocol); each is
// reported as the last round against the first one measured, goal ≤ 1.05.
// Exits 1 when one misses it.
//   ZDL_SOAK_ROUNDS   measured rounds after the warm-up (3)
//   ZDL_SOAK_SNAPSHOT a file to write a heap snapshot to after the last round
const fs = require('node:fs');
const path = require('node:path');
const { startClient, launchBrowser, openPage } = require(path.join(__dirname, '..', 'tests', 'harness'));
const { startSim, join, PASSWORD } = require(path.join(__dirname, '..', 'tests', 'e2e', 'community'));
const { TOUR } = require(path.join(__dirname, '..', 'tests', 'e2e', 'tour'));

const ROUNDS = Math.max(2, Number(process.env.ZDL_SOAK_ROUNDS) || 3);
const GOAL = 1.05;

async function main() {
  const sim = await startSim();
  const client = await startClient();
  const browser = await launchBrowser();
  let failed = false;
  try {
    const { page, problems, context } = await openPage(browser, client.url);
    await page.setViewportSize({ width: 1240, height: 820 });
    await join(page, sim.invitation);
    await page.evaluate(TOUR);
    const cdp = await context.newCDPSession(page);
    await cdp.send('HeapProfiler.enable');
    const measure = async () => {
      // Twice: what the first collection finalises, the second one frees.
      await cdp.send('HeapProfiler.collectGarbage');
      await cdp.send('HeapProfiler.collectGarbage');
      const heap = (await cdp.send('Runtime.getHeapUsage')).usedSize;
      const dom = await cdp.send('Memory.getDOMCounters');
      return { heap, nodes: dom.nodes, listeners: dom.jsEventListeners };
    };
    const start = await measure();
    const rows = [];
    for (let r = 0; r <= ROUNDS; r++) {
      // The lock comes in the warm-up, and once more in the middle.
      const lock = r === 0 || r === Math.ceil(ROUNDS / 2);
      const t = await page.evaluate((o) => window.tour(o), { lock, password: PASSWORD });
      const m = await measure();
      rows.push(m);
      console.log(`round ${r}${r === 0 ? ' (warm-up)' : ''}: ${t.visits} places in ${(t.ms / 1000).toFixed(0)} s; ` +
        `heap ${(m.heap / 1048576).toFixed(2)} MiB, ${m.nodes} nodes, ${m.listeners} listeners`);
    }
    const first = rows[1];
    const last = rows[rows.length - 1];
    console.log(`before the first round: heap ${(start.heap / 1048576).toFixed(2)} MiB, ${start.nodes} nodes, ${start.listeners} listeners`);
    for (const [key, name] of [['heap', 'JS heap after GC'], ['nodes', 'live DOM nodes'], ['listeners', 'JS event listeners']]) {
      const ratio = last[key] / first[key];
      const over = ratio > GOAL;
      failed = failed || over;
      console.log(`soak, ${name}: round ${ROUNDS} is ${ratio.toFixed(3)} × round 1 (goal ≤ ${GOAL})${over ? '  OVER' : ''}`);
    }
    if (process.env.ZDL_SOAK_SNAPSHOT) {
      const out = fs.openSync(process.env.ZDL_SOAK_SNAPSHOT, 'w');
      cdp.on('HeapProfiler.addHeapSnapshotChunk', (c) => fs.writeSync(out, c.chunk));
      await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
      fs.closeSync(out);
      console.log('heap snapshot: ' + process.env.ZDL_SOAK_SNAPSHOT);
    }
    const real = problems.filter((p) => !p.includes('net::ERR_NAME_NOT_RESOLVED'));
    if (real.length) {
      console.log('page problems:\n  ' + real.slice(0, 10).join('\n  '));
      failed = true;
    }
  } finally {
    await browser.close().catch(() => {});
    await client.stop();
    await sim.stop();
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
