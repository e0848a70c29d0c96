'use strict';
// The mod tabs through the real host in browser mode and the real SSH link to
// zandrel-sim: folder mods unpacked from an uploaded archive and applied as a
// job, the recipe searched across the not-ready phase, pinned and applied,
// a late search answer for the old site, and the mod pack's banner, section,
// colour, description and changelog. Screenshots in test-artifacts/mods-*.png.
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { SOURCE } = require('../harness');
const { community, openServer: openServerOf, recordCalls, PASSWORD, setLang } = require('./community');

const ARTIFACTS = path.join(SOURCE, 'test-artifacts');
fs.mkdirSync(ARTIFACTS, { recursive: true });

// An archive waiting in the mods folder whose mod carries markup in every text.
const HOSTILE = {
  name: '<b>Evil</b> "mod".zip',
  mods: [{
    folder: '<i>evil</i>', name: '<img src=x onerror=alert(1)>Evil', version: '1.0', author: '"Mallory"',
    description: 'שלום <script>alert(1)</script> ' + 'long '.repeat(40), size: 4096, dll: false, noInfo: false,
  }],
};

const HOSTILE_ENTRY = { src: 'hexium', owner: '<img src=x>', name: '"Quote\'s" <b>mod</b>', version: '1 <i>', side: 'client' };

let c, page, sent;
before(async () => {
  c = await community({
    edit: (d) => {
      d.areas.mods['sdtd-horde'].archives.unshift(HOSTILE);
      // A mod in the recipe whose site texts hold markup.
      const vh = d.areas.mods['valheim-main'];
      for (const list of [vh.recipe, vh.applied]) list.push(HOSTILE_ENTRY);
    },
  });
  page = c.page;
  await page.setViewportSize({ width: 1300, height: 900 });
  if ((await page.textContent('#hLang')) === 'English') await page.click('#hLang');
  await page.waitForFunction(() => LANG === 'en');
  await spy();
  // The mod sites' icons, served in place of their hosts.
  const icon = Buffer.from(await page.evaluate(() => {
    const cv = document.createElement('canvas');
    cv.width = cv.height = 64;
    const ctx = cv.getContext('2d');
    ctx.fillStyle = '#2a6f97';
    ctx.fillRect(0, 0, 64, 64);
    ctx.fillStyle = '#ffb020';
    ctx.beginPath();
    ctx.arc(32, 32, 18, 0, Math.PI * 2);
    ctx.fill();
    return cv.toDataURL('image/png').split(',')[1];
  }), 'base64');
  await c.context.route(/^https:\/\/icons\.[a-z]+\.example\//, (route) => route.fulfill({ contentType: 'image/png', body: icon }));
});
after(async () => {
  if (c) {
    assert.deepEqual(c.problems, []);
    await c.stop();
  }
});

const spy = async () => { sent = await recordCalls(page); };

const openServer = (id, tab) => openServerOf(page, id, tab);
const shot = (name) => page.screenshot({ path: path.join(ARTIFACTS, `mods-${name}.png`), fullPage: true });

// Waits until the left card shows the server's job as ended.
async function jobEnds(id) {
  await page.waitForFunction((gid) => S.jobs[gid] && S.jobs[gid].done, id, { timeout: 60000 });
  return page.evaluate((gid) => ({ ok: S.jobs[gid].ok, error: S.jobs[gid].error }), id);
}

test('a folder mod uploaded as an archive is unpacked, given a side and applied as a job', async () => {
  await openServer('sdtd-horde', 'mods');
  // The archives are unpacked first; the damaged one is set aside.
  await page.waitForSelector('#dPane .note:has-text("Unpacking")');
  assert.match(await page.textContent('#dPane .note'), /Unpacking <b>Evil<\/b> "mod"\.zip, WalkerSims-3\.1\.zip, Lichtkegel\.rar/);
  await shot('folder-unpacking-en');
  await page.waitForSelector('#dPane tr[data-folder="WalkerSims"]', { timeout: 30000 });
  const failed = await page.textContent('#dPane .note.err');
  assert.match(failed, /Lichtkegel\.rar\.defekt/);
  assert.equal((await sent('gs.mods.unpack')).length, 1);

  // The mod of the hostile archive shows its texts literally.
  const row = page.locator('#dPane tr[data-folder="<i>evil</i>"]');
  assert.match(await row.textContent(), /<img src=x onerror=alert\(1\)>Evil/);
  assert.match(await row.textContent(), /<script>alert\(1\)<\/script>/);
  assert.equal(await page.locator('#dPane img, #dPane script, #dPane td i').count(), 0);
  await shot('folder-en');

  // The pane's own reload keeps the choices and unpacks nothing again.
  const walker = page.locator('#dPane tr[data-folder="WalkerSims"]');
  await walker.locator('[data-mods-side]').selectOption('client');
  assert.equal(await walker.locator('[data-mods-target]').isDisabled(), false);
  await walker.locator('[data-mods-target]').selectOption('appdata');
  await page.waitForSelector('#modsPend .note.err');
  await page.click('#dPane [data-act="modsReload"]');
  await page.waitForSelector('#dPane tr[data-folder="WalkerSims"]');
  assert.equal(await walker.locator('[data-mods-side]').inputValue(), 'client');
  assert.equal(await walker.locator('[data-mods-target]').inputValue(), 'appdata');
  assert.equal((await sent('gs.mods.unpack')).length, 1);

  // Back to "server": the target is disabled but kept, and still sent.
  await walker.locator('[data-mods-side]').selectOption('server');
  assert.equal(await walker.locator('[data-mods-target]').isDisabled(), true);
  await walker.locator('[data-mods-side]').selectOption('both');

  // Apply: one set and one apply, even for a double click; with players on
  // the running server the member is asked first, once.
  await page.dblclick('#modsApply');
  await page.waitForSelector('.dlg');
  assert.match(await page.textContent('.dlg .dlg-text'), /^Applying stops the running server – \d+ players are on it right now\. Apply anyway\?$/);
  await page.click('.dlg [data-yes]');
  assert.equal(await jobEnds('sdtd-horde').then((j) => j.ok), true);
  await page.waitForFunction(() => !document.querySelector('#modsPend .note') && document.querySelector('#dPane tr[data-folder="WalkerSims"]'), null, { timeout: 30000 });
  const set = await sent('gs.mods.set');
  assert.equal(set.length, 1);
  assert.equal((await sent('gs.mods.apply')).length, 1);
  assert.deepEqual(set[0].mods.WalkerSims, { side: 'both', target: 'appdata' });
  assert.equal(set[0].mods.SMXui.side, 'both');
  assert.equal(set[0].mods.screenshots_backup, undefined);
  assert.equal(await walker.locator('[data-mods-side]').inputValue(), 'both');
  assert.match(await walker.textContent(), /active/);
});

test('the mods folder opens in the files tab', async () => {
  await openServer('sdtd-horde', 'mods');
  await page.waitForSelector('#dPane [data-act="modsOpenDir"]');
  await page.click('#dPane [data-act="modsOpenDir"]');
  await page.waitForSelector('#dTabs [data-tab="files"].sel');
  // The files tab lists the mods folder (not the root it falls back to when a folder is missing).
  await page.waitForFunction(() => S.files && S.files.id === 'sdtd-horde' && S.files.dir === 'Addonia' &&
    Array.isArray(S.files.list) && S.files.list.length > 0);
  const names = await page.evaluate(() => S.files.list.map((e) => e.name));
  assert.ok(names.includes('Kartolo'), names.join(', '));
  assert.equal(await page.evaluate(() => S.files.edit), null);
});

test('a recipe is searched across the not-ready phase, pinned and applied with its dependencies', async () => {
  await openServer('valheim-main', 'mods');
  await page.waitForSelector('#tsTop table');
  // The stored recipe: a mod the site no longer has, and a newer version offered.
  const gone = page.locator('#tsTop tr', { hasText: 'OldMinimapPins' });
  assert.match(await gone.textContent(), /no longer available/);
  const boxes = page.locator('#tsTop tr', { hasText: 'AzuCraftyBoxes' });
  assert.match(await boxes.locator('[data-act="tsUp"]').textContent(), /1\.5\.6/);

  const hostile = page.locator('#tsTop tr', { hasText: '"Quote\'s" <b>mod</b>' });
  assert.match(await hostile.textContent(), /by <img src=x>/);
  assert.equal(await hostile.locator('[data-ts-ver]').inputValue(), '1 <i>');
  assert.equal(await page.locator('#tsTop td b b, #tsTop td img:not(.ts-icon), #tsTop td i').count(), 0);

  // The mod list is made at the first search: not ready at first.
  await page.fill('#tsQ', 'azu');
  await page.press('#tsQ', 'Enter');
  await page.waitForSelector('#tsHits .note', { timeout: 10000 });
  assert.match(await page.textContent('#tsHits'), /Loading the mod list/);
  await shot('recipe-loading-en');
  await page.waitForSelector('#tsHits table', { timeout: 30000 });
  const searches = await sent('gs.mods.search');
  assert.ok(searches.length >= 2, JSON.stringify(searches));
  assert.match(await page.locator('#tsHits tr', { hasText: 'AzuCraftyBoxes' }).textContent(), /in the recipe/);
  await page.locator('#tsHits tr', { hasText: 'AzuExtendedPlayerInventory' }).locator('[data-act="tsTake"]').click();
  const added = page.locator('#tsTop tr', { hasText: 'AzuExtendedPlayerInventory' });
  assert.equal(await added.locator('[data-ts-ver]').inputValue(), '2.2.1');
  assert.equal(await added.locator('[data-ts-side]').inputValue(), 'both');
  await page.waitForSelector('#modsPend .note.err');

  // A deprecated mod is marked in the hits and in the recipe.
  await page.fill('#tsQ', 'plus');
  await page.click('#dPane [data-act="tsFind"]');
  await page.waitForSelector('#tsHits tr:has-text("ValheimPlus")', { timeout: 20000 });
  const plus = page.locator('#tsHits tr', { hasText: 'ValheimPlus' });
  assert.match(await plus.textContent(), /deprecated/);
  assert.match(await plus.textContent(), /16,220,119/);
  await plus.locator('[data-act="tsTake"]').click();
  assert.match(await page.locator('#tsTop tr', { hasText: 'ValheimPlus' }).textContent(), /deprecated/);
  await shot('recipe-en');

  // Pin an older version: the choice loads the versions when it gets the focus.
  await boxes.locator('[data-ts-ver]').focus();
  await page.waitForFunction(() => [...document.querySelectorAll('#tsTop tr')]
    .some((r) => r.textContent.includes('AzuCraftyBoxes') && r.querySelectorAll('[data-ts-ver] option').length === 3));
  await boxes.locator('[data-ts-ver]').selectOption('1.5.5');
  await page.locator('#tsTop tr', { hasText: 'ServerCharacters' }).locator('[data-ts-side]').selectOption('both');
  // The draft outlives a tab switch.
  await page.click('#dTabs [data-tab="status"]');
  await page.click('#dTabs [data-tab="mods"]');
  await page.waitForSelector('#tsTop tr:has-text("ValheimPlus")');
  assert.equal(await boxes.locator('[data-ts-ver]').inputValue(), '1.5.5');

  // The gone mod stops the apply; removed, the recipe goes through.
  await page.click('#modsApply');
  await page.click('.dlg [data-yes]'); // players on the running server
  await page.waitForSelector('.dlg:has-text("No longer")');
  assert.match(await page.textContent('.dlg'), /No longer on Thunderstore\/Hexium: Vexil-OldMinimapPins/);
  await page.click('.dlg [data-yes]');
  assert.equal(await page.isDisabled('#modsApply'), false);
  await gone.locator('[data-act="tsDel"]').click();
  await hostile.locator('[data-act="tsDel"]').click();
  await page.dblclick('#modsApply');
  await page.click('.dlg [data-yes]');
  assert.equal(await jobEnds('valheim-main').then((j) => j.ok), true);
  await page.waitForFunction(() => document.querySelector('#tsTop table') && !document.querySelector('#modsPend .note'), null, { timeout: 30000 });
  const set = await sent('gs.mods.set', 'valheim-main');
  assert.equal(set.length, 2);
  assert.deepEqual(set[1].mods.map((e) => `${e.owner}-${e.name} ${e.version} ${e.side}`), [
    'RandyKnapp-EquipmentAndQuickSlots 2.1.7 both',
    'Azumatt-AzuCraftyBoxes 1.5.5 both',
    'Smoothbrain-ServerCharacters 1.4.10 both',
    'Azumatt-AzuExtendedPlayerInventory 2.2.1 both',
    'Grantapher-ValheimPlus 0.9.9.11 both',
  ]);
  assert.equal((await sent('gs.mods.apply', 'valheim-main')).length, 2);
  // The dependencies the service added show beneath the recipe.
  const auto = await page.textContent('#tsTop');
  assert.match(auto, /Added automatically: denikson-BepInExPack_Valheim 5\.4\.2202, ValheimModding-Jotunn 2\.20\.1, Azumatt-AzuSyncLib 1\.0\.3/);
  assert.equal(await boxes.locator('[data-ts-ver]').inputValue(), '1.5.5');
});

test('a search answer for the old site that arrives late changes nothing', async () => {
  await openServer('valheim-main', 'mods');
  await page.waitForSelector('#tsQ');
  if ((await page.getAttribute('#tsFind [data-site="thunderstore"]', 'aria-selected')) !== 'true') {
    await page.click('#tsFind [data-site="thunderstore"]');
  }
  // Holds the Thunderstore search on its way to the host.
  let release;
  const held = new Promise((r) => { release = r; });
  let caught = false;
  await page.route('**/call', async (route) => {
    const body = route.request().postData() || '';
    if (!caught && body.includes('gs.mods.search') && body.includes('thunderstore')) {
      caught = true;
      await held;
    }
    await route.continue();
  });
  await page.fill('#tsQ', 'nordlicht');
  await page.click('#dPane [data-act="tsFind"]');
  await page.waitForFunction(() => window.__sent.some(([op, p]) => op === 'gs.mods.search' && p.q === 'nordlicht'));
  await page.click('#tsFind [data-site="hexium"]');
  await page.waitForSelector('#tsHits tr:has-text("Lagerfeuer")', { timeout: 20000 });
  release();
  await page.waitForFunction(() => window.__settled.some(([op, p]) => op === 'gs.mods.search' && p.src === 'thunderstore' && p.q === 'nordlicht'), null, { timeout: 20000 });
  await page.waitForTimeout(300);
  await page.unroute('**/call');
  assert.equal(caught, true);
  const hits = await page.$$eval('#tsHits tr', (rows) => rows.map((r) => r.querySelector('b').textContent));
  assert.deepEqual(hits, ['Lagerfeuer']);
  assert.deepEqual(await page.evaluate(() => [S.ts.site, S.ts.hits.map((h) => h.name)]), ['hexium', ['Lagerfeuer']]);
});

// A picture of width × height with a transparent left quarter, as PNG bytes;
// noisy enough that its first JPEG is too large for one call.
async function picture(width, height) {
  const b64 = await page.evaluate(([w, h]) => {
    const cv = document.createElement('canvas');
    cv.width = w;
    cv.height = h;
    const ctx = cv.getContext('2d');
    const g = ctx.createLinearGradient(0, 0, w, h);
    g.addColorStop(0, '#1d3557');
    g.addColorStop(1, '#e76f51');
    ctx.fillStyle = g;
    ctx.fillRect(w / 4, 0, w, h);
    const img = ctx.getImageData(w / 2, 0, w / 2, h);
    for (let i = 0; i < img.data.length; i += 4) {
      const n = Math.random() * 90;
      img.data[i] += n;
      img.data[i + 1] += n;
      img.data[i + 2] += n;
    }
    ctx.putImageData(img, w / 2, 0);
    ctx.fillStyle = '#fff';
    ctx.font = `bold ${Math.round(h / 5)}px sans-serif`;
    ctx.fillText('Horde Night', w / 3, h / 2);
    return cv.toDataURL('image/png').split(',')[1];
  }, [width, height]);
  return Buffer.from(b64, 'base64');
}

test('a banner is chosen, focused and saved, and seen again after a reload', async () => {
  await openServer('sdtd-horde', 'pack');
  await page.waitForSelector('#dPane .pk-empty');
  await shot('pack-empty-en');
  const png = await picture(3200, 1000);
  assert.ok(png.length > 900 * 1024, `the picture is ${png.length} bytes`);
  await page.setInputFiles('#pkFile', { name: 'banner.png', mimeType: 'image/png', buffer: png });
  await page.waitForSelector('#dPane .pk-tile img', { timeout: 30000 });
  const [sentBanner] = await sent('gs.pack.banner');
  const jpeg = Buffer.from(sentBanner.data, 'base64');
  assert.equal(jpeg[0], 0xff);
  assert.equal(jpeg[1], 0xd8);
  assert.ok(jpeg.length < 690 * 1024, `${jpeg.length} bytes`);
  // Sent 1600 wide, and the transparent part became white, not black.
  const px = await page.evaluate(() => new Promise((resolve) => {
    const img = document.querySelector('#dPane .pk-tile img');
    const done = () => {
      const cv = document.createElement('canvas');
      cv.width = img.naturalWidth;
      cv.height = img.naturalHeight;
      const ctx = cv.getContext('2d');
      ctx.drawImage(img, 0, 0);
      resolve({ w: img.naturalWidth, h: img.naturalHeight, rgb: Array.from(ctx.getImageData(20, 20, 1, 1).data.slice(0, 3)) });
    };
    if (img.complete && img.naturalWidth) done();
    else img.addEventListener('load', done);
  }));
  assert.deepEqual([px.w, px.h], [1600, 500]);
  assert.ok(px.rgb.every((v) => v > 230), JSON.stringify(px.rgb));

  // Drag the section in the tile and zoom; the page preview follows.
  await page.evaluate(() => {
    const z = document.querySelector('#pkZoom');
    z.value = '200';
    z.dispatchEvent(new Event('input'));
  });
  const box = await page.locator('#dPane .pk-tile').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + box.width / 5, box.y + box.height / 2, { steps: 4 });
  await page.mouse.up();
  const pos = await page.$$eval('#dPane [data-pk-prev] img', (imgs) => imgs.map((i) => i.style.objectPosition.split(' ').map(parseFloat)));
  for (const [x, y] of pos) {
    assert.ok(Math.abs(x - 40) < 0.01, String(x));
    assert.equal(y, 50);
  }
  assert.equal(await page.textContent('#pkZoomV'), '200 %');
  await page.evaluate(() => {
    const c = document.querySelector('#pkColour');
    c.value = '#ff0000';
    c.dispatchEvent(new Event('input'));
  });
  assert.equal(await page.$eval('#pkPlay', (e) => e.style.borderColor), 'rgb(255, 0, 0)');
  await page.click('#dPane [data-act="pkFocusSave"]');
  await page.waitForSelector('#pkMsg .note.ok');
  await page.click('#dPane [data-act="pkColourSave"]');
  await page.waitForSelector('#pkMsg .note.ok');
  const sets = await sent('gs.pack.set');
  assert.deepEqual(sets.map((s) => s.focus || s.button), [{ x: 40, y: 50, zoom: 200 }, '#ff0000']);

  // Removing the banner asks first; cancelled, nothing is sent.
  await page.click('#dPane [data-act="pkRemove"]');
  await page.waitForSelector('.dlg');
  await page.click('.dlg [data-no]');
  assert.equal((await sent('gs.pack.banner')).length, 1);
  await shot('pack-en');

  // A reload of the whole page: unlock, and the pack shows as saved.
  await page.reload();
  const screen = await Promise.race([
    page.waitForSelector('#uPw', { timeout: 20000 }).then(() => 'locked'),
    page.waitForSelector('.tile', { timeout: 20000 }).then(() => 'tiles'),
  ]);
  if (screen === 'locked') {
    await page.fill('#uPw', PASSWORD);
    await page.click('#uGo');
    await page.waitForSelector('.tile');
  }
  await spy();
  await openServer('sdtd-horde', 'pack');
  await page.waitForSelector('#dPane .pk-page img');
  assert.match(await page.getAttribute('#dPane .pk-page img', 'src'), /^data:image\/jpeg;base64,/);
  assert.deepEqual(await page.$$eval('#dPane [data-pk-prev] img', (imgs) => imgs.map((i) => [i.style.objectPosition, i.style.transform])),
    [['40% 50%', 'scale(2)'], ['40% 50%', 'scale(2)']]);
  assert.equal(await page.inputValue('#pkColour'), '#ff0000');
});

test('a changelog entry is added and edited; a blank one is not sent', async () => {
  await openServer('sdtd-horde', 'pack');
  await page.waitForSelector('#pkText');
  await page.fill('#pkText', '   ');
  await page.click('#dPane [data-act="pkAdd"]');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pkText');
  assert.equal((await sent('gs.pack.log.save')).length, 0);

  await page.fill('#pkVer', '2.0 <b>');
  await page.fill('#pkText', 'Neue Saison\n<script>x</script>');
  await page.click('#dPane [data-act="pkAdd"]');
  const first = page.locator('#dPane .pk-entry').first();
  await page.waitForFunction(() => /2\.0 <b>/.test(document.querySelector('#dPane .pk-entry .pk-head').textContent));
  assert.match(await first.locator('.pk-text').textContent(), /^Neue Saison\n<script>x<\/script>$/);
  // Automatic changes of the earlier apply stand in their own entry.
  assert.match(await page.locator('#dPane .pk-entry', { hasText: 'automatic' }).first().textContent(), /added/);

  await first.locator('[data-act="pkEdit"]').click();
  await page.waitForSelector('.dlg #pkEText');
  await page.fill('.dlg #pkEVer', '2.1');
  await page.fill('.dlg #pkEText', '');
  await page.click('.dlg [data-yes]');
  await page.waitForFunction(() => document.querySelector('#dPane .pk-entry .pk-head b').textContent === '2.1');
  assert.equal(await first.locator('.pk-text').count(), 0);
  const saves = await sent('gs.pack.log.save');
  assert.equal(saves.length, 2);
  assert.equal(saves[1].entry.text, '');
  assert.ok(saves[1].entry.id);

  // The description's preview shows its light markup only.
  await page.fill('#pkDesc', '**Wichtig** <i>x</i>\n- eins\nhttps://nordlicht.example/regeln');
  assert.equal(await page.locator('#pkDescPrev b').textContent(), 'Wichtig');
  assert.equal(await page.locator('#pkDescPrev i').count(), 0);
  assert.equal(await page.getAttribute('#pkDescPrev a', 'href'), 'https://nordlicht.example/regeln');
  await page.click('#dPane [data-act="pkDescSave"]');
  await page.waitForSelector('#pkMsg .note.ok');
  await shot('pack-log-en');
});

test('the tabs in German, and a list that cannot be fetched', async () => {
  await setLang(page, 'de');
  await openServer('sdtd-horde', 'mods');
  await page.waitForSelector('#dPane .mods-table');
  await shot('folder-de');
  await openServer('valheim-main', 'mods');
  await page.waitForSelector('#tsTop');
  await shot('recipe-de');
  await openServer('sdtd-horde', 'pack');
  await page.waitForSelector('#dPane .pk-sec');
  await shot('pack-de');

  // The service does not answer: an error note with a reload button.
  await page.evaluate(() => {
    const call = window.goCall;
    window.goCall = (op, p) => (op === 'gs.mods.list' ? Promise.reject(new Error('Corvane auf dem Server antwortet nicht')) : call(op, p));
  });
  await page.click('#dTabs [data-tab="mods"]');
  await page.waitForSelector('#dPane [data-act="modsAgain"]');
  await shot('folder-failed-de');
  await setLang(page, 'en');
});
