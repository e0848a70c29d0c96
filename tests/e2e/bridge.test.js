'use strict';
// The bridge through the real host in browser mode, driven by Chromium.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const http = require('node:http');
const { spawn } = require('node:child_process');
const { BUILD, tempBase, waitLine, startClient, launchBrowser, openPage } = require('../harness');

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

test('the shim numbers calls in turn and settles each with its own answer, in any order', async () => {
  const { page, problems, context } = await openPage(browser, client.url);
  await page.waitForSelector('html[data-ready="1"]');
  const got = await page.evaluate(async () => {
    // Hold the calls on the page side, then answer them as the host would.
    const real = window.__goCall;
    const sent = [];
    window.__goCall = (name, id, args) => { sent.push([name, id, args]); return Promise.resolve(null); };
    const order = [];
    const first = goState().then((v) => order.push(['first', v]), (e) => order.push(['first failed', e.message]));
    const second = goLang('en', 'extra').then((v) => order.push(['second', v]));
    const third = goStatus().then((v) => order.push(['third', v]), (e) => order.push(['third failed', e.message]));
    window.__goCall = real;
    const [[, n1], [, n2], [, n3]] = sent;
    __goResolve(n2, '', { v: 2 });
    await second;
    __goResolve(n2, 'late', null);   // no longer pending: nothing happens
    __goResolve(n3 + 100, '', 'never issued');
    __goResolve(n3, 'it failed', null);
    await third;
    __goResolve(n1, '', 'one');
    await first;
    return { sent, order };
  });
  const [[, n1]] = got.sent;
  assert.deepEqual(got.sent, [['goState', n1, []], ['goLang', n1 + 1, ['en', 'extra']], ['goStatus', n1 + 2, []]]);
  assert.deepEqual(got.order, [['second', { v: 2 }], ['third failed', 'it failed'], ['first', 'one']]);
  assert.deepEqual(problems, []);
  await context.close();
});

test('browser mode protocol: a call posted to /call is answered on /events', async () => {
  const events = await new Promise((resolve, reject) => {
    http.get(`${client.url}events`, (res) => resolve(res)).on('error', reject);
  });
  assert.equal(events.statusCode, 200);
  assert.match(events.headers['content-type'], /^text\/event-stream/);
  let text = '';
  const answered = new Promise((resolve) => {
    events.on('data', (d) => {
      text += d;
      if (text.includes('__goResolve(41,')) resolve();
    });
  });
  const r = await fetch(`${client.url}call`, { method: 'POST', body: '["goLang",41,["en"]]' });
  assert.equal(r.status, 204);
  await answered;
  events.destroy();
  assert.ok(text.includes('data: __goResolve(41,"",null)\n\n'), text);
});

// Runs zandrel with `args` below a fresh base folder until it ends by itself;
// a program that started serving instead would never end, so it is stopped.
async function runToEnd(args) {
  const base = tempBase();
  const child = spawn(path.join(BUILD, 'zandrel'), args, { env: { ...process.env, ZDL_BASE: base } });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  const kill = setTimeout(() => child.kill('SIGKILL'), 15000);
  const code = await new Promise((r) => child.once('exit', r));
  clearTimeout(kill);
  return { base, code, out, err };
}

test('a port that cannot be served is refused with a clear message', async () => {
  for (const port of ['70000', 'abc', '-1', '8080x', '']) {
    const args = ['--browser', '--port'];
    if (port !== '') args.push(port);
    const r = await runToEnd(args);
    assert.equal(r.code, 0, `${port}: ${r.out}`);
    assert.equal(r.out, '', port);
    assert.equal(r.err, `zandrel: --port needs a number from 0 to 65535 (0: any free port), not "${port}"\n`);
    assert.ok(!fs.existsSync(path.join(r.base, 'data')), `nothing made for ${port}`);
  }
});

test('the setup mode and --help end before any folder or window', async () => {
  const cases = [
    [['--setup', '--lang', 'de'], '{\n  "lang": "de"\n}'],
    [['--setup', '--lang', 'fr', '--lang', 'en', '--browser'], '{\n  "lang": "en"\n}'],
    [['--setup'], null],
    [['--setup', '--lang'], null],
  ];
  for (const [args, stored] of cases) {
    const r = await runToEnd(args);
    assert.equal(r.code, 0, args.join(' '));
    assert.equal(r.out + r.err, '', args.join(' '));
    assert.ok(!fs.existsSync(path.join(r.base, 'data', 'webview')), args.join(' '));
    const file = path.join(r.base, 'data', 'settings.json');
    if (stored === null) {
      assert.ok(!fs.existsSync(path.join(r.base, 'data')), args.join(' '));
    } else {
      assert.equal(fs.readFileSync(file, 'utf8'), stored, args.join(' '));
      assert.equal(fs.statSync(file).mode & 0o777, 0o600);
      assert.equal(fs.statSync(path.join(r.base, 'data')).mode & 0o777, 0o700);
    }
  }
  // Asking for help prints the usage and starts nothing: no folder, no window.
  for (const args of [['--help'], ['--browser', '-h']]) {
    const r = await runToEnd(args);
    assert.equal(r.code, 0, args.join(' '));
    assert.match(r.out, /^Usage: zandrel \[--browser\] \[--port N\]/, args.join(' '));
    assert.equal(r.err, '', args.join(' '));
    assert.ok(!fs.existsSync(path.join(r.base, 'data')), args.join(' '));
  }
  // "--setup" not first: the program starts as usual (without a display, in browser mode).
  const base = tempBase();
  const env = { ...process.env, ZDL_BASE: base };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(path.join(BUILD, 'zandrel'), ['--lang', 'en', '--setup'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  await waitLine(child, /^URL http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/$/, 'zandrel');
  assert.ok(fs.existsSync(path.join(base, 'data', 'webview')));
  assert.ok(!fs.existsSync(path.join(base, 'data', 'settings.json')));
  const ended = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  assert.equal(await ended, 0);  // a signal right after start-up still ends in order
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
