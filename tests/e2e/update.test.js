'use strict';
// The self-update end to end: a later build published on zandrel-sim, the
// update button pressed in the page of a locked client, the download's
// progress, and the restart into the new version, for both layouts.
const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { BUILD, tempBase, launchBrowser, openPage } = require('../harness');

const NEXT = path.join(BUILD, 'tests', 'zandrel-next');

// Every line a stream brings, and a way to wait for the next one that matches.
function lineLog(stream, what) {
  const lines = [];
  const waiting = [];
  let used = 0;
  readline.createInterface({ input: stream }).on('line', (line) => {
    lines.push(line);
    for (const w of [...waiting]) w();
  });
  return {
    lines,
    next(re, ms = 30000) {
      return new Promise((resolve, reject) => {
        const look = () => {
          for (; used < lines.length; used++) {
            const m = re.exec(lines[used]);
            if (m) {
              used++;
              waiting.splice(waiting.indexOf(look), 1);
              clearTimeout(t);
              resolve(m);
              return;
            }
          }
        };
        const t = setTimeout(() => {
          waiting.splice(waiting.indexOf(look), 1);
          reject(new Error(`${what}: no line matching ${re} within ${ms} ms; got:\n${lines.join('\n')}`));
        }, ms);
        waiting.push(look);
        look();
      });
    },
  };
}

// Processes to end after the tests: children, and the restarted programs
// found by their executable.
const cleanups = [];
after(async () => {
  for (const c of cleanups.reverse()) await c();
});

async function startSim(publishFile, version, starterFile) {
  const state = tempBase('zdl-sim-');
  const args = ['--state', state, '--invite', '--publish', publishFile, version];
  if (starterFile) args.push('--publish-starter', starterFile);
  const child = spawn(path.join(BUILD, 'zandrel-sim'), args, { stdio: ['pipe', 'pipe', 'inherit'] });
  cleanups.push(() => stopChild(child));
  const out = lineLog(child.stdout, 'zandrel-sim');
  await out.next(/^PORT \d+$/);
  const [invite] = await out.next(/^ZDL1-\S+$/);
  return { invite };
}

function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((r) => { child.once('exit', r); child.kill('SIGTERM'); });
}

// The process whose executable is `exe`; 0 when none runs.
function pidOf(exe) {
  for (const p of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      if (fs.readlinkSync(`/proc/${p}/exe`) === exe) return Number(p);
    } catch { /* gone or not ours */ }
  }
  return 0;
}

function killLater(exe) {
  cleanups.push(() => {
    const pid = pidOf(exe);
    if (pid) process.kill(pid, 'SIGTERM');
  });
}

// Starts `exe` as a member would, without ZDL_BASE and without a display (so
// in browser mode); its standard output stays readable after it restarted.
function startProgram(exe) {
  const env = { ...process.env, LANG: 'C' };
  delete env.ZDL_BASE;
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(exe, ['--browser'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  cleanups.push(() => stopChild(child));
  return { child, out: lineLog(child.stdout, path.basename(exe)) };
}

const URL_LINE = /^URL (http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/)$/;

// Joins with the invitation, locks, and shows the locked screen: the update
// runs on the guest key.
async function lockedPage(browser, url, invite) {
  const p = await openPage(browser, url);
  await p.page.waitForSelector('html[data-ready="1"]');
  await p.page.evaluate((inv) => goJoin(inv, 'correct horse', 'correct horse'), invite);
  await p.page.evaluate(() => goLock());
  await p.page.reload();
  await p.page.waitForSelector('#uPw').catch(async (e) => {
    throw new Error(`${e.message}\npage: ${await p.page.content()}\nproblems: ${p.problems}`);
  });
  assert.equal((await p.page.evaluate(() => goState())).unlocked, false);
  return p;
}

// Presses the update button and the dialog's button; answers the texts the
// dialog's button showed until the restart was announced.
async function pressUpdate(page) {
  const btn = page.locator('#hUpd');
  await btn.waitFor({ state: 'visible' });
  assert.equal(await btn.textContent(), '⬆ Update 0.16.0 available');
  await btn.click();
  await page.waitForSelector('#upGo');
  await page.evaluate(() => {
    window.__texts = [];
    const go = document.querySelector('#upGo');
    new MutationObserver(() => window.__texts.push(go.textContent)).observe(go, { childList: true, characterData: true, subtree: true });
  });
  await page.click('#upGo');
  await page.waitForFunction(() => document.querySelector('#upGo').textContent === 'Done – Zandrel restarts …', null, { timeout: 120000 });
  return page.evaluate(() => window.__texts);
}

function exited(child) {
  if (child.exitCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((r) => child.once('exit', (code) => r(code)));
}

function ls(dir) {
  return fs.readdirSync(dir).sort();
}

function checkProgress(texts) {
  const pct = texts.map((t) => /^Loading … (\d+) %$/.exec(t)).filter(Boolean).map((m) => Number(m[1]));
  assert.ok(pct.length >= 2, `progress shown: ${texts.join(' | ')}`);
  for (let i = 1; i < pct.length; i++) assert.ok(pct[i] >= pct[i - 1], `progress goes up: ${pct}`);
  assert.equal(pct[pct.length - 1], 100);
}

test('installed layout: update from the page, restart through the starter, clean-up at the next start', async () => {
  const prefix = tempBase('zdl-installed-');
  execFileSync('cmake', ['--install', BUILD, '--prefix', prefix], { env: { ...process.env, ZDL_MENU_DIR: '' }, stdio: 'ignore' });
  const app = path.join(prefix, 'App');
  assert.deepEqual(ls(app), ['0.15.0']);
  for (const v of ['0.13.0', '0.14.0']) {
    fs.mkdirSync(path.join(app, v));
    fs.writeFileSync(path.join(app, v, 'Zandrel-App'), 'an old version');
  }
  // The service publishes a starter that differs from the installed one.
  const pub = tempBase('zdl-pub-');
  const oldStarter = fs.readFileSync(path.join(prefix, 'Zandrel'));
  const newStarter = Buffer.concat([oldStarter, Buffer.from('\n# published with 0.16.0\n')]);
  fs.writeFileSync(path.join(pub, 'Zandrel'), newStarter);
  const sim = await startSim(NEXT, '0.16.0', path.join(pub, 'Zandrel'));

  const { child, out } = startProgram(path.join(prefix, 'Zandrel'));
  const [, url] = await out.next(URL_LINE);
  killLater(path.join(app, '0.15.0', 'Zandrel-App'));
  // The first start kept the newest older version only.
  assert.deepEqual(ls(app), ['0.14.0', '0.15.0']);
  assert.ok(fs.existsSync(path.join(prefix, 'data', 'webview')), 'data below the installation');

  const browser = await launchBrowser();
  cleanups.push(() => browser.close());
  const { page, problems } = await lockedPage(browser, url, sim.invite);
  fs.mkdirSync(path.join(app, '0.17.0.part'));  // an interrupted install, for the next start to remove
  checkProgress(await pressUpdate(page));
  // Until the old program ends; then its page loses the connection.
  assert.deepEqual(problems, []);
  assert.equal(await exited(child), 0);

  // Written before the old program ended: the version folder and the starter.
  killLater(path.join(app, '0.16.0', 'Zandrel-App'));
  assert.ok(fs.readFileSync(path.join(app, '0.16.0', 'Zandrel-App')).equals(fs.readFileSync(NEXT)));
  assert.ok(fs.readFileSync(path.join(prefix, 'Zandrel')).equals(newStarter));

  // The new version comes up through the starter, on the same output.
  const [, url2] = await out.next(URL_LINE);
  const pid = pidOf(path.join(app, '0.16.0', 'Zandrel-App'));
  assert.ok(pid > 0, 'the new version runs from its folder');
  assert.equal(fs.readlinkSync(`/proc/${pid}/cwd`), prefix);
  const p2 = await openPage(browser, url2);
  await p2.page.waitForSelector('html[data-ready="1"]');
  assert.equal((await p2.page.evaluate(() => goState())).version, '0.16.0');
  assert.deepEqual(ls(app), ['0.15.0', '0.16.0']);
  assert.ok(!fs.existsSync(path.join(prefix, 'Zandrel.old')), 'the previous starter is removed at the next start');
  // Nothing newer for 0.16.0: no update offered.
  await p2.page.waitForSelector('#uPw');
  assert.equal((await p2.page.evaluate(() => goUpdateInfo())).newer, false);
  assert.deepEqual(p2.problems, []);
  process.kill(pid, 'SIGTERM');
});

test('single-file layout: the executable is replaced in place, ".old" until the new one starts', async () => {
  const dir = tempBase('zdl-single-');
  const exe = path.join(dir, 'zandrel');
  fs.copyFileSync(path.join(BUILD, 'zandrel'), exe);
  fs.chmodSync(exe, 0o755);
  const original = fs.readFileSync(exe);
  const sim = await startSim(NEXT, '0.16.0');

  const { child, out } = startProgram(exe);
  const [, url] = await out.next(URL_LINE);
  killLater(exe);
  const browser = await launchBrowser();
  cleanups.push(() => browser.close());
  const { page, problems } = await lockedPage(browser, url, sim.invite);
  checkProgress(await pressUpdate(page));
  assert.deepEqual(problems, []);
  assert.equal(await exited(child), 0);

  // The old program has ended, the new one waits to start: both files are there.
  assert.ok(fs.readFileSync(exe).equals(fs.readFileSync(NEXT)));
  assert.ok(fs.readFileSync(exe + '.old').equals(original));
  assert.ok(!fs.existsSync(exe + '.new'));

  // The new version serves the same address, and the page left open on
  // "restarts …" finds it and reloads into it.
  const [, url2] = await out.next(URL_LINE);
  assert.equal(url2, url);
  await page.waitForFunction(() => !document.querySelector('#upGo') && document.documentElement.dataset.ready === '1', null, { timeout: 30000 });
  assert.equal((await page.evaluate(() => goState())).version, '0.16.0');
  const p2 = await openPage(browser, url2);
  await p2.page.waitForSelector('html[data-ready="1"]');
  assert.equal((await p2.page.evaluate(() => goState())).version, '0.16.0');
  assert.ok(!fs.existsSync(exe + '.old'), 'the new version removed ".old"');
  assert.deepEqual(p2.problems, []);
});
