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

function nmOpen(g, el) {
  const st = paneState('nmP', el, { gid: g.id, names: [], canDelete: false, tb: null });
  nmLoad(st);
}

async function nmLoad(st) {
  // A reload keeps the table (its search, order and scroll position).
  if (!st.tb) st.el.innerHTML = `<p class="quiet">${L('nm_intro')}</p><p class="quiet">${L('loading')}</p>`;
  let r;
  try {
    r = await goCallOp('gs.names.list', { id: st.gid });
  } catch (e) {
    if (!wanted(st)) return;
    if (st.tb) fail(e);
    else st.el.innerHTML = `<p class="quiet">${L('nm_intro')}</p>${errNote(e)}`;
    return;
  }
  if (!wanted(st)) return;
  st.names = (r && Array.isArray(r.names) ? r.names : []).filter((n) => n && typeof n === 'object');
  st.canDelete = !!(r && r.canDelete);
  nmDraw(st);
}

function nmDraw(st) {
  if (!st.tb || !st.el.contains(st.tb.root)) {
    st.el.innerHTML = `<p class="quiet">${L('nm_intro')}</p><div class="nm-table"></div>`;
    st.tb = nmTable(st, st.el.querySelector('.nm-table'));
    st.tb.find.id = 'nmQ';
  }
  tbRows(st.tb, st.names);
}

// The names' table.
function nmTable(st, el) {
  return tbMake(el, {
    name: 'names',
    label: L('t_names'),
    cls: 'shop-table',
    scrollCls: 'shop-scroll',
    key: (n) => String(n.account == null ? '' : n.account) + '|' + String(n.ingame == null ? '' : n.ingame),
    attr: (n) => `data-nm="${esc(n.account)}"`,
    empty: L('nm_none'),
    cols: [
      { label: 'Discord', cls: 'shop-text', text: (n) => n.player || '?', html: (n) => esc(n.player || '?') },
      { label: L('nm_ingame'), text: (n) => n.ingame,
        html: (n) => `<b class="shop-text">${esc(n.ingame)}</b>` +
          (n.linked ? ` <span class="badge ok" title="${esc(L('nm_linked_t'))}">✔ ${L('nm_linked')}</span>` : '') },
      { label: '', cls: 'shop-acts', sort: false, find: false, text: () => '',
        html: (n, i) => (st.canDelete ? `<button class="btn mini danger" data-act="nmFree" data-i="${i}">${L('nm_free')}</button>` : '') },
    ],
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
