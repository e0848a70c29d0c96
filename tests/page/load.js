'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const PAGE = path.join(__dirname, '..', '..', 'host', 'page');

// The scripts in the load order of host/page/scripts.cmake.
function scriptOrder() {
  const text = fs.readFileSync(path.join(PAGE, 'scripts.cmake'), 'utf8');
  const m = /set\(ZDL_PAGE_SCRIPTS([\s\S]*?)\)/.exec(text);
  return m[1].split(/\s+/).filter((s) => s && !s.startsWith('#'));
}

// A context with stub host functions; `extra` adds or replaces globals.
// `lang` is the document's language attribute, as the host fills it in.
function loadPage(extra = {}, lang = 'en') {
  const listeners = {};
  const el = () => ({ style: {}, dataset: {}, classList: { add() {}, remove() {}, toggle() {} },
    addEventListener() {}, appendChild() {}, setAttribute() {}, querySelector: () => null,
    querySelectorAll: () => [], textContent: '', innerHTML: '' });
  const document = {
    documentElement: Object.assign(el(), { lang }),
    body: el(),
    getElementById: () => el(),
    querySelector: () => null,
    querySelectorAll: () => [],
    createElement: el,
    addEventListener: (t, f) => { listeners[t] = f; },
  };
  const ctx = vm.createContext({ console, document, setTimeout, clearTimeout, setInterval, clearInterval,
    Intl, Date, Math, JSON, Promise, ...extra });
  ctx.window = ctx;
  for (const f of scriptOrder()) {
    vm.runInContext(fs.readFileSync(path.join(PAGE, f), 'utf8'), ctx, { filename: f });
  }
  return ctx;
}

// Evaluates code in a loaded page; reaches the scripts' const and let globals
// (T, S, LANG), which are no properties of the context object.
function evalIn(ctx, code) {
  return vm.runInContext(code, ctx);
}

module.exports = { loadPage, scriptOrder, evalIn };
