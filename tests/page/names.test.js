'use strict';
// All page scripts share one global scope: a name defined in two files kills
// the page (a second const) or silently replaces the first (a function, an
// action). Every top-level name, action and state member is defined once, and
// a pane file (one that defines a pane) names its globals and actions with
// its prefixes, declared in a comment line "// prefix: a b" and, for names
// another part of the page calls by name, "// also: nameOne nameTwo".
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { scriptOrder } = require('./load');

const PAGE = path.join(__dirname, '..', '..', 'host', 'page');

// The names one script defines at its top level (our scripts start every
// top-level statement in column 0), the actions it registers, the members of
// S it sets up, the panes it defines, and the prefixes it declares.
function namesOf(text) {
  const out = { globals: [], acts: [], state: [], panes: [], prefixes: null, also: [], odd: [] };
  for (const line of text.split('\n')) {
    let m;
    if ((m = /^(?:async\s+)?function\s*\*?\s*([A-Za-z_$][\w$]*)/.exec(line))) out.globals.push(m[1]);
    else if ((m = /^(?:const|let|var|class)\s+([A-Za-z_$][\w$]*)/.exec(line))) out.globals.push(m[1]);
    else if (/^(?:const|let|var)\s*[[{]/.test(line)) out.odd.push(line.trim());
    else if ((m = /^S\.([A-Za-z_$][\w$]*)\s*=[^=]/.exec(line))) out.state.push(m[1]);
    else if ((m = /^\/\/ prefix:\s*(.*)$/.exec(line))) out.prefixes = m[1].trim().split(/\s+/).filter(Boolean);
    else if ((m = /^\/\/ also:\s*(.*)$/.exec(line))) out.also.push(...m[1].trim().split(/\s+/).filter(Boolean));
  }
  for (const m of text.matchAll(/(?:^|[^\w$.])act\(\s*(['"])([^'"]+)\1/g)) out.acts.push(m[2]);
  for (const m of text.matchAll(/(?:^|[^\w$.])definePane\(\s*(['"])([^'"]+)\1/g)) out.panes.push(m[2]);
  return out;
}

// Every problem of a set of scripts ({ name, text } in load order), as text.
function nameProblems(files) {
  const problems = [];
  const seen = { globals: new Map(), acts: new Map(), state: new Map(), panes: new Map() };
  const kinds = { globals: 'global', acts: 'action', state: 'state member S.', panes: 'pane' };
  for (const { name, text } of files) {
    const n = namesOf(text);
    for (const line of n.odd) problems.push(`${name}: a top-level declaration this check cannot read: ${line}`);
    for (const kind of Object.keys(seen)) {
      for (const id of n[kind]) {
        const first = seen[kind].get(id);
        if (first) problems.push(`${kinds[kind]}${kind === 'state' ? '' : ' '}${id} is defined in ${first} and in ${name}`);
        else seen[kind].set(id, name);
      }
    }
    if (!n.panes.length) continue; // the frame and the shared files name freely
    if (!n.prefixes || !n.prefixes.length) {
      problems.push(`${name}: a pane file declares its prefixes in a line "// prefix: …"`);
      continue;
    }
    const ok = (id) => n.also.includes(id) || n.prefixes.some((p) => id.toLowerCase().startsWith(p.toLowerCase()));
    for (const id of n.globals) if (!ok(id)) problems.push(`${name}: global ${id} lacks the prefix ${n.prefixes.join(' or ')}`);
    for (const id of n.acts) if (!ok(id)) problems.push(`${name}: action ${id} lacks the prefix ${n.prefixes.join(' or ')}`);
  }
  return problems;
}

test('the page\'s scripts define every name once, and pane files use their prefixes', () => {
  const files = scriptOrder().map((f) => ({ name: f, text: fs.readFileSync(path.join(PAGE, f), 'utf8') }));
  assert.deepEqual(nameProblems(files), []);
  // The check sees what it is meant to: the page's own names are found.
  const all = files.map((f) => namesOf(f.text));
  for (const [kind, id] of [['globals', 'drawDetail'], ['globals', 'PANES'], ['acts', 'gsTab'], ['state', 'drawn'], ['panes', 'console']]) {
    assert.ok(all.some((n) => n[kind].includes(id)), `${kind} ${id}`);
  }
});

test('a name defined twice and a pane global without its prefix are found', () => {
  const frame = { name: 'frame.js', text: "'use strict';\nconst S = {};\nfunction draw() {}\nact('lock', () => {});\n" };
  const cases = [
    ['a clean pane', [frame, { name: 'shop.js', text: "// prefix: sh\ndefinePane('shop', { open: shOpen });\nfunction shOpen() {}\nfunction shopPane() {}\nact('shSave', f);\n// also: shopPane\n" }], []],
    ['a function of the frame again', [frame, { name: 'x.js', text: 'async function draw() {}\n' }], ['global draw is defined in frame.js and in x.js']],
    ['a const of the frame again', [frame, { name: 'x.js', text: 'const S = 1;\n' }], ['global S is defined in frame.js and in x.js']],
    ['an action again', [frame, { name: 'x.js', text: "act(\"lock\", () => {});\n" }], ['action lock is defined in frame.js and in x.js']],
    ['a state member twice', [{ name: 'a.js', text: 'S.files = null;\n' }, { name: 'b.js', text: 'S.files = {};\n' }], ['state member S.files is defined in a.js and in b.js']],
    ['a pane twice', [{ name: 'a.js', text: "// prefix: a\ndefinePane('log', x);\n" }, { name: 'b.js', text: "// prefix: b\ndefinePane('log', y);\n" }], ['pane log is defined in a.js and in b.js']],
    ['a pane global without the prefix', [{ name: 'map.js', text: "// prefix: map\ndefinePane('map', { open: mapOpen });\nfunction mapOpen() {}\nconst zoom = 2;\nact('pan', f);\n" }],
      ['map.js: global zoom lacks the prefix map', 'map.js: action pan lacks the prefix map']],
    ['a pane file without prefixes', [{ name: 'gd.js', text: "definePane('guard', { open() {} });\n" }], ['gd.js: a pane file declares its prefixes in a line "// prefix: …"']],
    ['destructuring at the top level', [{ name: 'x.js', text: 'const { a, b } = y;\n' }], ['x.js: a top-level declaration this check cannot read: const { a, b } = y;']],
  ];
  for (const [what, files, want] of cases) assert.deepEqual(nameProblems(files), want, what);
});

test('the page refuses an action or a pane registered twice at run time', () => {
  const { loadPage } = require('./load');
  const page = loadPage();
  assert.throws(() => page.act('lock', () => {}), /action defined twice: lock/);
  assert.throws(() => page.act('fresh', 'no function'), /action without a function/);
  page.act('fresh', () => {});
  assert.throws(() => page.definePane('console', { open() {} }), /pane defined twice: console/);
  assert.throws(() => page.definePane('nothing', {}), /pane without open/);
});
