'use strict';
// The browser bridge under strain and service text that tries to break the
// page: several tabs at once, empty answers that keep their connection,
// request bodies past the cap, a restarted program found again by its open
// tab, and right-to-left overrides, long names and wide icons from the service.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { startClient, launchBrowser, openPage, tempBase } = require('../harness');
const { community, openServer } = require('./community');

const ART = path.join(__dirname, '..', '..', 'test-artifacts');

let client, browser;
before(async () => {
  client = await startClient();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await client?.stop();
});

// Sends one request on `agent`; resolves to the response and whether the
// socket was one kept from an earlier request.
function send(agent, url, { method = 'POST', body = '', headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, agent, headers }, (res) => {
      res.resume();
      res.on('end', () => resolve({ res, reused: req.reusedSocket }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('two tabs of one client each get their own answers, also across a reload of one', async () => {
  const context = await browser.newContext();
  const problems = [];
  const tabs = [];
  for (let i = 0; i < 2; i++) {
    const page = await context.newPage();
    page.on('pageerror', (e) => problems.push('pageerror: ' + e.message));
    await page.goto(client.url);
    await page.waitForSelector('html[data-ready="1"]');
    tabs.push(page);
  }
  // Calls in flight in both tabs at once, answered in any order.
  const many = (page) => page.evaluate(() => Promise.all(Array.from({ length: 20 }, () => goState())).then((r) => r.length));
  assert.deepEqual(await Promise.all(tabs.map(many)), [20, 20]);
  await tabs[0].reload();
  await tabs[0].waitForSelector('html[data-ready="1"]');
  assert.deepEqual(await Promise.all(tabs.map(many)), [20, 20]);
  assert.deepEqual(problems, []);
  await context.close();
});

test('empty answers say that they end their connection; call bodies without a length or past the cap are refused', async () => {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  for (const id of [7, 8]) {
    const r = await send(agent, `${client.url}call`, { body: `["goLang",${id},["en"]]` });
    assert.equal(r.res.statusCode, 204);
    assert.equal(r.res.headers.connection, 'close');
    assert.equal(r.reused, false);
  }
  agent.destroy();

  const big = await send(undefined, `${client.url}call`, { body: `["goLang",11,["${'x'.repeat(17 * 1024 * 1024)}"]]` });
  assert.equal(big.res.statusCode, 413);
  const chunked = await send(undefined, `${client.url}call`, { body: '["goLang",9,["en"]]', headers: { 'Transfer-Encoding': 'chunked' } });
  assert.equal(chunked.res.statusCode, 411);
  // The bridge goes on.
  const ok = await send(undefined, `${client.url}call`, { body: '["goLang",10,["en"]]' });
  assert.equal(ok.res.statusCode, 204);
});

test('a program restarted with the address handed over is found again by the open tab, which reloads', async () => {
  const base = tempBase();
  const one = await startClient({ base });
  try {
    const { page, context } = await openPage(browser, one.url);
    await page.waitForSelector('html[data-ready="1"]');
    await page.evaluate(() => { window.__before = 1; });
    await one.stop();
    const two = await startClient({ base, args: ['--port', String(one.port)], env: { ZDL_BROWSER_TOKEN: one.token } });
    try {
      assert.equal(two.url, one.url);
      await page.waitForFunction(() => window.__before === undefined && document.documentElement.dataset.ready === '1', null, { timeout: 30000 });
      assert.equal((await page.evaluate(() => goState())).version, '0.15.0');
    } finally {
      await two.stop();
    }
    await context.close();
  } finally {
    await one.stop();
  }
});

// What a service can put in its texts: a right-to-left override in a
// member-editable label, a community name without a break, an icon of many glyphs.
const RLO = '\u202e';
test('service text is isolated in its own direction, long names wrap or are cut with the full text on hover, the icon stays in its box', async () => {
  const longName = 'Nordlicht'.repeat(300);
  const c = await community({
    edit: (d) => {
      d.community.name = longName;
      const g = d.servers.find((s) => s.id === 'valheim-main');
      g.label = `${RLO}Nordwacht ${'W'.repeat(200)}`;
      g.icon = '🪓🧟🧪🪓🧟🧪🪓🧟';
    },
  });
  try {
    const { page } = c;
    for (const lang of ['en', 'de']) {
      if ((await page.evaluate(() => document.documentElement.lang)) !== lang) {
        await page.click('#hLang');
        await page.waitForFunction((l) => document.documentElement.lang === l, lang);
      }
      await page.waitForSelector('.tile[data-id="valheim-main"]');
      const look = await page.evaluate((rlo) => {
        const unisolated = [];
        const walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let n = walk.nextNode(); n; n = walk.nextNode()) {
          if (n.data.includes(rlo) && !n.parentElement.closest('bdi')) unisolated.push(n.parentElement.outerHTML.slice(0, 80));
        }
        const tile = document.querySelector('.tile[data-id="valheim-main"]');
        const name = tile.querySelector('.gname b');
        const icon = tile.querySelector('.gicon');
        return {
          unisolated,
          pageWidth: document.documentElement.scrollWidth,
          view: window.innerWidth,
          nameCut: name.scrollWidth > name.clientWidth,
          nameTip: name.querySelector('bdi').title,
          icon: [icon.getBoundingClientRect().width, getComputedStyle(icon).overflow],
          // The header's community name is cut, its full text on hover.
          who: [document.querySelector('#who').getBoundingClientRect().height,
            [...document.querySelectorAll('#who bdi')].some((b) => b.title.length === 2700 && b.scrollWidth > b.clientWidth)],
        };
      }, RLO);
      assert.deepEqual(look.unisolated, []);
      assert.ok(look.pageWidth <= look.view, `page ${look.pageWidth} px in a ${look.view} px window`);
      assert.ok(look.nameCut);
      assert.equal(look.nameTip, `${RLO}Nordwacht ${'W'.repeat(200)}`);
      assert.deepEqual(look.icon, [40, 'hidden']);
      assert.ok(look.who[0] < 60, `header name block ${look.who[0]} px high`);
      assert.ok(look.who[1], 'the long community name is cut with its full text on hover');
      fs.mkdirSync(ART, { recursive: true });
      await page.screenshot({ path: path.join(ART, `link-text-list-${lang}.png`) });

      // The detail view and a question that names the server.
      await openServer(page, 'valheim-main');
      await page.click('[data-act="gsAct"][data-a="stop"], [data-act="gsAct"][data-a="restart"], [data-act="gsAct"][data-a="update"]');
      await page.waitForSelector('.dlg-text');
      const inDialog = await page.evaluate((rlo) => {
        const t = document.querySelector('.dlg-text');
        const b = t.querySelector('bdi');
        return { isolated: !!b && b.textContent.includes(rlo), width: t.scrollWidth <= t.clientWidth && document.documentElement.scrollWidth <= window.innerWidth };
      }, RLO);
      assert.deepEqual(inDialog, { isolated: true, width: true });
      await page.screenshot({ path: path.join(ART, `link-text-detail-${lang}.png`) });
      await page.click('[data-no]');
      await page.click('#dBack');
    }
  } finally {
    await c.stop();
  }
});
