'use strict';
// The walk: every screen of the page, in German and in English, at the
// default window (1240 × 820) and at a small one (800 × 600), held to one set
// of rules. Layout: no button, tab or label broken inside a word, nothing cut
// off without a way to reach it, no sideways overflow of the page, an
// ellipsis keeps the full text on hover. Texts: no catalogue key, no
// "undefined", "NaN", "null" or "[object", dates, decimals and counts of one
// in the page's language. Accessibility: axe-core's serious and critical
// findings, dialogs that keep the focus inside. One service, one client and
// one browser serve the whole walk; a finding names the screen, the element
// and the rule, and the screen's picture goes to test-artifacts/.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startClient, launchBrowser, openPage } = require('../harness');
const { startSim, join, openServer, setLang, tabTo: tabToOn, PASSWORD } = require('./community');

const ARTIFACTS = path.join(__dirname, '..', '..', 'test-artifacts');

const AXE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// Runs inside the page. rules: which groups to check ('layout', 'text').
/* global T, WT, MT, LANG */
function pageCheck(rules) {
  const found = [];
  const name = (el) => {
    if (!(el instanceof Element)) return String(el);
    let s = el.tagName.toLowerCase();
    if (el.id) s += '#' + el.id;
    for (const c of el.classList) s += '.' + c;
    if (el.dataset.act) s += `[data-act=${el.dataset.act}]`;
    const t = (el.textContent || '').replace(/\s+/g, ' ').trim();
    if (t) s += ` "${t.length > 40 ? t.slice(0, 40) + '…' : t}"`;
    return s;
  };
  const add = (rule, el, detail = '') => found.push({ rule, el: name(el), detail });
  const shown = (el) => {
    if (!el.getClientRects().length) return false;
    const cs = getComputedStyle(el);
    return cs.visibility !== 'hidden';
  };
  // Service text and what the member typed: words that are not the page's own.
  const foreign = (el) => !!el.closest('pre, textarea, code, input, select, .con, .mono, bdi, [contenteditable], .fp, .chip');

  if (rules.includes('layout')) {
    // 1. No button, tab or label breaks inside a word. Words run inside one
    // text node; separate nodes are separate boxes.
    const word = /[\p{L}\p{N}]/u;
    const r = document.createRange();
    const brokenAt = (el) => {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        let prev = null;
        const s = n.data;
        for (let i = 0; i < s.length; i++) {
          const code = s.charCodeAt(i);
          if (code >= 0xdc00 && code <= 0xdfff) continue;
          const wide = code >= 0xd800 && code <= 0xdbff ? 2 : 1;
          const ch = s.slice(i, i + wide);
          if (!word.test(ch)) { prev = null; continue; }
          r.setStart(n, i);
          r.setEnd(n, i + wide);
          const box = r.getBoundingClientRect();
          if (!box.width) continue;
          if (prev && box.top >= prev.bottom - 2) return `breaks between "${prev.ch}" and "${ch}"`;
          prev = { ch, bottom: box.bottom };
        }
      }
      return '';
    };
    for (const el of document.querySelectorAll('button, [role=tab], [role=button], label, .badge, .chip, th')) {
      if (!shown(el)) continue;
      r.selectNodeContents(el);
      const lines = new Set([...r.getClientRects()].filter((x) => x.width > 0).map((x) => Math.round(x.top)));
      if (lines.size < 2) continue;
      const at = brokenAt(el);
      if (at) add('word-broken', el, at);
    }
    // An icon button names what it does: a control whose text has no letter
    // or digit (✕, ⬇, 👁, ⧉) needs an aria-label.
    for (const el of document.querySelectorAll('button, [role=button], [role=tab], a[href]')) {
      if (!shown(el) || el.closest('[aria-hidden=true]')) continue;
      const t = el.textContent || '';
      if (word.test(t) || el.getAttribute('aria-label') || el.getAttribute('aria-labelledby')) continue;
      add('icon-without-name', el);
    }
    // 2. Nothing overflows the page sideways.
    const root = document.scrollingElement;
    if (root.scrollWidth > root.clientWidth + 1) {
      let worst = null;
      for (const el of document.body.querySelectorAll('*')) {
        const b = el.getBoundingClientRect();
        if (b.right > root.clientWidth + 1 && (!worst || el.contains(worst) === false)) worst = el;
      }
      add('page-overflow', worst || document.body, `${root.scrollWidth} px wide in a ${root.clientWidth} px window`);
    }
    // 3. No control cut off by a container that cannot scroll to it, or by
    // the window where the window cannot scroll (the fixed layers).
    const controls = 'button, input, select, textarea, a[href], [role=tab], [role=button], [tabindex="0"], canvas';
    for (const el of document.querySelectorAll(controls)) {
      if (!shown(el) || el.closest('[aria-hidden=true]')) continue;
      const b = el.getBoundingClientRect();
      if (b.width < 1 || b.height < 1) continue;
      let fixed = false;
      for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
        const cs = getComputedStyle(a);
        if (cs.position === 'fixed') fixed = true;
        const clipX = cs.overflowX === 'hidden' || cs.overflowX === 'clip';
        const clipY = cs.overflowY === 'hidden' || cs.overflowY === 'clip';
        if (!clipX && !clipY && cs.overflowX === 'visible' && cs.overflowY === 'visible') continue;
        const ab = a.getBoundingClientRect();
        const outX = b.left < ab.left - 1 || b.right > ab.right + 1;
        const outY = b.top < ab.top - 1 || b.bottom > ab.bottom + 1;
        if ((clipX && outX) || (clipY && outY)) {
          add('cut-off', el, `by ${name(a).split(' "')[0]}`);
          break;
        }
        if (outX || outY) break; // a scrolling box: reachable by scrolling it
      }
      if (fixed && (b.bottom > innerHeight + 1 || b.right > innerWidth + 1 || b.top < -1 || b.left < -1)) {
        add('cut-off', el, 'by the window');
      }
    }
    // 4. A text cut short carries its full text on hover.
    for (const el of document.body.querySelectorAll('*')) {
      const wide = el.scrollWidth > el.clientWidth + 1;
      if ((!wide && el.scrollHeight <= el.clientHeight + 1) || !el.clientWidth) continue;
      const cs = getComputedStyle(el);
      // Written sideways (a rotated heading), the text runs down the box.
      if (!wide && !cs.writingMode.startsWith('vertical')) continue;
      if (cs.textOverflow !== 'ellipsis' || cs.overflowX === 'visible' || !shown(el)) continue;
      const tip = el.closest('[title]') || el.querySelector('[title]');
      if (!tip || !tip.title.trim()) add('ellipsis-without-title', el);
    }
  }

  if (rules.includes('text')) {
    const keys = new Set();
    for (const t of [T.de, T.en]) for (const k of Object.keys(t)) if (/[_]/.test(k)) keys.add(k);
    const prefixes = new Set([...keys].map((k) => k.split('_')[0] + '_'));
    const rawKey = (s) => {
      for (const tok of s.match(/\b[a-z][a-z0-9]*_[a-z0-9_]+\b/g) || []) {
        if (keys.has(tok) || prefixes.has(tok.split('_')[0] + '_')) return tok;
      }
      return '';
    };
    const bad = /\bundefined\b|\bNaN\b|\bnull\b|\[object /;
    const de = LANG === 'de';
    // A version number (mod-1.2.2024) is no date.
    const wrongDate = de ? /(?<![\w./-])\d{1,2}\/\d{1,2}\/\d{2,4}(?![\w./])/ : /(?<![\w.-])\d{1,2}\.\d{1,2}\.\d{4}(?![\w.])/;
    const wrongDecimal = de ? /\b\d+\.\d+\s?%/ : /\b\d+,\d+\s?%/;
    const onePlural = de ? /(^|[^\d.,])1 (Sorten|Dateien|Einträge|Mods|Rollen|Befehle|Befunde|Artikel|Spieler:innen)\b/ : /(^|[^\d.,])1 ([a-z]+s)\b/;
    const look = (s, el) => {
      if (!s) return;
      const m = bad.exec(s);
      if (m) add('bad-text', el, `"${m[0]}" in "${s.trim().slice(0, 60)}"`);
      if (foreign(el)) return;
      const k = rawKey(s);
      if (k) add('raw-key', el, k);
      const d = wrongDate.exec(s);
      if (d) add('date-style', el, d[0]);
      const n = wrongDecimal.exec(s);
      if (n) add('number-style', el, n[0]);
      const p = onePlural.exec(s);
      if (p && !/ss$/.test(p[2])) add('plural-for-one', el, p[0].trim());
    };
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const el = n.parentElement;
      if (!el || !n.data.trim() || el.closest('script, style, pre, textarea, .con') || !shown(el)) continue;
      look(n.data, el);
    }
    for (const el of document.body.querySelectorAll('[title], [aria-label], [placeholder], [alt]')) {
      if (!shown(el) && !el.closest('[role=dialog]')) continue;
      for (const a of ['title', 'aria-label', 'placeholder', 'alt']) if (el.hasAttribute(a)) look(el.getAttribute(a), el);
    }
  }
  return found;
}

// axe-core once in the page (the page's policy forbids scripts without its
// nonce; an evaluation through the debugging protocol is not held to it).
async function injectAxe(page) {
  if (await page.evaluate(() => typeof window.axe === 'object')) return;
  await page.evaluate(AXE);
}

// axe's serious and critical violations as findings.
async function axeCheck(page) {
  await injectAxe(page);
  const res = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'], iframes: false });
    return r.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .flatMap((v) => v.nodes.map((n) => ({ rule: 'axe:' + v.id, el: n.target.join(' ') + (n.html ? ' ' + n.html.slice(0, 90) : ''), detail: (n.failureSummary || v.help).split('\n').slice(0, 2).join(' ') })));
  });
  return res;
}

// ---- the walk ----------------------------------------------------------------

// The two windows: layout and texts at both; axe-core at the default one and
// in English only (its findings hardly depend on the window's size or the
// language, and it takes most of a screen's time).
const SIZES = [
  { w: 1240, h: 820, rules: ['layout', 'text'], axe: 'en' },
  { w: 800, h: 600, rules: ['layout', 'text'], axe: '' },
];

let sim, client, browser, page, problems;
// This machine has no way out: pictures the service links from the web fail
// to load, which says nothing about the page.
const offline = (p) => !p.includes('net::ERR_NAME_NOT_RESOLVED');
const failures = [];
const spent = { settle: 0, rules: 0, axe: 0 }; // milliseconds, for the trace
const seen = [];
const started = Date.now();

// Waits until the main area and any dialog stop changing (a pane's first
// answers are in), at most a few seconds: a console keeps polling.
async function settle(ms = 2500) {
  const t0 = Date.now();
  const end = t0 + ms;
  let last = '';
  let same = 0;
  while (Date.now() < end) {
    const now = await page.evaluate(() => {
      const busy = document.querySelector('[aria-busy=true], .working');
      const m = document.querySelector('#main');
      const d = document.querySelector('.dlg-bg');
      return (busy ? 'busy' : '') + (m ? m.innerHTML.length : 0) + '/' + (d ? d.innerHTML.length : 0);
    });
    same = now === last && !now.startsWith('busy') ? same + 1 : 0;
    if (same >= 1) break;
    last = now;
    await page.waitForTimeout(120);
  }
  spent.settle += Date.now() - t0;
}

const shotName = (s) => s.replace(/[^\w\u00c0-\u024f-]+/g, '_').replace(/^_|_$/g, '');

// The page laid out anew after a change of the window.
const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Checks the screen that stands now at both sizes, the one the window has
// first; extra(size) adds the screen's own findings.
let sizeNow = SIZES[0];
async function check(screen, extra) {
  const lang = await page.evaluate(() => LANG);
  if (process.env.ZDL_WALK_TRACE) console.error(`${((Date.now() - started) / 1000).toFixed(1)} s ${lang} ${screen}`);
  for (const size of sizeNow === SIZES[0] ? SIZES : [...SIZES].reverse()) {
    if (size !== sizeNow) {
      await page.setViewportSize({ width: size.w, height: size.h });
      sizeNow = size;
      await frame();
    }
    let t = Date.now();
    const found = await page.evaluate(pageCheck, size.rules);
    spent.rules += Date.now() - t;
    t = Date.now();
    if (size.axe === lang || screen === 'join') found.push(...await axeCheck(page));
    spent.axe += Date.now() - t;
    if (extra) found.push(...await extra(size));
    const where = `${lang} ${size.w}×${size.h} ${screen}`;
    seen.push(where);
    if (!found.length) continue;
    for (const f of found) failures.push(`${where}: ${f.rule}: ${f.el}${f.detail ? ' — ' + f.detail : ''}`);
    if (process.env.ZDL_WALK_TRACE) console.error(failures.slice(-found.length).join('\n'));
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTIFACTS, `walk-${shotName(where)}.png`) });
  }
}

// A dialog keeps the focus inside its box: Tab from its last control goes
// round to the first, Shift+Tab from the first to the last.
async function trapFindings() {
  const out = [];
  for (const [from, key] of [['last', 'Tab'], ['first', 'Shift+Tab']]) {
    await page.evaluate((f) => {
      const bgs = document.querySelectorAll('.dlg-bg');
      const els = tabbables(bgs[bgs.length - 1]);
      if (els.length) els[f === 'last' ? els.length - 1 : 0].focus();
    }, from);
    await page.keyboard.press(key);
    const inside = await page.evaluate(() => {
      const bgs = document.querySelectorAll('.dlg-bg');
      return !!bgs.length && bgs[bgs.length - 1].contains(document.activeElement);
    });
    if (!inside) out.push({ rule: 'focus-trap', el: '.dlg', detail: `${key} from its ${from} control leaves the dialog` });
  }
  return out;
}

// Opens the dialog behind the first control that matches (or behind a list
// of controls clicked in turn), checks it and its focus trap, and closes it
// with Escape.
async function dialogScreen(screen, opener) {
  // A second try where the pane drew itself anew under the first click.
  let opened = null;
  for (let attempt = 0; attempt < 2 && !opened; attempt++) {
    await settle();
    for (const step of [].concat(opener)) {
      const el = page.locator(step).first();
      if (!(await el.count())) {
        failures.push(`${screen}: no control ${step} to open the dialog with`);
        return;
      }
      await el.click();
    }
    opened = await page.waitForSelector('.dlg-bg', { timeout: 6000 }).catch(() => null);
  }
  if (!opened) {
    failures.push(`${screen}: no dialog opened`);
    return;
  }
  await settle(1500);
  let trap = await trapFindings();
  await check(screen, async () => { const t = trap; trap = []; return t; });
  while (await page.$('.dlg-bg')) {
    await page.keyboard.press('Escape');
    await page.waitForTimeout(50);
  }
}

// The servers' tabs, their sub-tabs, editors and dialogs; what each opens.
const DIALOGS = {
  status: ['[data-act="gsAct"][data-a="restart"]', '[data-act="gsAct"][data-a="stop"]'],
  team: ['[data-act="teamInvite"]', '[data-act="teamEdit"]', '[data-act="teamRoles"]', '[data-act="teamRemove"]'],
  shop: ['[data-act="shNew"]', '[data-act="shEdit"]', '[data-act="shDel"]'],
  orders: ['[data-act="orRefund"]'],
  names: ['[data-act="nmFree"]'],
  pack: ['[data-act="pkEdit"]'],
  files: ['[data-act="fNew"]', '[data-act="fRen"]', '[data-act="fDel"]'],
  map: [['[data-act="mapLocBtn"]', '#mpPick']], // the places menu, then its dialog
};
const SUBTABS = { guard: '[data-act="gdTab"]', waechter: '[data-act="wdSub"]' };
const SUBDIALOGS = {
  'guard/players': ['[data-act="gdKick"]'],
  'guard/roles': ['[data-act="gdNewRole"]'],
  'guard/bans': ['[data-act="gdUnban"]'],
  'waechter/players': ['[data-act="wdKick"]', '[data-act="wdBan"]'],
};
const EDITORS = { files: '[data-act="fEdit"]', cfgs: '[data-act="cfgOpen"]' };

// At 1240 × 820 the map and its side list fit the window.
async function mapFits(size) {
  if (size.w !== 1240) return [];
  const b = await page.evaluate(() => {
    window.scrollTo(0, 0);
    const c = document.querySelector('#dPane canvas');
    return c ? c.getBoundingClientRect().bottom : 0;
  });
  return b > size.h + 1 ? [{ rule: 'map-fit', el: '#dPane canvas', detail: `ends at ${Math.round(b)} px in a ${size.h} px window` }] : [];
}

async function walkLanguage(lang) {
  await setLang(page, lang);
  // The sections.
  for (const top of await page.$$eval('#nav [data-top]', (b) => b.map((x) => x.dataset.top))) {
    await page.click(`#nav [data-top="${top}"]`);
    await settle();
    await check(`section ${top}`);
    for (const opener of DIALOGS[top] || []) await dialogScreen(`section ${top}, dialog ${opener}`, opener);
  }
  await page.click('#nav [data-top="servers"]');
  await page.waitForSelector('.tile');
  // Every tab of every server.
  const ids = await page.$$eval('.tile', (t) => t.map((x) => x.dataset.id));
  for (const id of ids) {
    await openServer(page, id);
    const tabs = await page.$$eval('#dTabs [data-tab]', (b) => b.map((x) => x.dataset.tab));
    for (const tab of tabs) {
      await page.click(`#dTabs [data-tab="${tab}"]`);
      await page.waitForSelector(`#dTabs [data-tab="${tab}"].sel`);
      await settle();
      const screen = `${id} ${tab}`;
      await check(screen, tab === 'map' ? mapFits : null);
      for (const opener of DIALOGS[tab] || []) {
        if (await page.locator([].concat(opener)[0]).count()) await dialogScreen(`${screen}, dialog ${[].concat(opener).join(' → ')}`, opener);
      }
      if (SUBTABS[tab]) {
        const subs = await page.$$eval(SUBTABS[tab], (b) => b.map((x) => x.dataset.tab || x.dataset.sub));
        for (const sub of subs) {
          await page.click(`${SUBTABS[tab]}[data-${tab === 'guard' ? 'tab' : 'sub'}="${sub}"]`);
          await settle();
          await check(`${screen}/${sub}`);
          for (const opener of SUBDIALOGS[`${tab}/${sub}`] || []) {
            if (await page.locator(opener).count()) await dialogScreen(`${screen}/${sub}, dialog ${opener}`, opener);
          }
        }
      }
      if (EDITORS[tab] && await page.locator(EDITORS[tab]).count()) {
        await page.locator(EDITORS[tab]).first().click();
        await settle();
        await check(`${screen} editor`);
        await page.click(`#dTabs [data-tab="${tab}"]`).catch(() => {});
        while (await page.$('.dlg-bg')) await page.keyboard.press('Escape');
      }
    }
  }
  // The palette.
  await page.keyboard.press('Control+k');
  await page.waitForSelector('.dlg-bg');
  await check('palette', trapFindings);
  await page.keyboard.press('Escape');
  // The locked, waiting and blocked screens.
  await page.click('#hLock');
  await page.waitForSelector('#uPw');
  await check('locked');
  await page.fill('#uPw', PASSWORD);
  await page.click('#uGo');
  await page.waitForSelector('#nav:not([hidden])');
  for (const state of ['pending', 'blocked']) {
    await page.evaluate((st) => { leaveMain(); drawPending({ state: st, name: 'Mia', community: 'Nordwind', fingerprint: 'SHA256:walk' }); }, state);
    await check(`${state} screen`);
  }
  await page.evaluate(() => refreshMe());
  await page.waitForSelector('#nav:not([hidden])');
}

before(async () => {
  sim = await startSim();
  client = await startClient();
  browser = await launchBrowser();
  ({ page, problems } = await openPage(browser, client.url));
  await page.waitForSelector('#jInv');
  // The join screen, before joining, in both languages.
  for (const lang of ['en', 'de']) {
    await setLang(page, lang);
    await check('join');
  }
  await join(page, sim.invitation);
});
after(async () => {
  await browser?.close();
  await client?.stop();
  await sim?.stop();
});

test('every screen in both languages and both sizes keeps the rules', async () => {
  for (const lang of ['en', 'de']) await walkLanguage(lang);
  const secs = Math.round((Date.now() - started) / 1000);
  console.log(`walked ${seen.length} screen views in ${secs} s (settling ${spent.settle} ms, rules ${spent.rules} ms, axe ${spent.axe} ms)`);
  assert.deepEqual(failures, [], `${failures.length} findings:\n${failures.join('\n')}`);
  assert.deepEqual(problems.filter(offline), []);
});

test('the rules catch a planted fault of each kind', async () => {
  await page.setViewportSize({ width: 1240, height: 820 });
  await setLang(page, 'en');
  await page.click('#nav [data-top="servers"]');
  await page.waitForSelector('.tile');
  const cases = [
    // [what, markup planted into the main area, the rule that must report it]
    ['a button broken inside its word', '<div style="width:70px"><button class="btn" style="overflow-wrap:anywhere">Entsperren</button></div>', 'word-broken'],
    ['an icon button without a name', '<button class="btn mini">✕</button>', 'icon-without-name'],
    ['a button without any name', '<button class="btn mini"></button>', 'axe:button-name'],
    ['a raw catalogue key', '<p>gd_delrole_q</p>', 'raw-key'],
    ['an unknown key of a known family', '<p>or_refund_gone</p>', 'raw-key'],
    ['"undefined" in a text', '<p>Players: undefined</p>', 'bad-text'],
    ['a control cut off by its box', '<div style="width:120px;overflow:hidden;white-space:nowrap"><span style="display:inline-block;width:200px"></span><button class="btn">Refund</button></div>', 'cut-off'],
    ['a text cut short without its full text', '<div style="width:60px;overflow:hidden;text-overflow:ellipsis;white-space:nowrap">A rather long name of a server</div>', 'ellipsis-without-title'],
    ['a page wider than the window', '<div style="width:3000px">wide</div>', 'page-overflow'],
    ['a count of one with a plural noun', '<p>1 players</p>', 'plural-for-one'],
  ];
  for (const [what, html, rule] of cases) {
    await page.evaluate((h) => {
      const box = document.createElement('div');
      box.id = 'planted';
      box.innerHTML = h;
      document.querySelector('#main').prepend(box);
    }, html);
    const found = [...await page.evaluate(pageCheck, ['layout', 'text']), ...(rule.startsWith('axe:') ? await axeCheck(page) : [])];
    await page.evaluate(() => document.querySelector('#planted').remove());
    const hit = found.filter((f) => f.rule === rule);
    assert.ok(hit.length, `${what}: ${rule} not reported; found ${JSON.stringify(found)}`);
  }
  assert.deepEqual(problems.filter(offline), []);
});

const tabTo = (sel, limit = 60) => tabToOn(page, sel, limit);

// The focused element shows that it has the focus: an outline or a ring.
const focusShown = () => page.evaluate(() => {
  const el = document.activeElement;
  const cs = getComputedStyle(el);
  return el.matches(':focus-visible') && ((cs.outlineStyle !== 'none' && parseFloat(cs.outlineWidth) > 0) || cs.boxShadow !== 'none');
});

// With the keyboard only: into the tab bar, then Home and → to its i-th tab,
// Enter to open it. Answers the name of the tab opened, or a miss.
async function openTab(bar, i) {
  if (!(await tabTo(bar))) return { miss: `Tab does not reach ${bar}` };
  await page.keyboard.press('Home');
  for (let k = 0; k < i; k++) await page.keyboard.press('ArrowRight');
  const name = await page.evaluate(() => document.activeElement.dataset.tab || document.activeElement.dataset.sub);
  if (!(await focusShown())) return { name, miss: `${name}: no visible focus` };
  await page.keyboard.press('Enter');
  await settle(1200);
  const open = await page.evaluate((b) => {
    const t = [...document.querySelectorAll(b)].find((x) => x.getAttribute('aria-selected') === 'true');
    return t ? t.dataset.tab || t.dataset.sub : '';
  }, bar);
  return open === name ? { name } : { name, miss: `Enter on ${name} opens ${open || 'nothing'}` };
}

test('the keyboard alone reaches every tab, sub-tab and dialog of a server, the focus always in sight', async () => {
  await setLang(page, 'en');
  await page.setViewportSize({ width: 1240, height: 820 });
  await page.click('#nav [data-top="servers"]');
  await page.waitForSelector('.tile');
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  const misses = [];
  assert.ok(await tabTo('.tile[data-id="sdtd-horde"]'), 'Tab reaches the server tile');
  assert.ok(await focusShown(), 'the tile shows its focus');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#dTabs');
  const tabs = await page.$$eval('#dTabs [role=tab]', (b) => b.map((x) => x.dataset.tab));
  for (let i = 0; i < tabs.length; i++) {
    const { name: tab, miss } = await openTab('#dTabs [role=tab]', i);
    if (miss) {
      misses.push(miss);
      continue;
    }
    const sub = SUBTABS[tab];
    if (sub) {
      const n = await page.$$eval(sub, (b) => b.length);
      for (let k = 0; k < n; k++) {
        const r = await openTab(`${sub}[role=tab]`, k);
        if (r.miss) misses.push(`${tab}/${r.miss}`);
      }
    }
    // A dialog opened from the keyboard: Enter opens it, Escape closes it and
    // gives the focus back to its button.
    const opener = (DIALOGS[tab] || []).find((o) => typeof o === 'string');
    if (opener && await page.locator(opener).count()) {
      if (!(await tabTo(opener, 80))) misses.push(`Tab does not reach ${opener}`);
      else {
        if (!(await focusShown())) misses.push(`${opener}: no visible focus`);
        await page.keyboard.press('Enter');
        if (!(await page.waitForSelector('.dlg-bg', { timeout: 5000 }).catch(() => null))) misses.push(`Enter on ${opener} opens no dialog`);
        else {
          await page.keyboard.press('Escape');
          await page.waitForSelector('.dlg-bg', { state: 'detached' });
          if (!(await page.evaluate((s) => document.activeElement.matches(s), opener))) misses.push(`${opener}: the focus does not come back`);
        }
      }
    }
  }
  assert.deepEqual(misses, []);
  assert.deepEqual(problems.filter(offline), []);
});
