'use strict';
// prefix: or
// also: ordersPane
// The orders tab: the players' purchases, newest first, filtered by status
// with the count of each status on its filter tab; changing a status and
// refunding (which gives the player the coins back and closes the order).
// The filter is kept while the same server's orders are shown again.

S.ordP = null; // the open orders pane's state; its filter outlives it for the same server

const OR_STATES = ['open', 'done', 'notfound', 'refunded'];
const OR_FILTERS = [...OR_STATES, 'all'];

definePane('orders', {
  open: orOpen,
  close() {
    endPane(S.ordP);
  },
});

function ordersPane(g, el) {
  return openPane('orders', g, el);
}

// The orders the filter keeps, the service's last order first.
function orFilter(orders, filter) {
  const list = (Array.isArray(orders) ? orders : []).filter((o) => o && typeof o === 'object').slice().reverse();
  return filter === 'all' ? list : list.filter((o) => o.status === filter);
}

// The number of orders of each status, whatever the filter.
function orCounts(orders) {
  const n = { open: 0, done: 0, notfound: 0, refunded: 0 };
  for (const o of Array.isArray(orders) ? orders : []) if (o && Object.prototype.hasOwnProperty.call(n, o.status)) n[o.status]++;
  return n;
}

function orOpen(g, el) {
  const old = S.ordP;
  const filter = old && old.gid === g.id && OR_FILTERS.includes(old.filter) ? old.filter : 'open';
  const st = paneState('ordP', el, { gid: g.id, filter, orders: [], shown: [] });
  orLoad(st);
}

async function orLoad(st) {
  st.el.innerHTML = `<p class="quiet">${L('loading')}</p>`;
  let r;
  try {
    r = await goCallOp('gs.orders.list', { id: st.gid });
  } catch (e) {
    if (wanted(st)) st.el.innerHTML = errNote(e);
    return;
  }
  if (!wanted(st)) return;
  st.orders = r && Array.isArray(r.orders) ? r.orders : [];
  orDraw(st);
}

function orDraw(st) {
  const n = orCounts(st.orders);
  st.shown = orFilter(st.orders, st.filter);
  let h = '<div class="subtabs" role="tablist">' + OR_FILTERS.map((f) => {
    const sel = f === st.filter;
    return `<button class="tab${sel ? ' sel' : ''}" role="tab" aria-selected="${sel}" data-act="orFilterSet" data-f="${f}">` +
      `${L('or_' + f)}${f === 'all' ? '' : ` (${n[f]})`}</button>`;
  }).join('') + '</div>';
  if (!st.shown.length) {
    st.el.innerHTML = h + `<div class="note">${L('or_none')}</div>`;
    return;
  }
  h += `<div class="shop-scroll"><table class="shop-table"><thead><tr><th>${L('or_when')}</th><th>${L('or_player')}</th>` +
    `<th>${L('sh_item')}</th><th>${L('sh_price')}</th><th>${L('sh_state')}</th></tr></thead><tbody>`;
  st.shown.forEach((o, i) => {
    let state;
    if (o.status === 'refunded') {
      state = `<span class="badge">${L('or_refunded')}</span>`;
    } else {
      const opts = ['open', 'done', 'notfound'].map((s) => `<option value="${s}"${s === o.status ? ' selected' : ''}>${L('or_' + s)}</option>`).join('');
      state = `<select data-orset="${i}" aria-label="${esc(L('sh_state'))}">${opts}</select>` +
        ` <button class="btn mini danger" data-act="orRefund" data-i="${i}">${L('or_refund')}</button>`;
    }
    if (o.by) state += `<div class="quiet small">${L('or_by', esc(o.by), esc(o.updated))}</div>`;
    h += `<tr data-order="${esc(o.id)}"><td class="mono nb">${esc(fmtWhen(String(o.time == null ? '' : o.time).slice(0, 16)))}</td>` +
      `<td class="or-who"><b class="shop-text">${esc(o.ingame)}</b><div class="quiet small shop-text">Discord: ${esc(o.player)}</div></td>` +
      `<td class="or-item"><span class="shop-text">${esc(o.name)}</span>${o.note ? `<div class="quiet small shop-text">${esc(o.note)}</div>` : ''}</td>` +
      `<td class="mono">${esc(o.price)}</td><td class="or-state">${state}</td></tr>`;
  });
  st.el.innerHTML = h + '</tbody></table></div>';
  for (const sel of st.el.querySelectorAll('[data-orset]')) {
    sel.addEventListener('change', () => orSet(st, st.shown[Number(sel.dataset.orset)], sel.value, sel));
  }
}

// Sends a status; the control that sent it stays disabled until the answer,
// so a second change or click cannot overtake the first.
async function orSet(st, o, status, el) {
  if (!wanted(st) || !o || st.sending) return;
  st.sending = true;
  working(el, true);
  try {
    await goCallOp('gs.orders.set', { id: st.gid, order: o.id, status });
  } catch (e) {
    st.sending = false;
    if (wanted(st)) {
      working(el, false);
      if (el.tagName === 'SELECT') el.value = o.status;
    }
    return fail(e);
  }
  st.sending = false;
  if (wanted(st)) orLoad(st);
}

act('orFilterSet', (el) => {
  const st = S.ordP;
  if (!wanted(st) || !OR_FILTERS.includes(el.dataset.f)) return;
  st.filter = el.dataset.f;
  orLoad(st);
});

act('orRefund', async (el) => {
  const st = S.ordP;
  if (!wanted(st) || !st.el.contains(el) || st.sending) return;
  const o = st.shown[Number(el.dataset.i)];
  if (!o) return;
  if (!(await ask(L('or_refund'), L('or_refund_q', esc(o.name), esc(o.price), esc(o.ingame)), L('or_refund')))) return;
  await orSet(st, o, 'refunded', el);
});
