'use strict';
// The simulated management service as a child process, and a client that
// has joined its demo community: shared by the end-to-end tests and the
// benchmarks of the servers section.
const { spawn, execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');
const { BUILD, tempBase, startClient, launchBrowser, openPage } = require('../harness');

// zandrel-sim with a fresh demo community; resolves to
// { port, invitation, state, command(line), stop() }.
function startSim({ state = tempBase('zdl-sim-'), args = [] } = {}) {
  const exe = path.join(BUILD, 'zandrel-sim');
  const child = spawn(exe, ['--state', state, '--invite', '--auto-approve', '0', ...args], {
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  return new Promise((resolve, reject) => {
    let port = 0;
    const t = setTimeout(() => reject(new Error('zandrel-sim did not start: ' + stderr)), 20000);
    const rl = readline.createInterface({ input: child.stdout });
    rl.on('line', (line) => {
      const m = /^PORT (\d+)$/.exec(line);
      if (m) port = Number(m[1]);
      if (line.startsWith('ZDL1-') && port) {
        clearTimeout(t);
        resolve({
          port, state, invitation: line.trim(), child,
          // An operator command through the running service; its answer text.
          command: (cmd) => new Promise((res, rej) => {
            execFile(exe, ['--state', state, ...cmd.split(' ')], (err, out, errOut) => (err ? rej(new Error(errOut || err.message)) : res(out)));
          }),
          async stop() {
            if (child.exitCode !== null) return;
            child.kill('SIGTERM');
            await new Promise((r) => child.once('exit', r));
          },
        });
      }
    });
    child.once('exit', (code) => { clearTimeout(t); reject(new Error(`zandrel-sim ended with ${code}: ${stderr}`)); });
  });
}

const PASSWORD = 'demo-pass-1234';

// Joins the page with the invitation and waits until the server tiles show.
async function join(page, invitation) {
  await page.waitForSelector('#jInv');
  await page.fill('#jInv', invitation);
  await page.fill('#jPw', PASSWORD);
  await page.fill('#jPw2', PASSWORD);
  await page.click('#jGo');
  // Approval comes at once; a status check that ran just before it shows the
  // waiting screen, whose button checks again.
  for (let i = 0; i < 20; i++) {
    const which = await Promise.race([
      page.waitForSelector('.tile', { timeout: 15000 }).then(() => 'tiles'),
      page.waitForSelector('#pChk', { timeout: 15000 }).then(() => 'pending'),
    ]);
    if (which === 'tiles') return;
    await page.waitForTimeout(300);
    await page.click('#pChk').catch(() => {});
  }
  throw new Error('no server tiles after joining');
}

// A fresh state folder whose community edit(state) changed first: the
// service seeds it once, then the test's changes go into its state file.
async function seeded(edit) {
  const state = tempBase('zdl-sim-');
  const first = await startSim({ state });
  await first.stop();
  const file = path.join(state, 'state.json');
  const data = JSON.parse(fs.readFileSync(file, 'utf8'));
  edit(data);
  fs.writeFileSync(file, JSON.stringify(data, null, 2) + '\n', { mode: 0o600 });
  return state;
}

// A browser page of a client that joined a fresh simulated community.
async function community({ simArgs = [], edit = null } = {}) {
  const state = edit ? await seeded(edit) : undefined;
  const sim = await startSim({ state, args: simArgs });
  const client = await startClient();
  const browser = await launchBrowser();
  const { page, problems, context } = await openPage(browser, client.url);
  await join(page, sim.invitation);
  const fingerprint = await page.evaluate(() => goState().then((s) => s.fingerprint));
  return {
    sim, client, browser, page, problems, context, fingerprint,
    async stop() {
      await browser.close().catch(() => {});
      await client.stop();
      await sim.stop();
    },
  };
}

// Opens a server's detail view on a tab, from wherever the servers screen stands.
async function openServer(page, id, tab = 'status') {
  if (await page.$('#dBack')) await page.click('#dBack');
  await page.click(`.tile[data-id="${id}"]`);
  await page.waitForSelector('#dLeft');
  if (tab !== 'status') await page.click(`#dTabs [data-tab="${tab}"]`);
  await page.waitForSelector(`#dTabs [data-tab="${tab}"].sel`);
}

// Records every remote call the page makes from now on, with its parameters
// as sent (window.__sent) and once settled (window.__settled). A test may
// fail calls — window.__fail = (op, params) → the error text, or false to
// send it — and hold them back — window.__hold = (op, params) → true keeps
// the call in window.__held until the test calls the function kept there.
// Answers a reader of the parameters sent for an operation, for one server
// when an id is given.
async function recordCalls(page) {
  await page.evaluate(() => {
    window.__sent = [];
    window.__settled = [];
    window.__fail = null;
    window.__hold = null;
    window.__held = [];
    // Wrapped once: a second recorder in the same page records each call once too.
    const call = window.__unrecordedGoCall || (window.__unrecordedGoCall = window.goCall);
    window.goCall = (op, p) => {
      const params = JSON.parse(JSON.stringify(p));
      window.__sent.push([op, params]);
      const failed = window.__fail && window.__fail(op, p);
      if (failed) return Promise.reject(new Error(failed));
      const go = () => {
        const r = call(op, p);
        const done = () => window.__settled.push([op, params]);
        r.then(done, done);
        return r;
      };
      if (window.__hold && window.__hold(op, p)) return new Promise((res) => window.__held.push(() => res(go())));
      return go();
    };
  });
  return (op, id) => page.evaluate(([o, gid]) => window.__sent
    .filter(([name, p]) => name === o && (!gid || (p && p.id === gid))).map(([, p]) => p), [op, id || '']);
}

// Switches the page's language through the header button, if it is not the
// one asked for, and waits until the page has drawn itself in it.
async function setLang(page, lang) {
  if ((await page.evaluate(() => LANG)) !== lang) await page.click('#hLang');
  await page.waitForFunction((l) => LANG === l && $('#hLang').textContent === T[l].lang, lang);
}

// Clicks a way out of a place, discarding whatever work an earlier step left
// unsaved there: the page itself tells whether this click is going to ask, so
// a question that comes late on a loaded machine is still answered.
async function leaveDiscarding(page, sel) {
  const asks = await page.evaluate((s) => {
    const el = document.querySelector(s);
    if (!el) return false;
    if (el.dataset.act === 'fClose') return !!(S.files && S.files.edit && fDirty(S.files));
    return unsavedWork(el);
  }, sel);
  await page.click(sel);
  if (!asks) return;
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('.dlg', { state: 'detached' });
}

// Presses Tab (Shift+Tab where the focus stands after the target) until the
// focus stands on an element that matches sel; false when it does not get
// there within limit presses. A target not drawn yet is waited for.
async function tabTo(page, sel, limit = 80) {
  for (let i = 0; i < limit; i++) {
    const where = await page.evaluate((s) => {
      const a = document.activeElement;
      if (a && a.matches(s)) return 'there';
      const t = document.querySelector(s);
      if (!t) return 'missing';
      if (!a || a === document.body) return 'before';
      return a.compareDocumentPosition(t) & Node.DOCUMENT_POSITION_PRECEDING ? 'after' : 'before';
    }, sel);
    if (where === 'there') return true;
    if (where === 'missing') await page.waitForSelector(sel);
    else await page.keyboard.press(where === 'after' ? 'Shift+Tab' : 'Tab');
  }
  return false;
}

module.exports = { startSim, join, community, openServer, recordCalls, setLang, leaveDiscarding, tabTo, PASSWORD };
