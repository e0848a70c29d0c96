'use strict';
// prefix: gd
// also: guardPane
// The guard tab: the guard plugin of a Valheim server as the service hands
// it over — who is online (kick, ban, give a role, make admin), roles with
// their commands and rights, admins, bans, the plugin's lists and its log.
//
// Edits stay in the pane's copy of the record until saved; beside it the
// pane keeps what the plugin has (saved), and a part counts as unsaved
// exactly while the two differ. Redraws the member did not ask for (the
// status poll, the reload after an action) wait while a dialog or a field of
// the pane is in use, and the reload after an action keeps unsaved edits:
// nothing the member is doing is closed or dropped behind their back.

S.gd = null; // the open guard pane's state

const GD_MS = 5000; // the status poll
const GD_RELOAD_MS = 4000; // the plugin carries out an action within a few seconds
const GD_OLD_S = 120; // a status older than this asks whether the server runs

const GD_TABS = ['players', 'roles', 'admins', 'bans', 'lists', 'log'];
const GD_CMDS = ['fly', 'ghost', 'god', 'nocost', 'debugmode', 'freefly', 'goto', 'spawn', 'tod', 'env', 'skiptime',
  'killall', 'killenemies', 'removedrops', 'tame', 'heal', 'exploremap', 'event', 'raiseskill', 'setkey', 'location'];
const GD_AUTO = ['god', 'ghost', 'fly', 'nocost', 'debugmode'];
const GD_BG = ['spieler', 'kick', 'ban', 'unban', 'gesperrt'];
const GD_RIGHTS = ['verbotene-items', 'ohne-pruefung'];
const GD_EXTRAS = ['god-ausdauer', 'god-eitr', 'god-items', 'god-gewicht', 'god-ausweichen', 'god-taumeln',
  'god-rueckstoss', 'god-weltrand', 'kisten', 'schutzbereiche', 'bauverbot', 'koordinaten', 'kartenteleport', 'wege',
  'adminbau'];
const GD_LISTS = ['greylist.txt', 'mod-blacklist.txt', 'item-blacklist.txt', 'nur-server.txt', 'nur-admins.txt'];
const GD_ROLE_LISTS = ['befehle', 'auto', 'bg', 'rechte'];

// The tick-box sections of a role: the list each edits, its known keys, the
// catalogue map of their names, its "all" box and its field for further
// names (with the keys that count as known for that field).
const GD_SECS = {
  cmds: { field: 'befehle', keys: GD_CMDS, names: 'gd_cmd_names', title: 'gd_sec_cmds', all: 'gd_all_cmds', more: 'gd_more_cmds', known: GD_CMDS },
  auto: { field: 'auto', keys: GD_AUTO, names: 'gd_cmd_names', title: 'gd_sec_auto' },
  bg: { field: 'bg', keys: GD_BG, names: 'gd_bg_names', title: 'gd_sec_bg', all: 'gd_all_bg' },
  rights: { field: 'rechte', keys: GD_RIGHTS, names: 'gd_right_names', title: 'gd_sec_rights', all: 'gd_all_rights' },
  extras: { field: 'rechte', keys: GD_EXTRAS, names: 'gd_right_names', title: 'gd_sec_extras', more: 'gd_more_rights', known: GD_RIGHTS.concat(GD_EXTRAS) },
};

// ---- pure rules ------------------------------------------------------------------

// A SteamID as typed: trimmed, without a leading "Steam_", 15 to 20 decimal
// digits; null when it is none.
function gdSteamId(text) {
  let t = String(text == null ? '' : text).trim();
  if (t.startsWith('Steam_')) t = t.slice(6);
  return /^[0-9]{15,20}$/.test(t) ? t : null;
}

const gdLow = (x) => String(x).toLowerCase();

// True when the list holds key, without regard to case.
function gdHas(list, key) {
  return Array.isArray(list) && list.some((e) => gdLow(e) === gdLow(key));
}

// The list with key ticked (added in lower case, once) or unticked (every
// entry that matches it removed).
function gdTick(list, key, on) {
  const l = Array.isArray(list) ? list : [];
  if (on) return gdHas(l, key) ? l.slice() : l.concat([gdLow(key)]);
  return l.filter((e) => gdLow(e) !== gdLow(key));
}

// The entries of the list that no box offers (known keys and "*"), as the
// field for further names shows them.
function gdMore(list, known) {
  return (Array.isArray(list) ? list : []).filter((e) => e !== '*' && !gdHas(known, e)).join(', ');
}

// The list with its further names replaced by the field's text: split at
// commas, trimmed, empty pieces dropped; the boxes' entries stay.
function gdSetMore(list, known, text) {
  const keep = (Array.isArray(list) ? list : []).filter((e) => e === '*' || gdHas(known, e));
  return keep.concat(String(text == null ? '' : text).split(',').map((s) => s.trim()).filter((s) => s));
}

// An automatic command can be chosen only while the role may use it.
function gdAutoOn(role, cmd) {
  return gdHas(role.befehle, '*') || gdHas(role.befehle, cmd);
}

// The role's players and commands as its button counts them.
function gdRoleCount(role) {
  return [role.spieler.length, gdHas(role.befehle, '*') ? '*' : role.befehle.length];
}

// The person list with the person added, or the same list when the SteamID
// is in it already.
function gdAddPerson(list, id, name) {
  if (list.some((p) => p.id === id)) return list;
  return list.concat([{ id, name: name || '' }]);
}

// The roles to save when a player is given a role from the players
// sub-tab: the plugin's roles (never edits the member has not saved) with
// the player added to that role; null when there is nothing to save.
function gdRolesWith(saved, roleName, id, name) {
  const roles = gdClone(saved);
  const r = roles.find((x) => x.name === roleName);
  if (!r) return null;
  const sp = gdAddPerson(r.spieler, id, name);
  if (sp === r.spieler) return null;
  r.spieler = sp;
  return roles;
}

const gdClone = (v) => JSON.parse(JSON.stringify(v));

// The guard record with its missing parts as empty ones.
function gdNorm(raw) {
  const r = raw && typeof raw === 'object' ? gdClone(raw) : {};
  const obj = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});
  const arr = (v) => (Array.isArray(v) ? v : []);
  r.installed = !!r.installed;
  r.names = obj(r.names);
  r.lists = obj(r.lists);
  r.admins = arr(r.admins).filter((p) => p && typeof p === 'object');
  r.bans = arr(r.bans).filter((b) => b && typeof b === 'object');
  r.roles = arr(r.roles).filter((x) => x && typeof x === 'object').map((x) => {
    const role = { name: String(x.name == null ? '' : x.name) };
    for (const k of GD_ROLE_LISTS) role[k] = arr(x[k]).map(String);
    role.spieler = arr(x.spieler).filter((p) => p && typeof p === 'object');
    return role;
  });
  if (r.status && typeof r.status === 'object') r.status.players = arr(r.status.players).filter((p) => p && typeof p === 'object');
  else r.status = null;
  return r;
}

// The stored text of a list file.
function gdStored(rec, file) {
  const t = rec && rec.lists[file];
  return t == null ? '' : String(t);
}

// True while a part differs from what the plugin has: "roles", "admins" or
// "lists" (the draft of the chosen list).
function gdDirty(st, part) {
  if (!st.rec) return false;
  if (part === 'lists') return st.draft != null && st.draft !== gdStored(st.rec, st.list);
  return JSON.stringify(st.rec[part]) !== JSON.stringify(st.saved[part]);
}

function gdAnyDirty(st) {
  return gdDirty(st, 'roles') || gdDirty(st, 'admins') || gdDirty(st, 'lists');
}

// Takes a loaded record. keepEdits (the reload after an action) keeps the
// member's unsaved parts over the fresh ones; everything else is fresh.
function gdTake(st, raw, keepEdits) {
  const fresh = gdNorm(raw);
  const old = st.rec;
  const keepRoles = keepEdits && gdDirty(st, 'roles');
  const keepAdmins = keepEdits && gdDirty(st, 'admins');
  const keepDraft = keepEdits && gdDirty(st, 'lists');
  st.saved = { roles: gdClone(fresh.roles), admins: gdClone(fresh.admins) };
  if (keepRoles) fresh.roles = old.roles;
  if (keepAdmins) fresh.admins = old.admins;
  st.rec = fresh;
  if (!keepDraft) st.draft = null;
  if (!(st.role < fresh.roles.length)) st.role = 0;
}

// The sub-tabs the record offers.
function gdTabs(rec) {
  if (!rec || !rec.installed) return [];
  return GD_TABS.filter((t) => (t === 'roles' || t === 'admins' || t === 'lists' ? !!rec.canEdit : true));
}

// The head line (markup).
function gdHeadLine(rec) {
  if (!rec || !rec.installed) return '';
  if (!rec.status) return L('gd_nostatus');
  const age = Math.max(0, Number(rec.statusAge) || 0);
  const v = esc(rec.status.version);
  if (age > GD_OLD_S) return `<span class="errtext">${L('gd_sub_old', v, Math.round(age / 60))}</span>`;
  return L('gd_sub', v, Math.round(age), L(rec.webhook ? 'gd_on' : 'gd_off'));
}

// A person's name as shown: their own, else the last known one, else "?".
function gdName(rec, p) {
  if (p && p.name) return String(p.name);
  const known = p && rec && rec.names[p.id];
  return known ? String(known) : '?';
}

// ---- the pane ----------------------------------------------------------------------

definePane('guard', {
  open: gdOpen,
  // Switching sub-tabs keeps the edits; leaving the tab drops them.
  unsaved: () => wanted(S.gd) && gdAnyDirty(S.gd),
  discard() {
    if (S.gd) S.gd.dropped = true;
  },
  question: ['t_guard', 'gd_leave', 'ok'],
  close() {
    const st = S.gd;
    if (wanted(st) && !st.dropped && gdAnyDirty(st)) {
      keepDraft('guard/' + st.gid, {
        roles: gdDirty(st, 'roles') ? st.rec.roles : null,
        admins: gdDirty(st, 'admins') ? st.rec.admins : null,
        list: st.list,
        draft: gdDirty(st, 'lists') ? st.draft : null,
      });
    }
    endPane(st);
  },
});

function guardPane(g, el) {
  return openPane('guard', g, el);
}

function gdOpen(g, el) {
  const old = S.gd;
  const kept = old && old.gid === g.id ? { tab: old.tab, role: old.role, list: old.list } : { tab: 'players', role: 0, list: GD_LISTS[0] };
  el.innerHTML = '<div class="gd"><div class="gdhead"><span id="gdSub">' + L('loading') + '</span>' +
    `<button class="btn mini" id="gdReload" data-act="gdReload">${L('gd_reload')}</button></div>` +
    '<div class="subtabs" id="gdTabs" role="tablist"></div><div id="gdBox"></div><div id="gdMsg" role="status"></div></div>';
  const root = el.firstElementChild;
  const st = paneState('gd', el, Object.assign(kept, {
    gid: g.id, rec: null, saved: { roles: [], admins: [] }, draft: null, loadSeq: 0, held: false, kept: takeDraft('guard/' + g.id),
    root, head: root.querySelector('#gdSub'), tabsEl: root.querySelector('#gdTabs'),
    box: root.querySelector('#gdBox'), msg: root.querySelector('#gdMsg'),
  }));
  root.addEventListener('change', (ev) => gdChange(st, ev.target));
  root.addEventListener('input', (ev) => gdInput(st, ev.target));
  // A redraw held while a field was in use comes once the member leaves it.
  root.addEventListener('focusout', () => setTimeout(() => {
    if (st.held && wanted(st) && !gdInUse(st)) gdDraw(st);
  }, 0));
  gdLoad(st, false).then(() => {
    if (wanted(st)) gdPoll(st);
  });
}

// Loads the whole record. A failure shows in the head line and changes
// nothing else.
// btn: the reload button that asked for it, working until the answer.
async function gdLoad(st, keepEdits, btn) {
  const seq = ++st.loadSeq;
  let r;
  if (btn) working(btn, true);
  try {
    r = await goCallOp('gs.guard.load', { id: st.gid });
  } catch (e) {
    if (wanted(st) && seq === st.loadSeq) st.head.innerHTML = `<span class="errtext">${esc(errText(e))}</span>`;
    return;
  } finally {
    if (btn) working(btn, false);
  }
  if (!wanted(st) || seq !== st.loadSeq) return;
  gdTake(st, r, keepEdits);
  if (st.kept) {
    // The edits a lock interrupted, over the fresh record.
    const k = st.kept;
    st.kept = null;
    if (k.roles) st.rec.roles = k.roles;
    if (k.admins) st.rec.admins = k.admins;
    if (k.draft != null && k.list === st.list) st.draft = k.draft;
    if (!(st.role < st.rec.roles.length)) st.role = 0;
  }
  gdDrawHead(st);
  if (keepEdits) gdRedraw(st);
  else gdDraw(st);
}

function gdPoll(st) {
  paneTimer(st, async () => {
    if (st.tab === 'players' && st.rec && st.rec.installed) {
      let r = null;
      try {
        r = await goCallOp('gs.guard.status', { id: st.gid });
      } catch (e) {
        r = null; // a failed poll changes nothing
      }
      if (r && wanted(st) && st.rec) {
        st.rec.status = gdNorm({ status: r.status }).status;
        st.rec.statusAge = r.statusAge;
        for (const p of st.rec.status ? st.rec.status.players : []) if (p.id != null) st.rec.names[p.id] = p.name;
        gdDrawHead(st);
        if (st.tab === 'players') gdRedraw(st);
      }
    }
    if (wanted(st)) gdPoll(st);
  }, GD_MS);
}

function gdDrawHead(st) {
  st.head.innerHTML = gdHeadLine(st.rec);
}

// True while the member uses something a redraw would take away: a dialog,
// or a field or choice of the pane that has the focus.
function gdInUse(st) {
  if (openDialogs.length) return true;
  const a = document.activeElement;
  return !!a && st.root.contains(a) && a.matches('input:not([type=checkbox]):not(.tb-find), select, textarea');
}

// A redraw the member did not ask for: held while they use the pane.
function gdRedraw(st) {
  if (gdInUse(st)) {
    st.held = true;
    return;
  }
  gdDraw(st, true);
}

function gdMsg(st, html, kind) {
  st.msg.innerHTML = html ? `<div class="note ${kind}">${html}</div>` : '';
}

// The sub-tab bar and the unsaved marks.
function gdMarks(st) {
  const tabs = gdTabs(st.rec);
  const part = { roles: 'roles', admins: 'admins', lists: 'lists' };
  st.tabsEl.innerHTML = tabs.map((t) => `<button class="tab${t === st.tab ? ' sel' : ''}" role="tab" aria-selected="${t === st.tab}" ` +
    `data-act="gdTab" data-tab="${t}">${L('gd_' + t)}${part[t] && gdDirty(st, part[t]) ? ' ●' : ''}</button>`).join('');
  const u = st.box.querySelector('.gdUns');
  if (u) u.hidden = !gdDirty(st, u.dataset.part);
}

// Draws the open sub-tab. soft (a redraw the member did not ask for) leaves
// the box alone when it would look the same, so a click under way is not lost.
function gdDraw(st, soft) {
  st.held = false;
  const rec = st.rec;
  if (!rec) return;
  const tabs = gdTabs(rec);
  if (!tabs.includes(st.tab)) st.tab = 'players';
  // Keep the keyboard where it was across the redraw.
  const a = document.activeElement;
  const focus = a && st.root.contains(a) && a.id ? a.id : '';
  gdMarks(st);
  if (!rec.installed) {
    st.box.innerHTML = `<div class="note">${L('gd_missing')}</div>`;
    st.shown = '';
    return;
  }
  const draw = { players: gdPlayersHTML, roles: gdRolesHTML, admins: gdAdminsHTML, bans: gdBansHTML, lists: gdListsHTML, log: gdLogHTML };
  const html = draw[st.tab](st);
  if (soft && st.shown === st.tab + html) {
    if (st.tb) gdTables(st);
    return;
  }
  const again = soft ? keepView(st.box) : null;
  st.shown = st.tab + html;
  st.box.innerHTML = html;
  gdTables(st);
  if (again) again();
  gdMarks(st);
  const log = st.box.querySelector('.gdlog');
  if (log) log.scrollTop = log.scrollHeight;
  const f = focus && st.root.querySelector('#' + CSS.escape(focus));
  if (f && !f.disabled) f.focus();
}

// ---- sub-tabs ------------------------------------------------------------------

// A role's count of players and of commands, each noun singular for one.
function gdCountText(n, c) {
  const one = (Number(n) === 1 ? '1' : '') + (Number(c) === 1 ? (Number(n) === 1 ? '1' : 'c1') : '');
  return L(one ? 'gd_rolecount_' + one : 'gd_rolecount', n, c);
}

function gdTable(heads, rows) {
  return `<table class="gdtab"><thead><tr>${heads.map((h) => `<th>${h}</th>`).join('')}</tr></thead><tbody>${rows.join('')}</tbody></table>`;
}

// The players' actions (markup) for the member's rights.
function gdPlayerActs(st, p) {
  const rec = st.rec;
  const id = String(p.id == null ? '' : p.id);
  let acts = '';
  if (p.admin) return acts;
  if (rec.canEdit) {
    const free = st.saved.roles.filter((r) => !r.spieler.some((x) => x.id === id));
    if (free.length) {
      acts += `<select class="gdgive" data-id="${esc(id)}" id="gdGive_${esc(id)}" aria-label="${esc(L('gd_addrole'))}">` +
        `<option value="">${L('gd_addrole')}</option>` +
        free.map((r) => `<option value="${esc(r.name)}">${esc(r.name)}</option>`).join('') + '</select>';
    }
    acts += `<button class="btn mini" data-act="gdMkAdmin" data-id="${esc(id)}">${L('gd_mkadmin')}</button>`;
  }
  if (rec.canKick) {
    acts += `<button class="btn mini" data-act="gdKick" data-id="${esc(id)}">${L('gd_kick')}</button>` +
      `<button class="btn mini danger" data-act="gdBan" data-id="${esc(id)}">${L('gd_ban')}</button>`;
  }
  return acts;
}

// The players online, as the plugin's last status lists them.
function gdPlayersTable(st, el) {
  const rec = st.rec;
  return tbMake(el, {
    name: 'gdPlayers',
    label: L('gd_players'),
    cls: 'gdtab',
    key: (p) => String(p.id == null ? '' : p.id),
    attr: (p) => `data-id="${esc(p.id)}"`,
    select: !!rec.canKick,
    bulk: `<button class="btn mini" data-act="gdKickMany">${L('gd_kick_many')}</button>`,
    empty: L('gd_noplayers'),
    cols: gdPlayerCols(st),
  });
}

// The players' columns: what each shows (markup) and is found and sorted by.
function gdPlayerCols(st) {
  return [
      { label: L('gd_name'), text: (p) => p.name, html: (p) => `<b>${esc(p.name)}</b> ${mapGotoButton({ name: p.name, follow: true })}` },
      { label: L('gd_id'), cls: 'mono', find: 'long', text: (p) => p.id, html: (p) => esc(p.id) },
      { label: L('gd_role'), cls: 'gdbadges',
        text: (p) => (p.admin ? 'Admin ' : '') + (Array.isArray(p.roles) ? p.roles.join(' ') : ''),
        html: (p) => (p.admin ? '<span class="badge ok">Admin</span>' : '') +
          (Array.isArray(p.roles) ? p.roles : []).map((r) => `<span class="badge">${esc(r)}</span>`).join('') },
      { label: '', sort: false, find: false, text: () => '', html: (p) => `<div class="gdacts">${gdPlayerActs(st, p)}</div>` },
  ];
}

function gdPlayersHTML(st) {
  const rec = st.rec;
  if (!rec.status) return `<div class="note">${L('gd_nostatus')}</div>`;
  if (!rec.status.players.length) return `<div class="note">${L('gd_noplayers')}</div>`;
  return '<div class="gdtb" data-part="players"></div>';
}

// The table of persons of a list ("role" or "admins"), with remove buttons.
function gdPersons(st, list, to) {
  return gdTable([L('gd_name'), L('gd_id'), ''], list.map((p, i) => `<tr><td>${esc(gdName(st.rec, p))}</td>` +
    `<td class="mono">${esc(p.id)}</td><td><button class="btn mini" data-act="gdRm" data-to="${to}" data-i="${i}" ` +
    `aria-label="${esc(L('remove'))}" title="${esc(L('remove'))}">✕</button></td></tr>`));
}

// The row that adds a person: a known player, or a SteamID and a name.
function gdAddRow(st, to, label, cls) {
  const known = Object.entries(st.rec.names).map(([id, name]) => ({ id, name: String(name == null ? '' : name) }))
    .sort((a, b) => a.name.localeCompare(b.name, undefined, { sensitivity: 'base' }));
  let h = `<div class="gdadd" data-to="${to}">`;
  if (known.length) {
    h += `<select class="gdpick" id="gdPick_${to}" aria-label="${esc(L('gd_pick'))}"><option value="">${L('gd_pick')}</option>` +
      known.map((p) => `<option value="${esc(p.id)}">${esc(p.name)} (${esc(p.id)})</option>`).join('') + '</select>';
  }
  h += `<input class="gdsid mono" id="gdSid_${to}" placeholder="SteamID" inputmode="numeric" autocomplete="off" spellcheck="false" aria-label="SteamID">` +
    `<input class="gdsname" id="gdSname_${to}" placeholder="${esc(L('gd_name_ph'))}" autocomplete="off" spellcheck="false" aria-label="${esc(L('gd_name_ph'))}">` +
    `<button class="btn${cls ? ' ' + cls : ''}" data-act="gdAdd" data-to="${to}">${label}</button></div>`;
  return h;
}

function gdSaveRow(part) {
  return `<div class="row"><button class="btn primary" data-act="gdSave" data-what="${part}">${L('save')}</button>` +
    `<span class="errtext gdUns" data-part="${part}" hidden>${L('gd_unsaved')}</span></div>`;
}

// One tick-box section of the chosen role.
function gdSection(role, sec) {
  const s = GD_SECS[sec];
  const list = role[s.field];
  const all = gdHas(list, '*');
  const names = LO(s.names);
  let h = `<fieldset class="gdsec"><legend>${L(s.title)}</legend>`;
  if (s.all) {
    h += `<label class="chk gdall"><input type="checkbox" id="gd_${sec}__all" data-sec="${sec}" data-key="*"${all ? ' checked' : ''}> ${L(s.all)}</label>`;
  }
  h += '<div class="gdboxes">';
  for (const k of s.keys) {
    let on = gdHas(list, k);
    let dis = false;
    if (sec === 'auto') dis = !gdAutoOn(role, k);
    else if (all) {
      on = true;
      dis = true;
    }
    if (sec === 'extras' && gdHas(list, '*')) {
      on = true;
      dis = true;
    }
    h += `<label class="chk${dis ? ' off' : ''}" title="${esc(k)}"><input type="checkbox" id="gd_${sec}_${esc(k)}" data-sec="${sec}" ` +
      `data-key="${esc(k)}"${on ? ' checked' : ''}${dis ? ' disabled' : ''}> ${esc(names[k] || k)}</label>`;
  }
  h += '</div>';
  if (s.more) {
    h += `<label for="gd_${sec}_more">${L(s.more)}</label><input id="gd_${sec}_more" data-more="${sec}" autocomplete="off" ` +
      `spellcheck="false" value="${esc(gdMore(list, s.known))}">`;
  }
  return h + '</fieldset>';
}

function gdRolesHTML(st) {
  const roles = st.rec.roles;
  let h = `<p class="quiet small">${L('gd_roles_hint')}</p><div class="gdroles"><div class="gdrolelist">`;
  if (!roles.length) h += `<p class="quiet">${L('gd_noroles')}</p>`;
  roles.forEach((r, i) => {
    const [n, c] = gdRoleCount(r);
    h += `<button class="btn gdrolebtn${i === st.role ? ' sel' : ''}" data-act="gdRole" data-i="${i}" aria-pressed="${i === st.role}">` +
      `<b>${esc(r.name)}</b><span class="quiet small">${gdCountText(n, c)}</span></button>`;
  });
  h += `<button class="btn" data-act="gdNewRole">${L('gd_newrole')}</button></div><div class="gdrole">`;
  const role = roles[st.role];
  if (role) {
    h += `<div class="gdrolehead"><b>${esc(role.name)}</b><button class="btn mini" data-act="gdRename">${L('gd_rename')}</button>` +
      `<button class="btn mini danger" data-act="gdDelRole">${L('gd_delrole')}</button></div>`;
    for (const sec of Object.keys(GD_SECS)) h += gdSection(role, sec);
    h += `<fieldset class="gdsec"><legend>${L('gd_sec_players')}</legend>` +
      (role.spieler.length ? gdPersons(st, role.spieler, 'role') : `<p class="quiet">${L('gd_norole_players')}</p>`) +
      gdAddRow(st, 'role', L('gd_add')) + '</fieldset>';
  }
  return h + '</div></div>' + gdSaveRow('roles');
}

function gdAdminsHTML(st) {
  const admins = st.rec.admins;
  return `<p class="quiet small">${L('gd_admins_hint')}</p>` +
    (admins.length ? gdPersons(st, admins, 'admins') : `<div class="note">${L('gd_noadmins')}</div>`) +
    gdAddRow(st, 'admins', L('gd_add')) + gdSaveRow('admins');
}

function gdBansHTML(st) {
  const rec = st.rec;
  let h = `<p class="quiet small">${L('gd_bans_hint')}</p>`;
  if (!rec.bans.length) h += `<div class="note">${L('gd_nobans')}</div>`;
  else h += '<div class="gdtb" data-part="bans"></div>';
  if (rec.canKick) h += `<h4>${L('gd_ban_id')}</h4>` + gdAddRow(st, 'ban', L('gd_ban'), 'danger');
  return h;
}

// The bans, the last one first. A player banned twice has two rows.
function gdBansTable(st, el) {
  const rec = st.rec;
  return tbMake(el, {
    name: 'gdBans',
    label: L('gd_bans'),
    cls: 'gdtab',
    key: (b) => String(b.id) + '|' + String(b.date == null ? '' : b.date) + '|' + String(b.reason == null ? '' : b.reason),
    select: !!rec.canKick,
    bulk: `<button class="btn mini" data-act="gdUnbanMany">${L('gd_unban_many')}</button>`,
    empty: L('gd_nobans'),
    cols: gdBanCols(st),
  });
}

// The bans' columns.
function gdBanCols(st) {
  const rec = st.rec;
  return [
      { label: L('gd_date'), cls: 'nb', text: (b) => fmtWhen(b.date), num: (b) => gdWhenNum(b.date), html: (b) => esc(fmtWhen(b.date)) },
      { label: L('gd_name'), text: (b) => gdName(st.rec, b), html: (b) => esc(gdName(st.rec, b)) },
      { label: L('gd_id'), cls: 'mono', find: 'long', text: (b) => b.id, html: (b) => esc(b.id) },
      { label: L('gd_reason'), cls: 'gdreason', text: (b) => b.reason, html: (b) => esc(b.reason) },
      ...(rec.canKick ? [{ label: '', sort: false, find: false, text: () => '',
        html: (b) => `<button class="btn mini" data-act="gdUnban" data-id="${esc(b.id)}" data-name="${esc(b.name || '')}">${L('gd_unban')}</button>` }] : []),
  ];
}

// A ban's date as a number to sort by: seconds as given, or the service's
// "dd.mm.yyyy hh:mm" read as a time.
function gdWhenNum(v) {
  if (typeof v === 'number') return v;
  const m = /^(\d{1,2})\.(\d{1,2})\.(\d{4}),? (\d{1,2}):(\d{2})/.exec(String(v == null ? '' : v).trim());
  if (m) return new Date(+m[3], +m[2] - 1, +m[1], +m[4], +m[5]).getTime() / 1000;
  const n = Number(v);
  return isFinite(n) ? n : NaN;
}

// The players' and the bans' tables take their rows: made once per drawing
// of the sub-tab, given fresh rows by every poll.
function gdTables(st) {
  const el = st.box.querySelector('.gdtb');
  if (!el) {
    st.tb = null;
    return;
  }
  const part = el.dataset.part;
  if (!st.tb || st.tb.part !== part || !el.contains(st.tb.root)) {
    const old = st.tb && st.tb.part === part ? st.tb : null;
    st.tb = part === 'players' ? gdPlayersTable(st, el) : gdBansTable(st, el);
    st.tb.part = part;
    // Drawn anew (the frame around it changed): the filter, order and ticks stay.
    if (old) {
      Object.assign(st.tb, { q: old.q, col: old.col, dir: old.dir, sel: old.sel, cur: old.cur });
      st.tb.find.value = old.q;
    }
  }
  tbRows(st.tb, part === 'players' ? st.rec.status.players : st.rec.bans.slice().reverse());
}

function gdListsHTML(st) {
  const names = LO('gd_list_names');
  const hints = LO('gd_list_hints');
  const text = st.draft != null ? st.draft : gdStored(st.rec, st.list);
  return `<select id="gdListSel" aria-label="${esc(L('gd_lists'))}">` +
    GD_LISTS.map((f) => `<option value="${esc(f)}"${f === st.list ? ' selected' : ''}>${esc(names[f] || f)}</option>`).join('') +
    `</select><p class="quiet small">${esc(hints[st.list] || '')}</p>` +
    `<textarea id="gdText" class="mono" rows="14" spellcheck="false" aria-label="${esc(names[st.list] || st.list)}">${esc(text)}</textarea>` +
    gdSaveRow('lists');
}

function gdLogHTML(st) {
  const log = st.rec.log == null ? '' : String(st.rec.log);
  return log ? `<pre class="gdlog">${esc(log)}</pre>` : `<div class="note">${L('gd_nolog')}</div>`;
}

// ---- dialogs ---------------------------------------------------------------------

// The reason for a kick or a ban: the trimmed text (maybe empty), or null
// when the member cancels.
// text, optional: markup above the field (whom it is about).
function gdReason(title, text) {
  return dialog(`<h3>${esc(title)}</h3>${text ? `<div class="dlg-text">${text}</div>` : ''}<input id="gdReasonIn" maxlength="200" aria-label="${esc(title)}" placeholder="${esc(L('gd_reason_ph'))}" autocomplete="off" spellcheck="false">` +
    `<div class="buttons"><button class="btn" data-no>${L('cancel')}</button><button class="btn primary" data-yes>${L('ok')}</button></div>`,
  (box, close) => {
    const inp = box.querySelector('input');
    box.querySelector('[data-no]').addEventListener('click', () => close(null));
    box.querySelector('[data-yes]').addEventListener('click', () => close(inp.value.trim()));
    inp.addEventListener('keydown', (ev) => {
      if (ev.key === 'Enter' && !ev.isComposing) {
        ev.preventDefault();
        close(inp.value.trim());
      }
    });
  });
}

// Why a role name cannot be taken: a catalogue key, or "" when it can.
function gdNameFault(name, taken) {
  if (!name || name === '.' || name === '..' || /[/\\]/.test(name)) return 'gd_name_bad';
  if (taken.includes(name)) return 'gd_name_taken';
  return '';
}

// Asks a role's name; the trimmed name or null. taken: the names of the
// other roles.
function gdNameDlg(title, value, taken) {
  return dialog(`<h3>${esc(title)}</h3><input id="gdNameIn" maxlength="64" aria-label="${esc(title)}" value="${esc(value)}" autocomplete="off" spellcheck="false">` +
    '<p class="errtext small" id="gdNameErr" role="alert"></p>' +
    `<div class="buttons"><button class="btn" data-no>${L('cancel')}</button><button class="btn primary" data-yes>${L('ok')}</button></div>`,
  (box, close) => {
    const inp = box.querySelector('input');
    const go = () => {
      const n = inp.value.trim();
      const why = gdNameFault(n, taken);
      if (why) box.querySelector('#gdNameErr').textContent = L(why);
      else close(n);
    };
    box.querySelector('[data-no]').addEventListener('click', () => close(null));
    box.querySelector('[data-yes]').addEventListener('click', go);
    inp.addEventListener('keydown', (ev) => {
      if (ev.key === 'Enter' && !ev.isComposing) {
        ev.preventDefault();
        go();
      }
    });
  });
}

// ---- calls -----------------------------------------------------------------------

// Hands the plugin one command. True when the service took it; the record
// is loaded anew once the plugin has had time to carry it out.
async function gdAction(st, cmd, id, reason, btn) {
  if (st.acting) return false;
  st.acting = true;
  working(btn, true);
  gdMsg(st, '');
  let r;
  try {
    r = await goCallOp('gs.guard.action', { id: st.gid, cmd, target: id, reason });
  } catch (e) {
    if (wanted(st)) gdMsg(st, esc(errText(e)), 'err');
    return false;
  } finally {
    st.acting = false;
    working(btn, false);
  }
  if (!wanted(st)) return false;
  gdMsg(st, L('gd_sent', esc(r && r.sent)), 'ok');
  paneTimer(st, () => gdLoad(st, true), GD_RELOAD_MS);
  return true;
}

// Writes one file of the plugin; true on success (the caller takes the
// saved part over). A failure keeps every unsaved mark.
async function gdSend(st, params, btn) {
  if (st.saving) return false;
  st.saving = true;
  working(btn, true);
  gdMsg(st, '');
  try {
    await goCallOp('gs.guard.save', Object.assign({ id: st.gid }, params));
  } catch (e) {
    if (wanted(st)) gdMsg(st, esc(errText(e)), 'err');
    return false;
  } finally {
    st.saving = false;
    working(btn, false);
  }
  return wanted(st);
}

function gdSaved(st, label) {
  gdDraw(st);
  gdMsg(st, L('gd_saved', esc(label)), 'ok');
}

// ---- the member's actions ------------------------------------------------------------

// The pane's state when it is current, for the actions.
function gdSt() {
  return wanted(S.gd) && S.gd.rec ? S.gd : null;
}

function gdPlayer(st, id) {
  const p = st.rec.status && st.rec.status.players.find((x) => String(x.id) === id);
  return { id, name: p && p.name ? String(p.name) : String(st.rec.names[id] || '') };
}

act('gdTab', (el) => {
  const st = gdSt();
  if (!st) return;
  st.tab = el.dataset.tab;
  gdMsg(st, '');
  gdDraw(st);
});

act('gdReload', async (el) => {
  const st = wanted(S.gd) ? S.gd : null;
  if (!st || el.disabled) return;
  if (gdAnyDirty(st) && !(await ask(L('t_guard'), L('gd_leave'), L('ok')))) return;
  if (!wanted(st)) return;
  gdMsg(st, '');
  await gdLoad(st, false, el);
});

act('gdKick', async (el) => gdKickBan(el, 'kick'));
act('gdBan', async (el) => gdKickBan(el, 'ban'));

async function gdKickBan(el, cmd) {
  const st = gdSt();
  if (!st || st.acting) return;
  const p = gdPlayer(st, el.dataset.id);
  const reason = await gdReason(L(cmd === 'kick' ? 'gd_kick_t' : 'gd_ban_t', p.name || p.id));
  if (reason == null || !wanted(st)) return;
  await gdAction(st, cmd, p.id, reason, el);
}

// Kicks the ticked players after one question that names them and asks
// for the reason; one command per player, as the plugin takes them.
act('gdKickMany', async (el) => {
  const st = gdSt();
  if (!st || st.acting || !st.tb || st.tb.part !== 'players') return;
  const who = tbSelected(st.tb).map((p) => gdPlayer(st, String(p.id)));
  if (!who.length) return;
  const reason = await gdReason(Ln('gd_kick_many_t', who.length), L('gd_kick_many_q', esc(tbNames(who.map((p) => p.name || p.id)))));
  if (reason == null || !wanted(st)) return;
  await gdMany(st, 'kick', who.map((p) => ({ id: p.id, name: p.name || p.id })), reason, el);
});

// Unbans the ticked bans' players after one question that names them.
act('gdUnbanMany', async (el) => {
  const st = gdSt();
  if (!st || st.acting || !st.tb || st.tb.part !== 'bans') return;
  const who = [];
  for (const b of tbSelected(st.tb)) {
    const id = String(b.id);
    if (!who.some((x) => x.id === id)) who.push({ id, name: gdName(st.rec, b) });
  }
  if (!who.length) return;
  if (!(await ask(Ln('gd_unban_many_t', who.length), L('gd_unban_q', esc(tbNames(who.map((p) => p.name)))), L('gd_unban'))) || !wanted(st)) return;
  if (!(await gdMany(st, 'unban', who, '', el))) return;
  const gone = new Set(who.map((p) => p.id));
  st.rec.bans = st.rec.bans.filter((b) => !gone.has(String(b.id)));
  gdDraw(st);
});

// One command for each person in turn; the note says how many went through
// and names the ones refused. True when every one did.
async function gdMany(st, cmd, who, reason, btn) {
  if (st.acting) return false;
  st.acting = true;
  working(btn, true);
  gdMsg(st, '');
  const failed = [];
  try {
    for (const p of who) {
      try {
        await goCallOp('gs.guard.action', { id: st.gid, cmd, target: p.id, reason });
      } catch (e) {
        failed.push(p.name + ': ' + errText(e));
      }
      if (!wanted(st)) return false;
    }
  } finally {
    st.acting = false;
    working(btn, false);
  }
  if (failed.length) gdMsg(st, esc(L('gd_many_failed', who.length - failed.length, who.length, failed.join(' · '))), 'err');
  else gdMsg(st, Ln('gd_many_sent', who.length), 'ok');
  if (st.tb) st.tb.sel.clear();
  paneTimer(st, () => gdLoad(st, true), GD_RELOAD_MS);
  return !failed.length;
}

act('gdMkAdmin', async (el) => {
  const st = gdSt();
  if (!st || st.saving) return;
  const p = gdPlayer(st, el.dataset.id);
  // Only the new admin goes out: admin edits not saved yet stay edits.
  const admins = gdAddPerson(st.saved.admins, p.id, p.name);
  if (!(await gdSend(st, { what: 'admins', admins }, el))) return;
  st.saved.admins = gdClone(admins);
  st.rec.admins = gdAddPerson(st.rec.admins, p.id, p.name);
  gdSaved(st, 'admins.txt');
});

// A role chosen for a player on the players sub-tab.
async function gdGive(st, sel) {
  const roleName = sel.value;
  if (!roleName) return;
  const p = gdPlayer(st, sel.dataset.id);
  if (gdDirty(st, 'roles')) {
    const yes = await ask(L('t_guard'), L('gd_leave'), L('ok'));
    if (!wanted(st)) return;
    if (!yes) {
      sel.value = '';
      return;
    }
    // The member chose to drop the edits: the roles are the plugin's again.
    st.rec.roles = gdClone(st.saved.roles);
    if (!(st.role < st.rec.roles.length)) st.role = 0;
  }
  const roles = gdRolesWith(st.saved.roles, roleName, p.id, p.name);
  if (!roles) {
    gdDraw(st);
    return;
  }
  sel.disabled = true;
  if (!(await gdSend(st, { what: 'roles', roles }, sel))) {
    sel.value = '';
    return;
  }
  st.saved.roles = gdClone(roles);
  st.rec.roles = gdClone(roles);
  gdSaved(st, 'rollen.txt');
}

act('gdRole', (el) => {
  const st = gdSt();
  if (!st) return;
  st.role = Number(el.dataset.i) || 0;
  gdDraw(st);
});

act('gdNewRole', async () => {
  const st = gdSt();
  if (!st) return;
  const name = await gdNameDlg(L('gd_newrole_t'), '', st.rec.roles.map((r) => r.name));
  if (name == null || !wanted(st)) return;
  st.rec.roles.push({ name, befehle: [], auto: [], bg: [], rechte: [], spieler: [] });
  st.role = st.rec.roles.length - 1;
  gdDraw(st);
});

act('gdRename', async () => {
  const st = gdSt();
  const role = st && st.rec.roles[st.role];
  if (!role) return;
  const name = await gdNameDlg(L('gd_rename_t'), role.name, st.rec.roles.filter((r) => r !== role).map((r) => r.name));
  if (name == null || !wanted(st)) return;
  role.name = name;
  gdDraw(st);
});

act('gdDelRole', async () => {
  const st = gdSt();
  const role = st && st.rec.roles[st.role];
  if (!role) return;
  if (!(await ask(L('gd_delrole'), L('gd_delrole_q', esc(role.name)), L('gd_delrole'))) || !wanted(st)) return;
  const i = st.rec.roles.indexOf(role);
  if (i >= 0) st.rec.roles.splice(i, 1);
  st.role = 0;
  gdDraw(st);
});

act('gdRm', (el) => {
  const st = gdSt();
  if (!st) return;
  const i = Number(el.dataset.i);
  if (el.dataset.to === 'role') {
    const role = st.rec.roles[st.role];
    if (role) role.spieler = role.spieler.filter((_, j) => j !== i);
  } else {
    st.rec.admins = st.rec.admins.filter((_, j) => j !== i);
  }
  gdDraw(st);
});

act('gdAdd', async (el) => {
  const st = gdSt();
  if (!st) return;
  const row = el.closest('.gdadd');
  const id = gdSteamId(row.querySelector('.gdsid').value);
  const name = row.querySelector('.gdsname').value.trim();
  if (!id) {
    gdMsg(st, L('gd_badid'), 'err');
    return;
  }
  gdMsg(st, '');
  const to = el.dataset.to;
  if (to === 'ban') {
    const reason = await gdReason(L('gd_ban_t', name || id));
    if (reason == null || !wanted(st)) return;
    if (await gdAction(st, 'ban', id, reason, el)) gdDraw(st);
    return;
  }
  if (to === 'role') {
    const role = st.rec.roles[st.role];
    if (!role) return;
    role.spieler = gdAddPerson(role.spieler, id, name);
  } else {
    st.rec.admins = gdAddPerson(st.rec.admins, id, name);
  }
  gdDraw(st);
});

act('gdUnban', async (el) => {
  const st = gdSt();
  if (!st || st.acting) return;
  const id = el.dataset.id;
  const who = el.dataset.name || id;
  if (!(await ask(L('gd_unban'), L('gd_unban_q', esc(who)), L('gd_unban'))) || !wanted(st)) return;
  if (!(await gdAction(st, 'unban', id, '', el))) return;
  st.rec.bans = st.rec.bans.filter((b) => String(b.id) !== id);
  gdDraw(st);
});

// Before a part is saved: has someone else saved it since it was loaded? The
// plugin's files as the service has them now against what the pane loaded;
// when they differ the member chooses. True to go on with the save.
async function gdNotTheirs(st, what, label, btn) {
  let fresh;
  working(btn, true);
  try {
    fresh = gdNorm(await goCallOp('gs.guard.load', { id: st.gid }));
  } catch (e) {
    return true; // the save itself says what is wrong
  } finally {
    working(btn, false);
  }
  if (!wanted(st)) return false;
  const name = st.list;
  // The pane's copy goes through the same normalising as the fresh one.
  const same = what === 'lists' ? gdStored(fresh, name) === gdStored(st.rec, name)
    : JSON.stringify(fresh[what]) === JSON.stringify(gdNorm({ [what]: st.saved[what] })[what]);
  if (same) return true;
  const choice = await conflictDlg(label, false);
  if (!wanted(st)) return false;
  if (choice === 'over') return true;
  if (choice === 'reload') {
    if (what === 'lists') {
      st.rec.lists[name] = gdStored(fresh, name);
      if (st.list === name) st.draft = null;
    } else {
      st.saved[what] = gdClone(fresh[what]);
      st.rec[what] = gdClone(fresh[what]);
      if (!(st.role < st.rec.roles.length)) st.role = 0;
    }
    gdDraw(st);
  }
  return false;
}

act('gdSave', async (el) => {
  const st = gdSt();
  if (!st || st.saving) return;
  const what = el.dataset.what;
  if (!(await gdNotTheirs(st, what, what === 'roles' ? 'rollen.txt' : what === 'admins' ? 'admins.txt' : st.list, el))) return;
  if (what === 'roles') {
    const roles = gdClone(st.rec.roles);
    if (!(await gdSend(st, { what: 'roles', roles }, el))) return;
    st.saved.roles = roles;
    gdSaved(st, 'rollen.txt');
  } else if (what === 'admins') {
    const admins = gdClone(st.rec.admins);
    if (!(await gdSend(st, { what: 'admins', admins }, el))) return;
    st.saved.admins = admins;
    gdSaved(st, 'admins.txt');
  } else if (what === 'lists') {
    const name = st.list;
    const text = st.draft != null ? st.draft : gdStored(st.rec, name);
    if (!(await gdSend(st, { what: 'list', name, text }, el))) return;
    st.rec.lists[name] = text;
    // Typing that went on while the file was written stays a draft.
    if (st.list === name && st.draft === text) st.draft = null;
    gdSaved(st, name);
  }
});

// Tick boxes and choices.
function gdChange(st, t) {
  if (!wanted(st) || !st.rec) return;
  if (t.matches('input[type=checkbox][data-sec]')) {
    const role = st.rec.roles[st.role];
    const s = GD_SECS[t.dataset.sec];
    if (!role || !s) return;
    role[s.field] = gdTick(role[s.field], t.dataset.key, t.checked);
    // The commands decide which automatic commands can be chosen, and "all"
    // ticks and disables its section's boxes: both show at once.
    if (t.dataset.sec === 'cmds' || t.dataset.key === '*') gdDraw(st);
    else gdMarks(st);
  } else if (t.matches('select.gdgive')) {
    gdGive(st, t);
  } else if (t.matches('select.gdpick')) {
    const row = t.closest('.gdadd');
    if (!t.value) return;
    row.querySelector('.gdsid').value = t.value;
    row.querySelector('.gdsname').value = String(st.rec.names[t.value] || '');
  } else if (t.id === 'gdListSel') {
    gdPickList(st, t);
  }
}

async function gdPickList(st, sel) {
  const file = sel.value;
  if (gdDirty(st, 'lists')) {
    const yes = await ask(L('t_guard'), L('gd_leave'), L('ok'));
    if (!wanted(st)) return;
    if (!yes) {
      sel.value = st.list;
      return;
    }
  }
  st.draft = null;
  st.list = file;
  gdDraw(st);
}

// Typing: the further names of a section, and the list's text.
function gdInput(st, t) {
  if (!wanted(st) || !st.rec) return;
  if (t.dataset && t.dataset.more) {
    const role = st.rec.roles[st.role];
    const s = GD_SECS[t.dataset.more];
    if (!role || !s) return;
    role[s.field] = gdSetMore(role[s.field], s.known, t.value);
    gdMarks(st);
  } else if (t.id === 'gdText') {
    st.draft = t.value;
    gdMarks(st);
  }
}
