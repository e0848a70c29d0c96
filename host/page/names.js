'use strict';
// prefix: nm
// also: namesPane
// The in-game names tab: the names players gave in Wendlet for this server,
// searchable on the page, and freeing a name where the member may, so that
// the player can give a new one.

S.nmP = null; // the open names pane's state

definePane('names', {
  open: nmOpen,
  close() {
    endPane(S.nmP);
  },
});

function namesPane(g, el) {
  return openPane('names', g, el);
}

// The text a row is searched by: the Discord name, a blank, the in-game name.
function nmKey(n) {
  return (String(n.player == null ? '' : n.player) + ' ' + String(n.ingame == null ? '' : n.ingame)).toLowerCase();
}

// True when the row stays visible for the search text as typed.
function nmMatch(n, q) {
  const t = String(q == null ? '' : q).trim().toLowerCase();
  return !t || nmKey(n).includes(t);
}

function nmOpen(g, el) {
  const st = paneState('nmP', el, { gid: g.id, names: [], canDelete: false });
  nmLoad(st);
}

async function nmLoad(st) {
  st.el.innerHTML = `<p class="quiet">${L('nm_intro')}</p><p class="quiet">${L('loading')}</p>`;
  let r;
  try {
    r = await goCallOp('gs.names.list', { id: st.gid });
  } catch (e) {
    if (wanted(st)) st.el.innerHTML = `<p class="quiet">${L('nm_intro')}</p>${errNote(e)}`;
    return;
  }
  if (!wanted(st)) return;
  st.names = (r && Array.isArray(r.names) ? r.names : []).filter((n) => n && typeof n === 'object');
  st.canDelete = !!(r && r.canDelete);
  nmDraw(st);
}

function nmDraw(st) {
  let h = `<p class="quiet">${L('nm_intro')}</p>`;
  if (!st.names.length) {
    st.el.innerHTML = h + `<div class="note">${L('nm_none')}</div>`;
    return;
  }
  h += `<input type="search" id="nmQ" class="setq" placeholder="${esc(L('cf2_search'))}" autocomplete="off" spellcheck="false">` +
    `<div class="shop-scroll"><table class="shop-table"><thead><tr><th>Discord</th><th>${L('nm_ingame')}</th><th></th></tr></thead><tbody>`;
  st.names.forEach((n, i) => {
    const linked = n.linked ? ` <span class="badge ok" title="${esc(L('nm_linked_t'))}">✔ ${L('nm_linked')}</span>` : '';
    const free = st.canDelete ? `<button class="btn mini danger" data-act="nmFree" data-i="${i}">${L('nm_free')}</button>` : '';
    h += `<tr data-nm="${i}"><td class="shop-text">${esc(n.player || '?')}</td>` +
      `<td><b class="shop-text">${esc(n.ingame)}</b>${linked}</td><td class="shop-acts">${free}</td></tr>`;
  });
  st.el.innerHTML = h + '</tbody></table></div>';
  const q = st.el.querySelector('#nmQ');
  q.addEventListener('input', () => {
    for (const tr of st.el.querySelectorAll('tr[data-nm]')) tr.hidden = !nmMatch(st.names[Number(tr.dataset.nm)], q.value);
  });
}

act('nmFree', async (el) => {
  const st = S.nmP;
  if (!wanted(st) || !st.el.contains(el) || el.disabled) return;
  const n = st.names[Number(el.dataset.i)];
  if (!n) return;
  if (!(await ask(L('nm_free'), L('nm_free_q', esc(n.ingame), esc(n.player || '?')), L('nm_free')))) return;
  if (!wanted(st) || el.disabled) return;
  working(el, true);
  try {
    await goCallOp('gs.names.delete', { id: st.gid, account: n.account });
  } catch (e) {
    working(el, false);
    return fail(e);
  }
  if (wanted(st)) nmLoad(st);
});
