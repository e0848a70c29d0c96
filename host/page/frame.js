'use strict';
// The page frame: the state object, the start, the header, the screens before
// the main view (join, locked, waiting, status failure) and the navigation.
// The servers section is the list and detail view; every other section is a
// pane of PANES (panes.js), and until its script is loaded the frame simply
// leaves its place empty.

const S = {
  listN: 1, // server-list polls
  acc: null, // access state from goState
  me: null, // member record while the access is active
  list: [], // last server list
  top: 'servers', // top section: servers, team, log, access
  view: 'list', // within servers: list or detail
  sel: '', // selected server id
  tab: 'status', // selected detail tab
  timer: 0, // the current screen's one timer (list poll or waiting re-check)
  conTimer: 0, // console poll
  con: {}, // console buffers
  jobs: {}, // followed jobs
  updTimer: 0, // update check
  upd: null, // last update answer that offers a newer version
  epoch: 0, // bumped by locking and forgetting: older status answers are dropped
};

function showMain(html) {
  $('#main').innerHTML = html;
}

// The screens before the main view: no navigation, and no pane stays open.
function hideNav() {
  closePane();
  const nav = $('#nav');
  nav.hidden = true;
  nav.innerHTML = '';
}

// Marks the document once the first screen stands (tests and benchmarks wait for it).
function markReady() {
  document.documentElement.dataset.ready = '1';
}

// The access state anew; on failure the one held stays.
async function refreshAcc() {
  try {
    S.acc = await hostCall('goState');
  } catch (e) {
    /* keep the last one */
  }
}

async function boot() {
  try {
    S.acc = (await hostCall('goState')) || {};
  } catch (e) {
    showMain(errNote(e));
    markReady();
    return;
  }
  setLang(S.acc.lang === 'en' ? 'en' : 'de');
  head();
  if (!S.acc.account) drawJoin();
  else if (!S.acc.unlocked) drawLocked();
  else await refreshMe();
  markReady();
}

function head() {
  const acc = S.acc || {};
  const me = S.me;
  let who = '';
  if (me) {
    who = `<b>${bidi(me.name, true)}</b> · ${bidi(me.community, true)} · ${me.manager ? L('manager') : bidi(me.role, true)}` +
      `<br><span class="quiet">${bidi(acc.host, true)}</span>`;
  } else if (acc.host) {
    who = bidi(acc.host, true);
  }
  $('#who').innerHTML = who;
  $('#hb').innerHTML = (acc.unlocked ? `<button class="btn mini" id="hLock" data-act="lock">${L('lockbtn')}</button>` : '') +
    `<button class="btn mini" id="hLang" data-act="lang">${L('lang')}</button>`;
  // The offer follows the language too, unless the button shows progress.
  const up = $('#hUpd');
  if (S.upd && !up.disabled) up.textContent = L('upd_btn', S.upd.version);
}

// Stops the screen's timer and closes the open pane, which ends its own
// timers (the console's poll among them). The update check goes on.
function stopTimers() {
  clearTimeout(S.timer);
  S.timer = 0;
  closePane();
  sparkDrop();
}

// Locking closes the open pane without a question: its unsaved work is
// kept in the page for the member's return, never sent.
act('lock', async () => {
  try {
    await hostCall('goLock');
  } catch (e) {
    return fail(e);
  }
  S.epoch++;
  S.me = null;
  stopTimers();
  await refreshAcc();
  if (S.acc) S.acc.unlocked = false;
  head();
  hideNav();
  drawLocked();
});

act('lang', async () => {
  setLang(LANG === 'de' ? 'en' : 'de');
  try {
    await hostCall('goLang', LANG);
  } catch (e) {
    /* the page stays in the new language; the host keeps its own */
  }
  head();
  draw();
});

function draw() {
  const acc = S.acc;
  if (!acc) return;
  if (!acc.account) return drawJoin();
  if (!acc.unlocked) return drawLocked();
  if (!S.me) return;
  drawNav();
  if (S.top === 'servers') return drawServers();
  // A section of its own element: any other screen drawn over it takes it
  // out of the document, so the section's late answers are dropped.
  closePane();
  showMain('<div class="section" id="secPane"></div>');
  if (!openPane(S.top, null, $('#secPane'))) showMain('<div class="quiet">…</div>');
}

// ---- join ------------------------------------------------------------------

function drawJoin() {
  hideNav();
  // A new account starts without anything an earlier one left typed.
  dropDrafts();
  S.files = null;
  showMain(`<div class="card center">
<h2>${L('welcome')}</h2>
<p class="quiet">${L('welcome_t')}</p>
<label for="jInv">${L('inv')}</label>
<textarea id="jInv" rows="4" spellcheck="false" autocomplete="off"></textarea>
<label for="jPw">${L('pw')}</label>
<input id="jPw" type="password" autocomplete="new-password">
<label for="jPw2">${L('pw2')}</label>
<input id="jPw2" type="password" autocomplete="new-password" data-enter="join">
<p class="quiet small">${L('pw_hint')}</p>
<div id="jErr" role="alert"></div>
<button class="btn primary" id="jGo" data-act="join">${L('join')}</button>
</div>`);
  // An error speaks of what was sent: once the member edits the form it is
  // outdated and goes, unless the join is still under way.
  $('#main .card').addEventListener('input', () => {
    if (!$('#jGo').disabled) $('#jErr').innerHTML = '';
  });
  $('#jInv').focus();
}

act('join', async () => {
  const go = $('#jGo');
  if (go.disabled) return;
  go.disabled = true;
  go.textContent = L('joining');
  $('#jErr').innerHTML = '';
  try {
    await hostCall('goJoin', $('#jInv').value, $('#jPw').value, $('#jPw2').value);
  } catch (e) {
    // The form may have been drawn anew meanwhile (language switch): use what stands now.
    const err = $('#jErr');
    const btn = $('#jGo');
    if (err) err.innerHTML = errNote(e);
    if (btn) {
      btn.disabled = false;
      btn.textContent = L('join');
      btn.scrollIntoView({ block: 'nearest' }); // the note pushed it down
    }
    return;
  }
  await refreshAcc();
  S.acc = { ...S.acc, account: true, unlocked: true };
  head();
  await refreshMe();
});

// ---- locked ----------------------------------------------------------------

function drawLocked() {
  hideNav();
  const acc = S.acc || {};
  const who = acc.name
    ? `<p class="names"><b>${bidi(acc.name)}</b> · ${bidi(acc.community)} · <span class="quiet">${bidi(acc.host)}</span></p>`
    : '';
  showMain(`<div class="card center">
<h2>🔒 ${L('locked')}</h2>
<p class="quiet">${L('locked_t')}</p>
${who}
<label for="uPw">${L('pw')}</label>
<input id="uPw" type="password" autocomplete="current-password" data-enter="unlock">
<div id="uErr" role="alert"></div>
<button class="btn primary" id="uGo" data-act="unlock">${L('unlock')}</button>
</div>`);
  $('#uPw').focus();
  checkUpdate(); // updates need no password
}

act('unlock', async () => {
  const go = $('#uGo');
  if (go.disabled) return;
  go.disabled = true;
  $('#uErr').innerHTML = '';
  try {
    await hostCall('goUnlock', $('#uPw').value);
  } catch (e) {
    const err = $('#uErr');
    const btn = $('#uGo');
    const pw = $('#uPw');
    if (err) err.innerHTML = errNote(e);
    if (btn) btn.disabled = false;
    if (pw) {
      pw.focus();
      pw.select();
    }
    return;
  }
  await refreshAcc();
  S.acc = { ...S.acc, unlocked: true };
  head();
  await refreshMe();
});

// ---- the member's status -----------------------------------------------------

// Every way out of the main view: no member record, so the header's member
// line goes too, and no navigation.
function leaveMain() {
  S.me = null;
  head();
  hideNav();
}

async function refreshMe() {
  const epoch = S.epoch;
  const upd = await checkUpdate();
  if (epoch !== S.epoch) return;
  if (upd && upd.required) {
    leaveMain();
    drawRequired();
    return;
  }
  let rec;
  try {
    rec = await hostCall('goStatus');
  } catch (e) {
    if (epoch !== S.epoch) return;
    const failed = `<div class="center">${errNote(e)}<p class="tc"><button class="btn" id="rTry" data-act="refresh">${L('check')}</button></p></div>`;
    if (S.me) {
      // A member already in keeps the navigation: the failure stands where
      // the section would, and every other section can still be chosen.
      closePane();
      drawNav();
      showMain(failed);
      return;
    }
    leaveMain();
    showMain(failed);
    return;
  }
  if (epoch !== S.epoch) return;
  if (!rec || rec.state !== 'active') {
    leaveMain();
    drawPending(rec || {});
    return;
  }
  S.me = rec;
  await refreshAcc();
  if (epoch !== S.epoch) return;
  head();
  // A section whose right is gone falls back to the servers.
  const perms = Array.isArray(rec.perms) ? rec.perms : [];
  if ((S.top === 'team' && !perms.includes('team')) || (S.top === 'log' && !perms.includes('see.audit'))) S.top = 'servers';
  draw();
  if (S.top === 'servers') callPane('loadList');
}

act('refresh', () => refreshMe());

// The member's record anew without leaving the screen: rights given or taken
// meanwhile reach the navigation. A failure changes nothing.
async function refreshRights() {
  const epoch = S.epoch;
  let rec;
  try {
    rec = await hostCall('goStatus');
  } catch (e) {
    return;
  }
  if (epoch !== S.epoch || !S.me || !rec || rec.state !== 'active') return;
  const was = JSON.stringify([S.me.perms, S.me.manager, S.me.role]);
  S.me = rec;
  if (JSON.stringify([rec.perms, rec.manager, rec.role]) === was) return;
  head();
  if (navTabs().includes(S.top)) return drawNav();
  // The section shown is no longer offered: back to the servers.
  S.top = 'servers';
  S.view = 'list';
  stopTimers();
  draw();
  callPane('loadList');
}

function drawPending(rec) {
  const st = String(rec.state == null ? '' : rec.state);
  const title = st === 'pending' ? L('pending') : hasText('st_' + st) ? L('st_' + st) : esc(st);
  const text = st === 'blocked' ? 'blocked_t' : st === 'unknown' ? 'unknown_t' : 'pending_t';
  let h = `<div class="card center"><h2>⏳ ${title}</h2>`;
  if (rec.name) h += `<p class="names"><b>${bidi(rec.name)}</b> · ${bidi(rec.community)}</p>`;
  h += `<p class="quiet">${L(text)}</p>`;
  if (st === 'pending') {
    const fp = rec.fingerprint || (S.acc && S.acc.fingerprint) || '';
    h += `<div class="fp">${esc(fp)}</div><p><button class="btn mini" data-copy="${esc(fp)}">⧉ ${L('copy')}</button></p>`;
  }
  h += `<div class="row"><button class="btn primary" id="pChk" data-act="refresh">${L('check')}</button>`;
  if (st !== 'pending' && typeof window.forgetDlg === 'function') {
    h += `<button class="btn danger" id="pForget" data-act="forget">${L('forget')}</button>`;
  }
  showMain(h + '</div></div>');
  clearTimeout(S.timer);
  S.timer = st === 'pending' ? setTimeout(refreshMe, 20000) : 0;
}

act('forget', () => callPane('forgetDlg'));

// ---- navigation --------------------------------------------------------------

// The top sections the member's rights offer, in their order.
function navTabs() {
  const perms = (S.me && Array.isArray(S.me.perms) && S.me.perms) || [];
  const tabs = ['servers'];
  if (perms.includes('team')) tabs.push('team');
  if (perms.includes('see.audit')) tabs.push('log');
  tabs.push('access');
  return tabs;
}

function drawNav() {
  const tabs = navTabs();
  const nav = $('#nav');
  nav.innerHTML = tabs.map((t) =>
    `<button class="tab${t === S.top ? ' sel' : ''}" role="tab" aria-selected="${t === S.top}" data-act="nav" data-top="${t}">${L('n_' + t)}</button>`).join('');
  nav.hidden = false;
}

act('nav', (el) => {
  S.top = el.dataset.top;
  S.view = 'list';
  stopTimers();
  if (S.top === 'servers') {
    draw();
    callPane('loadList');
  } else if (S.top === 'team') {
    // The section stands at once with its loading line; it starts from fresh rights.
    drawNav();
    showMain(`<div class="section" id="secPane"><p class="quiet">${L('loading')}</p></div>`);
    return refreshMe();
  } else {
    draw();
  }
});

document.addEventListener('DOMContentLoaded', boot);
