'use strict';
// The access screens end to end: Chromium drives the client in browser mode,
// and the client talks real SSH to zandrel-sim. Join with the service's
// invitation, wait for approval with the fingerprint shown, reach the main
// view, lock, a wrong password, unlock, and forget with the confirmation word.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { BUILD, tempBase, startClient, launchBrowser } = require('../harness');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

// zandrel-sim on a free port with a fresh state; resolves to
// { port, invitation, command(line) → answer, stop() }.
async function startSim() {
  const state = tempBase('zdl-e2e-sim-');
  const child = spawn(path.join(BUILD, 'zandrel-sim'), ['--state', state, '--invite'], { stdio: ['pipe', 'pipe', 'pipe'] });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  const seen = [];
  lines.on('line', (l) => {
    seen.push(l);
    for (const w of waiting.splice(0)) w();
  });
  const line = (re, ms = 20000) => new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error(`zandrel-sim: no line matching ${re}; got ${seen.join(' | ')}`)), ms);
    const look = () => {
      const i = seen.findIndex((l) => re.test(l));
      if (i < 0) return waiting.push(look);
      clearTimeout(t);
      resolve(seen.splice(0, i + 1)[i]);
    };
    look();
  });
  const port = Number((await line(/^PORT \d+$/)).split(' ')[1]);
  const invitation = await line(/^ZDL1-/);
  return {
    port,
    invitation,
    async command(cmd, answer) {
      child.stdin.write(cmd + '\n');
      return line(answer);
    },
    async stop() {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => child.once('exit', r));
      }
      fs.rmSync(state, { recursive: true, force: true });
    },
  };
}

async function open(client) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('pageerror: ' + e.message));
  await page.goto(client.url);
  await page.waitForSelector('html[data-ready="1"]');
  return { page, context, problems };
}

// A bound function through the page's bridge: "ok" or the error's text.
const viaBridge = (page, name, ...args) => page.evaluate(([n, a]) =>
  hostCall(n, ...a).then(() => 'ok', (e) => (e instanceof Error ? e.message : String(e))), [name, args]);

test('join, wait for approval, main view, lock, wrong password, unlock, forget', async (t) => {
  const sim = await startSim();
  t.after(() => sim.stop());
  const client = await startClient({ env: { LC_ALL: 'en_GB.UTF-8' } });
  t.after(() => client.stop());
  const { page, context, problems } = await open(client);
  t.after(() => context.close());
  const account = () => JSON.parse(fs.readFileSync(path.join(client.base, 'data', 'account.json'), 'utf8'));
  const pw = 'Sieben Zwerge 7';

  // The join form: first two different passwords, then the real join.
  assert.equal(await page.textContent('#main h2'), 'Welcome to Zandrel');
  await page.fill('#jInv', sim.invitation.replace(/(.{40})/g, '$1\n  ')); // wrapped by a mail program
  await page.fill('#jPw', pw);
  await page.fill('#jPw2', pw + '!');
  await page.click('#jGo');
  await page.waitForSelector('#jErr .err');
  assert.equal(await page.textContent('#jErr'), 'The two passwords differ');
  assert.equal(fs.existsSync(path.join(client.base, 'data', 'account.json')), false);

  await page.fill('#jPw2', pw);
  await page.click('#jGo');
  await page.waitForSelector('.fp');
  assert.equal(await page.textContent('#main h2'), '⏳ Waiting for approval');
  const fp = await page.textContent('.fp');
  assert.match(fp, /^SHA256:[A-Za-z0-9+/]{43}$/);
  const acc = account();
  assert.equal(acc.fingerprint, fp);
  assert.equal(acc.host, '127.0.0.1');
  assert.equal(acc.port, sim.port);
  assert.match(acc.key, /^-----BEGIN OPENSSH PRIVATE KEY-----\n/);
  assert.equal(JSON.stringify(acc).includes(pw), false, 'the password is stored nowhere');

  // The operator approves; the check reaches the main view.
  await sim.command(`approve ${fp}`, / is /);
  await page.click('#pChk');
  await page.waitForSelector('#nav:not([hidden])');
  assert.match(await page.textContent('#who'), /^Demo · /);
  assert.ok(await page.isVisible('#hLock'));

  // Locked: the stored name and community, and no member line.
  await page.click('#hLock');
  await page.waitForSelector('#uPw');
  assert.equal(await page.textContent('#main h2'), '🔒 Zandrel is locked');
  assert.match(await page.textContent('#main .card'), /Demo · .+ · 127\.0\.0\.1/);
  assert.equal(await page.isHidden('#nav'), true);
  assert.equal(await viaBridge(page, 'goCall', 'gs.list', null), 'Locked – please enter your password');

  // A wrong password: the button stays disabled until the answer, a second later.
  await page.fill('#uPw', 'not the password');
  await page.click('#uGo');
  assert.equal(await page.isDisabled('#uGo'), true);
  await page.waitForSelector('#uErr .err');
  assert.equal(await page.textContent('#uErr'), 'Wrong password');
  assert.equal(await page.isDisabled('#uGo'), false);

  // A reload while a call is on its way: its late answer never settles a
  // call of the new page, whose call numbers start from 1 again.
  await page.evaluate(() => { goUnlock('still not it').catch(() => {}); });
  await page.reload();
  await page.waitForSelector('#uPw');
  const settled = await page.evaluate(() => new Promise((resolve) => {
    const seen = [];
    const resolveCall = window.__goResolve;
    window.__goResolve = (id, err, val) => { seen.push(err); resolveCall(id, err, val); };
    setTimeout(() => resolve(seen), 3000);
  }));
  assert.ok(!settled.includes('Wrong password'), JSON.stringify(settled));

  await page.fill('#uPw', pw);
  await page.click('#uGo');
  await page.waitForSelector('#nav:not([hidden])');
  assert.deepEqual(await page.evaluate(() => hostCall('goState').then((s) => [s.account, s.unlocked])), [true, true]);

  // Forget: only the word of the current language counts.
  assert.equal(await viaBridge(page, 'goForget', 'delete'), 'To remove, please type DELETE');
  assert.equal(await viaBridge(page, 'goForget', 'LÖSCHEN'), 'To remove, please type DELETE');
  assert.equal(fs.existsSync(path.join(client.base, 'data', 'account.json')), true);
  assert.equal(await viaBridge(page, 'goForget', '  DELETE '), 'ok');
  assert.equal(fs.existsSync(path.join(client.base, 'data', 'account.json')), false);
  await page.reload();
  await page.waitForSelector('html[data-ready="1"]');
  assert.equal(await page.textContent('#main h2'), 'Welcome to Zandrel');

  // The spent invitation does not work a second time.
  await page.fill('#jInv', sim.invitation);
  await page.fill('#jPw', pw);
  await page.fill('#jPw2', pw);
  await page.click('#jGo');
  await page.waitForSelector('#jErr .err');
  assert.equal(await page.textContent('#jErr'), 'Invitation code invalid, expired or already used');
  assert.deepEqual(problems, []);
});
