'use strict';
// The bridge through the real host in browser mode, driven by Chromium.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const http = require('node:http');
const { startClient, launchBrowser, openPage } = require('../harness');

// fetch() will not send a foreign Host header; node:http does.
function rawRequest(method, url, headers) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers }, (res) => { res.resume(); resolve(res.statusCode); });
    req.on('error', reject);
    req.end();
  });
}

let client, browser;
before(async () => {
  client = await startClient();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await client?.stop();
});

test('the page boots and bound calls round-trip', async () => {
  const { page, problems, context } = await openPage(browser, client.url);
  await page.waitForSelector('html[data-ready="1"]');
  const st = await page.evaluate(() => goState());
  assert.equal(st.version, '0.15.0');
  assert.equal(st.account, false);
  // Two calls in flight settle with their own results.
  const [a, b] = await page.evaluate(() => Promise.all([goLang('de'), goState()]));
  assert.equal(a, null);
  assert.equal(b.version, '0.15.0');
  assert.equal(fs.readFileSync(path.join(client.base, 'data', 'settings.json'), 'utf8'), '{\n  "lang": "de"\n}');
  const err = await page.evaluate(() => goLang(42).then(() => 'resolved', (e) => e.message));
  assert.equal(err, 'goLang: argument 1: cannot decode number into a text');
  // The bound names exist before the page's own scripts, and local storage works.
  assert.equal(await page.evaluate(() => typeof goState + typeof __goResolve), 'functionfunction');
  assert.equal(await page.evaluate(() => { localStorage.setItem('k', 'v'); return localStorage.getItem('k'); }), 'v');
  assert.deepEqual(problems, []);
  await context.close();
});

test('browser mode refuses everything but its own paths', async () => {
  const base = `http://127.0.0.1:${client.port}/`;
  const cases = [
    ['GET', `${base}`, {}],
    ['GET', `${base}${'0'.repeat(32)}/`, {}],
    ['GET', `${client.url}nothing`, {}],
    ['GET', client.url, { Host: 'localhost:' + client.port }],
    ['GET', client.url, { Host: 'evil.example' }],
    ['POST', `${client.url}events`, {}],
    ['GET', `${client.url}call`, {}],
  ];
  for (const [method, url, headers] of cases) {
    const status = await rawRequest(method, url, headers);
    assert.equal(status, 403, `${method} ${url} ${JSON.stringify(headers)}`);
  }
  const r = await fetch(`${client.url}call`, { method: 'POST', body: '["goLang",99,["en"]]' });
  assert.equal(r.status, 204);
});
