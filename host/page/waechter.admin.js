'use strict';
// The watchdog's bases, admins, command levels and settings: sub-tabs of the
// watchdog tab (waechter.js), drawn into its box with its action call, its
// message line and its player list.

// ---- bases ----------------------------------------------------------------------

// The remaining time of a land claim block, h in hours: "" when unknown.
function lpAblauf(h, now) {
  if (h == null || h === '' || Number.isNaN(Number(h))) return '';
  const n = Number(h);
  if (n < 0) return wt('lp_online');
  if (n === 0) return wt('lp_gone');
  const d = Math.floor(n / 24);
  const hh = Math.floor(n % 24);
  const dur = d > 0 ? `${d} ${wt('lp_d')} ${hh} ${wt('lp_h')}` : `${hh} ${wt('lp_h')}`;
  const end = new Date((now == null ? Date.now() : now) + n * 3600000);
  const at = end.toLocaleString(LANG === 'en' ? 'en-GB' : 'de-DE',
    { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' });
  return wt('lp_left', dur, at);
}

// The console command that takes a player one block above a claim block.
function wdTeleport(k) {
  return `teleport ${k.x} ${Number(k.y) + 1} ${k.z}`;
}

async function wdBases(st, box) {
  const r = await wdDo(st, 'gs.wd.bases', {}, false);
  if (!r || !wdStill(st, 'bases', box)) return;
  const edit = !!(st.st && st.st.canEdit) && r.plotmark !== false;
  const known = edit ? await wdKnown(st) : [];
  if (!wdStill(st, 'bases', box)) return;
  st.bases = Array.isArray(r.basen) ? r.basen.filter((b) => b && typeof b === 'object') : [];
  let html = `<p class="quiet small">${esc(wt('bases_hint'))}</p>` +
    `<p class="small">${esc(wt('claimsize', r.claimgroesse == null ? '–' : r.claimgroesse, r.stand || '–'))}</p>` +
    (r.plotmark === false ? `<div class="note warn">${esc(wt('noclaim'))}</div>` : '');
  if (!st.bases.length) {
    box.innerHTML = html + `<p class="quiet">${esc(wt('nobases'))}</p>`;
    return;
  }
  html += '<div class="wd-scroll"><table class="tbl wd-tbl"><thead><tr>' +
    `<th>${esc(wt('owner'))}</th><th>${esc(wt('blocks'))}</th><th>${esc(wt('allowed'))}</th><th>${esc(wt('allies'))}</th>` +
    '</tr></thead><tbody>';
  st.bases.forEach((b, bi) => {
    const ks = Array.isArray(b.keystones) ? b.keystones : [];
    const ab = Array.isArray(b.ablauf) ? b.ablauf : [];
    const shares = Array.isArray(b.erlaubt) ? b.erlaubt.filter((e) => e && typeof e === 'object') : [];
    const friends = Array.isArray(b.freunde) ? b.freunde.filter((e) => e && typeof e === 'object') : [];
    const owner = `<b>${esc(b.name)}</b>` + (ks.length ? ' ' + mapGotoButton({ name: b.name, x: ks[0].x, z: ks[0].z }) : '') + (b.online ? ` <span class="badge ok">${esc(wt('online'))}</span>` : '') +
      (b.geschuetzt ? ` <span class="badge warn">${esc(wt('protected'))}</span>` : '');
    const blocks = ks.map((k, ki) => `<div class="wd-block"><button class="btn mini mono" data-act="wdTp" data-b="${bi}" data-k="${ki}" ` +
      `title="${esc(wt('tp_t'))}">📋 ${esc([k.x, k.y, k.z].join(' '))}</button>` +
      (edit ? ` <button class="btn mini danger" data-act="wdLpDel" data-b="${bi}" data-k="${ki}" title="${esc(wt('lp_del'))}" aria-label="${esc(wt('lp_del'))}">🗑</button>` : '') +
      ` <span class="quiet small">${esc(lpAblauf(ab[ki]))}</span></div>`).join('');
    let share = shares.length ? shares.map((e, ei) => `<span class="badge">${esc(e.name)}` +
      (edit ? ` <a href="#" class="wd-x" data-act="wdUnshare" data-b="${bi}" data-e="${ei}" title="${esc(wt('remove'))}" aria-label="${esc(wt('remove'))}">✕</a>` : '') +
      '</span>').join(' ') : '–';
    if (edit) {
      const have = new Set(shares.map((e) => e.key));
      const offer = known.filter((p) => p.key !== b.key && !have.has(p.key));
      share += `<div><select class="wd-pick" data-wd="share" data-b="${bi}" aria-label="${esc(wt('add_share'))}"><option value="">${esc(wt('add_share'))}</option>` +
        offer.map((p) => `<option value="${esc(p.key)}">${esc(p.name)}</option>`).join('') + '</select></div>';
    }
    html += `<tr><td>${owner}</td><td>${blocks}</td><td>${share}</td>` +
      `<td>${friends.length ? esc(friends.map((f) => f.name).join(', ')) : '–'}</td></tr>`;
  });
  box.innerHTML = html + '</tbody></table></div>';
  for (const sel of box.querySelectorAll('[data-wd="share"]')) {
    sel.addEventListener('change', () => {
      const b = st.bases[Number(sel.dataset.b)];
      if (!sel.value || !b) return;
      sel.disabled = true;
      wdClaim(st, b.key, sel.value, true).then(() => {
        sel.disabled = false;
      });
    });
  }
}

async function wdClaim(st, owner, other, on) {
  const r = await wdDo(st, 'gs.wd.claim', { besitzer: owner, spieler: other, an: on });
  if (r) wdReloadBox(st, 'bases');
}

function wdBlockOf(el) {
  const st = S.wd;
  const b = st && st.bases ? st.bases[Number(el.dataset.b)] : null;
  const k = b && Array.isArray(b.keystones) ? b.keystones[Number(el.dataset.k)] : null;
  return st && wanted(st) && k ? { st, b, k } : null;
}

act('wdTp', (el) => {
  const x = wdBlockOf(el);
  if (!x) return;
  const cmd = wdTeleport(x.k);
  // Only a copy that happened is reported; a failed one changes nothing.
  return hostCall('goClipboardWrite', cmd).then(() => {
    if (wanted(x.st)) wdMsg(x.st, wt('tp_copied', cmd), false);
  }, () => {});
});

act('wdUnshare', async (el, ev) => {
  if (ev) ev.preventDefault();
  const st = S.wd;
  const b = st && st.bases ? st.bases[Number(el.dataset.b)] : null;
  const e = b && Array.isArray(b.erlaubt) ? b.erlaubt[Number(el.dataset.e)] : null;
  if (!e || !wanted(st)) return;
  if (!(await ask(wt('unshare'), esc(wt('unshare_q', e.name || e.key, b.name || b.key)), wt('unshare'))) || !wanted(st)) return;
  await wdClaim(st, b.key, e.key, false);
});

act('wdLpDel', async (el) => {
  const x = wdBlockOf(el);
  if (!x) return;
  const at = [x.k.x, x.k.y, x.k.z].join(' ');
  if (!(await ask(wt('lp_del'), esc(wt('lp_del_q', x.b.name, at)), wt('lp_del')))) return;
  if (!wanted(x.st)) return;
  working(el, true);
  const r = await wdDo(x.st, 'gs.wd.lpdelete', { pos: { x: x.k.x, y: x.k.y, z: x.k.z } }, wt('lp_deleted'));
  if (el.isConnected) working(el, false);
  // The claim plugin takes a moment to write the change.
  if (r) paneTimer(x.st, () => wdReloadBox(x.st, 'bases'), 1500);
});

// ---- admins ----------------------------------------------------------------------

// A level selector: admin and mod, and the current level when it is another.
function wdLvSelect(cur, attrs) {
  const levels = [0, 1];
  const n = cur == null || cur === '' ? null : Number(cur);
  if (n != null && !Number.isNaN(n) && n > 1) levels.push(n);
  return `<select ${attrs}>` + levels.map((l) =>
    `<option value="${l}"${l === n ? ' selected' : ''}>${esc(wdLv(l))}</option>`).join('') + '</select>';
}

// The ids to list a picked player under: EOS id, then platform id.
function wdIdsOf(p) {
  return [p && p.eos, p && p.plattform].filter((x) => x);
}

async function wdAdmins(st, box) {
  const r = await wdDo(st, 'gs.wd.admins', {}, false);
  if (!r || !wdStill(st, 'admins', box)) return;
  const known = await wdKnown(st);
  if (!wdStill(st, 'admins', box)) return;
  st.admins = Array.isArray(r.admins) ? r.admins.filter((a) => a && typeof a === 'object') : [];
  st.known = known;
  const listed = new Set(st.admins.map((a) => a.key));
  let html = `<p class="quiet small">${esc(wt('admins_hint'))}</p>`;
  if (!st.admins.length) html += `<p class="quiet">${esc(wt('noadmins'))}</p>`;
  else {
    html += '<div class="wd-scroll"><table class="tbl wd-tbl"><thead><tr>' +
      `<th>${esc(wt('name'))}</th><th>${esc(wt('ids'))}</th><th>${esc(wt('stufe'))}</th><th></th></tr></thead><tbody>` +
      st.admins.map((a, i) => `<tr><td><b>${esc(a.name)}</b></td>` +
        `<td class="mono small">${(Array.isArray(a.ids) ? a.ids : []).map((x) => `<div>${esc(x)}</div>`).join('')}</td>` +
        `<td>${wdLvSelect(a.stufe, `data-wd="lv" data-i="${i}" aria-label="${esc(wt('stufe'))}"`)}</td>` +
        `<td><button class="btn mini" data-act="wdAdminDel" data-i="${i}">${esc(wt('remove'))}</button></td></tr>`).join('') +
      '</tbody></table></div>';
  }
  const offer = known.map((p, i) => ({ p, i })).filter(({ p }) => !listed.has(p.key));
  html += '<div class="wd-tools">' +
    `<select class="wd-pick" data-wd="pick" aria-label="${esc(wt('pick'))}"><option value="">${esc(wt('pick'))}</option>` +
    offer.map(({ p, i }) => `<option value="${i}">${esc(p.name)}</option>`).join('') + '</select>' +
    wdLvSelect(1, `data-wd="newlv" aria-label="${esc(wt('stufe'))}"`) +
    `<button class="btn mini primary" data-act="wdAdminAdd">${esc(wt('add_admin'))}</button></div>`;
  box.innerHTML = html;
  for (const sel of box.querySelectorAll('[data-wd="lv"]')) {
    sel.addEventListener('change', () => {
      const a = st.admins[Number(sel.dataset.i)];
      if (!a) return;
      sel.disabled = true;
      wdAdminSet(st, a.ids, a.name, Number(sel.value)).then(() => {
        sel.disabled = false;
      });
    });
  }
}

async function wdAdminSet(st, ids, name, level) {
  const r = await wdDo(st, 'gs.wd.admin', { ids: Array.isArray(ids) ? ids : [], name: name == null ? '' : name, stufe: level });
  if (r) wdReloadBox(st, 'admins');
}

act('wdAdminDel', async (el) => {
  const st = S.wd;
  const a = st && st.admins ? st.admins[Number(el.dataset.i)] : null;
  if (!a || !wanted(st)) return;
  working(el, true);
  await wdAdminSet(st, a.ids, a.name, null);
  if (el.isConnected) working(el, false);
});

act('wdAdminAdd', async (el) => {
  const st = S.wd;
  if (!st || !wanted(st)) return;
  const box = wdPart(st, 'box');
  const pick = box.querySelector('[data-wd="pick"]');
  const p = pick && pick.value !== '' ? (st.known || [])[Number(pick.value)] : null;
  const ids = wdIdsOf(p);
  if (!p || !ids.length) return;
  working(el, true);
  await wdAdminSet(st, ids, p.name, Number(box.querySelector('[data-wd="newlv"]').value));
  if (el.isConnected) working(el, false);
});

// ---- commands --------------------------------------------------------------------

// The description shown: the German one by any of the command's names when
// the page is not English, else the service's.
function wdCmdText(c) {
  if (LANG !== 'en') {
    const names = Array.isArray(c.namen) && c.namen.length ? c.namen : [c.befehl];
    for (const n of names) {
      const d = BEFEHLE_DE[String(n == null ? '' : n).toLowerCase()];
      if (typeof d === 'string') return d;
    }
  }
  return c.beschreibung || '';
}

// A level typed into a command's field: the changes without the command when
// it is no number or its current level, else with the new level.
function wdCmdChange(changes, c, raw) {
  const out = Object.assign({}, changes);
  const v = String(raw).trim() === '' ? NaN : Number(raw);
  if (!Number.isInteger(v) || v === Number(c.stufe)) delete out[c.befehl];
  else out[c.befehl] = v;
  return out;
}

async function wdCommands(st, box) {
  const r = await wdDo(st, 'gs.wd.commands', {}, false);
  if (!r || !wdStill(st, 'commands', box)) return;
  st.cmds = Array.isArray(r.befehle) ? r.befehle.filter((c) => c && typeof c === 'object') : [];
  st.cmdChanges = {};
  box.innerHTML = `<p class="quiet small">${esc(wt('cmds_hint'))}</p>` +
    `<input type="search" class="wd-search" data-wd="cq" placeholder="${esc(wt('search'))}" autocomplete="off" spellcheck="false">` +
    '<div class="wd-scroll wd-cmds"><table class="tbl wd-tbl"><thead><tr>' +
    `<th>${esc(wt('cmd'))}</th><th>${esc(wt('stufe'))}</th><th>${esc(wt('desc'))}</th></tr></thead><tbody>` +
    st.cmds.map((c, i) => {
      const names = Array.isArray(c.namen) ? c.namen : [];
      return `<tr data-i="${i}"><td><b class="mono">${esc(c.befehl)}</b>` +
        (names.length > 1 ? `<div class="small quiet">${esc(names.join(', '))}</div>` : '') + '</td>' +
        `<td><input type="number" class="wd-lv" data-wd="clv" data-i="${i}" min="0" max="1000" value="${esc(c.stufe)}" aria-label="${esc(wt('stufe'))}"></td>` +
        `<td>${esc(wdCmdText(c))}</td></tr>`;
    }).join('') + '</tbody></table></div>' +
    `<div class="buttons"><button class="btn primary" data-act="wdCmdSave" disabled>${esc(wt('save_cmds', 0))}</button></div>`;
  const rows = [...box.querySelectorAll('tbody tr')];
  const hay = st.cmds.map((c) => [c.befehl, (Array.isArray(c.namen) ? c.namen : []).join(' '), c.beschreibung || '', wdCmdText(c)]
    .join(' ').toLowerCase());
  box.querySelector('[data-wd="cq"]').addEventListener('input', (ev) => {
    const q = ev.target.value.trim().toLowerCase();
    rows.forEach((tr, i) => {
      tr.hidden = !!q && !hay[i].includes(q);
    });
  });
  const save = box.querySelector('[data-act="wdCmdSave"]');
  for (const f of box.querySelectorAll('[data-wd="clv"]')) {
    f.addEventListener('input', () => {
      st.cmdChanges = wdCmdChange(st.cmdChanges, st.cmds[Number(f.dataset.i)], f.value);
      const n = Object.keys(st.cmdChanges).length;
      save.textContent = wt('save_cmds', n);
      save.disabled = n === 0;
    });
  }
  wdFormDrawn(st, box);
}

act('wdCmdSave', async (el) => {
  const st = S.wd;
  if (!st || !wanted(st) || !st.cmdChanges || !Object.keys(st.cmdChanges).length) return;
  working(el, true);
  const r = await wdDo(st, 'gs.wd.commandset', { befehle: st.cmdChanges });
  if (!r) {
    // The edits stay in the form to try again.
    if (el.isConnected) working(el, false);
    return;
  }
  wdReloadBox(st, 'commands');
});

// ---- settings --------------------------------------------------------------------

// The settings record to send: the stored one with the form's values.
function wdConfigOf(base, form) {
  const num = (v) => {
    const n = String(v).trim() === '' ? NaN : Number(v);
    return Number.isFinite(n) ? Math.trunc(n) : null;
  };
  return Object.assign({}, base, {
    off: !form.on,
    ausnahmeBis: Number(form.ausnahmeBis),
    schutz: !!form.schutz,
    schutzNach: num(form.schutzNach),
    geister: !!form.geister,
    geisterKick: !!form.geisterKick,
    geisterNach: num(form.geisterNach),
  });
}

// A settings record as one text to compare, whatever the order of its fields.
function wdCanon(o) {
  return JSON.stringify(Object.keys(o || {}).sort().map((k) => [k, o[k]]));
}

function wdSettings(st, box) {
  const c = Object.assign({}, (st.st && st.st.config) || {});
  st.cfgBase = wdCanon(c); // what the form stands on, for the check before saving
  const chk = (k, on, label) => `<label class="chk"><input type="checkbox" data-wd="${k}"${on ? ' checked' : ''}> ${esc(wt(label))}</label>`;
  const aus = c.ausnahmeBis == null ? 0 : Number(c.ausnahmeBis);
  box.innerHTML = '<div class="wd-form">' + chk('on', c.off !== true, 's_on') + '<hr>' +
    `<div><b>${esc(wt('s_claim'))}</b></div><p class="wd-hint">${esc(wt('s_claim_t'))}</p>` +
    `<div class="wd-in"><label for="wdAus">${esc(wt('s_ausnahme'))}</label> <select id="wdAus" data-wd="aus">` +
    [[-1, 's_aus_none'], [0, 's_aus_0'], [1, 's_aus_1']].map(([v, k]) =>
      `<option value="${v}"${v === aus ? ' selected' : ''}>${esc(wt(k))}</option>`).join('') + '</select></div><hr>' +
    chk('schutz', c.schutz === true, 's_schutz') + `<p class="wd-hint">${esc(wt('s_schutz_t'))}</p>` +
    `<div class="wd-in"><input type="number" class="wd-num" id="wdNach" data-wd="nach" min="10" max="3600" value="${esc(c.schutzNach)}"> ` +
    `<label for="wdNach">${esc(wt('s_nach'))}</label></div><hr>` +
    chk('geister', c.geister === true, 's_geister') +
    `<div class="wd-in">${chk('gkick', c.geisterKick === true, 's_geisterkick')}</div>` +
    `<div class="wd-in"><input type="number" class="wd-num" id="wdGNach" data-wd="gnach" min="30" max="3600" value="${esc(c.geisterNach)}"> ` +
    `<label for="wdGNach">${esc(wt('s_geisternach'))}</label></div>` +
    `<div class="buttons"><button class="btn primary" data-act="wdCfgSave">${esc(L('save'))}</button></div></div>`;
  wdFormDrawn(st, box);
}

act('wdCfgSave', async (el) => {
  const st = S.wd;
  if (!st || !wanted(st)) return;
  const box = wdPart(st, 'box');
  const v = (k) => box.querySelector(`[data-wd="${k}"]`);
  const cfg = wdConfigOf((st.st && st.st.config) || {}, {
    on: v('on').checked,
    ausnahmeBis: v('aus').value,
    schutz: v('schutz').checked,
    schutzNach: v('nach').value,
    geister: v('geister').checked,
    geisterKick: v('gkick').checked,
    geisterNach: v('gnach').value,
  });
  // Someone else may have saved the settings since the form was drawn.
  let now = null;
  try {
    now = await goCallOp('gs.wd.status', { id: st.g });
  } catch (e) {
    now = null; // the save itself says what is wrong
  }
  if (!wanted(st) || st.sub !== 'settings') return;
  const fresh = now && now.config && typeof now.config === 'object' ? now.config : null;
  if (fresh && wdCanon(fresh) !== st.cfgBase) {
    const choice = await conflictDlg(wt('settings'), false);
    if (!wanted(st) || st.sub !== 'settings') return;
    if (choice === 'reload') {
      st.st = Object.assign({}, st.st, { config: fresh });
      wdHead(st);
      wdSettings(st, box);
      return;
    }
    if (choice !== 'over') return;
  }
  // Switching it off ends its protection at once: asked first.
  if (cfg.off && (st.st && st.st.config ? st.st.config.off : false) !== true) {
    if (!(await ask(wt('s_on'), esc(wt('off_q')), wt('off_yes'))) || !wanted(st)) return;
  }
  working(el, true);
  const r = await wdDo(st, 'gs.wd.config', { config: cfg }, wt('saved'));
  if (el.isConnected) working(el, false);
  if (r && r.config && typeof r.config === 'object' && wanted(st)) {
    st.st = Object.assign({}, st.st, { config: r.config });
    wdHead(st);
  }
  if (r && wanted(st)) st.cfgBase = wdCanon(r.config && typeof r.config === 'object' ? r.config : cfg);
  if (r && wanted(st) && st.sub === 'settings') markWork(box); // what it shows is saved now
});
