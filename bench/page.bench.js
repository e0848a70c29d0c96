'use strict';
// The page in Chromium through the real host in browser mode: the time from
// the page's start to the drawn join screen, and a language switch with its
// redraw. Each figure is a ratio to a floor measured in the same run: a bare
// round trip of the bound call that the step itself waits for.
const path = require('node:path');
const { startClient, launchBrowser } = require(path.join(__dirname, '..', 'tests', 'harness'));

const ROUNDS = 15;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const client = await startClient({ env: { LC_ALL: 'en_GB.UTF-8' } });
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext()).newPage();
    // The moment the page starts (all scripts loaded) and the moment the first screen stands.
    await page.addInitScript(() => {
      document.addEventListener('DOMContentLoaded', () => { window.__t0 = performance.now(); });
      new MutationObserver(() => {
        if (document.documentElement.dataset.ready && !window.__t1) window.__t1 = performance.now();
      }).observe(document, { attributes: true, subtree: true, attributeFilter: ['data-ready'] });
    });

    const boot = [];
    for (let i = 0; i < ROUNDS; i++) {
      await page.goto(client.url);
      await page.waitForSelector('html[data-ready="1"]');
      boot.push(await page.evaluate(() => window.__t1 - window.__t0));
    }

    const [state, lang, sw, draw] = await page.evaluate(async (n) => {
      const time = async (fn) => { const t = performance.now(); await fn(); return performance.now() - t; };
      const changed = () => new Promise((resolve) => {
        const h = document.querySelector('#main h2').textContent;
        const mo = new MutationObserver(() => {
          const now = document.querySelector('#main h2');
          if (now && now.textContent !== h) { mo.disconnect(); resolve(); }
        });
        mo.observe(document.querySelector('#main'), { childList: true, subtree: true });
      });
      const out = [[], [], [], []];
      for (let i = 0; i < n; i++) {
        out[0].push(await time(() => goState()));
        out[1].push(await time(() => goLang(LANG)));
        out[2].push(await time(() => { const c = changed(); document.querySelector('#hLang').click(); return c; }));
        out[3].push(await time(() => drawJoin()));
      }
      return out;
    }, ROUNDS * 2);

    const b = median(boot), s = median(state), l = median(lang), w = median(sw), d = median(draw);
    const f = (x) => x.toFixed(2);
    console.log(`page start → join screen drawn: ${f(b / s)} × a bare goState round trip (median ${f(b)} ms vs ${f(s)} ms)`);
    console.log(`language switch → join screen redrawn: ${f(w / l)} × a bare goLang round trip (median ${f(w)} ms vs ${f(l)} ms)`);
    console.log(`drawing the join screen alone: ${f(d / s)} × a bare goState round trip (median ${f(d)} ms)`);
  } finally {
    await browser.close();
    await client.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
