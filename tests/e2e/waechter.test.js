'use strict';
// The watchdog tab through the real host in browser mode and the real SSH
// link to zandrel-sim: every sub-tab's main flow, refusals shown where they
// belong, the poll holding back while a dialog is open, the sub-tabs
// appearing by themselves after a passing "being set up", and player names
// with markup shown as text.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');
const { community, openServer, setLang } = require('./community');

const ARTIFACTS = path.join(__dirname, '..', '..', 'test-artifacts');
const HOSTILE = '<img src=x onerror=alert(1)>';

let c, page;
before(async () => {
  // The same players stay online throughout: the cases name them.
  c = await community({ edit: (d) => { d.servers.find((s) => s.id === 'sdtd-horde').sim.steady = true; } });
  page = c.page;
  await c.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(c.client.url).origin });
  await page.setViewportSize({ width: 1300, height: 900 });
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  await page.evaluate(() => {
    window.__alerts = 0;
    window.alert = () => { window.__alerts++; };
  });
  await setLang(page, 'en');
});
after(async () => {
  if (c) {
    assert.deepEqual(c.problems, []);
    assert.equal(await page.evaluate(() => window.__alerts), 0);
    await c.stop();
  }
});


const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `waechter-${name}.png`), fullPage: true });
const msg = () => page.textContent('[data-wd="msg"]');
const waitMsg = (text) => page.waitForFunction((t) => ($('[data-wd="msg"]') || {}).textContent === t, text);

async function openWd(sub) {
  await openServer(page, 'sdtd-horde', 'waechter');
  await page.waitForSelector('[data-wd="bar"] .tab');
  if (sub) {
    await page.click(`[data-wd="bar"] [data-sub="${sub}"]`);
    await page.waitForSelector(`[data-wd="bar"] [data-sub="${sub}"].sel`);
  }
}

// The row of the players table that names this player.
const playerRow = (name) => page.locator('[data-tb="wdPlayers"] tr', { has: page.locator('b', { hasText: name }) });

test('players: the list, kick and ban with a duration; the poll leaves an open dialog alone', async () => {
  await openWd('players');
  await page.waitForSelector('[data-tb="wdPlayers"] table');
  assert.match(await page.textContent('[data-wd="head"]'), /^connected · \d+ online · as of \d\d:\d\d:\d\d/);
  // A name with markup is text everywhere, never an element.
  assert.equal(await page.locator('[data-tb="wdPlayers"] img').count(), 0);
  assert.ok((await page.textContent('[data-tb="wdPlayers"]')).includes(HOSTILE));
  // The known ghost and the motionless player.
  assert.match(await playerRow('Noah').textContent(), /👻 ghost/);
  assert.match(await playerRow('Sven').textContent(), /👻\? motionless/);
  // The admin's level badge, level 0 included.
  assert.match(await playerRow('Einar').textContent(), /0 · admin/);
  await shot('players-en');

  // Search and the online filter.
  await page.fill('[data-tb="wdPlayers"] .tb-find', 'steam_7656119802345');
  assert.equal(await page.locator('[data-tb="wdPlayers"] tbody tr[data-key]').count(), 1);
  await page.fill('[data-tb="wdPlayers"] .tb-find', '');
  await page.locator('[data-tb="wdPlayers"] .tb-find').blur();

  // Kick Paul: the reason dialog, then "Done."; the poll shows him offline.
  await playerRow('Paul').locator('[data-act="wdKick"]').click();
  await page.waitForSelector('#wdReasonText');
  assert.equal(await page.locator('#wdReasonUntil').count(), 0, 'a kick has no end time');
  await page.fill('#wdReasonText', 'AFK');
  await page.click('.dlg [data-yes]');
  await waitMsg('Done.');
  await page.waitForFunction(() => {
    const row = [...document.querySelectorAll('[data-tb="wdPlayers"] tr')].find((r) => r.querySelector('b') && r.querySelector('b').textContent === 'Paul');
    return row && /offline/.test(row.textContent) && !row.querySelector('[data-act="wdKick"]');
  }, null, { timeout: 12000 });

  // A ban dialog stays open across polls, with what was typed in it.
  await playerRow('Mia').locator('[data-act="wdBan"]').click();
  await page.waitForSelector('#wdReasonUntil');
  await page.fill('#wdReasonText', 'Griefing');
  await page.fill('#wdReasonUntil', '2027-01-02T18:30');
  await page.evaluate(() => { window.__wdPolls = 0; });
  await page.evaluate(() => {
    const call = window.goCall;
    window.goCall = (op, p) => {
      if (op === 'gs.wd.status') window.__wdPolls++;
      return call(op, p);
    };
  });
  await page.waitForFunction(() => window.__wdPolls >= 1, null, { timeout: 12000 });
  await page.waitForTimeout(500);
  assert.equal(await page.inputValue('#wdReasonText'), 'Griefing', 'a poll passed: the dialog is still open');
  await shot('ban-dialog-en');
  await page.click('.dlg [data-yes]');
  await waitMsg('Done.');
  const bans = await page.evaluate(() => goCall('gs.wd.bans', { id: 'sdtd-horde' }));
  const mia = bans.eintraege.find((b) => b.name === 'Mia');
  assert.ok(mia, 'Mia is on the ban list');
  assert.equal(mia.bis, '2027-01-02 18:30');
  assert.equal(mia.grund, 'Griefing');
});

test('message to all, the ban list with unban and a refused ban by id, and the log', async () => {
  await openWd('message');
  await page.click('[data-act="wdQuick"][data-i="1"]');
  assert.equal(await page.inputValue('[data-wd="say"]'), '⚠ Server restart in 1 minute!');
  await page.fill('[data-wd="say"]', '   ');
  await page.click('[data-act="wdSay"]');
  assert.equal(await msg(), '', 'only spaces are not sent');
  await page.fill('[data-wd="say"]', 'Blood moon <b>tonight</b>');
  await page.click('[data-act="wdSay"]');
  await waitMsg('Done.');
  assert.equal(await page.inputValue('[data-wd="say"]'), '');

  await page.click('[data-wd="bar"] [data-sub="bans"]');
  await page.waitForSelector('[data-wd="banid"]');
  assert.equal(await msg(), '', 'another sub-tab clears the note');
  await shot('bans-en');
  await page.locator('tr', { hasText: 'Griefer42' }).locator('[data-act="wdUnban"]').click();
  assert.equal(await page.textContent('.dlg .dlg-text'), 'Unban Griefer42?');
  await page.click('.dlg [data-yes]');
  await waitMsg('Done.');
  await page.waitForFunction(() => !$('[data-wd="box"]').textContent.includes('Griefer42'));

  await page.fill('[data-wd="banid"]', 'Steam_123');
  await page.click('[data-act="wdBanId"]');
  assert.equal(await page.textContent('.dlg h3'), 'Ban Steam_123', 'without a name the id titles the dialog');
  await page.click('.dlg [data-yes]');
  await waitMsg('The ID must look like EOS_… or Steam_…');
  assert.equal(await page.inputValue('[data-wd="banid"]'), 'Steam_123', 'a refused ban keeps the fields');

  await page.click('[data-wd="bar"] [data-sub="log"]');
  await page.waitForSelector('[data-wd="lines"] .wd-line');
  const first = await page.textContent('[data-wd="lines"] .wd-line');
  assert.match(first, /unbanned\s+Griefer42 unbanned/, 'newest first');
  await page.selectOption('[data-wd="kind"]', 'message');
  const lines = await page.locator('[data-wd="lines"] .wd-line').allTextContents();
  assert.ok(lines.length >= 1 && lines.every((l) => /message/.test(l)));
  assert.ok(lines[0].includes('To all: Blood moon <b>tonight</b>'));
  // A kind the catalogue lacks shows its key.
  assert.ok((await page.locator('[data-wd="kind"] option').allTextContents()).includes('webhook'));
  await page.selectOption('[data-wd="kind"]', '');
  await shot('log-en');
});

test('bases: teleport command copied, a block removed, a refused removal, a share added', async () => {
  await openWd('bases');
  await page.waitForSelector('[data-act="wdTp"]');
  await shot('bases-en');
  const einar = page.locator('[data-wd="box"] tr', { has: page.locator('b', { hasText: /^Einar$/ }) });
  await einar.locator('[data-act="wdTp"]').first().click();
  await waitMsg('Copied: teleport -704 62 359 – in the game F1, paste, Enter.');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'teleport -704 62 359');
  // A failed copy says nothing.
  await page.evaluate(() => { navigator.clipboard.writeText = () => Promise.reject(new Error('denied')); });
  await page.click('[data-wd="bar"] [data-sub="bases"]');
  await page.waitForSelector('[data-act="wdTp"]');
  await einar.locator('[data-act="wdTp"]').first().click();
  await page.waitForTimeout(300);
  assert.equal(await msg(), '');

  // Greta's blocks are far from every player: the area is not loaded.
  const greta = page.locator('[data-wd="box"] tr', { has: page.locator('b', { hasText: /^Greta$/ }) });
  assert.match(await greta.textContent(), /expired – no longer protected/);
  await greta.locator('[data-act="wdLpDel"]').first().click();
  assert.match(await page.textContent('.dlg .dlg-text'), /^Really remove the land claim block of Greta at 1210 72 -880\?/);
  await page.click('.dlg [data-yes]');
  await waitMsg("The area isn't loaded right now – teleport there first (click the coordinates), then remove.");

  // Einar plays next to his first block.
  assert.equal(await einar.locator('[data-act="wdLpDel"]').count(), 2);
  await einar.locator('[data-act="wdLpDel"]').first().click();
  await page.click('.dlg [data-yes]');
  await waitMsg('Land claim block removed.');
  await page.waitForFunction(() => {
    const row = [...document.querySelectorAll('[data-wd="box"] tr')].find((r) => r.querySelector('b') && r.querySelector('b').textContent === 'Einar');
    return row && row.querySelectorAll('[data-act="wdLpDel"]').length === 1;
  }, null, { timeout: 5000 });

  // A share: the picker offers neither the owner nor who already shares.
  const opts = await einar.locator('[data-wd="share"] option').allTextContents();
  assert.ok(!opts.includes('Einar') && !opts.includes('Lena') && opts.includes('Greta'));
  await einar.locator('[data-wd="share"]').selectOption({ label: 'Greta' });
  await waitMsg('Done.');
  await page.waitForFunction(() => {
    const row = [...document.querySelectorAll('[data-wd="box"] tr')].find((r) => r.querySelector('b') && r.querySelector('b').textContent === 'Einar');
    return row && [...row.querySelectorAll('.badge')].some((b) => b.textContent.startsWith('Greta'));
  });
});

test('admins, command levels and settings', async () => {
  await openWd('admins');
  await page.waitForSelector('[data-wd="pick"]');
  await page.selectOption('[data-wd="pick"]', { label: 'Runa' });
  await page.click('[data-act="wdAdminAdd"]');
  await waitMsg('Done.');
  const runa = page.locator('[data-wd="box"] tr', { has: page.locator('b', { hasText: /^Runa$/ }) });
  await runa.waitFor();
  assert.equal(await runa.locator('select').inputValue(), '1');
  await runa.locator('select').selectOption('0');
  await waitMsg('Done.');
  // A player at level 1000 gets a selector with 0, 1 and 1000.
  const old = page.locator('[data-wd="box"] tr', { has: page.locator('b', { hasText: /^Altmeister$/ }) });
  assert.deepEqual(await old.locator('option').allTextContents(), ['0 · admin', '1 · mod', '1000']);
  await shot('admins-en');

  await page.click('[data-wd="bar"] [data-sub="commands"]');
  await page.waitForSelector('[data-wd="clv"]');
  const save = page.locator('[data-act="wdCmdSave"]');
  assert.equal(await save.textContent(), 'Save changed (0)');
  assert.ok(await save.isDisabled());
  const say = page.locator('[data-wd="box"] tr', { has: page.locator('b', { hasText: /^say$/ }) });
  await say.locator('input').fill('0');
  assert.equal(await save.textContent(), 'Save changed (1)');
  await say.locator('input').fill('1');
  assert.ok(await save.isDisabled(), 'typed back: no change');
  await say.locator('input').fill('0');
  await page.fill('[data-wd="cq"]', 'plotmark');
  assert.equal(await page.locator('[data-wd="box"] tbody tr:not([hidden])').count(), 1);
  await page.fill('[data-wd="cq"]', '');
  await save.click();
  await waitMsg('Done.');
  await page.waitForFunction(() => $('[data-act="wdCmdSave"]') && $('[data-act="wdCmdSave"]').textContent === 'Save changed (0)');
  assert.equal(await say.locator('input').inputValue(), '0');

  await page.click('[data-wd="bar"] [data-sub="settings"]');
  await page.waitForSelector('[data-wd="schutz"]');
  await shot('settings-en');
  await page.uncheck('[data-wd="schutz"]');
  await page.fill('[data-wd="nach"]', '5');
  await page.click('[data-act="wdCfgSave"]');
  await waitMsg('Saved.');
  await page.waitForFunction(() => /zombie protection off/.test($('[data-wd="head"]').textContent));
  const st = await page.evaluate(() => goCall('gs.wd.status', { id: 'sdtd-horde' }));
  assert.equal(st.config.schutz, false);
  assert.equal(st.config.schutzNach, 10, 'the service holds the number within its range');
  // Switched off, the status line says only that.
  await page.uncheck('[data-wd="on"]');
  await page.click('[data-act="wdCfgSave"]');
  // Switching it off is asked first.
  assert.equal(await page.textContent('.dlg .dlg-text'),
    'Switch the Wächter off? It then no longer protects bases or enforces admins and command levels.');
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => $('[data-wd="head"]').textContent === 'The Wächter is switched off (settings).');
  await page.check('[data-wd="on"]');
  await page.click('[data-act="wdCfgSave"]');
  await page.waitForFunction(() => /^connected/.test($('[data-wd="head"]').textContent));
});

test('while the web API is being set up the first load fails; the sub-tabs come by themselves', async () => {
  await c.sim.command('wd sdtd-horde token 7');
  await openServer(page, 'sdtd-horde', 'status');
  await page.click('#dTabs [data-tab="waechter"]');
  await page.waitForFunction(() => /being set up/.test(($('[data-wd="head"]') || {}).textContent || ''));
  assert.equal(await page.locator('[data-wd="bar"] .tab').count(), 0);
  await shot('token-en');
  await page.waitForSelector('[data-wd="bar"] .tab', { timeout: 20000 });
  assert.match(await page.textContent('[data-wd="head"]'), /^connected/);
});

test('German screens, and the stopped server\'s status line', async () => {
  await setLang(page, 'de');
  for (const sub of ['players', 'bases', 'message', 'bans', 'admins', 'commands', 'log', 'settings']) {
    await openWd(sub);
    await page.waitForFunction(() => !/Lädt/.test($('[data-wd="box"]').textContent));
    if (sub === 'commands') {
      const lp = page.locator('[data-wd="box"] tr', { has: page.locator('b', { hasText: /^lp$/ }) });
      assert.match(await lp.textContent(), /Alle Spieler auflisten/, 'the alias\'s German description');
    }
    await shot(`${sub}-de`);
  }
  await setLang(page, 'en');
  // The game server stops: the watchdog no longer reaches it and says why.
  await openWd('players');
  await page.evaluate(() => goCall('gs.action', { id: 'sdtd-horde', action: 'stop' }));
  await page.waitForFunction(() => /^not connected The Wächter can't reach the server right now – is it running\? \(.+\)$/
    .test($('[data-wd="head"]').textContent), null, { timeout: 60000 });
  await shot('noconn-en');
});
