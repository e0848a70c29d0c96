'use strict';
// The servers section in Chromium, on the page the real host serves:
//   - a list poll's redraw with 200 servers, and with an hour of resource
//     history drawn as sparklines on the tiles (against the same redraw
//     without them),
//   - the detail view's live refresh,
//   - a console poll that appends 200 lines to a full 2000-line buffer with
//     50 filter texts,
// each as the median time of one redraw (script, style and layout) against
// the 16 ms frame budget and against a floor measured in the same run: the
// browser writing the same markup or text once. The console poll again with
// a third of its lines coloured, against the plain one in the same run, both
// to lay out and until the frame is painted (colours may cost at paint time;
// goal ≤ 1.2 × until painted). Then the heap of the page
// while it follows 30,000 console lines through its own poll chain, against
// the heap once the buffer first reached its cap of 2000 lines.
// Exits 1 when a redraw takes longer than the frame budget, colours miss
// their goal or the heap keeps growing past the cap.
const path = require('node:path');
const { startClient, launchBrowser, openPage, CHROMIUM_ARGS } = require(path.join(__dirname, '..', 'tests', 'harness'));

const BUDGET = 16;
const RUNS = 40;

function median(a) {
  const s = [...a].sort((x, y) => x - y);
  return s[Math.floor(s.length / 2)];
}

// Page side: a member on the servers screen with n generated servers, no
// remote calls (the list poll is not started).
function setUp(n) {
  stopTimers();
  S.acc = { ...(S.acc || {}), host: 'play.example.net', account: true, unlocked: true };
  S.me = { name: 'Bench', community: 'Bench', manager: true, perms: [] };
  S.top = 'servers';
  S.view = 'list';
  const perms = ['see.live', 'see.players', 'see.errors', 'see.console', 'see.settings', 'do.start', 'do.stop',
    'do.restart', 'do.command', 'do.update', 'do.settings'];
  const defs = [];
  const settings = {};
  for (let i = 0; i < 30; i++) {
    const kind = ['text', 'number', 'bool', 'choice', 'list', 'password'][i % 6];
    defs.push({ key: 'k' + i, kind, label: 'Einstellung ' + i, labelEn: 'Setting ' + i, group: 'Gruppe ' + (i % 4),
      editable: true, choices: ['a', 'b', 'c'], choiceLabels: ['A', 'B', 'C'] });
    settings['k' + i] = kind === 'bool' ? '1' : kind === 'list' ? 'x,y,z' : kind === 'choice' ? 'b' : 'value ' + i;
  }
  S.list = Array.from({ length: n }, (_, i) => ({
    id: 'srv-' + i, label: 'Server <' + i + '>', icon: '🎮', color: '#4f8cc9', recipeName: 'Valheim',
    state: i % 3 ? 'running' : 'stopped', busy: false, port: 2456 + i, ports: '2456–2458/udp', perms,
    live: i % 3 ? { cpu: 30, cpuCores: 1.2, cpus: 4, memUsed: 3e9, memMax: 8e9, since: 3600 } : undefined,
    players: i % 3 ? 3 : null, maxPlayers: 10, restarts: 0, memoryMb: 8192, cpus: 4, version: '1.0',
    created: '01.01.2026', updated: '02.01.2026', defs, settings, conFilter: [],
  }));
}

// Moves every server's live figures, as a poll would.
function tick(k) {
  for (const g of S.list) {
    if (!g.live) continue;
    g.live = { ...g.live, cpu: (k * 7 + g.port) % 100, memUsed: 2e9 + ((k * 13 + g.port) % 50) * 1e8, since: g.live.since + 3 };
    g.players = (k + g.port) % 10;
  }
}

function layout() {
  return document.body.offsetHeight;
}

async function main() {
  const client = await startClient();
  // Frames as fast as the page can make them, so the time until a change is
  // painted is the work, not the wait for the display's next refresh.
  const browser = await launchBrowser({ args: [...CHROMIUM_ARGS, '--disable-frame-rate-limit', '--disable-gpu-vsync'] });
  let failed = false;
  try {
    const { page, problems, context } = await openPage(browser, client.url);
    await page.setViewportSize({ width: 1300, height: 900 });
    await page.waitForSelector('html[data-ready="1"]');
    await page.evaluate(`(${setUp})(200); window.tick = ${tick}; window.layout = ${layout};`);
    const report = (name, ms, floor) => {
      const over = ms > BUDGET;
      failed = failed || over;
      console.log(`${name}: ${ms.toFixed(2)} ms per redraw = ${(ms / BUDGET).toFixed(2)} × the 16 ms frame budget, ` +
        `${(ms / floor).toFixed(1)} × the floor (${floor.toFixed(2)} ms)${over ? '  OVER BUDGET' : ''}`);
    };

    // The list: every poll brings new live figures for 200 servers.
    const list = await page.evaluate((runs) => {
      drawServers();
      layout();
      const t = [];
      const floor = [];
      const markup = document.querySelector('#main').innerHTML;
      for (let k = 0; k < runs; k++) {
        tick(k);
        const t0 = performance.now();
        drawServers();
        layout();
        t.push(performance.now() - t0);
      }
      for (let k = 0; k < runs; k++) {
        const f0 = performance.now();
        document.querySelector('#main').innerHTML = markup;
        layout();
        floor.push(performance.now() - f0);
      }
      return { t, floor };
    }, RUNS);
    report('list redraw, 200 servers', median(list.t), median(list.floor));

    // The same list with an hour of history per server (1200 polls), as a
    // poll draws it: the history takes the poll, then the tiles move with
    // their three sparklines each, drawn for the tiles in or near the view.
    // Then with every tile's sparklines drawn at every poll, as though all
    // 200 were in view; and the same redraw with the sparklines taken out,
    // all in the same run.
    const spark = await page.evaluate(async (runs) => {
      const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const t0 = Date.now() - 3600 * 1000;
      S.spark = null;
      for (let k = 0; k < 1200; k++) {
        tick(k);
        sparkNote(true, t0 + k * 3000);
      }
      let k = 1200;
      const poll = (on) => {
        tick(k);
        const t = performance.now();
        if (on) sparkNote(true, t0 + k * 3000);
        k++;
        drawServers();
        layout();
        return performance.now() - t;
      };
      const run = async (on) => {
        S.listLang = ''; // the tiles drawn anew
        drawServers();
        layout();
        // The observer says which tiles are in view, a frame or two later.
        const first = document.querySelector('#gsTiles .tile');
        for (let f = 0; f < 3 || (f < 30 && first._spSeen === false); f++) await frame();
        for (let i = 0; i < 30; i++) poll(on); // warm-up, not measured
        const t = [];
        for (let i = 0; i < runs; i++) t.push(poll(on));
        return t;
      };
      const lines = () => {
        const ps = [...document.querySelectorAll('#gsTiles svg.spark path.spark-s')].filter((p) => p.getAttribute('d'));
        return [ps.length, ps.reduce((n, p) => n + (p.getAttribute('d').match(/[ML]/g) || []).length, 0)];
      };
      // The browser's first run of a kind of drawing is slower; each is
      // measured after a run of the same kind.
      const keep = { sparkSlot, sparkTile };
      const plain = async () => {
        window.sparkSlot = () => '';
        window.sparkTile = () => {};
        const t = await run(false);
        window.sparkSlot = keep.sparkSlot;
        window.sparkTile = keep.sparkTile;
        return t;
      };
      const everyTile = async () => {
        const IO = window.IntersectionObserver;
        if (sparkIO) sparkIO.disconnect();
        sparkIO = null;
        window.IntersectionObserver = undefined;
        const t = await run(true);
        window.IntersectionObserver = IO;
        return t;
      };
      await run(true);
      const inView = await run(true);
      const shown = lines();
      await everyTile();
      const all = await everyTile();
      const drawn = lines();
      await plain();
      const without = await plain();
      S.listLang = '';
      drawServers();
      return { inView, all, without, shown, drawn };
    }, RUNS);
    const so = median(spark.without);
    const sv = median(spark.inView);
    const sa = median(spark.all);
    report(`list redraw with sparklines, 200 servers × an hour (${spark.shown[0]} lines of the tiles in view, ` +
      `${spark.shown[1]} points)`, sv, median(list.floor));
    console.log(`  ${(sv / so).toFixed(2)} × the same redraw without sparklines (${so.toFixed(2)} ms)`);
    // For comparison only: a page never draws the tiles out of view.
    console.log(`list redraw with every tile's sparklines drawn (${spark.drawn[0]} lines, ${spark.drawn[1]} points): ` +
      `${sa.toFixed(2)} ms = ${(sa / BUDGET).toFixed(2)} × the 16 ms frame budget, ${(sa / so).toFixed(2)} × the redraw without sparklines`);

    // The detail view's live refresh on the overview tab.
    const detail = await page.evaluate((runs) => {
      S.view = 'detail';
      S.sel = 'srv-1';
      S.tab = 'status';
      S.drawn = '';
      drawDetail();
      layout();
      const t = [];
      const floor = [];
      const left = document.querySelector('#dLeft');
      for (let k = 0; k < runs; k++) {
        tick(k + 1000);
        const t0 = performance.now();
        drawDetail();
        layout();
        t.push(performance.now() - t0);
        const markup = left.innerHTML;
        const f0 = performance.now();
        left.innerHTML = markup;
        layout();
        floor.push(performance.now() - f0);
      }
      return { t, floor };
    }, RUNS);
    report('detail live refresh', median(detail.t), median(detail.floor));

    // The console: a full buffer, 50 filter texts, 200 new lines per poll.
    // With colours a third of the lines carry colour sequences, as a
    // launcher that colours its output prints them.
    const conRun = (colour) => page.evaluate(async ([runs, colour]) => {
      window.goCall = () => new Promise(() => {}); // the pane's own chain waits forever
      if (S.conPane) stopConsole();
      S.con = {};
      const E = String.fromCharCode(27);
      const g = S.list[1];
      g.conFilter = Array.from({ length: 50 }, (_, i) => 'filter text ' + i);
      S.tab = 'console';
      S.drawn = '';
      drawDetail();
      const buf = S.conPane.buf;
      const line = (k, i) => (colour && i % 3 === 0
        ? `2026-12-15T05:19:43 ${k}.${i} ${E}[33mWRN${E}[0m Time: ${E}[1;32m${i}m${E}[0m FPS: 50 Heap: 1666MB Chunks: 756 Ply: 7`
        : `2026-12-15T05:19:43 ${k}.${i} INF Time: ${i}m FPS: 50 Heap: 1666MB Chunks: 756 Ply: 7`) +
        (i % 10 === 0 ? ' filter text ' + (i % 50) : '');
      conAppend(buf, Array.from({ length: 2000 }, (_, i) => line(0, i)));
      paintCon(buf, true);
      layout();
      // Resolves once the next frame is painted: a message posted from its
      // animation callbacks is taken after the frame's paint.
      const painted = () => new Promise((res) => requestAnimationFrame(() => {
        const ch = new MessageChannel();
        ch.port1.onmessage = () => res();
        ch.port2.postMessage(0);
      }));
      await painted();
      const t = [];
      const frame = [];
      for (let k = 1; k <= runs; k++) {
        const fresh = Array.from({ length: 200 }, (_, i) => line(k, i));
        const t0 = performance.now();
        conAppend(buf, fresh);
        paintCon(buf, false);
        layout();
        t.push(performance.now() - t0);
        await painted();
        frame.push(performance.now() - t0);
      }
      // The floor: the browser writing the same shown text once into a
      // plain block of the console's size.
      const plain = document.createElement('div');
      plain.className = 'con';
      plain.style.height = '420px';
      document.querySelector('#conOut').after(plain);
      const text = conShown(buf).join('\n');
      const floor = [];
      for (let k = 0; k < runs; k++) {
        plain.textContent = '';
        layout();
        const f0 = performance.now();
        plain.textContent = text;
        plain.scrollTop = plain.scrollHeight;
        layout();
        floor.push(performance.now() - f0);
      }
      plain.remove();
      return { t, frame, floor, lines: buf.lines.length };
    }, [RUNS, colour]);
    // Plain and coloured runs take turns, so a busy moment of the machine
    // weighs on both alike.
    const con = { t: [], frame: [], floor: [] };
    const conColour = { t: [], frame: [], floor: [] };
    for (let rep = 0; rep < 3; rep++) {
      for (const [into, colour] of [[con, false], [conColour, true]]) {
        const r = await conRun(colour);
        for (const k of ['t', 'frame', 'floor']) into[k].push(...r[k]);
        into.lines = r.lines;
      }
    }
    report(`console poll, +200 lines to ${con.lines} with 50 filters`, median(con.t), median(con.floor));
    report(`console poll with colours (a third of the lines)`, median(conColour.t), median(conColour.floor));
    const colourRatio = median(conColour.t) / median(con.t);
    const frameRatio = median(conColour.frame) / median(con.frame);
    const colourOver = frameRatio > 1.2;
    failed = failed || colourOver;
    console.log(`console poll with colours: ${colourRatio.toFixed(2)} × the plain console in the same run to lay out, ` +
      `${frameRatio.toFixed(2)} × until painted (${median(conColour.frame).toFixed(2)} vs ${median(con.frame).toFixed(2)} ms; goal ≤ 1.2)` +
      (colourOver ? '  OVER GOAL' : ''));

    // Heap while the page's own poll chain follows 30,000 lines, 500 a poll.
    const cdp = await context.newCDPSession(page);
    const heap = async () => {
      await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Runtime.getHeapUsage')).usedSize;
    };
    await page.evaluate(() => {
      stopConsole();
      window.__fed = 0;
      window.goCall = (op) => {
        if (op !== 'gs.console') return new Promise(() => {});
        const k = window.__fed;
        if (k >= 30000) return Promise.resolve({ cursor: String(k), lines: [], filter: S.list[1].conFilter });
        window.__fed += 500;
        const lines = Array.from({ length: 500 }, (_, i) => `line ${k + i} INF Time: ${i}m FPS: 50 Heap: 1666MB Chunks: 756 ` + 'x'.repeat(i % 60));
        return Promise.resolve({ cursor: String(k + 500), lines, filter: S.list[1].conFilter });
      };
      S.drawn = '';
      drawDetail();
    });
    const at = async (n) => {
      await page.waitForFunction((m) => window.__fed >= m && S.conPane.buf.cursor === String(m), n, { timeout: 120000, polling: 100 });
      return heap();
    };
    const cap = await at(2000);
    const marks = [];
    for (const n of [10000, 20000, 30000]) marks.push([n, await at(n)]);
    const lines = await page.evaluate(() => S.conPane.buf.lines.length);
    const last = marks.at(-1)[1];
    const growing = last > cap * 1.5 || lines !== 2000;
    failed = failed || growing;
    console.log(`console heap: ${(cap / 1048576).toFixed(1)} MB once the buffer reached 2000 lines; ` +
      marks.map(([n, h]) => `${n} lines: ${(h / cap).toFixed(2)} ×`).join(', ') +
      `; buffer ${lines} lines${growing ? '  GROWING' : ''}`);
    if (problems.length) {
      console.log('page problems:', problems);
      failed = true;
    }
  } finally {
    await browser.close();
    await client.stop();
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
