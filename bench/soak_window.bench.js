'use strict';
// The soak of soak.bench.js in the program's real window (WebKitGTK, under
// Xvfb when there is no display): the page joins zandrel-sim and tours every
// section, server, tab, sub-tab, editor, a few dialogs, a language round trip
// and the palette (tests/e2e/tour.js), round after round. WebKit offers the
// page no forced garbage collection, so what is measured is the resident
// memory of the web process (and of the program itself) after each round;
// reported as the last round against the first after the warm-up, with the
// trend over the measured rounds. Goal: the web process ≤ 1.10 × (its
// collector runs when it likes, so its figure wavers more than a heap after
// a forced collection). Exits 1 when it misses it.
//   ZDL_SOAK_ROUNDS  measured rounds after the warm-up (4)
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');

if (!process.env.DISPLAY) {
  const r = spawnSync('xvfb-run', ['-a', '-s', '-screen 0 1600x1000x24', process.execPath, __filename], { stdio: 'inherit' });
  process.exit(r.status == null ? 1 : r.status);
}

const { BUILD, tempBase } = require(path.join(__dirname, '..', 'tests', 'harness'));
const { startSim, PASSWORD } = require(path.join(__dirname, '..', 'tests', 'e2e', 'community'));
const { TOUR } = require(path.join(__dirname, '..', 'tests', 'e2e', 'tour'));
const { PAGE_HELPERS } = require(path.join(__dirname, '..', 'tests', 'gui', 'x11'));

const ROUNDS = Math.max(2, Number(process.env.ZDL_SOAK_ROUNDS) || 4);
const GOAL = 1.10;

// The page side: join, then the rounds, each reported with what the page
// itself can count.
function script(invitation) {
  return `${TOUR}
${PAGE_HELPERS}
await until('the page', () => document.documentElement.dataset.ready === '1');
await until('the join screen', () => $q('#jInv'));
$q('#jInv').value = ${JSON.stringify(invitation)};
$q('#jPw').value = ${JSON.stringify(PASSWORD)};
$q('#jPw2').value = ${JSON.stringify(PASSWORD)};
$q('#jGo').click();
await until('the servers', () => {
  if ($q('#pChk') && !$q('#pChk').disabled) $q('#pChk').click();
  return $q('.tile');
});
for (let r = 0; r <= ${ROUNDS}; r++) {
  const lock = r === 0 || r === ${Math.ceil(ROUNDS / 2)};
  const t = await window.tour({ lock, password: ${JSON.stringify(PASSWORD)} });
  report({ round: r, visits: t.visits, ms: t.ms, nodes: document.getElementsByTagName('*').length });
}
report({ done: true });
`;
}

// Resident memory in KiB of a process.
function rss(pid) {
  try {
    const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// The web processes that descend from pid.
function webProcesses(pid) {
  const parent = new Map();
  const comm = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const st = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const close = st.lastIndexOf(')');
      comm.set(Number(d), st.slice(st.indexOf('(') + 1, close));
      parent.set(Number(d), Number(st.slice(close + 2).split(' ')[1]));
    } catch { /* gone meanwhile */ }
  }
  const under = (p) => {
    for (let x = p, i = 0; x > 1 && i < 20; x = parent.get(x), i++) if (x === pid) return true;
    return false;
  };
  return [...comm].filter(([p, c]) => c.startsWith('WebKitWebProces') && under(p)).map(([p]) => p);
}

// Least squares slope of ys over xs.
function slope(xs, ys) {
  const n = xs.length;
  const mx = xs.reduce((a, b) => a + b, 0) / n;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let num = 0;
  let den = 0;
  for (let i = 0; i < n; i++) {
    num += (xs[i] - mx) * (ys[i] - my);
    den += (xs[i] - mx) ** 2;
  }
  return den ? num / den : 0;
}

async function main() {
  const sim = await startSim();
  const base = tempBase('zdl-bench-');
  const file = path.join(base, 'soak.js');
  fs.writeFileSync(file, script(sim.invitation));
  const child = spawn(path.join(BUILD, 'tests', 'zdl_gui_drive'), [file], {
    env: { ...process.env, ZDL_BASE: base },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const lines = readline.createInterface({ input: child.stdout });
  const rows = [];
  const t0 = Date.now();
  let failed = false;
  try {
    for await (const line of lines) {
      if (!line.startsWith('REPORT ')) continue;
      const v = JSON.parse(line.slice(7));
      if (v.error) throw new Error('the page: ' + v.error);
      if (v.done) break;
      const web = webProcesses(child.pid).reduce((n, p) => n + rss(p), 0);
      const row = { ...v, web, host: rss(child.pid), min: (Date.now() - t0) / 60000 };
      rows.push(row);
      console.log(`round ${v.round}${v.round === 0 ? ' (warm-up)' : ''}: ${v.visits} places in ${(v.ms / 1000).toFixed(0)} s; ` +
        `web process ${(web / 1024).toFixed(1)} MiB, program ${(row.host / 1024).toFixed(1)} MiB, ${v.nodes} elements in the document`);
    }
    if (rows.length < ROUNDS + 1) throw new Error(`the window ended after ${rows.length} rounds`);
    const measured = rows.slice(1);
    const first = measured[0];
    const last = measured[measured.length - 1];
    for (const [key, name] of [['web', 'web process'], ['host', 'program']]) {
      const ratio = last[key] / first[key];
      const per = slope(measured.map((r) => r.min), measured.map((r) => r[key] / 1024));
      const over = key === 'web' && ratio > GOAL;
      failed = failed || over;
      console.log(`soak in the window, ${name} resident memory: round ${ROUNDS} is ${ratio.toFixed(3)} × round 1` +
        `${key === 'web' ? ` (goal ≤ ${GOAL})` : ''}, trend ${per >= 0 ? '+' : ''}${per.toFixed(2)} MiB a minute over ` +
        `${(last.min - first.min).toFixed(1)} min${over ? '  OVER' : ''}`);
    }
  } finally {
    child.kill('SIGTERM');
    await sim.stop();
    fs.rmSync(base, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
