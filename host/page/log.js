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

// Rows drawn at first and added by each "show older": a community's years
// of log stay a table the page can draw at once.
const LOG_PAGE = 200;

// When an entry happened, from the service's "dd.mm.yyyy hh:mm"; NaN when
// the text says no time.
function logStamp(e) {
  const m = /^(\d{1,2})\.(\d{1,2})\.(\d{4}),? (\d{1,2}):(\d{2})/.exec(String(e && e.time == null ? '' : e.time).trim());
  return m ? new Date(+m[3], +m[2] - 1, +m[1], +m[4], +m[5]).getTime() : NaN;
}

// The entries the filter keeps, newest first: f = { who, game, days, text }
// (empty or 0: any); days counts back from `now` (ms); the text is looked
// for, without regard to case, in who, what (as shown) and the server's label.
function logFilter(entries, f, withGame, now = Date.now()) {
  const list = Array.isArray(entries) ? entries.filter((e) => e && typeof e === 'object') : [];
  const text = String(f.text || '').trim().toLocaleLowerCase();
  const since = f.days > 0 ? now - f.days * 86400000 : -Infinity;
  const out = [];
  for (let i = list.length - 1; i >= 0; i--) {
    const e = list[i];
    if (f.who && String(e.who) !== f.who) continue;
    if (f.game && String(e.game || '') !== f.game) continue;
    if (since > -Infinity && !(logStamp(e) >= since)) continue;
    if (text) {
      const hay = [e.who, logWhat(e), withGame && e.game ? gLabel(e.game) : ''].join('\n').toLocaleLowerCase();
      if (!hay.includes(text)) continue;
    }
    out.push(e);
  }
  return out;
}

// The tool above the table: member, server (community log only), time span,
// text, and reload; the members and servers offered are those in the log.
function logToolHTML(st, community) {
  const f = st.filter;
  const opt = (v, label, cur) => `<option value="${esc(v)}"${v === cur ? ' selected' : ''}>${label}</option>`;
  const who = [...new Set(st.entries.map((e) => String(e.who == null ? '' : e.who)).filter(Boolean))]
    .sort((a, b) => a.localeCompare(b, locale()));
  let h = '<div class="row logtool">' +
    `<select id="logWho" aria-label="${esc(L('log_who'))}">${opt('', L('log_anyone'), f.who)}` +
    who.map((w) => opt(w, esc(w), f.who)).join('') + '</select>';
  if (community) {
    const games = [...new Set(st.entries.map((e) => String(e.game || '')).filter(Boolean))]
      .map((id) => [id, gLabel(id)]).sort((a, b) => a[1].localeCompare(b[1], locale()));
    h += `<select id="logGame" aria-label="${esc(L('log_server'))}">${opt('', L('log_anyserver'), f.game)}` +
      games.map(([id, label]) => opt(id, esc(label), f.game)).join('') + '</select>';
  }
  h += `<select id="logDays" aria-label="${esc(L('log_span'))}">` +
    [[0, 'log_always'], [1, 'log_day'], [7, 'log_week'], [30, 'log_month'], [365, 'log_year']]
      .map(([d, k]) => `<option value="${d}"${d === f.days ? ' selected' : ''}>${L(k)}</option>`).join('') + '</select>' +
    `<input id="logText" type="search" autocomplete="off" spellcheck="false" placeholder="${esc(L('log_find'))}" aria-label="${esc(L('log_find'))}" value="${esc(f.text)}">` +
    `<button class="btn" data-act="logReload">${L('log_reload')}</button>` +
    '<span class="quiet small" id="logCount" role="status"></span></div>';
  return h;
}

// The log's columns for the table: time, who, what (a server's entry in the
// community log with the server's label first).
function logCols(community) {
  const what = (e) => (community && e.game ? gLabel(e.game) + ': ' : '') + logWhat(e);
  return [
    { label: L('log_time'), cls: 'quiet mono nw', text: (e) => String(e.time == null ? '' : e.time), num: logStamp, html: (e) => esc(e.time) },
    { label: L('log_who'), text: (e) => String(e.who == null ? '' : e.who), html: (e) => teamBdi(e.who) },
    { label: L('log_what'), text: what,
      html: (e) => (community && e.game ? teamBdi(gLabel(e.game)) + ': ' : '') + teamBdi(logWhat(e)) },
  ];
}

function logOpen(g, el) {
  const st = paneState('log', el, {
    gid: g ? g.id : '', entries: [], filter: { who: '', game: '', days: 0, text: '' }, shown: LOG_PAGE, hits: 0,
  });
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
  st.entries = Array.isArray(entries) ? entries.filter((e) => e && typeof e === 'object') : [];
  st.community = community;
  // Entries have no id of their own: their place in the log is one.
  st.place = new Map(st.entries.map((e, i) => [e, i]));
  const body = st.el.querySelector('.logbody');
  body.innerHTML = (st.entries.length ? logToolHTML(st, community) : '') + '<div class="logtable"></div>';
  for (const [sel, key, num] of [['#logWho', 'who'], ['#logGame', 'game'], ['#logDays', 'days', true]]) {
    const box = body.querySelector(sel);
    if (box) box.addEventListener('change', () => {
      st.filter[key] = num ? Number(box.value) : box.value;
      logRedraw(st);
    });
  }
  const find = body.querySelector('#logText');
  if (find) find.addEventListener('input', () => {
    st.filter.text = find.value;
    logRedraw(st);
  });
  logRedraw(st);
}

// The table anew for the filter, from its first page. The rows go into the
// long lists' table (drawn near the view only, sortable by a heading); the
// filter is the log's own tool above it.
function logRedraw(st, keepShown = false) {
  if (!wanted(st)) return;
  if (!keepShown) st.shown = LOG_PAGE;
  const box = st.el.querySelector('.logtable');
  const hits = st.entries.length ? logFilter(st.entries, st.filter, st.community) : [];
  st.hits = hits.length;
  if (!st.tb || !box.contains(st.tb.root)) {
    box.innerHTML = '<div class="logt-box"></div><p class="logmore" hidden>' +
      `<button class="btn" data-act="logMore">${L('log_more')}</button></p>`;
    st.tb = tbMake(box.querySelector('.logt-box'), {
      name: 'log', label: L('n_log'), cls: 'ttable logt', scrollCls: 'tscroll', bare: true,
      key: (e) => st.place.get(e), cols: logCols(st.community),
      empty: L('log_none'), nomatch: L('log_nomatch'),
    });
  }
  const shown = hits.slice(0, st.shown);
  st.tb.o.empty = st.entries.length ? L('log_nomatch') : L('log_none');
  tbRows(st.tb, shown);
  box.querySelector('.logmore').hidden = hits.length <= st.shown;
  const count = st.el.querySelector('#logCount');
  if (count) count.textContent = L('log_count', fmtNum(Math.min(st.shown, st.hits)), fmtNum(st.hits), fmtNum(st.entries.length));
}

act('logMore', () => {
  const st = S.log;
  if (!wanted(st)) return;
  const first = st.shown;
  st.shown += LOG_PAGE;
  logRedraw(st, true);
  // With the last page shown the button goes: the keyboard goes on at the
  // first of the entries it brought instead of falling out of the log.
  if (st.el.querySelector('.logmore').hidden && first < st.hits) tbGo(st.tb, first);
});

// Reloads the log, keeping the filter.
act('logReload', (btn) => {
  const st = S.log;
  if (!wanted(st)) return;
  const had = document.activeElement === btn;
  working(btn, true);
  const fresh = paneState('log', st.el, { gid: st.gid, entries: [], filter: st.filter, shown: LOG_PAGE, hits: 0 });
  endPane(st);
  return logLoad(fresh, !st.gid).then(() => {
    // The log is drawn anew: the keyboard stays on the reload button.
    if (had && wanted(fresh)) focusIfLost(fresh.el.querySelector('[data-act="logReload"]'));
  });
});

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
