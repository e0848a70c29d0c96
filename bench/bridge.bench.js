'use strict';
// Bridge overhead in browser mode (Chromium against zandrel --browser): one
// bound call that does next to nothing (goState) from page to host and back —
// a POST to /call, the answer on the event stream — against the floor of one
// plain request to the same server that it answers at once (a malformed call,
// 400). Calls run one after another; rounds of each kind alternate, and the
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
      const N = 300, ROUNDS = 7;
      const url = location.pathname.replace(/[^/]*$/, '') + 'call';
      const raw = async () => {
        const res = await fetch(url, { method: 'POST', body: 'x' });
        if (res.status !== 400) throw new Error('floor request answered ' + res.status);
      };
      const perCall = async (f) => {
        const t = performance.now();
        for (let i = 0; i < N; i++) await f();
        return (performance.now() - t) * 1000 / N;
      };
      for (let i = 0; i < 100; i++) { await goState(); await raw(); }
      const call = [], floor = [];
      for (let r = 0; r < ROUNDS; r++) { call.push(await perCall(goState)); floor.push(await perCall(raw)); }
      return { call, floor };
    });
    const call = median(r.call), floor = median(r.floor);
    console.log(`bridge in browser mode: a bound call takes ${(call / floor).toFixed(2)}x a bare request to the same server `
      + `(median per call: ${call.toFixed(0)} µs vs ${floor.toFixed(0)} µs)`);
  } finally {
    await browser.close();
    await client.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
