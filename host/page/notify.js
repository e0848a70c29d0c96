'use strict';
// Desktop notifications while the window is not in front: a followed job
// ended, a server of the list turned "crashing" or stopped without anyone of
// this page asking, a member waits for approval (for managers), a new shop
// order arrives while the server's orders tab is open. They go
// through the desktop's notification service (the host) or, in browser mode,
// the browser's own; a click brings the window forward on what it is about.
// The switch lives in the access section and is stored by the host.
// prefix: nt notify

addTexts({
  nt_switch: ["Desktop-Benachrichtigungen", "Desktop notifications"],
  nt_hint: [
    "Wenn das Fenster nicht im Vordergrund ist: ein Auftrag endet, ein Server stürzt ab oder hält unerwartet an, jemand wartet auf Freigabe, eine Bestellung kommt (bei offenem Bestellungen-Tab).",
    "While the window is not in front: a job ends, a server crashes or stops unexpectedly, someone waits for approval, an order arrives (with the orders tab open).",
  ],
  nt_denied: [
    "Der Browser erlaubt dieser Seite keine Benachrichtigungen – das lässt sich in den Einstellungen der Seite ändern.",
    "The browser does not allow this page to notify – that can be changed in the page's settings.",
  ],
  nt_job_ok: ["Auftrag erledigt", "Job done"],
  nt_job_err: ["Auftrag fehlgeschlagen: {0}", "Job failed: {0}"],
  nt_crash: ["Der Server stürzt ab.", "The server is crashing."],
  nt_halt: ["Der Server wurde unerwartet beendet.", "The server stopped unexpectedly."],
  nt_wait: ["{0} wartet auf Freigabe.", "{0} is waiting for approval."],
  nt_order: ["Neue Bestellung: {0} für {1}", "New order: {0} for {1}"],
  nt_orders: ["{0} neue Bestellungen", "{0} new orders"],
});

// A job of ours that ended this recently still explains a stop the next
// polls see: its last step and the list poll race each other.
const NT_OURS_MS = 10000;
// How often a manager's member record is read again for waiting members
// while the window is away (the page otherwise reads it only on navigation).
const NT_ME_MS = 30000;

S.notify = {
  on: true, // the member's choice, as the host stored it
  way: 'desktop', // "desktop": the host's service; "browser": the Notification API
  epoch: -1, // S.epoch the remembered states belong to
  states: null, // server id → state at the last list poll; null before the first
  jobs: new Set(), // job ids already told
  ended: {}, // server id → when a job of ours for it ended (ms)
  waiting: null, // ids of members seen waiting; null before the first look
  meAt: 0, // when the member record was last read for waiting members
  meSeen: null, // the member record last looked at
};

// The window is not where the member looks: another window or tab is in front.
function notifyAway() {
  return document.visibilityState === 'hidden' || (typeof document.hasFocus === 'function' && !document.hasFocus());
}

// ---- what raises one (pure) ----------------------------------------------------

const NT_RUNNING = ['running', 'starting'];

// The notifications a list poll raises, as {kind: 'crash'|'halt', g}. prev
// maps server id to its state at the previous poll (null: this is the first
// poll, which raises nothing). ours(id) says whether a job or action of this
// page explains a change of that server; a busy server has a job of someone's
// running, whose stop is planned.
function notifyListEvents(prev, list, ours) {
  if (!prev) return [];
  const out = [];
  for (const g of list) {
    const id = String(g.id);
    if (!Object.prototype.hasOwnProperty.call(prev, id)) continue; // new to the list: no change seen
    const was = prev[id];
    const now = String(g.state == null ? '' : g.state);
    if (now === was) continue;
    if (now === 'crashing') out.push({ kind: 'crash', g });
    else if (now === 'stopped' && NT_RUNNING.includes(was) && !g.busy && !ours(id)) out.push({ kind: 'halt', g });
  }
  return out;
}

// The server states of a list, to compare the next poll with.
function notifyStates(list) {
  const m = {};
  for (const g of list) m[String(g.id)] = String(g.state == null ? '' : g.state);
  return m;
}

// The members of a member record who wait for approval and were not seen
// waiting before, as team entries; seen is updated. Only a manager's record
// counts; seen null (the first look) takes them all in without raising.
function notifyWaiting(me, seen) {
  const team = me && me.manager && Array.isArray(me.team) ? me.team : [];
  const pending = team.filter((m) => m && typeof m === 'object' && m.state === 'pending' && m.id != null);
  if (!seen) return { fresh: [], seen: new Set(pending.map((m) => String(m.id))) };
  const fresh = pending.filter((m) => !seen.has(String(m.id)));
  for (const m of fresh) seen.add(String(m.id));
  return { fresh, seen };
}

// ---- raising -------------------------------------------------------------------

// Raises one notification, when they are on and the window is away. tag says
// what a click opens: "s:" + server id, or "team".
function notifyRaise(title, body, tag) {
  const n = S.notify;
  if (!n.on || !notifyAway()) return false;
  if (n.way === 'browser') notifyBrowser(title, body, tag);
  else hostCall('goNotify', title, body, tag).catch(() => {});
  return true;
}

// The browser's Notification: permission is asked for the first time one
// would show; a refusal stays the browser's answer until the member changes it.
async function notifyBrowser(title, body, tag) {
  const N = window.Notification;
  if (typeof N !== 'function') return;
  let perm = N.permission;
  if (perm === 'default' && typeof N.requestPermission === 'function') {
    try {
      perm = await N.requestPermission();
    } catch (e) {
      return;
    }
  }
  if (perm !== 'granted') return;
  let shown;
  try {
    shown = new N(title, { body, tag });
  } catch (e) {
    return;
  }
  shown.onclick = () => {
    window.focus();
    if (typeof shown.close === 'function') shown.close();
    notifyOpen(tag);
  };
}

function notifyServerTitle(g) {
  return gsName(g) || String(g.id);
}

// ---- hooks: the list poll, followed jobs ----------------------------------------

// After every answered list poll. A fault here must not end the poll.
function notifyList(list) {
  try {
    notifyListSeen(list);
  } catch (e) {
    console.error(e);
  }
}

function notifyListSeen(list) {
  const n = S.notify;
  if (n.epoch !== S.epoch) notifyReset();
  const ours = (id) => !!S.acting[id] || !!(S.jobs[id] && !S.jobs[id].done) || Date.now() - (n.ended[id] || 0) < NT_OURS_MS;
  for (const e of notifyListEvents(n.states, list, ours)) {
    notifyRaise(notifyServerTitle(e.g), L(e.kind === 'crash' ? 'nt_crash' : 'nt_halt'), 's:' + e.g.id);
  }
  n.states = notifyStates(list);
  notifyMembers(S.me);
  if (n.on && S.me && S.me.manager && notifyAway() && Date.now() - n.meAt >= NT_ME_MS) notifyFetchMe();
}

// When a followed job ends, done or failed. A fault here must not reach the
// job's follower.
function notifyJob(gid, j) {
  try {
    notifyJobEnded(gid, j);
  } catch (e) {
    console.error(e);
  }
}

function notifyJobEnded(gid, j) {
  const n = S.notify;
  n.ended[gid] = Date.now();
  if (n.jobs.has(j.id)) return;
  n.jobs.add(j.id);
  const g = gsRec(gid) || { id: gid };
  notifyRaise(notifyServerTitle(g), j.ok ? L('nt_job_ok') : L('nt_job_err', j.error), 's:' + gid);
}

function notifyMembers(me) {
  const n = S.notify;
  if (!me || me === n.meSeen) return;
  n.meSeen = me;
  const r = notifyWaiting(me, n.waiting);
  n.waiting = r.seen;
  for (const m of r.fresh) notifyRaise(String(m.name == null ? '' : m.name), L('nt_wait', String(m.name == null ? '' : m.name)), 'team');
}

async function notifyFetchMe() {
  const n = S.notify;
  const epoch = S.epoch;
  n.meAt = Date.now();
  let me;
  try {
    me = await goCallOp('pt.me', null);
  } catch (e) {
    return;
  }
  if (epoch !== S.epoch || !me || typeof me !== 'object') return;
  notifyMembers(me);
}

// Locking or removing the access starts anew: a new member record, new polls.
function notifyReset() {
  const n = S.notify;
  n.epoch = S.epoch;
  n.states = null;
  n.waiting = null;
  n.meSeen = null;
  n.meAt = Date.now();
}

// New orders the open orders tab's poll found: one notification for the
// poll, naming the order when it is the only one.
function notifyOrders(gid, fresh) {
  try {
    const g = gsRec(gid) || { id: gid };
    const one = fresh.length === 1 ? fresh[0] : null;
    const str = (v) => String(v == null ? '' : v);
    notifyRaise(notifyServerTitle(g), one ? L('nt_order', str(one.name), str(one.ingame)) : L('nt_orders', fresh.length), 's:' + gid);
  } catch (e) {
    console.error(e);
  }
}

// ---- a click -----------------------------------------------------------------

// What a clicked notification is about, opened as the member would: a server
// through its tile, the team through the navigation.
async function notifyOpen(tag) {
  tag = String(tag == null ? '' : tag);
  if (!S.me) return;
  const leave = tag === 'team' ? { act: 'nav', top: 'team' } : { act: 'gsOpen', id: tag.slice(2) };
  if (!(await mayLeave({ dataset: leave })) || !S.me) return;
  if (tag === 'team') {
    const perms = Array.isArray(S.me.perms) ? S.me.perms : [];
    if (perms.includes('team')) runAct('nav', { dataset: { top: 'team' } });
    return;
  }
  if (!tag.startsWith('s:')) return;
  const id = tag.slice(2);
  if (S.top !== 'servers') {
    S.top = 'servers';
    S.view = 'list';
    stopTimers();
    draw();
    callPane('loadList');
  }
  runAct('gsOpen', { dataset: { id } });
}

// ---- the switch ----------------------------------------------------------------

// The host's state of the choice; at boot and after each change.
async function notifyLoad() {
  try {
    const r = await hostCall('goNotifyState');
    if (r && typeof r === 'object') {
      S.notify.on = r.on !== false;
      S.notify.way = r.way === 'browser' ? 'browser' : 'desktop';
    }
  } catch (e) {
    /* an older host without notifications: the choice stays on, nothing is raised through it */
  }
}

// The switch as the access section shows it (markup).
function notifySwitchHTML() {
  const denied = S.notify.way === 'browser' && S.notify.on && window.Notification && window.Notification.permission === 'denied';
  return `<div class="ntbox"><label class="chk"><input type="checkbox" id="ntOn" data-act="ntSet"${S.notify.on ? ' checked' : ''}> ${L('nt_switch')}</label>` +
    `<p class="quiet small">${L('nt_hint')}</p><div id="ntNote" role="status">${denied ? `<div class="note err">${L('nt_denied')}</div>` : ''}</div></div>`;
}

act('ntSet', async (el) => {
  if (el.dataset.busy) return;
  const on = !!el.checked;
  el.dataset.busy = '1';
  working(el, true);
  try {
    await hostCall('goNotifySet', on);
    S.notify.on = on;
  } catch (e) {
    el.checked = S.notify.on;
    fail(e);
    return;
  } finally {
    delete el.dataset.busy;
    working(el, false);
  }
  // Switched on in a browser: ask now, while the member's click allows it.
  let denied = false;
  const N = window.Notification;
  if (on && S.notify.way === 'browser' && typeof N === 'function') {
    let perm = N.permission;
    if (perm === 'default' && typeof N.requestPermission === 'function') {
      try {
        perm = await N.requestPermission();
      } catch (e) {
        perm = 'denied';
      }
    }
    denied = perm === 'denied';
  }
  const note = $('#ntNote');
  if (note && note.isConnected) note.innerHTML = denied ? `<div class="note err">${L('nt_denied')}</div>` : '';
});

document.addEventListener('DOMContentLoaded', notifyLoad);
