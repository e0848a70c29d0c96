'use strict';
// Page scripts load into a vm context with a minimal document, as the host
// would load them; pane tests use loadPage() to reach their functions.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadPage } = require('./load');

test('the assembled page scripts load without a browser', () => {
  const ctx = loadPage();
  assert.equal(typeof ctx.boot, 'function');
});
