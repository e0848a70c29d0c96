'use strict';
// A member's tour of the page, run inside it: every section, every server
// with every tab, sub-tab and editor, a few dialogs, a language round trip
// and the command palette, ending on the server list. Shared by the leak
// test (tests/e2e/leaks.test.js) and the soak benchmarks in Chromium and in
// the real window, which run it round after round and measure in between.
//
// TOUR is script text: evaluated in the page it defines window.tour(opts),
// which resolves to { visits, ms } once the round stands on the server list.
// opts.lock: lock and unlock once on the way (needs opts.password).

/* global S, LANG, openDialogs, palOpen */
function tourInPage() {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const q = (s) => document.querySelector(s);
  const qa = (s) => Array.from(document.querySelectorAll(s));

  async function until(what, fn, ms = 30000) {
    const end = Date.now() + ms;
    for (;;) {
      const v = fn();
      if (v) return v;
      if (Date.now() > end) throw new Error('tour: timed out waiting for ' + what);
      await sleep(50);
    }
  }

  // Until the main area and any dialog stop changing and nothing is busy
  // (a pane's first answers are in), at most ms: a console keeps polling.
  async function settle(ms = 1500) {
    const end = Date.now() + ms;
    let last = '';
    while (Date.now() < end) {
      await sleep(120);
      const m = q('#main');
      const d = q('.dlg-bg');
      const now = (q('[aria-busy=true]') ? 'busy' : '') + (m ? m.innerHTML.length : 0) + '/' + (d ? d.innerHTML.length : 0);
      if (now === last && !now.startsWith('busy')) return;
      last = now;
    }
  }

  const click = (sel) => {
    const el = q(sel);
    if (!el) throw new Error('tour: no ' + sel);
    el.click();
  };

  async function closeDialogs() {
    for (let i = 0; i < 10 && openDialogs.length; i++) {
      openDialogs[openDialogs.length - 1](null);
      await sleep(20);
    }
  }

  // Opens the dialog behind a control, when the pane shows one, and closes
  // it as Escape would.
  async function dialogOf(sel) {
    const el = q(sel);
    if (!el || el.disabled) return false;
    el.click();
    const opened = await until('dialog ' + sel, () => openDialogs.length > 0, 4000).catch(() => false);
    if (opened) await settle(800);
    await closeDialogs();
    return !!opened;
  }

  const DIALOGS = {
    status: ['[data-act="gsAct"][data-a="restart"]'],
    team: ['[data-act="teamInvite"]', '[data-act="teamRoles"]'],
    shop: ['[data-act="shNew"]'],
    names: ['[data-act="nmFree"]'],
    files: ['[data-act="fNew"]'],
  };
  const SUBTABS = { guard: ['[data-act="gdTab"]', 'tab'], waechter: ['[data-act="wdSub"]', 'sub'] };
  const EDITORS = { files: '[data-act="fEdit"]', cfgs: '[data-act="cfgOpen"]' };

  async function section(top) {
    click(`#nav [data-top="${top}"]`);
    await until('section ' + top, () => q(`#nav [data-top="${top}"].sel`));
    await settle();
  }

  async function servers() {
    await section('servers');
    await until('the tiles', () => q('.tile'));
  }

  return async function tour(opts = {}) {
    const t0 = Date.now();
    let visits = 0;
    await closeDialogs();
    const tops = qa('#nav [data-top]').map((b) => b.dataset.top);
    for (const top of tops) {
      if (top === 'servers') continue;
      await section(top);
      visits++;
      for (const d of DIALOGS[top] || []) await dialogOf(d);
    }
    await servers();
    for (const id of qa('.tile').map((t) => t.dataset.id)) {
      if (q('#dBack')) click('#dBack');
      await until('the tile of ' + id, () => q(`.tile[data-id="${CSS.escape(id)}"]`)).then((t) => t.click());
      await until('the detail of ' + id, () => q('#dTabs') && S.sel === id);
      for (const tab of qa('#dTabs [data-tab]').map((b) => b.dataset.tab)) {
        const b = q(`#dTabs [data-tab="${tab}"]`);
        if (!b) continue;
        b.click();
        await until('tab ' + tab, () => q(`#dTabs [data-tab="${tab}"].sel`));
        await settle();
        visits++;
        for (const d of DIALOGS[tab] || []) await dialogOf(d);
        const sub = SUBTABS[tab];
        if (sub) {
          for (const name of qa(sub[0]).map((x) => x.dataset[sub[1]])) {
            const s = q(`${sub[0]}[data-${sub[1]}="${name}"]`);
            if (!s) continue;
            s.click();
            await settle();
            visits++;
          }
        }
        if (EDITORS[tab] && q(EDITORS[tab])) {
          click(EDITORS[tab]);
          await settle();
          visits++;
        }
      }
    }
    click('#dBack');
    await until('the tiles', () => q('.tile'));
    // The palette: opened, searched, and left; then once more to go to a place.
    palOpen();
    const field = await until('the palette', () => q('#palQ'));
    for (const text of ['a', 'st', 'zzzz', '']) {
      field.value = text;
      field.dispatchEvent(new Event('input', { bubbles: true }));
      await sleep(50);
    }
    await closeDialogs();
    visits++;
    // A language round trip draws everything anew.
    for (let i = 0; i < 2; i++) {
      const was = LANG;
      click('#hLang');
      await until('the language', () => LANG !== was && q('#hLang'));
      await settle(1000);
    }
    if (opts.lock) {
      click('#hLock');
      await until('the lock screen', () => q('#uPw'));
      q('#uPw').value = opts.password;
      click('#uGo');
      await until('the navigation', () => q('#nav:not([hidden])') && q('.tile'));
    }
    await servers();
    await settle();
    return { visits, ms: Date.now() - t0 };
  };
}

const TOUR = `window.tour = (${tourInPage})();`;

module.exports = { TOUR };
