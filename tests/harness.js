'use strict';
// Shared by the end-to-end, GUI and benchmark scripts: start the client in
// browser mode with a fresh base folder, and launch Debian's Chromium.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');

const BUILD = process.env.ZDL_BUILD || path.join(__dirname, '..', 'build');
const SOURCE = process.env.ZDL_SOURCE || path.join(__dirname, '..');

function tempBase(prefix = 'zdl-e2e-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Waits for a line of a child's standard output that matches re.
function waitLine(child, re, what, ms = 20000) {
  return new Promise((resolve, reject) => {
    const rl = readline.createInterface({ input: child.stdout });
    const t = setTimeout(() => reject(new Error(`${what}: no line matching ${re} within ${ms} ms`)), ms);
    rl.on('line', (line) => {
      const m = re.exec(line);
      if (m) { clearTimeout(t); resolve(m); }
    });
    child.once('exit', (code) => { clearTimeout(t); reject(new Error(`${what} ended with ${code}`)); });
  });
}

// The client in browser mode; resolves to { url, base, child, stop() }.
async function startClient({ base = tempBase(), env = {}, args = [] } = {}) {
  const child = spawn(path.join(BUILD, 'zandrel'), ['--browser', ...args], {
    env: { ...process.env, ZDL_BASE: base, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const m = await waitLine(child, /^URL (http:\/\/127\.0\.0\.1:(\d+)\/([0-9a-f]{32})\/)$/, 'zandrel');
  return {
    url: m[1], port: Number(m[2]), token: m[3], base, child,
    stderr: () => stderr,
    async stop() {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await new Promise((r) => child.once('exit', r));
    },
  };
}

const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-dev-shm-usage',
];

async function launchBrowser(opts = {}) {
  const { chromium } = require('playwright-core');
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    ...opts,
  });
}

// A page that fails the test on any console error, page error or CSP report.
async function openPage(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('pageerror: ' + e.message));
  await page.goto(url);
  return { page, context, problems };
}

// The assembled page as the host would serve it, for tests that stand in for
// the host themselves.
function assembledPage({ lang = 'en', nonce = 'n0nce' } = {}) {
  return fs.readFileSync(path.join(BUILD, 'generated', 'index.html'), 'utf8')
    .replaceAll('{{NONCE}}', nonce).replaceAll('{{LANG}}', lang).replaceAll('{{VERSION}}', '0.15.0').replaceAll('{{BUILD}}', 'test');
}

module.exports = { BUILD, SOURCE, CHROMIUM_ARGS, tempBase, waitLine, startClient, launchBrowser, openPage, assembledPage };
