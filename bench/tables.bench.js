'use strict';
// The long lists' table in Chromium, on the page the real host serves: every
// list that draws through it, each with 5,000 rows made with the list's own
// columns, measured as
//   - a redraw after a poll: fresh rows handed to the table (the filter,
//     order and scroll kept) up to the laid-out rows, against a quarter of
//     the 16 ms frame budget;
//   - filtering as the member types: one key in the filter field up to the
//     laid-out rows, against the whole frame budget;
// each as the median against the budget and against a floor measured in the
// same run: the rows the table draws near the view (the same count, plain
// text in as many cells) set into a table body and laid out.
// Exits 1 when a figure is over its budget.
const path = require('node:path');
const { community } = require(path.join(__dirname, '..', 'tests', 'e2e', 'community'));

const BUDGET = 16;
const ROWS = 5000;
const RUNS = 25;

async function main() {
  let failed = false;
  const c = await community();
  try {
    const { page } = c;
    await page.setViewportSize({ width: 1600, height: 1000 });
    const out = await page.evaluate(({ n, runs }) => {
      const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
      const hex = (i) => (i * 2654435761 >>> 0).toString(16).padStart(8, '0');
      // Which of two versions of each row a poll brings (every row differs between them).
      let K = 0;
      const name = (i) => ['Ragnar', 'Lena', 'Einar', 'Mia', 'Sven', 'Jörg', 'Ada', 'Noah', 'Greta', 'Paul'][i % 10] + ' ' + i + (K ? ' ·' : '');
      const day = (i) => `${String(1 + (i % 28)).padStart(2, '0')}.${String(1 + (i % 12)).padStart(2, '0')}.2026 ${String(i % 24).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}`;
      // Each list: how its table is made (the pane's own maker) and a row.
      const lists = {
        'watchdog players': [(el) => wdPlayersTable({ onlyOn: false }, el), (i) => ({
          name: name(i), eos: 'EOS_' + hex(i) + hex(i + 1), plattform: 'Steam_76561198' + String(i).padStart(6, '0'),
          online: i % 5 === 0, eid: i, level: 40, ping: 35, geist: i % 97 === 0 ? 'geist' : '', stufe: i % 50 ? '' : 0,
          pos: { x: i % 3000, y: 40, z: -(i % 2000) }, zuletzt: '2026-12-01 18:04:05', erstmals: '2025-01-02 10:00:00' })],
        'watchdog log': [(el) => wdLogTable({ kind: '' }, el, ''), (i) => ({ zeit: day(i), art: ['join', 'leave', 'kick', 'ghost'][i % 4],
          de: name(i) + ' kommt', en: name(i) + ' joins' })],
        'watchdog bans': [(el) => wdBansTable({}, el), (i) => ({ name: name(i), id: 'EOS_' + hex(i), bis: '2027-01-02 18:30', grund: 'Griefing ' + i })],
        'guard players': [(el) => gdPlayersTable({ rec: { canKick: true, canEdit: true, names: {} }, saved: { roles: [{ name: 'Bauteam', spieler: [] }] } }, el),
          (i) => ({ id: '76561198' + String(i).padStart(9, '0'), name: name(i), admin: i % 100 === 0, roles: i % 7 ? [] : ['Bauteam'] })],
        'guard bans': [(el) => gdBansTable({ rec: { canKick: true, names: {} } }, el),
          (i) => ({ id: '76561198' + String(i).padStart(9, '0'), name: name(i), date: day(i), reason: 'Griefing ' + i })],
        orders: [(el) => orTable({ filter: 'all' }, el), (i) => ({ id: 'o-' + i, time: day(i), ingame: name(i), player: 'discord.' + i,
          name: 'Minibike ' + (i % 300), note: i % 3 ? '' : 'tank voll', price: 100 + (i % 900), status: ['open', 'done', 'notfound', 'refunded'][i % 4], by: i % 4 ? 'Lea' : '', updated: '15.12.2026 10:00' })],
        'shop items': [(el) => shTable({}, el), (i) => ({ id: 'it-' + i, live: { name: 'Item ' + i + (K ? ' ·' : ''), price: 10 + i, cooldown: 0, stock: i % 3 ? -1 : 10 }, sold: i % 40 })],
        'in-game names': [(el) => nmTable({ canDelete: true }, el), (i) => ({ account: 'acc-' + i, player: 'discord.' + i, ingame: name(i), linked: i % 2 === 0 })],
        team: [(el) => tbMake(el, { name: 'team', label: 'Team', cls: 'ttable', scrollCls: 'tscroll', key: (e) => e.id, cols: teamCols() }),
          (i) => ({ id: 'm' + i, name: name(i), role: 'r1', servers: ['sdtd-horde', 'valheim-main'], state: i % 9 ? 'active' : 'blocked', lastSeen: day(i) })],
        invitations: [(el) => tbMake(el, { name: 'invites', label: 'Invites', cls: 'ttable', scrollCls: 'tscroll', key: (e) => e.id, cols: teamInviteCols() }),
          (i) => ({ id: 'i' + i, name: name(i), role: 'r1', by: 'Lea', expires: 1767225600 + i })],
        files: [(el) => fTable({ id: 'sdtd-horde', dir: 'logs/archive' }, el),
          (i) => (i === 0 ? { up: true, name: '..' } : { name: `output_log_${hex(i)}.txt`, size: 20000 + i * 37 + K * 4096, mtime: 1765000000 - i * 3000 })],
        'activity log': [(el) => {
          const keyOf = new Map();
          const t = tbMake(el, { name: 'log', label: 'Log', cls: 'ttable logt', scrollCls: 'tscroll', bare: true,
            key: (e) => { if (!keyOf.has(e)) keyOf.set(e, keyOf.size); return keyOf.get(e); }, cols: logCols(true) });
          return t;
        }, (i) => ({ time: day(i), who: name(i % 500), what: 'started the server ' + i, game: i % 2 ? 'sdtd-horde' : '' })],
      };
      const host = document.createElement('div');
      host.style.cssText = 'position:fixed;left:0;top:0;width:1400px;height:900px;background:#111;z-index:9999';
      document.body.appendChild(host);
      const res = [];
      for (const [what, [make, row]] of Object.entries(lists)) {
        host.innerHTML = '<div></div>';
        const t = make(host.firstElementChild);
        // Every poll changes what each row shows a little (so the rows are drawn anew).
        const sets = Array.from({ length: runs + 2 }, (_, k) => {
          K = k % 2;
          return Array.from({ length: n }, (_, i) => row(i));
        });
        tbRows(t, sets[0]);
        t.scroll.scrollTop = t.scroll.scrollHeight / 3;
        t.scroll.dispatchEvent(new Event('scroll'));
        void t.body.offsetHeight;
        // A redraw after a poll.
        const poll = [];
        for (let k = 1; k < sets.length; k++) {
          const t0 = performance.now();
          tbRows(t, sets[k]);
          void t.body.offsetHeight;
          poll.push(performance.now() - t0);
        }
        // The member types "a", "an", "ana", and clears, over and over.
        const typed = [];
        const words = ['a', 'an', 'ana', 'an', 'a', ''];
        for (let k = 0; k < runs; k++) {
          for (const w of words) {
            const t0 = performance.now();
            t.find.value = w;
            t.find.dispatchEvent(new Event('input'));
            void t.body.offsetHeight;
            typed.push(performance.now() - t0);
          }
        }
        // The floor: as many plain rows as the table drew, set and laid out.
        const drawn = t.body.querySelectorAll('tr[data-key]').length;
        const cells = t.span;
        const plain = Array.from({ length: drawn }, (_, i) => '<tr>' + `<td>row ${i}</td>`.repeat(cells) + '</tr>').join('');
        const floor = [];
        for (let k = 0; k < runs; k++) {
          const t0 = performance.now();
          t.body.innerHTML = plain;
          void t.body.offsetHeight;
          floor.push(performance.now() - t0);
          t.body.innerHTML = '';
          void t.body.offsetHeight;
        }
        res.push({ what, drawn, poll: median(poll), typed: median(typed), floor: median(floor) });
      }
      host.remove();
      return res;
    }, { n: ROWS, runs: RUNS });
    const f = (x) => x.toFixed(2);
    for (const r of out) {
      const pollOk = r.poll <= BUDGET / 4;
      const typedOk = r.typed <= BUDGET;
      if (!pollOk || !typedOk) failed = true;
      console.log(`${r.what} (${ROWS} rows, ${r.drawn} drawn): redraw after a poll ${f(r.poll / (BUDGET / 4))} × a quarter of the 16 ms frame budget ` +
        `(${f(r.poll / r.floor)} × the floor); filtering as typed ${f(r.typed / BUDGET)} × the frame budget (${f(r.typed / r.floor)} × the floor)` +
        `${pollOk && typedOk ? '' : '  OVER BUDGET'}  [medians ${f(r.poll)} / ${f(r.typed)} / floor ${f(r.floor)} ms]`);
    }
  } finally {
    await c.stop();
  }
  if (failed) process.exit(1);
}

main().catch((e) => { console.error(e); process.exit(1); });
