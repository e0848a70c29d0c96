'use strict';
// The files tab through the real host in browser mode and the real SSH link
// to zandrel-sim: browsing, the editor (CRLF kept, unsaved typing asked
// about), uploads with an overwrite question, rename, delete, a download with
// its progress and saved path, a member without "do.files", hostile names.
// Screenshots land in test-artifacts/files-*.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { community, openServer: openServerOf, recordCalls, setLang } = require('./community');
const { SOURCE, tempBase } = require('../harness');

// Downloads go below the home folder: a fresh one for this run.
const HOME = tempBase('zdl-home-');
process.env.HOME = HOME;
delete process.env.XDG_CONFIG_HOME;
const ARTIFACTS = path.join(SOURCE, 'test-artifacts');
fs.mkdirSync(ARTIFACTS, { recursive: true });

const HOSTILE = ['<img src=x id=evil>.txt', '"quoted" & \'single\'.cfg', 'مرحبا-‮txt.exe', 'x'.repeat(160) + '.log'];
const LOOK = { id: 'r-look', name: 'Zuschauer', perms: ['see.live', 'see.players', 'see.files'] };

let c, page, sent;
before(async () => {
  c = await community({
    edit: (d) => {
      d.roles.push(LOOK);
      const kids = d.areas.files['valheim-main'].tree.kids;
      kids.odd = { dir: true, mtime: 1765800000, kids: {} };
      for (const n of HOSTILE) kids.odd.kids[n] = { text: 'hostile\n', mtime: 1765800000 };
    },
  });
  page = c.page;
  await page.setViewportSize({ width: 1300, height: 900 });
  await setLang(page, 'en');
  // Every remote call the page makes, with its parameters as sent.
  sent = await recordCalls(page);
});
after(async () => {
  if (c) {
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});

const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `files-${name}.png`), fullPage: true });
const callOp = (op, p) => page.evaluate(([o, q]) => goCall(o, q), [op, p]);
// The names as the table shows them, without icon, badge and the ".." row.
const listed = () => page.$$eval('#fBody tbody [data-act="fOpenDir"], #fBody tbody .fname',
  (t) => t.map((x) => x.textContent.replace(/^\S+ /, '')));
const loaded = () => page.waitForFunction(() => S.files && S.files.list && !document.querySelector('#fReload').disabled);

// The files tab of a server at its root (the tab keeps the folder of an earlier visit).
async function openFiles(id) {
  await openServerOf(page, id, 'files');
  await loaded();
  if (await page.evaluate(() => S.files.dir !== '')) {
    await page.click('#fCrumbs [data-path=""]');
    await loaded();
  }
}
async function nav(label) {
  if (label === '..') await page.click('#fBody tbody tr:first-child [data-act="fNav"]');
  else await rowBtn(label, 'fOpenDir');
  await loaded();
}
async function rowBtn(name, act) {
  const i = await page.evaluate((n) => S.files.list.findIndex((e) => e.name === n), name);
  assert.ok(i >= 0, name + ' is listed');
  await page.click(`#fBody [data-act="${act}"][data-i="${i}"]`);
}

test('browse: the listing, folders, breadcrumbs and ".." — both languages', async () => {
  await openFiles('valheim-main');
  const names = await listed();
  for (const n of ['BepInEx', 'logs', 'plugins', 'README.md', 'start_server.sh']) assert.ok(names.includes(n), n);
  assert.ok(await page.$('#fBody .badge'), 'the folder link has its badge');
  await nav('BepInEx');
  await nav('config');
  assert.deepEqual(await page.$$eval('#fCrumbs button', (b) => b.map((x) => [x.textContent, x.dataset.path])),
    [['Game', ''], ['BepInEx', 'BepInEx'], ['config', 'BepInEx/config']]);
  await shot('browse-en');
  await nav('..');
  assert.equal(await page.evaluate(() => S.files.dir), 'BepInEx');
  await page.click('#fCrumbs [data-path=""]');
  await loaded();
  await setLang(page, 'de');
  await loaded();
  assert.equal(await page.textContent('#fCrumbs button'), 'Spiel');
  await nav('logs');
  await shot('browse-de');
  await setLang(page, 'en');
  await loaded();
  // Inside a link to a folder of the server.
  await page.click('#fCrumbs [data-path=""]');
  await loaded();
  await nav('plugins');
  assert.deepEqual((await listed()).sort(), ['EquipmentAndQuickSlots.dll', 'Jotunn.dll']);
});

test('edit and save a config: CRLF kept, Ctrl+S, Tab inserts a tab, closing asks about unsaved typing', async () => {
  await openFiles('sdtd-horde');
  await rowBtn('serverconfig.xml', 'fEdit');
  await page.waitForSelector('#fText');
  assert.match(await page.textContent('.fbar .fpath'), /serverconfig\.xml/);
  await page.click('#fText');
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Tab');
  await page.keyboard.type('<!-- edited -->\n');
  await page.keyboard.press('Control+s');
  await page.waitForSelector('#fMsg .note.ok');
  await shot('editor-en');
  const text = (await callOp('gs.files.read', { id: 'sdtd-horde', path: 'serverconfig.xml' })).text;
  assert.ok(text.endsWith('</ServerSettings>\r\n\t<!-- edited -->\r\n'), JSON.stringify(text.slice(-60)));
  assert.equal(text.split('\n').length - 1, text.split('\r\n').length - 1, 'every line break is CRLF');

  // Unsaved typing: leaving the tab asks; "cancel" stays.
  await page.type('#fText', 'x');
  await page.click('#dTabs [data-tab="status"]');
  await page.waitForSelector('.dlg');
  await page.click('.dlg [data-no]');
  assert.ok(await page.$('#fText'));
  assert.ok(await page.$('#dTabs [data-tab="files"].sel'));
  // Close asks too; yes goes back to the listing without saving.
  await page.click('[data-act="fClose"]');
  await page.waitForSelector('.dlg');
  await page.click('.dlg [data-yes]');
  await page.waitForSelector('#fBody table');
  assert.ok(!(await callOp('gs.files.read', { id: 'sdtd-horde', path: 'serverconfig.xml' })).text.includes('x'.repeat(1) + '\r\n\t<!-- edited'));
});

test('upload two files with one overwrite question, in pieces', async () => {
  await openFiles('valheim-main');
  const big = Buffer.alloc(1048576, 65);
  await page.setInputFiles('#fFile', [
    { name: 'adminlist.txt', mimeType: 'text/plain', buffer: Buffer.from('76561198000000001\n') },
    { name: 'big.bin', mimeType: 'application/octet-stream', buffer: big },
  ]);
  await page.waitForSelector('.dlg');
  assert.match(await page.textContent('.dlg'), /“adminlist\.txt” exists here already\. Overwrite\?/);
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => /big\.bin uploaded\./.test(document.querySelector('#fMsg').textContent), null, { timeout: 30000 });
  await loaded();
  const puts = await sent('gs.files.put');
  assert.deepEqual(puts.map((p) => [p.path, p.offset, p.last]), [['adminlist.txt', 0, true], ['big.bin', 0, false], ['big.bin', 524288, true]]);
  assert.match(puts[0].upload, /^[0-9a-f]{16}$/);
  assert.equal(puts[1].upload, puts[2].upload);
  assert.notEqual(puts[0].upload, puts[1].upload);
  assert.equal((await callOp('gs.files.read', { id: 'valheim-main', path: 'adminlist.txt' })).text, '76561198000000001\n');
  assert.ok((await listed()).includes('big.bin'));
  // The choice was cleared: the same file may be chosen again.
  assert.equal(await page.$eval('#fFile', (i) => i.files.length), 0);
});

test('a failing piece ends the upload and says why', async () => {
  await openFiles('valheim-main');
  await page.evaluate(() => {
    const call = window.goCall;
    window.goCall = (op, p) => (op === 'gs.files.put' && p.offset > 0 ? Promise.reject(new Error('Too big for one request')) : call(op, p));
    window.__restore = () => { window.goCall = call; };
  });
  await page.setInputFiles('#fFile', [{ name: 'two.bin', mimeType: 'application/octet-stream', buffer: Buffer.alloc(524289, 1) },
    { name: 'never.bin', mimeType: 'application/octet-stream', buffer: Buffer.from('n') }]);
  await page.waitForSelector('#fMsg .note.err');
  assert.equal(await page.textContent('#fMsg'), 'two.bin: Too big for one request');
  await page.evaluate(() => window.__restore());
  assert.ok(!(await listed()).includes('never.bin'));
});

test('new folder opens it; rename with the selection rule; delete a folder with confirmation', async () => {
  await openFiles('valheim-main');
  await page.click('[data-act="fMkdir"]');
  await page.fill('#fNameIn', '  ../bad ');
  await page.click('.dlg [data-yes]');
  assert.match(await page.textContent('.dlg'), /Invalid name – no \/ or \\/);
  await page.fill('#fNameIn', '  Neuer Ordner  ');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => S.files.dir === 'Neuer Ordner' && !document.querySelector('#fReload').disabled);
  assert.match(await page.textContent('#fBody'), /This folder is empty\./);
  await page.click('#fCrumbs [data-path=""]');
  await loaded();

  await rowBtn('README.md', 'fRen');
  await page.waitForSelector('#fNameIn');
  await page.waitForFunction(() => document.querySelector('#fNameIn').selectionEnd === 6);
  assert.deepEqual(await page.$eval('#fNameIn', (i) => [i.selectionStart, i.selectionEnd]), [0, 6]);
  await shot('rename-en');
  await page.keyboard.type('LIESMICH');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => S.files.list && S.files.list.some((e) => e.name === 'LIESMICH.md'));

  await rowBtn('Neuer Ordner', 'fDel');
  await page.waitForSelector('.dlg');
  assert.match(await page.textContent('.dlg'), /Delete “Neuer Ordner”\?.*The folder is deleted with everything in it/s);
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => S.files.list && !S.files.list.some((e) => e.name === 'Neuer Ordner'));
  assert.ok(!(await listed()).includes('Neuer Ordner'));
});

test('new file: a taken name is refused first; closing it untouched creates nothing; saving creates it', async () => {
  await openFiles('valheim-main');
  await page.click('[data-act="fNew"]');
  await page.fill('#fNameIn', 'adminlist.txt');
  await page.keyboard.press('Enter');
  await page.waitForSelector('.dlg .dlg-text');
  assert.equal(await page.textContent('.dlg .dlg-text'), '“adminlist.txt” exists here already.');
  await page.click('.dlg [data-yes]');
  assert.equal(await page.$('#fText'), null);

  const before = (await sent('gs.files.write')).length;
  await page.click('[data-act="fNew"]');
  await page.fill('#fNameIn', 'notes.txt');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#fText');
  await page.click('[data-act="fClose"]');
  await page.waitForSelector('#fBody table');
  assert.ok(!(await listed()).includes('notes.txt'));

  await page.click('[data-act="fNew"]');
  await page.fill('#fNameIn', 'notes.txt');
  await page.keyboard.press('Enter');
  await page.waitForSelector('#fText');
  await page.type('#fText', 'first line');
  await page.click('#fSave');
  await page.waitForSelector('#fMsg .note.ok');
  assert.equal((await sent('gs.files.write')).length, before + 1);
  // The tab keeps the open editor across a tab switch, with the saved text.
  await page.click('#dTabs [data-tab="status"]');
  await page.click('#dTabs [data-tab="files"]');
  await page.waitForSelector('#fText');
  assert.equal(await page.inputValue('#fText'), 'first line');
  await page.click('[data-act="fClose"]');
  await page.waitForSelector('#fBody table');
  assert.ok((await listed()).includes('notes.txt'));
});

test('download a large file: progress note, saved path, and a second copy numbered', async () => {
  await openFiles('valheim-main');
  await nav('worlds_local');
  await c.sim.command('fault delay 250');
  try {
    await rowBtn('Nordwacht.db', 'fDl');
    await page.waitForFunction(() => /Downloading: Nordwacht\.db – [1-9]\d* %/.test(document.querySelector('#fDlNote')?.textContent || ''), null, { timeout: 30000 });
    await shot('download-slow-en');
  } finally {
    await c.sim.command('fault delay 0');
  }
  await page.waitForSelector('#fMsg .note.ok', { timeout: 120000 });
  const saved = await page.textContent('#fMsg code');
  assert.equal(saved, path.join(HOME, 'Downloads', 'Zandrel', 'valheim-main', 'Nordwacht.db'));
  assert.equal(fs.statSync(saved).size, 48234496);
  assert.deepEqual(fs.readdirSync(path.dirname(saved)), ['Nordwacht.db']);
  await shot('download-en');
  assert.ok(await page.$('#fMsg [data-act="fShow"]'));
  await page.click('#fMsg [data-act="fShow"]'); // no desktop here: the failure is ignored

  await nav('..');
  await rowBtn('start_server.sh', 'fDl');
  await page.waitForSelector('#fMsg .note.ok');
  await rowBtn('start_server.sh', 'fDl');
  await page.waitForFunction(() => /start_server \(2\)\.sh/.test(document.querySelector('#fMsg code')?.textContent || ''));
});

test('a download under way can be cancelled: neither the file nor its part stays on the PC', async () => {
  await openFiles('valheim-main');
  await nav('worlds_local');
  const dir = path.join(HOME, 'Downloads', 'Zandrel', 'valheim-main');
  const before = fs.existsSync(dir) ? fs.readdirSync(dir).sort() : [];
  await c.sim.command('fault delay 250');
  try {
    await rowBtn('Nordwacht.db', 'fDl');
    await page.waitForFunction(() => /Downloading: Nordwacht\.db – [1-9]\d* %/.test(document.querySelector('#fDlNote')?.textContent || ''), null, { timeout: 30000 });
    await page.click('#fMsg [data-act="fDlStop"]');
    await page.waitForSelector('#fMsg .note:has-text("cancelled")', { timeout: 30000 });
  } finally {
    await c.sim.command('fault delay 0');
  }
  assert.equal(await page.textContent('#fMsg'), 'Download of “Nordwacht.db” cancelled – nothing of it stays on the PC.');
  assert.deepEqual(fs.readdirSync(dir).sort(), before);
});

test('names with markup, quotes, right-to-left marks and great length show literally', async () => {
  await openFiles('valheim-main');
  await nav('odd');
  assert.deepEqual((await listed()).sort(), [...HOSTILE].sort());
  assert.equal(await page.$('#evil'), null);
  await rowBtn(HOSTILE[0], 'fRen');
  await page.waitForSelector('#fNameIn');
  assert.equal(await page.textContent('.dlg h3'), `New name for ${HOSTILE[0]}`);
  await page.keyboard.press('Escape');
  await rowBtn(HOSTILE[1], 'fDel');
  await page.waitForSelector('.dlg');
  assert.equal(await page.textContent('.dlg h3'), `Delete “${HOSTILE[1]}”?`);
  await page.click('.dlg [data-no]');
  await setLang(page, 'de');
  await loaded();
  await shot('hostile-de');
  await setLang(page, 'en');
});

test('failing service: a machine that is off shows why and keeps "refresh"', async () => {
  await openServerOf(page, 'palworld', 'files');
  await page.waitForSelector('#fBody .note.err');
  assert.equal(await page.textContent('#fBody .note.err'), "The server machine is off – files are available once it runs");
  assert.ok(await page.$('#fReload'));
  await shot('vm-off-en');
});

test('without do.files: no change buttons, a viewer instead of the editor', async () => {
  await c.sim.command(`role ${c.fingerprint} r-look valheim-main`);
  await page.waitForFunction(() => S.list.length === 1 && !S.list[0].perms.includes('do.files'), null, { timeout: 15000 });
  await openFiles('valheim-main');
  for (const a of ['fUp', 'fMkdir', 'fNew', 'fRen', 'fDel']) assert.equal(await page.$(`[data-act="${a}"]`), null, a);
  assert.equal(await page.textContent(`#fBody [data-act="fEdit"]`), '👁');
  await rowBtn('start_server.sh', 'fEdit');
  await page.waitForSelector('#fText');
  assert.equal(await page.$eval('#fText', (t) => t.readOnly), true);
  assert.equal(await page.$('#fSave'), null);
  await shot('viewer-en');
  await page.click('[data-act="fClose"]');
  await page.waitForSelector('#fBody table');
});
