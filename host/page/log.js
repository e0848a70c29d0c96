'use strict';
// Who did what, and this PC's access. The "log" pane is both the community's
// activity log (a top section, opened without a server) and a server's log
// tab (opened with its record); either loads once per opening and shows the
// newest entry first. The "access" section shows the member, the address,
// the version and the key's fingerprint, and removes the access from this PC
// behind a typed confirmation word, which the host checks.
// prefix: log acc
// also: drawLog logPane drawAccess forgetDlg

S.log = null; // the open log pane's state
S.accPane = null; // the open access section's state
S.accForgetting = false; // a removal is under way: a second one is not sent

definePane('log', {
  open: logOpen,
  close() {
    endPane(S.log);
  },
});

definePane('access', {
  open: accOpen,
  close() {
    endPane(S.accPane);
  },
});

// The server's log tab.
function logPane(g, pane) {
  return openPane('log', g, pane);
}

// The community's log section, drawn anew into the section's place.
function drawLog() {
  const el = $('#secPane');
  if (el && S.top === 'log') openPane('log', null, el);
}

// What an entry says, in English when the service gave it in English too.
function logWhat(e) {
  return String((LANG === 'en' && e.whatEn) || (e.what == null ? '' : e.what));
}

// The entries as table rows (markup), newest first: the service lists them
// oldest first. withGame prefixes an entry of a server with its label.
function logRows(entries, withGame) {
  const list = Array.isArray(entries) ? entries.filter((e) => e && typeof e === 'object') : [];
  return list.slice().reverse().map((e) => {
    const pre = withGame && e.game ? teamBdi(gLabel(e.game)) + ': ' : '';
    return `<tr><td class="quiet mono nw">${esc(e.time)}</td><td>${teamBdi(e.who)}</td><td>${pre}${teamBdi(logWhat(e))}</td></tr>`;
  }).join('');
}

// The log's body: the table, or the quiet line when nothing is logged.
function logHTML(entries, withGame) {
  const rows = logRows(entries, withGame);
  if (!rows) return `<p class="quiet">${L('log_none')}</p>`;
  return `<div class="tscroll"><table class="ttable logt">${rows}</table></div>`;
}

function logOpen(g, el) {
  const st = paneState('log', el, { gid: g ? g.id : '' });
  if (g) {
    el.innerHTML = '<div class="logbody" aria-live="polite">…</div>';
  } else {
    el.innerHTML = `<h2>${L('n_log')} – ${esc(S.me && S.me.community)}</h2><div class="card logbody" aria-live="polite">…</div>`;
  }
  logLoad(st, !g);
}

async function logLoad(st, community) {
  let entries;
  try {
    entries = community ? await goCallOp('pt.log', null) : await goCallOp('gs.audit', { id: st.gid });
  } catch (e) {
    if (wanted(st)) st.el.querySelector('.logbody').innerHTML = errNote(e);
    return;
  }
  if (!wanted(st)) return;
  st.el.querySelector('.logbody').innerHTML = logHTML(entries, community);
}

// ---- access -------------------------------------------------------------------

function accOpen(g, el) {
  const st = paneState('accPane', el, {});
  drawAccess(st);
}

// The access section from the member record and the host's access state.
function drawAccess(st = S.accPane) {
  if (!wanted(st)) return;
  const me = S.me || {};
  const acc = S.acc || {};
  const perms = Array.isArray(me.perms) ? me.perms : [];
  st.el.innerHTML = `<div class="card accbox"><h2>${L('n_access')}</h2>` +
    kv(L('member'), teamBdi(me.name)) +
    kv(L('role'), me.manager ? L('manager') : teamBdi(me.role)) +
    kv(L('server'), esc(acc.host) + ':' + esc(acc.port)) +
    kv(L('version'), esc(acc.version)) +
    `<label>${L('fp')}</label><div class="fp" id="accFp">${esc(acc.fingerprint)}</div>` +
    `<p class="quiet small">${perms.map(permName).join(' · ')}</p>` +
    (typeof notifySwitchHTML === 'function' ? notifySwitchHTML() : '') +
    `<button class="btn danger" id="accForget" data-act="forget">${L('forget')}</button></div>`;
}

// The removal dialog: the word typed, or null when the member cancels.
async function forgetDlg() {
  if (S.accForgetting) return;
  const word = await dialog(`<h3>${L('forget')}</h3><div class="dlg-text">${L('forget_t')}</div>` +
    '<input id="accWord" autocomplete="off" spellcheck="false">' +
    `<div class="buttons"><button class="btn" data-no>${L('cancel')}</button>` +
    `<button class="btn primary" data-yes>${L('remove')}</button></div>`,
  (box, close) => {
    const input = box.querySelector('#accWord');
    box.querySelector('[data-no]').addEventListener('click', () => close(null));
    box.querySelector('[data-yes]').addEventListener('click', () => close(input.value));
    input.addEventListener('keydown', (ev) => {
      if (ev.key === 'Enter' && !ev.isComposing) close(input.value);
    });
  });
  if (word == null) return;
  await accForget(word);
}

// Removes the access with the word as typed. On success the page leaves the
// member's screens for the first start. A failure after the host locked
// (the file could not be deleted) leaves the host locked: the page follows
// it to the locked screen instead of showing a member whose key is gone.
async function accForget(word) {
  if (S.accForgetting) return;
  S.accForgetting = true;
  const btn = $('#accForget');
  working(btn, true);
  try {
    await hostCall('goForget', word);
  } catch (e) {
    await refreshAcc();
    if (S.acc && S.acc.account && !S.acc.unlocked) {
      S.epoch++;
      S.me = null;
      stopTimers();
      head();
      hideNav();
      drawLocked();
    }
    fail(e);
    return;
  } finally {
    S.accForgetting = false;
    working(btn, false);
  }
  S.epoch++;
  stopTimers();
  S.me = null;
  // The host removed the account; should its state not be read, the page
  // does not go on as if it were there.
  S.acc = { ...(S.acc || {}), account: false, unlocked: false };
  await refreshAcc();
  head();
  hideNav();
  draw();
}
