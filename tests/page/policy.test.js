'use strict';
// The page's Content-Security-Policy, and the habits it depends on in every
// script: no inline event handlers, no eval, no javascript: addresses.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { scriptOrder } = require('./load');

const PAGE = path.join(__dirname, '..', '..', 'host', 'page');
const read = (f) => fs.readFileSync(path.join(PAGE, f), 'utf8');

test('the policy allows only nonce scripts and styles, and images from data:, blob: and https:', () => {
  const meta = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(read('index.html'));
  assert.ok(meta, 'the policy stands in the document head');
  const policy = Object.fromEntries(meta[1].split(';').map((d) => d.trim().split(/\s+/)).map(([k, ...v]) => [k, v]));
  assert.deepEqual(policy['default-src'], ["'none'"]);
  assert.deepEqual(policy['script-src'], ["'nonce-{{NONCE}}'"]);
  assert.deepEqual(policy['style-src'], ["'nonce-{{NONCE}}'"]);
  assert.deepEqual(policy['img-src'], ['data:', 'blob:', 'https:']);
  assert.equal(policy['script-src-attr'], undefined, 'no inline handlers');
  assert.ok(!meta[1].includes('unsafe-eval'));
});

test('no script or markup uses inline handlers, eval or javascript: addresses', () => {
  const files = ['index.html', ...scriptOrder()];
  const bad = [
    [/<[^>]*\son[a-z]+\s*=/i, 'inline event handler'],
    [/\.setAttribute\(\s*['"]on[a-z]+/i, 'inline event handler'],
    [/\beval\s*\(|new\s+Function\s*\(|setTimeout\(\s*['"`]|setInterval\(\s*['"`]/, 'code from text'],
    [/javascript:/i, 'javascript: address'],
  ];
  for (const f of files) {
    const text = read(f);
    for (const [re, what] of bad) assert.doesNotMatch(text, re, `${f}: ${what}`);
  }
});
