'use strict';
// prefix: wd
// also: lpAblauf
// The watchdog tab of a 7 Days to Die server: a status line polled every 5 s,
// a bar of sub-tabs the member's rights allow, one box for the chosen
// sub-tab and a message line under it. Players, Message, Ban list and Log
// live here; Bases, Admins, Commands and Settings in waechter.admin.js.
// Every text from the service goes through esc(); the watchdog's catalogue
// texts are plain text, so a text with arguments is escaped as a whole.

S.wd = null; // the open watchdog pane's record

const WD_POLL_MS = 5000;

// The sub-tabs whose box is a form the member edits before saving.
const WD_FORMS = ['commands', 'settings'];

definePane('waechter', {
  open: wdPane,
  leaves: ['wdSub', 'wdReload'],
  unsaved: () => wdDirty(S.wd),
  discard() {
    if (S.wd) S.wd.dropped = true;
  },
  close() {
    const st = S.wd;
    if (wdDirty(st) && !st.dropped) keepDraft('wd/' + st.g + '/' + st.sub, workValues(wdPart(st, 'box')));
    endPane(st);
  },
});

// True while the shown form holds edits that were not saved.
function wdDirty(st) {
  return !!st && wanted(st) && WD_FORMS.includes(st.sub) && workChanged(wdPart(st, 'box'));
}

// A form just drawn: what it shows is saved; edits a lock interrupted come back.
function wdFormDrawn(st, box) {
  st.dropped = false;
  markWork(box);
  restoreWork(box, takeDraft('wd/' + st.g + '/' + st.sub));
}

function wdPane(g, pane) {
  const old = S.wd && S.wd.g === g.id ? S.wd : null;
  const st = paneState('wd', pane, {
    g: g.id,
    sub: old ? old.sub : '',
    q: old ? old.q : '',
    onlyOn: old ? old.onlyOn : false,
    kind: '',
    st: null,
    subs: null,
  });
  pane.innerHTML = `<div class="wd-head"><span class="wd-status quiet" data-wd="head">${esc(L('loading'))}</span>` +
    `<button class="btn mini" data-act="wdReload">${esc(wt('reload'))}</button></div>` +
    '<div data-wd="warn"></div><div class="subtabs wd-bar" role="tablist" data-wd="bar"></div>' +
    '<div class="wd-box" data-wd="box"></div><div class="wd-msg" data-wd="msg" aria-live="polite"></div>';
  wdLoad(st).then(() => wdPoll(st));
}

function wdPart(st, name) {
  return st.el.querySelector(`[data-wd="${name}"]`);
}

// The sub-tabs a status record allows, in the bar's order.
function wdSubsOf(rec) {
  const r = rec || {};
  const out = [];
  if (r.canKick) out.push('players');
  if (r.canSee) out.push('bases');
  if (r.canKick) out.push('message', 'bans');
  if (r.canEdit) out.push('admins', 'commands');
  if (r.canKick) out.push('log');
  if (r.canEdit) out.push('settings');
  return out;
}

async function wdLoad(st) {
  let rec;
  try {
    rec = await goCallOp('gs.wd.status', { id: st.g });
  } catch (e) {
    if (!wanted(st)) return;
    const head = wdPart(st, 'head');
    head.className = 'wd-status errtext';
    head.textContent = errText(e);
    return;
  }
  if (wanted(st)) return wdTake(st, rec);
}

// The first status that arrives settles the sub-tabs.
function wdTake(st, rec) {
  st.st = rec && typeof rec === 'object' ? rec : {};
  st.subs = wdSubsOf(st.st);
  if (!st.subs.includes(st.sub)) st.sub = st.subs[0] || '';
  wdHead(st);
  return wdDraw(st);
}

// The status poll: one call at a time, 5 s after the last one ended.
function wdPoll(st) {
  paneTimer(st, async () => {
    try {
      const rec = await goCallOp('gs.wd.status', { id: st.g });
      if (!wanted(st)) return;
      if (!st.subs) {
        // The first load failed (the web API was still being set up): the
        // first status that arrives brings the sub-tabs.
        wdTake(st, rec);
      } else {
        st.st = rec && typeof rec === 'object' ? rec : {};
        wdHead(st);
        // The players' table keeps what the member is doing; a dialog waits.
        if (st.sub === 'players' && !openDialogs.length) wdBox(st);
      }
    } catch (e) {
      // a failed pass keeps the last known state
    }
    if (wanted(st)) wdPoll(st);
  }, WD_POLL_MS);
}

// One reload at a time, its button working until the answer.
act('wdReload', async (el) => {
  const st = S.wd;
  if (!st || !wanted(st) || st.reloading) return;
  st.reloading = true;
  working(el, true);
  try {
    await wdLoad(st);
  } finally {
    st.reloading = false;
    working(el, false);
  }
});

// An ID as the watchdog names players: "EOS_" or "Steam_" and more, no blanks.
function wdIdShape(id) {
  return /^(EOS|Steam)_\S+$/.test(String(id));
}

// "2025-01-31 18:04:05" → "18:04:05".
function wdClock(t) {
  return t ? String(t).slice(11) : '';
}

function wdHead(st) {
  const r = st.st || {};
  const cfg = r.config || {};
  const head = wdPart(st, 'head');
  head.className = 'wd-status';
  if (cfg.off === true) head.innerHTML = `<span class="badge">${esc(wt('off'))}</span>`;
  else if (r.verbunden === true) {
    head.innerHTML = `<span class="badge ok">${esc(wt('conn', r.online == null ? 0 : r.online, wdClock(r.letzte)))}</span> ` +
      `<span class="quiet">${esc(wt(cfg.schutz === true ? 'schutz_on' : 'schutz_off'))}</span>`;
  } else {
    head.innerHTML = `<span class="badge err">${esc(wt('noconn'))}</span> ` +
      `<span class="quiet">${esc(wt('noconn_t', r.fehler || '–'))}</span>`;
  }
  const parts = Array.isArray(r.teilfehler) ? r.teilfehler.filter((x) => x != null && x !== '') : [];
  wdPart(st, 'warn').innerHTML = parts.length ? `<div class="note err">${esc(wt('partial') + ' ' + parts.join(' · '))}</div>` : '';
}

// The bar and the chosen sub-tab's box.
function wdDraw(st) {
  wdPart(st, 'bar').innerHTML = (st.subs || []).map((k) =>
    `<button class="tab${k === st.sub ? ' sel' : ''}" role="tab" aria-selected="${k === st.sub}" data-act="wdSub" data-sub="${k}">${esc(wt(k))}</button>`).join('');
  return wdBox(st);
}

const WD_SUBS = {
  players: (st, box) => wdPlayers(st, box),
  bases: (st, box) => wdBases(st, box),
  message: (st, box) => wdMessage(st, box),
  bans: (st, box) => wdBans(st, box),
  admins: (st, box) => wdAdmins(st, box),
  commands: (st, box) => wdCommands(st, box),
  log: (st, box) => wdLog(st, box),
  settings: (st, box) => wdSettings(st, box),
};

function wdBox(st) {
  const box = wdPart(st, 'box');
  const draw = WD_SUBS[st.sub];
  if (!draw) {
    box.innerHTML = '';
    return;
  }
  // A sub-tab drawn anew keeps its content until the answer; a new one says it loads.
  if (box.dataset.sub !== st.sub) {
    box.dataset.sub = st.sub;
    box.innerHTML = `<p class="quiet">${esc(L('loading'))}</p>`;
  }
  return draw(st, box);
}

act('wdSub', (el) => {
  const st = S.wd;
  if (!st || !wanted(st) || !(st.subs || []).includes(el.dataset.sub)) return;
  st.sub = el.dataset.sub;
  wdMsg(st, '');
  wdDraw(st);
  // The bar is drawn anew: the keyboard stays on the chosen sub-tab.
  focusIfLost(wdPart(st, 'bar').querySelector(`[data-sub="${st.sub}"]`));
});

// A list answer is drawn only while its sub-tab is still the one shown.
function wdStill(st, sub, box) {
  return wanted(st) && st.sub === sub && box.isConnected;
}

// One note under the box: green-edged for success, red-edged for an error;
// "" clears it.
function wdMsg(st, text, error) {
  const el = wdPart(st, 'msg');
  if (!el) return;
  el.innerHTML = text ? `<div class="note ${error ? 'err' : 'ok'}">${esc(text)}</div>` : '';
}

// The action call: the server's id added, okText (or "Done.") shown on
// success, nothing shown when okText is false; the result, or undefined
// after a failure, whose message the note shows.
async function wdDo(st, op, params, okText) {
  let r;
  try {
    r = await goCallOp(op, Object.assign({}, params, { id: st.g }));
  } catch (e) {
    if (wanted(st)) wdMsg(st, errText(e), true);
    return undefined;
  }
  if (!wanted(st)) return undefined;
  if (okText !== false) wdMsg(st, okText || wt('sent'), false);
  return r && typeof r === 'object' ? r : {};
}

// The known players, or an empty list after a failure (its note shows).
async function wdKnown(st) {
  const r = await wdDo(st, 'gs.wd.players', {}, false);
  return r && Array.isArray(r.spieler) ? r.spieler.filter((p) => p && typeof p === 'object') : [];
}

function wdLv(n) {
  if (Number(n) === 0 && n !== '' && n !== null) return wt('lv_admin');
  if (Number(n) === 1) return wt('lv_mod');
  return String(n);
}

// The id a ban of this player goes by.
function wdBanID(p) {
  return p.eos || p.plattform || p.key || '';
}

// The reason dialog: {grund, bis} on OK ("" for an empty end), null on
// cancel or Escape.
function wdReason(title, withUntil, text) {
  return dialog(`<h3>${esc(title)}</h3>` + (text ? `<div class="dlg-text">${esc(text)}</div>` : '') +
    `<label for="wdReasonText">${esc(wt('reason'))}</label><input type="text" id="wdReasonText" maxlength="200" autocomplete="off">` +
    (withUntil ? `<label for="wdReasonUntil">${esc(wt('until'))}</label><input type="datetime-local" id="wdReasonUntil">` : '') +
    `<div class="buttons"><button class="btn" data-no>${esc(L('cancel'))}</button>` +
    `<button class="btn primary" data-yes>${esc(L('ok'))}</button></div>`,
  (box, close) => {
    const yes = () => close({
      grund: box.querySelector('#wdReasonText').value.trim(),
      bis: withUntil ? box.querySelector('#wdReasonUntil').value : '',
    });
    box.querySelector('[data-no]').addEventListener('click', () => close(null));
    box.querySelector('[data-yes]').addEventListener('click', yes);
    box.querySelector('#wdReasonText').addEventListener('keydown', (ev) => {
      if (ev.key === 'Enter' && !ev.isComposing) {
        ev.preventDefault();
        yes();
      }
    });
  });
}

// ---- players ----------------------------------------------------------------

// The players' table; a poll hands it fresh rows, which keeps the filter,
// the order, the ticks, the scroll position and the focus.
function wdPlayersTable(st, box) {
  const t = tbMake(box, {
    name: 'wdPlayers',
    label: wt('players'),
    cls: 'tbl wd-tbl',
    scrollCls: 'wd-scroll',
    key: (p) => wdBanID(p) || p.name,
    // The ids show under the name, but a short query looks only at what a
    // member reads: "a" must not find everyone through hex digits.
    also: (p) => [p.eos, p.plattform].filter((x) => x).join(' '),
    keep: (p) => !st.onlyOn || !!p.online,
    select: true,
    bulk: `<button class="btn mini" data-act="wdKickMany">${esc(wt('kick_many'))}</button>`,
    tools: `<label class="chk"><input type="checkbox" data-wd="on"${st.onlyOn ? ' checked' : ''}> ${esc(wt('only_online'))}</label>`,
    empty: wt('nobody'),
    cols: [
      { label: esc(wt('name')), text: (p) => p.name,
        html: (p) => {
          const lv = p.stufe != null && p.stufe !== '' ? ` <span class="badge">${esc(wdLv(p.stufe))}</span>` : '';
          const pos = p.pos && typeof p.pos === 'object' ? p.pos : {};
          return `<b>${esc(p.name)}</b>${lv} ${mapGotoButton({ name: p.name, x: pos.x, z: pos.z, follow: true })}<div class="mono small">${esc([p.eos, p.plattform].filter((x) => x).join(' · '))}</div>`;
        } },
      { label: esc(wt('state')), text: wdStateText, html: (p) => wdPlayerState(p) },
      { label: esc(wt('pos')), sort: false, find: false, text: () => '', html: (p) => wdPos(p.pos) },
      { label: esc(wt('seen')), text: (p) => (p.online ? '' : String(p.zuletzt || '').slice(0, 16)),
        html: (p) => (p.online ? '' : `<span class="wd-nowrap">${esc(String(p.zuletzt || '').slice(0, 16))}</span>`) +
          `<div class="small quiet wd-nowrap">${esc(wt('first'))} ${p.erstmals ? esc(String(p.erstmals).slice(0, 10)) : '–'}</div>` },
      { label: '', sort: false, find: false, cls: 'wd-btns', text: () => '',
        html: (p, i) => (p.online && p.eid != null ? `<button class="btn mini" data-act="wdKick" data-i="${i}">${esc(wt('kick'))}</button> ` : '') +
          `<button class="btn mini danger" data-act="wdBan" data-i="${i}">${esc(wt('ban'))}</button>` },
    ],
  });
  t.root.querySelector('[data-wd="on"]').addEventListener('change', (ev) => {
    st.onlyOn = ev.target.checked;
    tbRedraw(t);
  });
  return t;
}

async function wdPlayers(st, box) {
  const r = await wdDo(st, 'gs.wd.players', {}, false);
  if (!r || !wdStill(st, 'players', box)) return;
  st.players = Array.isArray(r.spieler) ? r.spieler.filter((p) => p && typeof p === 'object') : [];
  if (!st.ptb || !box.contains(st.ptb.root)) st.ptb = wdPlayersTable(st, box);
  tbRows(st.ptb, st.players);
}

// A player's state as the badge reads.
function wdStateText(p) {
  if (!p.online) return wt('offline');
  if (p.geist === 'geist') return wt('ghost');
  return p.geist ? wt('maybe') : wt('online');
}

function wdPlayerState(p) {
  if (!p.online) return `<span class="badge">${esc(wt('offline'))}</span>`;
  let b;
  if (p.geist === 'geist') b = `<span class="badge err">${esc(wt('ghost'))}</span>`;
  else if (p.geist) b = `<span class="badge warn">${esc(wt('maybe'))}</span>`;
  else b = `<span class="badge ok">${esc(wt('online'))}</span>`;
  if (p.level != null && p.level !== '') {
    b += `<div class="small">${esc(wt('level'))} ${esc(p.level)}${p.ping != null && p.ping !== '' ? ' · ' + esc(p.ping) + ' ms' : ''}</div>`;
  }
  return b;
}

function wdPos(pos) {
  if (!pos || typeof pos !== 'object') return '–';
  return `<span class="mono wd-nowrap">${esc([pos.x, pos.y, pos.z].join(' '))}</span>`;
}

function wdPlayerOf(el) {
  const st = S.wd;
  const p = st && st.players ? st.players[Number(el.dataset.i)] : null;
  return st && wanted(st) && p ? { st, p } : null;
}

act('wdKick', async (el) => {
  const x = wdPlayerOf(el);
  if (!x) return;
  const r = await wdReason(wt('kick_t', x.p.name), false);
  if (!r || !wanted(x.st)) return;
  await wdDo(x.st, 'gs.wd.kick', { eid: x.p.eid, name: x.p.name, grund: r.grund });
});

// Kicks the ticked players who are online, after one question that names
// them and asks for the reason; one call per player, as the service takes them.
act('wdKickMany', async (el) => {
  const st = S.wd;
  if (!st || !wanted(st) || !st.ptb || st.kicking) return;
  const who = tbSelected(st.ptb).filter((p) => p.online && p.eid != null);
  if (!who.length) {
    wdMsg(st, wt('kick_none'), true);
    return;
  }
  const r = await wdReason(wtn('kick_many_t', who.length), false, wt('kick_many_q', tbNames(who.map((p) => p.name))));
  if (!r || !wanted(st)) return;
  st.kicking = true;
  working(el, true);
  const failed = [];
  try {
    for (const p of who) {
      try {
        await goCallOp('gs.wd.kick', { id: st.g, eid: p.eid, name: p.name, grund: r.grund });
      } catch (e) {
        failed.push(p.name + ': ' + errText(e));
      }
      if (!wanted(st)) return;
    }
  } finally {
    st.kicking = false;
    working(el, false);
  }
  if (failed.length) wdMsg(st, wt('many_failed', who.length - failed.length, who.length, failed.join(' · ')), true);
  else wdMsg(st, wtn('kicked_many', who.length), false);
  if (st.ptb) tbClear(st.ptb);
  wdReloadBox(st, 'players');
});

act('wdBan', async (el) => {
  const x = wdPlayerOf(el);
  if (!x) return;
  const r = await wdReason(wt('ban_t', x.p.name), true);
  if (!r || !wanted(x.st)) return;
  await wdDo(x.st, 'gs.wd.ban', { banId: wdBanID(x.p), name: x.p.name, grund: r.grund, bis: r.bis });
});

// ---- message ----------------------------------------------------------------

function wdMessage(st, box) {
  const quick = wt('quick');
  box.innerHTML = `<p class="quiet">${esc(wt('msg_hint'))}</p>` +
    `<textarea class="wd-say" data-wd="say" rows="3" maxlength="300" spellcheck="true" aria-label="${esc(wt('message'))}"></textarea>` +
    '<div class="wd-quick">' + (Array.isArray(quick) ? quick : []).map((t, i) =>
      `<button class="btn mini" data-act="wdQuick" data-i="${i}">${esc(t)}</button>`).join(' ') + '</div>' +
    `<div class="buttons"><button class="btn primary" data-act="wdSay">${esc(wt('send'))}</button></div>`;
}

act('wdQuick', (el) => {
  const st = S.wd;
  const quick = wt('quick');
  if (!st || !wanted(st) || !Array.isArray(quick)) return;
  const ta = wdPart(st, 'box').querySelector('[data-wd="say"]');
  if (ta) ta.value = quick[Number(el.dataset.i)] || '';
});

act('wdSay', async (el) => {
  const st = S.wd;
  if (!st || !wanted(st)) return;
  const ta = wdPart(st, 'box').querySelector('[data-wd="say"]');
  const text = ta ? ta.value.trim() : '';
  if (!text) return;
  working(el, true);
  const r = await wdDo(st, 'gs.wd.say', { text });
  working(el, false);
  if (r && ta.isConnected) ta.value = '';
});

// ---- ban list -----------------------------------------------------------------

async function wdBans(st, box) {
  const r = await wdDo(st, 'gs.wd.bans', {}, false);
  if (!r || !wdStill(st, 'bans', box)) return;
  st.bans = Array.isArray(r.eintraege) ? r.eintraege.filter((b) => b && typeof b === 'object') : [];
  if (!st.btb || !box.contains(st.btb.root)) {
    // The fields of "ban by id" are drawn once with the table and keep what
    // the member typed across a reload.
    box.innerHTML = '<div data-wd="bantable"></div>' +
      `<h4>${esc(wt('ban_new'))}</h4><div class="wd-tools">` +
      `<input type="text" class="wd-banid" data-wd="banid" placeholder="${esc(wt('ban_id'))}" aria-label="${esc(wt('ban_id'))}" autocomplete="off" spellcheck="false">` +
      `<input type="text" class="wd-banname" data-wd="banname" placeholder="${esc(wt('name'))}" aria-label="${esc(wt('name'))}" autocomplete="off" spellcheck="false">` +
      `<button class="btn mini danger" data-act="wdBanId">${esc(wt('ban'))}</button></div>`;
    st.btb = wdBansTable(st, box.querySelector('[data-wd="bantable"]'));
  }
  tbRows(st.btb, st.bans);
}

// The ban list's table.
function wdBansTable(st, el) {
  return tbMake(el, {
    name: 'wdBans',
    label: wt('bans'),
    cls: 'tbl wd-tbl',
    scrollCls: 'wd-scroll',
    key: (b) => b.id,
    select: true,
    bulk: `<button class="btn mini" data-act="wdUnbanMany">${esc(wt('unban_many'))}</button>`,
    empty: wt('nobans'),
    cols: [
      { label: esc(wt('name')), text: (b) => b.name, html: (b) => `<b>${esc(b.name)}</b>` },
      { label: 'ID', cls: 'mono small', find: 'long', text: (b) => b.id, html: (b) => esc(b.id) },
      { label: esc(wt('until')), cls: 'wd-nowrap', text: (b) => b.bis, html: (b) => esc(b.bis) },
      { label: esc(wt('reason')), text: (b) => b.grund, html: (b) => esc(b.grund) },
      { label: '', sort: false, find: false, text: () => '',
        html: (b, i) => `<button class="btn mini" data-act="wdUnban" data-i="${i}">${esc(wt('unban'))}</button>` },
    ],
  });
}

// Unbans the ticked entries after one question that names them; one call
// per entry, as the service takes them.
act('wdUnbanMany', async (el) => {
  const st = S.wd;
  if (!st || !wanted(st) || !st.btb || st.unbanning) return;
  const who = tbSelected(st.btb);
  if (!who.length) return;
  if (!(await ask(wtn('unban_many_t', who.length), esc(wt('unban_q', tbNames(who.map((b) => b.name || b.id)))), wt('unban')))) return;
  if (!wanted(st)) return;
  st.unbanning = true;
  working(el, true);
  const failed = [];
  try {
    for (const b of who) {
      try {
        await goCallOp('gs.wd.unban', { id: st.g, banId: b.id });
      } catch (e) {
        failed.push((b.name || b.id) + ': ' + errText(e));
      }
      if (!wanted(st)) return;
    }
  } finally {
    st.unbanning = false;
    working(el, false);
  }
  if (failed.length) wdMsg(st, wt('many_failed', who.length - failed.length, who.length, failed.join(' · ')), true);
  else wdMsg(st, wtn('unbanned_many', who.length), false);
  if (st.btb) tbClear(st.btb);
  wdReloadBox(st, 'bans');
});

function wdReloadBox(st, sub) {
  if (wanted(st) && st.sub === sub) wdBox(st);
}

act('wdUnban', async (el) => {
  const st = S.wd;
  const b = st && st.bans ? st.bans[Number(el.dataset.i)] : null;
  if (!b || !wanted(st)) return;
  if (!(await ask(wt('unban'), esc(wt('unban_q', b.name || b.id)), wt('unban')))) return;
  if (!wanted(st)) return;
  working(el, true);
  const r = await wdDo(st, 'gs.wd.unban', { banId: b.id });
  working(el, false);
  if (r) wdReloadBox(st, 'bans');
});

act('wdBanId', async (el) => {
  const st = S.wd;
  if (!st || !wanted(st)) return;
  const box = wdPart(st, 'box');
  const idField = box.querySelector('[data-wd="banid"]');
  const id = idField.value.trim();
  const name = box.querySelector('[data-wd="banname"]').value.trim();
  // An empty or plainly malformed ID is refused before the reason is asked
  // for; the service still judges the rest of its shape.
  if (!wdIdShape(id)) {
    wdMsg(st, wt('badid'), true);
    idField.focus();
    return;
  }
  wdMsg(st, '');
  const r = await wdReason(wt('ban_t', name || id), true);
  if (!r || !wanted(st)) return;
  working(el, true);
  const ok = await wdDo(st, 'gs.wd.ban', { banId: id, name, grund: r.grund, bis: r.bis });
  working(el, false);
  if (!ok) return;
  for (const k of ['banid', 'banname']) {
    const f = box.querySelector(`[data-wd="${k}"]`);
    if (f) f.value = '';
  }
  wdReloadBox(st, 'bans');
});

// ---- log ----------------------------------------------------------------------

function wdKindName(k) {
  const kinds = wt('kinds') || {};
  return Object.prototype.hasOwnProperty.call(kinds, k) ? kinds[k] : k;
}

async function wdLog(st, box) {
  const r = await wdDo(st, 'gs.wd.events', {}, false);
  if (!r || !wdStill(st, 'log', box)) return;
  st.events = Array.isArray(r.ereignisse) ? r.ereignisse.filter((e) => e && typeof e === 'object') : [];
  const kinds = [];
  for (const e of st.events) if (e.art != null && e.art !== '' && !kinds.includes(String(e.art))) kinds.push(String(e.art));
  if (!kinds.includes(st.kind)) st.kind = '';
  const select = `<select class="wd-kind" data-wd="kind" aria-label="${esc(wt('log'))}"><option value="">${esc(wt('all_kinds'))}</option>` +
    kinds.map((k) => `<option value="${esc(k)}"${k === st.kind ? ' selected' : ''}>${esc(wdKindName(k))}</option>`).join('') + '</select>';
  box.innerHTML = '<div data-wd="lines"></div>';
  st.ltb = wdLogTable(st, box.firstElementChild, select);
  st.ltb.root.querySelector('[data-wd="kind"]').addEventListener('change', (ev) => {
    st.kind = ev.target.value;
    tbRedraw(st.ltb);
  });
  tbRows(st.ltb, st.events);
}

// The log's table: time, and the kind with what happened; tools holds the
// choice of kind.
function wdLogTable(st, el, tools) {
  const tone = { error: ' err', intruder: ' warn', ghost: ' warn' };
  const what = (e) => String((LANG === 'en' ? e.en : e.de) == null ? '' : (LANG === 'en' ? e.en : e.de));
  return tbMake(el, {
    name: 'wdLog',
    label: wt('log'),
    cls: 'tbl wd-tbl',
    scrollCls: 'wd-scroll',
    rowCls: 'wd-line',
    // Events have no id of their own: one is what it says and when.
    key: (e) => [e.zeit, e.art, e.de].join('|'),
    keep: (e) => !st.kind || String(e.art) === st.kind,
    tools,
    empty: wt('nolog'),
    cols: [
      { label: esc(wt('time')), cls: 'mono small quiet wd-nowrap', text: (e) => String(e.zeit == null ? '' : e.zeit), html: (e) => esc(e.zeit) },
      { label: esc(wt('log')), text: (e) => wdKindName(String(e.art == null ? '' : e.art)) + ' ' + what(e),
        html: (e) => `<span class="badge${tone[e.art] || ''}">${esc(wdKindName(String(e.art == null ? '' : e.art)))}</span> ${bidi(what(e))}` },
    ],
  });
}
