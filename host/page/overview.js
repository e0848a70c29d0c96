'use strict';
// prefix: ov bk
// also: statusPane backupBox
// The overview tab: the backup box (changed only by a manager) above the
// server's facts, its mods and its settings. A poll replaces the facts only
// when their markup changed, and never touches the backup box.

S.stHTML = ''; // last markup of the overview facts

definePane('status', {
  open(g, el) {
    paneState('ov', el);
    S.stHTML = ovHTML(g);
    el.innerHTML = `<div id="dBackup">${backupBox(g)}</div><div id="dStatus">${S.stHTML}</div>`;
  },
  live(g) {
    const st = S.ov;
    if (!wanted(st)) return;
    const html = ovHTML(g);
    const el = st.el.querySelector('#dStatus');
    if (el && html !== S.stHTML) {
      el.innerHTML = html;
      S.stHTML = html;
    }
  },
  close() {
    endPane(S.ov);
  },
});

function statusPane(g, el) {
  return openPane('status', g, el);
}

// Values of more than this many characters carry their full text as a
// tooltip: one word too long for its column is cut by the style sheet.
const OV_TIP = 24;

// A value as text that wraps only between words; cut to max characters.
function ovText(v, max) {
  const cs = Array.from(v);
  const cut = max && cs.length > max;
  const tip = cs.length > OV_TIP ? ` title="${esc(v)}"` : '';
  return `<span class="ovv"${tip}>${esc(cut ? cs.slice(0, max).join('') : v)}${cut ? '…' : ''}</span>`;
}

// A comma-separated list (ids, names): it breaks only between its items.
function ovItems(items) {
  const all = items.join(', ');
  const tip = all.length > OV_TIP ? ` title="${esc(all)}"` : '';
  return `<span class="ovv"${tip}>${items.map((x) => `<span class="nb">${esc(x)}</span>`).join(', ')}</span>`;
}

// The overview's value text of a setting (markup).
function ovValue(d, v) {
  v = v == null ? '' : String(v);
  if (v === SECRET) return `<span class="quiet">${L('o_secret')}</span>`;
  switch (d.kind) {
    case 'bool':
      return v === '1' ? '✔ ' + L('yes') : '✖ ' + L('no');
    case 'choice': {
      const i = Array.isArray(d.choices) ? d.choices.map(String).indexOf(v) : -1;
      const name = i >= 0 ? choiceName(d, i) : '';
      return name ? ovText(name) : v ? ovText(v) : '–';
    }
    case 'password':
      return v ? SECRET : '–';
    case 'list': {
      const items = v.split(',').map((x) => x.trim()).filter((x) => x);
      return items.length ? ovItems(items) : '–';
    }
    default:
      return v ? ovText(v, 80) : '–';
  }
}

// ---- the overview tab --------------------------------------------------------

function ovMem(mb) {
  mb = Number(mb) || 0;
  if (!mb) return '–';
  return (mb % 1024 === 0 ? String(mb / 1024) : (mb / 1024).toFixed(1)) + ' GB';
}

const ovSet = (v) => v != null && v !== '';

function ovHTML(g) {
  let h = '';
  const errs = Array.isArray(g.errors) ? g.errors : [];
  if (errs.length) {
    const text = errs.join('\n');
    h += `<div class="note err"><b>${L('errors')}</b><pre class="con errs">${esc(text)}</pre>` +
      `<button class="btn mini" data-copy="${esc(text)}">⧉ ${L('copy')}</button></div>`;
  }
  h += `<h3>${L('o_server')}</h3><div class="grid2">` +
    kv(L('o_game'), ovText(String(g.recipeName || ''))) + kv(L('o_state'), badge(g)) + kv(L('o_addr'), ovText(gsAddr(g))) +
    kv(L('ports'), gsPorts(g)) + kv(L('o_mem'), esc(ovMem(g.memoryMb))) + kv(L('o_cpu'), ovSet(g.cpus) && g.cpus !== 0 ? esc(g.cpus) : '–');
  if (ovSet(g.maxPlayers)) h += kv(L('o_slots'), esc(g.maxPlayers));
  if (ovSet(g.version)) h += kv(L('o_build'), ovText(String(g.version)));
  if (ovSet(g.created)) h += kv(L('o_created'), ovText(String(g.created)));
  if (ovSet(g.updated)) h += kv(L('o_updated'), ovText(String(g.updated)));
  h += '</div>';
  if (g.modsOn) {
    // Mod names are long: each list gets the pane's whole width, one chip
    // per mod, breaking between mods only.
    const list = (label, a) => {
      const mods = Array.isArray(a) ? a.filter((x) => x != null && x !== '') : [];
      const body = mods.length
        ? mods.map((m) => `<span class="chip" title="${esc(m)}">${esc(m)}</span>`).join('')
        : `<span class="quiet">${L('o_none')}</span>`;
      return `<div class="ovmods"><span class="quiet">${label}</span><div class="chips">${body}</div></div>`;
    };
    h += `<h3>${L('o_mods')}</h3>${list(L('o_mods_srv'), g.modsActive)}${list(L('o_mods_cli'), g.modsClient)}`;
  }
  const defs = Array.isArray(g.defs) ? g.defs.filter((d) => d && typeof d === 'object') : [];
  if (defs.length) {
    const vals = g.settings && typeof g.settings === 'object' ? g.settings : {};
    let last = '';
    h += `<h3>${L('o_settings')}</h3><div class="grid2">`;
    for (const d of defs) {
      const grp = defGroup(d);
      if (grp && grp !== last) {
        h += `<div class="sgh">${esc(grp)}</div>`;
        last = grp;
      }
      h += kv(esc(defLabel(d)), ovValue(d, vals[d.key]));
    }
    h += '</div>';
  }
  return h + `<p class="quiet small">🔒 ${L('locked_note')}</p>`;
}

// ---- the backup box ----------------------------------------------------------

function bkOf(g) {
  const b = g.backup && typeof g.backup === 'object' ? g.backup : {};
  const yes = (v, d) => (v == null ? d : !!v);
  return { on: yes(b.on, false), mods: yes(b.mods, true), config: yes(b.config, true), saves: yes(b.saves, true), keep: Number(b.keep) || 5 };
}

// The number of backups to keep as typed: a decimal integer, 5 when it does
// not read as one or reads 0, then held to 1…20.
function bkKeep(text) {
  const n = parseInt(String(text == null ? '' : text).trim(), 10);
  if (!Number.isFinite(n) || n === 0) return 5;
  return Math.min(20, Math.max(1, n));
}

function backupBox(g) {
  const b = bkOf(g);
  const mgr = !!(S.me && S.me.manager);
  const dis = mgr ? '' : ' disabled';
  const chk = (id, on, label) => `<label class="chk"><input type="checkbox" id="${id}"${on ? ' checked' : ''}${dis}> ${label}</label>`;
  let h = `<div class="box backup"><h3>💾 ${L('b_title')}</h3>` +
    `<label class="chk"><input type="checkbox" id="bkOn" data-act="bkOn"${b.on ? ' checked' : ''}${dis}> ${L('b_on')}</label>` +
    `<div id="bkWhat"${b.on ? '' : ' hidden'}><b>${L('b_what')}</b>`;
  if (g.modsOn) h += chk('bkMods', b.mods, L('b_mods'));
  h += chk('bkConfig', b.config, L('b_config')) + chk('bkSaves', b.saves, L('b_saves')) +
    `<label for="bkKeep">${L('b_keep')}</label><input type="number" id="bkKeep" class="short" min="1" max="20" value="${esc(b.keep)}"${dis}></div>` +
    `<p class="quiet small">${L('b_hint')}</p>` +
    `<p class="small">${L('b_last', g.lastBackup ? esc(fmtWhen(g.lastBackup)) : L('b_never'))}</p>`;
  if (mgr) h += `<div id="bkMsg"></div><button class="btn primary" data-act="bkSave" data-id="${esc(g.id)}">${L('save')}</button>`;
  else h += `<p class="quiet small">🔒 ${L('b_only_mgr')}</p>`;
  return h + '</div>';
}

act('bkOn', (el) => {
  const what = $('#bkWhat');
  if (what) what.hidden = !el.checked;
});

act('bkSave', async (el) => {
  const id = el.dataset.id;
  const g = gsRec(id) || {};
  const box = (sel) => !!($(sel) && $(sel).checked);
  const backup = {
    on: box('#bkOn'),
    mods: g.modsOn ? box('#bkMods') : false,
    config: box('#bkConfig'),
    saves: box('#bkSaves'),
    keep: bkKeep($('#bkKeep') ? $('#bkKeep').value : ''),
  };
  const msg = $('#bkMsg');
  if (msg) msg.innerHTML = '';
  working(el, true);
  try {
    await goCallOp('gs.backup.set', { id, backup });
  } catch (e) {
    working(el, false);
    if (msg && msg.isConnected) msg.innerHTML = errNote(e);
    return;
  }
  working(el, false);
  const rec = gsRec(id);
  if (rec) rec.backup = backup;
  const keep = $('#bkKeep');
  if (keep) keep.value = String(backup.keep);
  if (msg && msg.isConnected) msg.innerHTML = `<div class="note ok">${L('b_saved')}</div>`;
});
