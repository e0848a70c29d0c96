'use strict';
// Bridge overhead in browser mode (Chromium against zandrel --browser): one
// bound call that does next to nothing (goState) from page to host and back —
// a POST to /call, the answer on the event stream — against the floor of one
// plain request to the same server that it answers at once (a malformed call,
// 400). The page alternates the two, one at a time, times each, and the
// medians are compared.
const { startClient, launchBrowser, openPage } = require('../tests/harness');

const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[n >> 1] : (s[n / 2 - 1] + s[n / 2]) / 2;
};

(async () => {
  const client = await startClient();
  const browser = await launchBrowser();
  try {
    const { page } = await openPage(browser, client.url);
    await page.waitForSelector('html[data-ready="1"]');
    const r = await page.evaluate(async () => {
      const WARM_UP = 100, PAIRS = 1000;
      const url = location.pathname.replace(/[^/]*$/, '') + 'call';
      const raw = async () => {
        const res = await fetch(url, { method: 'POST', body: 'x' });
        if (res.status !== 400) throw new Error('floor request answered ' + res.status);
      };
      const call = [], floor = [];
      for (let i = 0; i < WARM_UP + PAIRS; i++) {
        const t0 = performance.now();
        await goState();
        const t1 = performance.now();
        await raw();
        const t2 = performance.now();
        if (i >= WARM_UP) { call.push((t1 - t0) * 1000); floor.push((t2 - t1) * 1000); }
      }
      return { call, floor };
    });
    const call = median(r.call), floor = median(r.floor);
    console.log(`bridge in browser mode: a bound call takes ${(call / floor).toFixed(2)}x a bare request to the same server `
      + `(median of ${r.call.length} calls each: ${call.toFixed(0)} µs vs ${floor.toFixed(0)} µs)`);
  } finally {
    await browser.close();
    await client.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
