'use strict';
// The team, log and access sections through the real host in browser mode and
// the real SSH link to zandrel-sim: a manager invites a member whose
// invitation joins a second client, gives and takes rights, blocks, unblocks
// and removes them, edits the roles; both logs show the changes; the access
// view shows the fingerprint and removes the access only with the exact word.
// Screenshots land in test-artifacts/team-*.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { community, join, openServer, setLang } = require('./community');
const { SOURCE, startClient, openPage } = require('../harness');

const ARTIFACTS = path.join(SOURCE, 'test-artifacts');
// A name that is valid at the service and still holds what markup would take.
const EVE = "Eve & 'Ava' \u202Eröt";

let c, page;
let eve = null; // the second client: { client, page, problems, context }

before(async () => {
  c = await community();
  page = c.page;
  await c.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(c.client.url).origin });
  await page.setViewportSize({ width: 1240, height: 820 });
  await setLang(page, 'en');
  fs.mkdirSync(ARTIFACTS, { recursive: true });
});
after(async () => {
  if (c) {
    await c.sim.command('fault delay 0').catch(() => {});
    await c.sim.command('fault garbage off').catch(() => {});
    assert.deepEqual(c.problems, []);
    if (eve) {
      assert.deepEqual(eve.problems, []);
      await eve.context.close().catch(() => {});
      await eve.client.stop();
    }
    await c.stop();
  }
});


const shot = (name, p = page) => p.screenshot({ path: path.join(ARTIFACTS, `team-${name}.png`), fullPage: true });

async function nav(top) {
  await page.click(`#nav [data-top="${top}"]`);
  await page.waitForSelector(`#nav [data-top="${top}"].sel`);
}

// The members table as [name, role, servers, state] rows.
function teamRows() {
  return page.$$eval('#teamTable tbody tr', (trs) => trs.map((tr) => ({
    id: tr.dataset.id,
    name: tr.querySelector('.twho b').textContent,
    role: tr.children[1].textContent,
    servers: tr.children[2].textContent,
    state: tr.children[3].firstChild.textContent,
    acts: Array.from(tr.querySelectorAll('[data-act]')).map((b) => b.dataset.act),
  })));
}
const rowOf = async (name) => (await teamRows()).find((r) => r.name === name);

async function waitRow(name, pred) {
  for (let i = 0; i < 50; i++) {
    const r = await rowOf(name);
    if (pred(r)) return r;
    await page.waitForTimeout(100);
  }
  throw new Error('row of ' + name + ' never matched: ' + JSON.stringify(await rowOf(name)));
}

// The error dialog's text, then closes it.
async function errorDialog(p = page) {
  await p.waitForSelector('.dlg h3');
  const text = await p.textContent('.dlg .dlg-text');
  await p.click('.dlg [data-yes]');
  await p.waitForSelector('.dlg', { state: 'detached' });
  return text;
}

// The tiles of the second client, by server id.
const eveTiles = () => eve.page.$$eval('.tile', (ts) => ts.map((t) => t.dataset.id).sort());

test('the team section lists the community; the invitation made joins a second client the manager then sees', async () => {
  await nav('team');
  await page.waitForSelector('#teamTable');
  const rows = await teamRows();
  const me = rows.find((r) => r.name === 'Demo');
  assert.deepEqual(me.acts, [], 'no actions on the own row');
  assert.deepEqual((await rowOf('Tom')).acts, ['teamRemove'], 'a pending member can only be removed');
  assert.equal((await rowOf('Mara')).role, 'Manager');
  assert.equal((await rowOf('Mara')).servers, 'all');
  assert.deepEqual((await rowOf('Kai')).acts, ['teamEdit', 'teamBlock', 'teamRemove']);
  assert.match(await page.textContent('#teamTable tr[data-id="m-kai"] [data-act="teamBlock"]'), /Unblock/);
  await shot('section-en');

  // A name the service refuses: its message, and nothing made.
  await page.click('#teamInviteBtn');
  await page.fill('#tdName', 'X');
  await page.click('.dlg [data-yes]');
  assert.match(await errorDialog(), /Name: 2–40 characters/);
  assert.equal(await page.$('#teamInvites'), null);

  await page.click('#teamInviteBtn');
  await page.fill('#tdName', EVE);
  // Ticking "as manager" hides the rights block.
  await page.check('#tdMgr');
  assert.equal(await page.isVisible('.dlg .trights'), false);
  await page.uncheck('#tdMgr');
  await page.selectOption('#trRole', 'r-mod');
  assert.match(await page.textContent('#trPerms'), /Read console/);
  // Every own server is ticked at first; the invitation is for two of them.
  const boxes = await page.$$eval('.trsrv [data-srv]', (bs) => bs.map((b) => [b.dataset.srv, b.checked]));
  assert.ok(boxes.length >= 5 && boxes.every(([, on]) => on));
  for (const [id] of boxes) if (id !== 'sdtd-horde' && id !== 'valheim-main') await page.uncheck(`.trsrv [data-srv="${id}"]`);
  await shot('invite-en');
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('#tdInv');
  const invitation = (await page.textContent('#tdInv')).trim();
  assert.match(invitation, /^ZDL1-[A-Za-z0-9_-]+$/);
  assert.ok((await page.textContent('.dlg .dlg-text')).includes(EVE), 'the name shows literally');
  await page.click('.dlg [data-copy]');
  await page.waitForFunction(() => $('.dlg [data-copy]').textContent.startsWith('✔'));
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), invitation);
  await shot('invited-en');
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('#teamInvites tbody tr[data-id]');
  assert.ok((await page.textContent('#teamInvites')).includes(EVE));
  assert.match(await page.textContent('#teamInvites'), /Moderator/);

  // The second client joins with it and sees the two servers.
  const client = await startClient();
  const opened = await openPage(c.browser, client.url);
  eve = { client, ...opened };
  await setLang(eve.page, 'en').catch(() => {});
  await join(eve.page, invitation);
  assert.deepEqual(await eveTiles(), ['sdtd-horde', 'valheim-main']);

  // The manager sees the new member, and the invitation is gone.
  await nav('servers');
  await nav('team');
  const row = await waitRow(EVE, (r) => r && r.state === 'active');
  assert.equal(row.role, 'Moderator');
  assert.deepEqual(row.acts, ['teamEdit', 'teamBlock', 'teamRemove']);
  assert.equal(await page.$('#teamInvites'), null);
});

test('rights given and taken reach the member', async () => {
  const id = (await rowOf(EVE)).id;
  await page.click(`#teamTable tr[data-id="${id}"] [data-act="teamEdit"]`);
  await page.waitForSelector('.dlg #trRole');
  assert.equal(await page.inputValue('#trRole'), 'r-mod');
  const ticked = await page.$$eval('.trsrv [data-srv]', (bs) => bs.filter((b) => b.checked).map((b) => b.dataset.srv).sort());
  assert.deepEqual(ticked, ['sdtd-horde', 'valheim-main'], 'exactly the member\'s servers are ticked');
  await page.check('.trsrv [data-srv="palworld"]');
  await page.uncheck('.trsrv [data-srv="valheim-main"]');
  await page.selectOption('#trRole', 'r-player');
  await shot('rights-en');
  await page.click('.dlg [data-yes]');
  const row = await waitRow(EVE, (r) => r.role === 'Spieler');
  const labels = await page.evaluate(() => S.me.games.filter((g) => g.id === 'palworld' || g.id === 'sdtd-horde').map((g) => gLabel(g.id)));
  assert.equal(row.servers, labels.join(', '));
  // The member's own list follows at its next poll.
  await eve.page.waitForFunction(() => !!document.querySelector('.tile[data-id="palworld"]') && !document.querySelector('.tile[data-id="valheim-main"]'), null, { timeout: 15000 });
  assert.deepEqual(await eveTiles(), ['palworld', 'sdtd-horde']);
});

test('a blocked member is shut out until unblocked', async () => {
  const id = (await rowOf(EVE)).id;
  await page.click(`#teamTable tr[data-id="${id}"] [data-act="teamBlock"]`);
  await waitRow(EVE, (r) => r.state === 'blocked');
  assert.match(await page.textContent(`#teamTable tr[data-id="${id}"] [data-act="teamBlock"]`), /Unblock/);
  // Whatever the member asks now is refused; a check of the status shows why.
  await assert.rejects(eve.page.evaluate(() => goCall('gs.list', null)), /Not approved yet/);
  await eve.page.evaluate(() => refreshMe());
  await eve.page.waitForSelector('#pChk');
  assert.match(await eve.page.textContent('#main h2'), /blocked/);
  await shot('blocked-member-en', eve.page);

  await page.click(`#teamTable tr[data-id="${id}"] [data-act="teamBlock"]`);
  await waitRow(EVE, (r) => r.state === 'active');
  await eve.page.click('#pChk');
  await eve.page.waitForSelector('.tile');
});

test('roles are added, renamed and deleted; a role in use is refused with its message', async () => {
  const openRoles = async () => {
    await page.click('#teamRolesBtn');
    await page.waitForSelector('.dlg .troles');
  };
  const roleNames = () => page.evaluate(() => S.me.roles.map((r) => r.name));
  const rowNamed = (name) => page.evaluateHandle((n) => Array.from(document.querySelectorAll('.troles tbody tr'))
    .find((tr) => tr.querySelector('.trname').value === n), name);

  await openRoles();
  const cols = await page.$$eval('.troles thead th.tvert', (ths) => ths.map((t) => t.textContent));
  assert.equal(cols.length, 23);
  assert.equal(cols[0], 'See load');
  await page.click('#tdRoleAdd');
  const fresh = page.locator('.troles tbody tr').last();
  assert.match(await fresh.getAttribute('data-id'), /^r[0-9a-z]{1,7}$/);
  await fresh.locator('.trname').fill('Gast');
  await fresh.locator('[data-perm="see.live"]').check();
  await fresh.locator('[data-perm="see.players"]').check();
  await shot('roles-en');
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => S.me.roles.some((r) => r.name === 'Gast'));
  assert.deepEqual((await page.evaluate(() => S.me.roles.find((r) => r.name === 'Gast'))).perms, ['see.live', 'see.players']);

  await openRoles();
  await (await rowNamed('Gast')).asElement().$('.trname').then((i) => i.fill('Gäste'));
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => S.me.roles.some((r) => r.name === 'Gäste'));

  // Spieler is Eve's role now, and Ben's: deleting it is refused, nothing changes.
  await openRoles();
  await (await rowNamed('Spieler')).asElement().$('[data-del]').then((b) => b.click());
  await (await rowNamed('Gäste')).asElement().$('[data-del]').then((b) => b.click());
  await page.click('.dlg [data-yes]');
  assert.match(await errorDialog(), /Someone still has this role/);
  await page.waitForFunction(() => !document.querySelector('.dlg'));
  assert.deepEqual(await roleNames(), ['Admin', 'Moderator', 'Bauteam', 'Spieler', 'Gäste']);

  await openRoles();
  await (await rowNamed('Gäste')).asElement().$('[data-del]').then((b) => b.click());
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => !S.me.roles.some((r) => r.name === 'Gäste'));
  assert.deepEqual(await roleNames(), ['Admin', 'Moderator', 'Bauteam', 'Spieler']);
});

test('a removed member is out; both logs list the changes, newest first', async () => {
  const id = (await rowOf(EVE)).id;
  await page.click(`#teamTable tr[data-id="${id}"] [data-act="teamRemove"]`);
  await page.waitForSelector('.dlg [data-yes]');
  assert.ok((await page.textContent('.dlg h3')).includes(EVE));
  await page.click('.dlg [data-yes]');
  await page.waitForFunction((i) => !document.querySelector(`#teamTable tr[data-id="${i}"]`), id);
  await eve.page.evaluate(() => refreshMe());
  await eve.page.waitForSelector('#pForget');

  // Changes on servers, for the servers' own logs: a label that holds markup
  // shows literally.
  await page.evaluate(() => goCall('gs.label', { id: 'palworld', label: '<img src=x>' }));
  await page.evaluate(() => goCall('gs.filter.set', { id: 'sdtd-horde', filter: ['Spam'] }));

  await nav('log');
  await page.waitForSelector('#secPane .logt tbody tr');
  const rows = await page.$$eval('#secPane .logt tbody tr', (trs) => trs.map((tr) => [tr.children[1].textContent, tr.children[2].textContent]));
  const mine = rows.filter(([who]) => who === 'Demo').map(([, what]) => what);
  const [horde, pal] = await page.evaluate(() => [gLabel('sdtd-horde'), gLabel('palworld')]);
  assert.deepEqual(mine.slice(0, 7), [
    `${horde}: Changed the console filter`,
    `${pal}: Renamed: ${pal} → <img src=x>`,
    `Removed ${EVE}`,
    'Changed the roles – deleted: Gäste',
    'Changed the roles – renamed: Gast → Gäste',
    'Changed the roles – added: Gast',
    `Unblocked ${EVE}`,
  ]);
  assert.ok(mine.includes(`Invited ${EVE}`));
  assert.ok(rows.some(([who, what]) => who === EVE && what === 'Redeemed the invitation'));
  assert.equal(await page.$('#secPane img'), null);
  await shot('log-en');
  await setLang(page, 'de');
  await page.waitForFunction(() => /Protokoll/.test($('#secPane h2').textContent) && !!$('#secPane .logt'));
  assert.match(await page.textContent('#secPane .logt tbody tr td:nth-child(3)'), /Konsolenfilter geändert/);
  await shot('log-de');
  await setLang(page, 'en');

  await nav('servers');
  await openServer(page, 'sdtd-horde', 'log');
  await page.waitForSelector('#dPane .logt tbody tr');
  const first = await page.$eval('#dPane .logt tbody tr', (tr) => [tr.children[1].textContent, tr.children[2].textContent]);
  assert.deepEqual(first, ['Demo', 'Changed the console filter']);
});

test('a slow and a failing log say so', async () => {
  await nav('servers');
  await c.sim.command('fault delay 1500');
  await nav('log');
  await page.waitForSelector('#secPane .logbody');
  assert.equal((await page.textContent('#secPane .logbody')).trim(), '…');
  await shot('log-slow-en');
  await page.waitForSelector('#secPane .logt');
  await c.sim.command('fault delay 0');
  await c.sim.command('fault garbage on');
  await nav('access');
  await nav('log');
  await page.waitForSelector('#secPane .logbody .note.err');
  await shot('log-failed-en');
  await c.sim.command('fault garbage off');
});

test('the team section in German', async () => {
  await setLang(page, 'de');
  await nav('team');
  await page.waitForSelector('#teamTable');
  assert.match(await page.textContent('#secPane h2'), /Dein Team/);
  assert.equal((await rowOf('Mara')).role, 'Verwalter');
  await shot('section-de');
  await page.setViewportSize({ width: 800, height: 600 });
  await shot('section-800-de');
  await page.setViewportSize({ width: 1240, height: 820 });
  await page.click('#teamInviteBtn');
  await page.waitForSelector('.dlg #tdName');
  // The label renamed to markup before shows as text beside its checkbox.
  assert.ok((await page.textContent('.dlg .trsrv')).includes('<img src=x>'));
  assert.equal(await page.$('.dlg img'), null);
  await shot('invite-de');
  await page.keyboard.press('Escape');
  await page.click('#teamRolesBtn');
  await page.waitForSelector('.dlg .troles');
  await shot('roles-de');
  await page.keyboard.press('Escape');
  await setLang(page, 'en');
});

test('the access view shows the fingerprint; removing it takes the exact word and ends on the join screen', async () => {
  await nav('access');
  await page.waitForSelector('#accFp');
  assert.equal(await page.textContent('#accFp'), c.fingerprint);
  assert.match(await page.textContent('#secPane .accbox'), /Manager/);
  await shot('access-en');

  const tryWord = async (word) => {
    await page.click('#accForget');
    await page.waitForSelector('#accWord');
    await page.fill('#accWord', word);
    await page.click('.dlg [data-yes]');
  };
  // Cancelling does nothing.
  await page.click('#accForget');
  await page.waitForSelector('#accWord');
  await page.fill('#accWord', 'DELETE');
  await page.click('.dlg [data-no]');
  await page.waitForSelector('.dlg', { state: 'detached' });
  assert.ok(await page.$('#accFp'));

  await tryWord('delete');
  assert.match(await errorDialog(), /To remove, please type DELETE/);
  await setLang(page, 'de');
  await page.waitForSelector('#accFp');
  await tryWord('DELETE');
  assert.match(await errorDialog(), /Zum Entfernen bitte LÖSCHEN eintippen/);
  await tryWord('löschen');
  assert.match(await errorDialog(), /LÖSCHEN/);
  await page.click('#accForget');
  await page.waitForSelector('#accWord');
  await shot('forget-de');
  await page.fill('#accWord', ' LÖSCHEN ');
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('#jInv');
  assert.equal(await page.isVisible('#nav'), false);
  const acc = await page.evaluate(() => goState());
  assert.equal(acc.account, false);
  await setLang(page, 'en');
});
