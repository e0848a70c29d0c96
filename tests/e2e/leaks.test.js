'use strict';
// A pane gives back what it took. After the tour of every section, server,
// tab, sub-tab, editor and the palette (tests/e2e/tour.js) the page stands on
// the server list again, and what outlives the panes — the document, the
// window and the frame's own elements — holds exactly the listeners it held
// before the tour.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { community } = require('./community');
const { TOUR } = require('./tour');

let c, cdp;
before(async () => {
  c = await community();
  await c.page.setViewportSize({ width: 1240, height: 820 });
  await c.page.evaluate(TOUR);
  cdp = await c.context.newCDPSession(c.page);
  await cdp.send('Debugger.enable'); // names the scripts the handlers come from
});
after(async () => { await c?.stop(); });

// What outlives a pane: the document, the window and the frame around #main.
const HOLDERS = ['document', 'window', 'document.documentElement', 'document.body', "document.querySelector('#main')",
  "document.querySelector('#nav')", "document.querySelector('header')"];

const scripts = new Map();
async function listeners() {
  const out = [];
  for (const expr of HOLDERS) {
    const { result } = await cdp.send('Runtime.evaluate', { expression: expr, objectGroup: 'leaks' });
    if (!result.objectId) continue;
    const { listeners: ls } = await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
    for (const l of ls) {
      out.push(`${expr}: ${l.type}${l.useCapture ? ' (capture)' : ''} from ${scripts.get(l.scriptId) || l.scriptId}:${l.lineNumber + 1}`);
    }
  }
  await cdp.send('Runtime.releaseObjectGroup', { objectGroup: 'leaks' });
  return out.sort();
}

test('after every pane was opened and closed, the document, the window and the frame hold the listeners they held before', async () => {
  cdp.on('Debugger.scriptParsed', (s) => scripts.set(s.scriptId, s.url));
  await cdp.send('Debugger.disable');
  await cdp.send('Debugger.enable');
  await c.page.waitForSelector('.tile');
  const held = await listeners();

  const t = await c.page.evaluate(() => window.tour());
  assert.ok(t.visits >= 40, `the tour went through ${t.visits} places`);

  const left = await listeners();
  const extra = left.filter((l, i) => left.indexOf(l) === i).flatMap((l) => {
    const n = left.filter((x) => x === l).length - held.filter((x) => x === l).length;
    return n > 0 ? [`${n} × ${l}`] : [];
  });
  assert.deepEqual(extra, [], 'listeners left behind by a pane');
  assert.deepEqual(left, held);
  assert.deepEqual(c.problems.filter((p) => !p.includes('net::ERR_NAME_NOT_RESOLVED')), []);
});
