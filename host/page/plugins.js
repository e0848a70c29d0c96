'use strict';
// prefix: pl
// also: pluginsPane
// The modules tab: the maker's own modules for the game, each switched on or
// off and pinned to a version, the BepInEx choice for BepInEx games, and
// applying the choice as a job that the left card follows. The member's
// choices live only until the pane is drawn anew.

S.plg = null; // the open modules pane's state

definePane('plugins', {
  open: plOpen,
  close() {
    endPane(S.plg);
  },
});

function pluginsPane(g, el) {
  return openPane('plugins', g, el);
}

// The versions a module offers, the latest first.
function plVersions(m) {
  const out = [];
  if (m && m.latest) out.push(m.latest);
  if (m && Array.isArray(m.older)) for (const v of m.older) if (v) out.push(v);
  return out;
}

function plId(m) {
  return String((m && m.latest && m.latest.id) || '');
}

// True when the choice differs from what is applied: a module whose chosen
// version (none when off) differs from its active one, or, for BepInEx
// games, the BepInEx choice.
function plChanged(mods, chosen, bep, bepChosen, bepGame) {
  for (const m of mods) {
    const want = chosen[plId(m)] || '';
    if (want !== String(m.active || '')) return true;
  }
  return !!bepGame && !!bepChosen !== !!bep;
}

// What "Apply" sends: the switched-on modules with their versions, and the
// BepInEx choice only for BepInEx games.
function plApplyParams(gid, mods, chosen, bepChosen, bepGame) {
  const plugins = {};
  for (const m of mods) {
    const id = plId(m);
    if (chosen[id]) plugins[id] = chosen[id];
  }
  const p = { id: gid, plugins };
  if (bepGame) p.bepinex = !!bepChosen;
  return p;
}

function plSide(side) {
  const s = ['server', 'client', 'both'].includes(side) ? side : 'server';
  return `<span class="badge">${L('pl_side_' + s)}</span>`;
}

async function plOpen(g, el) {
  const st = paneState('plg', el, { gid: g.id, bepGame: g.modKind === 'thunderstore', data: null, chosen: {}, bep: false, sending: false, sent: false });
  el.innerHTML = `<p class="quiet">${L('pl_intro')}</p><p class="quiet" id="plBody">${L('loading')}</p>`;
  let r;
  try {
    r = await goCallOp('gs.plugins.list', { id: g.id });
  } catch (e) {
    if (wanted(st)) el.innerHTML = `<p class="quiet">${L('pl_intro')}</p>${errNote(e)}`;
    return;
  }
  if (!wanted(st)) return;
  r = r && typeof r === 'object' ? r : {};
  const mods = (Array.isArray(r.plugins) ? r.plugins : []).filter((m) => m && m.latest && plId(m));
  st.data = { mods, bepinex: !!r.bepinex, bepinexOn: !!r.bepinexOn, applied: String(r.applied || '') };
  for (const m of mods) if (m.active) st.chosen[plId(m)] = String(m.active);
  st.bep = !!r.bepinex;
  plDraw(st);
}

function plDraw(st) {
  const g = gsRec(st.gid) || { id: st.gid };
  const d = st.data;
  let h = `<p class="quiet">${L('pl_intro')}</p>`;
  if (!d.mods.length) h += `<div class="note">${L('pl_none')}</div>`;
  if (st.bepGame) {
    h += '<div class="box pl-card"><div class="pl-main">' +
      `<label class="chk"><input type="checkbox" data-act="plBep"${st.bep ? ' checked' : ''}> <b>BepInEx</b></label> ` +
      `${plSide('server')}${d.bepinexOn ? ` <span class="badge ok">${L('pl_bep_on')}</span>` : ''}` +
      `<p class="quiet small">${L('pl_bep_t')}</p></div></div>`;
  }
  d.mods.forEach((m, i) => {
    const id = plId(m);
    const v = m.latest;
    const want = st.chosen[id] || '';
    const active = String(m.active || '');
    const desc = LANG === 'de' ? v.desc : v.descEn;
    let badges = plSide(v.side);
    if (v.connect) badges += ` <span class="badge ok">${L('pl_connect')}</span>`;
    if (active && active !== String(v.version)) badges += ` <span class="badge warn">${L('pl_update', esc(v.version))}</span>`;
    const shown = want || String(v.version);
    const opts = plVersions(m).map((x) => {
      const t = String(x.version);
      return `<option value="${esc(t)}"${t === shown ? ' selected' : ''}>${esc(t)}</option>`;
    }).join('');
    h += `<div class="box pl-card" data-plmod="${esc(id)}"><div class="pl-main">` +
      `<label class="chk"><input type="checkbox" data-act="plTick" data-i="${i}"${want ? ' checked' : ''}> <b>${esc(v.name)}</b></label> ${badges}` +
      (desc ? `<p class="quiet small">${esc(desc)}</p>` : '') + '</div>' +
      `<label class="pl-ver">${L('pl_ver')} <select data-plver="${i}"${want ? '' : ' disabled'}>${opts}</select></label></div>`;
  });
  h += `<p class="note">${L(st.bepGame ? 'pl_vh_note' : 'pl_7_note')}</p>`;
  const can = !st.sending && !st.sent && plChanged(d.mods, st.chosen, d.bepinex, st.bep, st.bepGame);
  h += `<div class="row"><button class="btn primary${st.sending ? ' working' : ''}" id="plApply" data-act="plApply"${can ? '' : ' disabled'}>${L('pl_apply')}</button>` +
    (gsRunning(g) ? ` <span class="quiet small">${L('m_stopnote')}</span>` : '') +
    (d.applied ? ` <span class="quiet small">${L('pl_applied', esc(fmtWhen(d.applied)))}</span>` : '') + '</div>';
  // The pane is drawn anew at every choice: the keyboard stays on the control it was on.
  const f = document.activeElement;
  const again = f && st.el.contains(f) ? (f.dataset.plver != null ? `[data-plver="${f.dataset.plver}"]`
    : f.dataset.act ? `[data-act="${f.dataset.act}"]${f.dataset.i != null ? `[data-i="${f.dataset.i}"]` : ''}` : '') : '';
  st.el.innerHTML = h;
  const back = again ? st.el.querySelector(again) : null;
  if (back && !back.disabled) back.focus();
  for (const sel of st.el.querySelectorAll('[data-plver]')) {
    sel.addEventListener('change', () => {
      const m = d.mods[Number(sel.dataset.plver)];
      if (!wanted(st) || !m) return;
      st.chosen[plId(m)] = sel.value;
      plDraw(st);
    });
  }
}

act('plTick', (el) => {
  const st = S.plg;
  if (!wanted(st) || !st.data) return;
  const m = st.data.mods[Number(el.dataset.i)];
  if (!m) return;
  const id = plId(m);
  if (el.checked) st.chosen[id] = String(m.active || m.latest.version);
  else delete st.chosen[id];
  plDraw(st);
});

act('plBep', (el) => {
  const st = S.plg;
  if (!wanted(st) || !st.data) return;
  st.bep = el.checked;
  plDraw(st);
});

act('plApply', async (el) => {
  const st = S.plg;
  if (!wanted(st) || !st.data || st.sending || st.sent) return;
  if (!(await modsStopOk(st.gid)) || !wanted(st) || st.sending || st.sent) return;
  st.sending = true;
  working(el, true);
  let r;
  try {
    r = await goCallOp('gs.plugins.apply', plApplyParams(st.gid, st.data.mods, st.chosen, st.bep, st.bepGame));
  } catch (e) {
    st.sending = false;
    if (wanted(st)) working(el, false);
    return fail(e);
  }
  st.sending = false;
  // Applied: the button stays off until the pane is drawn again.
  st.sent = true;
  if (wanted(st)) {
    working(el, false);
    el.disabled = true;
  }
  if (r && r.job) followJob(st.gid, r.job);
});
