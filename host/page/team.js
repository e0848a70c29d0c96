'use strict';
// The team section: the community's members with role, servers and state,
// the open invitations, the invite and member dialogs with their shared
// rights block, block / unblock / remove, and the managers' roles matrix.
// It draws from the member record alone; every change is one call followed
// by a reload of that record, which draws the section anew, so the table
// always shows the service's state after an attempt.
// The member dialog sends only what the editor could see and change: servers
// the editor cannot see stay as they were, a manager whose checkbox is not
// offered stays a manager, and a role that is unknown or missing is sent back
// as it was instead of turning into the list's first role.
// prefix: team
// also: drawTeam inviteDlg memberDlg rolesDlg rightsHTML rightsBind rightsRead roleOf gLabel

S.team = null; // the open team section's state

definePane('team', {
  open: teamOpen,
  close() {
    endPane(S.team);
  },
});

// An array member of a record, or [] when it is anything else.
function teamArr(v) {
  return Array.isArray(v) ? v.filter((x) => x != null) : [];
}

// A server's label from its id: the game's label in the member record, else
// its id there, else the id given. Shared with the activity log.
function gLabel(id) {
  const g = teamArr(S.me && S.me.games).find((x) => x.id === id);
  return String((g && (g.label || g.id)) || (id == null ? '' : id));
}

// The role of a team entry or invitation as text: "Manager" for a manager,
// else the name of its role, else the role id itself, else "–".
function roleOf(e) {
  if (!e) return '–';
  if (e.manager) return L('manager');
  const r = teamArr(S.me && S.me.roles).find((x) => x.id === e.role);
  if (r) return String(r.name == null ? '' : r.name);
  return e.role != null && e.role !== '' ? String(e.role) : '–';
}

// A text from the service or a member, escaped and isolated: a name that
// turns the writing direction round must not turn its neighbours with it.
function teamBdi(v) {
  return `<bdi>${esc(v)}</bdi>`;
}

// The same for plain text (a dialog title that is escaped later).
function teamIso(v) {
  return '\u2068' + String(v == null ? '' : v) + '\u2069';
}

// The permissions of a role as one quiet line of texts (markup).
function teamPermsText(roleId) {
  const r = teamArr(S.me && S.me.roles).find((x) => x.id === roleId);
  return r ? teamArr(r.perms).map(permName).join(' · ') : '';
}

// An expiry (seconds since 1970) as local date and time in the language's style.
function teamWhen(sec) {
  return fmtWhen(Number(sec) || 0);
}

// The games whose checkboxes the rights block offers: those among the
// editor's own servers, in the record's order.
function teamOffered(me) {
  const own = teamArr(me && me.servers);
  return teamArr(me && me.games).filter((g) => own.includes(g.id));
}

// ---- the section -------------------------------------------------------------

function teamOpen(g, el) {
  const st = paneState('team', el, {});
  teamRender(st);
}

// Draws the open section anew from the member record.
function drawTeam() {
  const st = S.team;
  if (wanted(st)) teamRender(st);
}

// The members' columns: what each shows (markup) and is found and sorted by.
function teamCols() {
  const me = () => S.me || {};
  const str = (v) => String(v == null ? '' : v);
  const servers = (e) => (e.manager ? L('all') : teamArr(e.servers).map((id) => gLabel(id)).join(', '));
  const state = (e) => str(e.state);
  return [
    { label: L('member'), cls: 'twho', text: (e) => str(e.name) + '\n' + str(e.invitedBy),
      html: (e) => {
        let who = `<b>${teamBdi(e.name)}</b>${e.id === me().id ? ' (' + L('you') + ')' : ''}`;
        if (e.invitedBy) who += `<div class="quiet small">${teamBdi(e.invitedBy)}</div>`;
        return who;
      } },
    { label: L('role'), text: (e) => roleOf(e), html: (e) => teamBdi(roleOf(e)) },
    { label: L('servers'), text: servers,
      html: (e) => (e.manager ? L('all') : teamArr(e.servers).map((id) => teamBdi(gLabel(id))).join(', ')) },
    { label: L('state'), text: (e) => tx('st_' + state(e)), num: (e) => Number(e.lastSeen) || 0,
      html: (e) => `${tx('st_' + state(e))}<div class="quiet small">${L('last')}: ${e.lastSeen ? `<span class="nb">${esc(fmtWhen(e.lastSeen))}</span>` : L('never')}</div>` },
    { label: '', cls: 'tacts', sort: false, find: false, text: () => '', html: (e) => teamActs(e, me()) },
  ];
}

// A member's buttons: none on the member's own row.
function teamActs(e, me) {
  if (e.id === me.id) return '';
  const id = esc(e.id);
  const state = String(e.state == null ? '' : e.state);
  let acts = '';
  if (state !== 'pending') {
    acts += `<button class="btn mini" data-act="teamEdit" data-id="${id}">${L('edit')}</button>`;
    acts += state === 'blocked'
      ? `<button class="btn mini" data-act="teamBlock" data-id="${id}" data-on="0">${L('unblock')}</button>`
      : `<button class="btn mini" data-act="teamBlock" data-id="${id}" data-on="1">${L('block')}</button>`;
  }
  return acts + `<button class="btn mini danger" data-act="teamRemove" data-id="${id}">${L('remove')}</button>`;
}

// The invitations' columns.
function teamInviteCols() {
  return [
    { label: L('member'), text: (i) => i.name, html: (i) => `<b>${teamBdi(i.name)}</b>` },
    { label: L('role'), text: (i) => roleOf(i), html: (i) => teamBdi(roleOf(i)) },
    { label: L('invited_by'), text: (i) => i.by, html: (i) => teamBdi(i.by) },
    { label: L('valid_until'), cls: 'nb', text: (i) => teamWhen(i.expires), num: (i) => Number(i.expires) || 0, html: (i) => esc(teamWhen(i.expires)) },
    { label: '', sort: false, find: false, text: () => '',
      html: (i) => `<button class="btn mini" data-act="teamWithdraw" data-id="${esc(i.id)}">${L('withdraw')}</button>` },
  ];
}

// The section's heading with its buttons; roles only for managers.
function teamHeadHTML(me) {
  return `<div class="thead"><h2>${L('team')} – ${esc(me.community)}</h2><div class="row">` +
    (me.manager ? `<button class="btn" id="teamRolesBtn" data-act="teamRoles">${L('roles')}</button>` : '') +
    `<button class="btn primary" id="teamInviteBtn" data-act="teamInvite">${L('invite')}</button></div></div>`;
}

// The section: its head, the members' table and the invitations'. A redraw
// from a fresh member record hands the tables fresh rows, which keeps their
// search, order, scroll position and focus.
function teamRender(st) {
  const me = S.me || {};
  const team = teamArr(me.team);
  const invites = teamArr(me.invites);
  const head = teamHeadHTML(me);
  if (!st.tb || !st.el.contains(st.tb.root)) {
    st.el.innerHTML = '<div class="team-head"></div><div class="card team-members"></div>';
    st.tb = tbMake(st.el.querySelector('.team-members'), {
      name: 'team', label: L('team'), cls: 'ttable', scrollCls: 'tscroll',
      key: (e) => e.id, attr: (e) => `data-id="${esc(e.id)}"`, cols: teamCols(),
    });
    st.tb.table.id = 'teamTable';
    st.itb = null;
  }
  const h = st.el.querySelector('.team-head');
  if (h.innerHTML !== head) h.innerHTML = head;
  tbRows(st.tb, team);
  // The invitations' card only while there are any.
  let card = st.el.querySelector('#teamInvites');
  if (!invites.length) {
    if (card) card.remove();
    st.itb = null;
    return;
  }
  if (!card || !st.itb) {
    st.el.insertAdjacentHTML('beforeend', `<div class="card" id="teamInvites"><h3>${L('invites')}</h3><div class="team-invites"></div></div>`);
    card = st.el.querySelector('#teamInvites');
    st.itb = tbMake(card.querySelector('.team-invites'), {
      name: 'invites', label: L('invites'), cls: 'ttable', scrollCls: 'tscroll',
      key: (i) => i.id, attr: (i) => `data-id="${esc(i.id)}"`, cols: teamInviteCols(),
    });
  }
  tbRows(st.itb, invites);
}

// One change: the call, its refusal in the error dialog, and in every case
// the record reloaded (which draws the section anew). el is the button that
// sent it: disabled until the answer, so a second click sends nothing.
async function teamChange(el, op, params) {
  if (el && el.disabled) return;
  working(el, true);
  try {
    await goCallOp(op, params);
  } catch (e) {
    fail(e);
  } finally {
    working(el, false);
  }
  await teamReload();
}

// The record anew after a change, while the member stays in the section
// (elsewhere it would draw over what the member went to).
async function teamReload() {
  if (S.me && S.top === 'team') await refreshMe();
}

function teamEntry(id) {
  return teamArr(S.me && S.me.team).find((e) => e.id === id) || null;
}

// The button of an action on a member's row as the section stands now (a
// reload may have drawn it anew while a dialog was open), or null.
function teamActBtn(name, id) {
  return Array.from(document.querySelectorAll(`#teamTable [data-act="${name}"]`)).find((b) => b.dataset.id === id) || null;
}

act('teamBlock', (el) => teamChange(el, 'pt.member.block', { id: el.dataset.id, blocked: el.dataset.on === '1' }));

act('teamWithdraw', (el) => teamChange(el, 'pt.invite.delete', { id: el.dataset.id }));

act('teamRemove', async (el) => {
  if (el.disabled) return;
  const e = teamEntry(el.dataset.id);
  if (!e) return;
  // ask escapes its title itself.
  if (!(await ask(L('del_q', teamIso(e.name)), L('del_t'), L('remove')))) return;
  // The member confirmed this person, by id: a reload that drew the row
  // anew meanwhile does not swallow the removal.
  await teamChange(el.isConnected ? el : teamActBtn('teamRemove', e.id), 'pt.member.delete', { id: e.id });
});

act('teamInvite', () => inviteDlg());
act('teamEdit', (el) => memberDlg(el.dataset.id));
act('teamRoles', () => rolesDlg());

// ---- the rights block: role and servers -------------------------------------

// current: the team entry the block is for, or null for a new invitation.
function rightsHTML(current) {
  const me = S.me || {};
  const roles = teamArr(me.roles);
  let opts = '';
  const cur = current ? String(current.role == null ? '' : current.role) : null;
  // A role the list does not hold stays selectable as it is: the block must
  // not silently turn it into the first role.
  if (current && !roles.some((r) => r.id === cur)) opts += `<option value="${esc(cur)}" selected>${esc(cur || '–')}</option>`;
  roles.forEach((r, i) => {
    const sel = current ? r.id === cur : i === 0;
    opts += `<option value="${esc(r.id)}"${sel ? ' selected' : ''}>${esc(r.name)}</option>`;
  });
  const have = current ? teamArr(current.servers) : null;
  const boxes = teamOffered(me).map((g) =>
    `<label class="chk"><input type="checkbox" data-srv="${esc(g.id)}"${!have || have.includes(g.id) ? ' checked' : ''}> ` +
    `${teamBdi(g.label || g.id)}</label>`).join('');
  const shown = current ? cur : roles.length ? roles[0].id : '';
  return `<div class="trights"><label for="trRole">${L('role')}</label><select id="trRole">${opts}</select>` +
    `<p class="quiet small" id="trPerms">${teamPermsText(shown)}</p>` +
    `<label>${L('servers')}</label><div class="trsrv">${boxes}</div></div>`;
}

// The permissions line follows the selected role.
function rightsBind(dialog) {
  const sel = dialog.querySelector('#trRole');
  const line = dialog.querySelector('#trPerms');
  sel.addEventListener('change', () => { line.innerHTML = teamPermsText(sel.value); });
}

// The block's values: the selected role id and the ticked servers in display order.
function rightsRead(dialog) {
  return {
    role: dialog.querySelector('#trRole').value,
    servers: Array.from(dialog.querySelectorAll('.trsrv [data-srv]')).filter((b) => b.checked).map((b) => b.dataset.srv),
  };
}

// Ticking "manager" hides the rights block: a manager has every right.
function teamMgrToggle(box) {
  const mgr = box.querySelector('#tdMgr');
  const block = box.querySelector('.trights');
  if (!mgr || !block) return;
  const sync = () => { block.hidden = mgr.checked; };
  mgr.addEventListener('change', sync);
  sync();
}

// ---- the invite dialog --------------------------------------------------------

// The parameters of pt.invite from the dialog's values {name, manager, role, servers}.
function teamInviteParams(f) {
  const p = { name: String(f.name == null ? '' : f.name).trim(), manager: !!f.manager };
  if (!p.manager) {
    p.role = f.role;
    p.servers = teamArr(f.servers).slice();
  }
  return p;
}

// The parameters of pt.member.set. entry: the team entry edited; f: the
// dialog's values {offered (the manager checkbox was shown), manager, role,
// servers}; me: the editor's member record. Servers of the entry that the
// block did not offer are kept as they were; without the checkbox the
// entry's manager flag is kept.
function teamMemberParams(entry, f, me) {
  const offered = teamOffered(me).map((g) => g.id);
  const ticked = teamArr(f.servers).filter((id) => offered.includes(id));
  const kept = entry.manager ? [] : teamArr(entry.servers).filter((id) => !offered.includes(id) && !ticked.includes(id));
  return {
    id: entry.id,
    manager: f.offered ? !!f.manager : !!entry.manager,
    role: f.role,
    servers: ticked.concat(kept),
  };
}

function teamDialogButtons(yes) {
  return `<div class="buttons"><button class="btn" data-no>${L('cancel')}</button>` +
    `<button class="btn primary" data-yes>${yes}</button></div>`;
}

async function inviteDlg() {
  const me = S.me;
  if (!me) return;
  const appoint = !!me.appoint;
  const f = await dialog(`<h3>${L('invite')}</h3>` +
    `<label for="tdName">${L('inv_for')}</label><input id="tdName" maxlength="40" autocomplete="off" spellcheck="false">` +
    (appoint ? `<label class="chk"><input type="checkbox" id="tdMgr"> ${L('inv_mgr')}</label>` : '') +
    rightsHTML(null) + teamDialogButtons(L('invite')),
  (box, close) => {
    rightsBind(box);
    teamMgrToggle(box);
    const done = () => close({ name: box.querySelector('#tdName').value, manager: appoint && box.querySelector('#tdMgr').checked, ...rightsRead(box) });
    box.querySelector('[data-no]').addEventListener('click', () => close(null));
    box.querySelector('[data-yes]').addEventListener('click', done);
    box.querySelector('#tdName').addEventListener('keydown', (ev) => {
      if (ev.key === 'Enter' && !ev.isComposing) done();
    });
  });
  if (!f) return;
  const params = teamInviteParams(f);
  const btn = $('#teamInviteBtn');
  working(btn, true);
  let r;
  let err = null;
  try {
    r = await goCallOp('pt.invite', params);
  } catch (e) {
    err = e;
  }
  working(btn, false);
  // Disabled while the call ran, the button lost the focus: it takes it
  // back, so that the dialog after it gives it back when it closes.
  focusIfLost($('#teamInviteBtn'));
  if (err) {
    fail(err);
    return teamReload();
  }
  const text = String((r && r.invitation) || '');
  // The invitation is shown also when the section was left meanwhile: it
  // exists at the service now and works only once.
  const shown = dialog(`<h3>${L('inv_done_t')}</h3>` +
    `<div class="dlg-text">${L('inv_done', teamBdi(params.name), esc(fmtWhen(r && r.until)))}</div>` +
    `<div class="fp tinvtext" id="tdInv">${esc(text)}</div>` +
    `<div class="buttons">${copyBtn(text, '⧉ ' + L('copy'))}<button class="btn primary" data-yes>${L('ok')}</button></div>`,
  (box, close) => box.querySelector('[data-yes]').addEventListener('click', () => close(true)));
  await teamReload();
  await shown;
  // Closed before the section was drawn anew, the dialog gave the focus to
  // a button that is gone.
  focusIfLost($('#teamInviteBtn'));
}

// ---- the member dialog --------------------------------------------------------

async function memberDlg(id) {
  const me = S.me;
  const e = teamEntry(id);
  if (!me || !e) return;
  const offered = !!me.appoint;
  const f = await dialog(`<h3>${L('rights_of', teamBdi(e.name))}</h3>` +
    (offered ? `<label class="chk"><input type="checkbox" id="tdMgr"${e.manager ? ' checked' : ''}> ${L('manager')}</label>` : '') +
    rightsHTML(e) + teamDialogButtons(L('save')),
  (box, close) => {
    rightsBind(box);
    teamMgrToggle(box);
    box.querySelector('[data-no]').addEventListener('click', () => close(null));
    box.querySelector('[data-yes]').addEventListener('click', () =>
      close({ offered, manager: offered && box.querySelector('#tdMgr').checked, ...rightsRead(box) }));
  });
  if (!f) return;
  await teamChange(teamActBtn('teamEdit', e.id), 'pt.member.set', teamMemberParams(e, f, me));
}

// ---- the roles dialog ---------------------------------------------------------

// A new role's id: "r" and up to 7 letters or digits.
function teamNewRoleId() {
  return 'r' + Math.random().toString(36).slice(2, 9);
}

function teamRoleRow(r, perms) {
  const has = teamArr(r.perms);
  return `<tr data-id="${esc(r.id)}"><td><input class="trname" maxlength="40" autocomplete="off" spellcheck="false" ` +
    `aria-label="${esc(L('role_name'))}" value="${esc(r.name)}"></td>` +
    perms.map((p) => `<td class="tc"><input type="checkbox" data-perm="${esc(p)}" aria-label="${esc(permName(p))}"` +
      `${has.includes(p) ? ' checked' : ''}></td>`).join('') +
    `<td><button class="btn mini danger" data-del aria-label="${esc(L('remove'))}">✕</button></td></tr>`;
}

// The roles as pt.roles.save takes them, from the table's rows in order:
// rows are {id, name, perms: the ticked permissions in column order}.
function teamRolesParams(rows) {
  return { roles: rows.map((r) => ({ id: r.id, name: String(r.name == null ? '' : r.name).trim(), perms: teamArr(r.perms).slice() })) };
}

async function rolesDlg() {
  const me = S.me;
  if (!me || !me.manager) return;
  const perms = teamArr(me.allPerms).map(String);
  const rows = await dialog(`<h3>${L('roles')}</h3><p class="quiet small">${L('role_mgr_hint')}</p>` +
    `<div class="trscroll"><table class="troles"><thead><tr><th>${L('role_name')}</th>` +
    perms.map((p) => `<th class="tvert" title="${esc(permName(p))}"><span>${permName(p)}</span></th>`).join('') +
    `<th></th></tr></thead><tbody>${teamArr(me.roles).map((r) => teamRoleRow(r, perms)).join('')}</tbody></table></div>` +
    `<p><button class="btn" id="tdRoleAdd">${L('role_add')}</button></p>` + teamDialogButtons(L('save')),
  (box, close) => {
    box.classList.add('twide');
    const body = box.querySelector('tbody');
    body.addEventListener('click', (ev) => {
      const del = ev.target instanceof Element ? ev.target.closest('[data-del]') : null;
      if (del) del.closest('tr').remove();
    });
    box.querySelector('#tdRoleAdd').addEventListener('click', () => {
      body.insertAdjacentHTML('beforeend', teamRoleRow({ id: teamNewRoleId(), name: '', perms: [] }, perms));
      body.lastElementChild.querySelector('.trname').focus();
    });
    box.querySelector('[data-no]').addEventListener('click', () => close(null));
    box.querySelector('[data-yes]').addEventListener('click', () => close(Array.from(body.rows).map((tr) => ({
      id: tr.dataset.id,
      name: tr.querySelector('.trname').value,
      perms: Array.from(tr.querySelectorAll('[data-perm]')).filter((b) => b.checked).map((b) => b.dataset.perm),
    }))));
  });
  if (!rows) return;
  await teamChange($('#teamRolesBtn'), 'pt.roles.save', teamRolesParams(rows));
}
