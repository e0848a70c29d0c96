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

// How often the open orders tab asks for new orders.
const OR_POLL_MS = 5000;

function orOpen(g, el) {
  const old = S.ordP;
  const filter = old && old.gid === g.id && OR_FILTERS.includes(old.filter) ? old.filter : 'open';
  const st = paneState('ordP', el, { gid: g.id, filter, orders: [], seen: null, tb: null });
  el.innerHTML = `<p class="quiet">${L('loading')}</p>`;
  orLoad(st).then(() => orPoll(st));
}

// Loads the orders; the first answer draws the tab, later ones hand the
// table fresh rows, which keeps the search, the order, the scroll position
// and the focus. false after a failure.
async function orLoad(st) {
  let r;
  try {
    r = await goCallOp('gs.orders.list', { id: st.gid });
  } catch (e) {
    if (wanted(st) && !st.tb) st.el.innerHTML = errNote(e);
    return false;
  }
  if (!wanted(st)) return false;
  st.orders = (r && Array.isArray(r.orders) ? r.orders : []).filter((o) => o && typeof o === 'object');
  orNews(st);
  orDraw(st);
  return true;
}

// The poll while the tab is open: one call at a time. A dialog or a status
// choice in use holds the redraw until the next poll.
function orPoll(st) {
  paneTimer(st, async () => {
    if (openDialogs.length || st.sending || orInUse(st)) orWatch(st);
    else await orLoad(st);
    if (wanted(st)) orPoll(st);
  }, OR_POLL_MS);
}

// A poll that may not redraw still tells of new orders.
async function orWatch(st) {
  let r;
  try {
    r = await goCallOp('gs.orders.list', { id: st.gid });
  } catch (e) {
    return;
  }
  if (!wanted(st)) return;
  const list = (r && Array.isArray(r.orders) ? r.orders : []).filter((o) => o && typeof o === 'object');
  orNews(st, list);
}

function orInUse(st) {
  const a = document.activeElement;
  return !!a && st.el.contains(a) && a.tagName === 'SELECT';
}

// Orders not seen before raise a notification while the window is away;
// the first answer only takes them in.
function orNews(st, list = st.orders) {
  const ids = list.map((o) => String(o.id));
  if (!st.seen) {
    st.seen = new Set(ids);
    return;
  }
  const fresh = list.filter((o) => !st.seen.has(String(o.id)));
  for (const id of ids) st.seen.add(id);
  if (fresh.length && typeof notifyOrders === 'function') notifyOrders(st.gid, fresh);
}

// The status tabs with their counts, the table, and "mark all shown as done".
function orDraw(st) {
  const n = orCounts(st.orders);
  const tabs = '<div class="subtabs" role="tablist">' + OR_FILTERS.map((f) => {
    const sel = f === st.filter;
    return `<button class="tab${sel ? ' sel' : ''}" role="tab" aria-selected="${sel}" data-act="orFilterSet" data-f="${f}">` +
      `${L('or_' + f)}${f === 'all' ? '' : ` (${n[f]})`}</button>`;
  }).join('') + '</div>';
  if (!st.tb || !st.el.contains(st.tb.root)) {
    st.el.innerHTML = tabs + '<div class="or-table"></div>';
    st.tb = orTable(st, st.el.querySelector('.or-table'));
    st.el.querySelector('.or-table').addEventListener('change', (ev) => {
      const sel = ev.target.closest('[data-orset]');
      if (sel) orSet(st, orById(st, sel.dataset.orset), sel.value, sel);
    });
  } else {
    // The tabs anew only when a count changed; the keyboard stays on its tab.
    const bar = st.el.querySelector('.subtabs');
    if (bar.outerHTML !== tabs) {
      const a = document.activeElement;
      const f = a && bar.contains(a) ? a.dataset.f : '';
      bar.outerHTML = tabs;
      const again = f && st.el.querySelector(`.subtabs [data-f="${f}"]`);
      if (again) again.focus();
    }
  }
  tbRows(st.tb, st.orders.slice().reverse());
  orDoneBtn(st);
}

function orTable(st, el) {
  const t = tbMake(el, {
    name: 'orders',
    label: L('t_orders'),
    cls: 'shop-table',
    scrollCls: 'shop-scroll',
    key: (o) => o.id,
    attr: (o) => `data-order="${esc(o.id)}"`,
    keep: (o) => st.filter === 'all' || o.status === st.filter,
    tools: `<button class="btn mini" data-act="orAllDone">${L('or_alldone')}</button>`,
    empty: L('or_none'),
    nomatch: L('or_none'),
    cols: [
      { label: L('or_when'), cls: 'mono nb', text: (o) => fmtWhen(orTime(o)), num: (o) => orStamp(o), html: (o) => esc(fmtWhen(orTime(o))) },
      { label: L('or_player'), cls: 'or-who', text: (o) => String(o.ingame == null ? '' : o.ingame) + '\n' + String(o.player == null ? '' : o.player),
        html: (o) => `<b class="shop-text">${esc(o.ingame)}</b><div class="quiet small shop-text">Discord: ${esc(o.player)}</div>` },
      { label: L('sh_item'), cls: 'or-item', text: (o) => String(o.name == null ? '' : o.name) + '\n' + String(o.note == null ? '' : o.note),
        html: (o) => `<span class="shop-text">${esc(o.name)}</span>${o.note ? `<div class="quiet small shop-text">${esc(o.note)}</div>` : ''}` },
      { label: L('sh_price'), cls: 'mono', text: (o) => String(o.price == null ? '' : o.price), num: (o) => Number(o.price), html: (o) => esc(o.price) },
      { label: L('sh_state'), cls: 'or-state', find: false, text: (o) => L('or_' + o.status), html: orStateHTML },
    ],
  });
  t.find.placeholder = L('or_find');
  t.find.setAttribute('aria-label', L('or_find'));
  return t;
}

// An order's time as the service gives it, to the minute.
function orTime(o) {
  return String(o.time == null ? '' : o.time).slice(0, 16);
}

// An order's time as a number to sort by.
function orStamp(o) {
  const m = /^(\d{1,2})\.(\d{1,2})\.(\d{4}),? (\d{1,2}):(\d{2})/.exec(orTime(o));
  return m ? new Date(+m[3], +m[2] - 1, +m[1], +m[4], +m[5]).getTime() : NaN;
}

function orStateHTML(o) {
  let state;
  if (o.status === 'refunded') {
    state = `<span class="badge">${L('or_refunded')}</span>`;
  } else {
    const opts = ['open', 'done', 'notfound'].map((s) => `<option value="${s}"${s === o.status ? ' selected' : ''}>${L('or_' + s)}</option>`).join('');
    state = `<select data-orset="${esc(o.id)}" aria-label="${esc(L('sh_state'))}">${opts}</select>` +
      ` <button class="btn mini danger" data-act="orRefund" data-id="${esc(o.id)}">${L('or_refund')}</button>`;
  }
  if (o.by) state += `<div class="quiet small">${L('or_by', esc(o.by), esc(o.updated))}</div>`;
  return state;
}

function orById(st, id) {
  return st.orders.find((o) => String(o.id) === String(id)) || null;
}

// The orders "mark all shown as done" would change: shown and not done or refunded.
function orUndone(st) {
  return st.tb ? tbShown(st.tb).filter((o) => o.status === 'open' || o.status === 'notfound') : [];
}

function orDoneBtn(st) {
  const b = st.el.querySelector('[data-act="orAllDone"]');
  if (b && !b.classList.contains('working')) b.disabled = !orUndone(st).length;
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
  if (wanted(st)) {
    el.blur();
    orLoad(st);
  }
}

act('orFilterSet', (el) => {
  const st = S.ordP;
  if (!wanted(st) || !OR_FILTERS.includes(el.dataset.f)) return;
  st.filter = el.dataset.f;
  orDraw(st);
  orLoad(st);
});

act('orRefund', async (el) => {
  const st = S.ordP;
  if (!wanted(st) || !st.el.contains(el) || st.sending) return;
  const o = orById(st, el.dataset.id);
  if (!o) return;
  if (!(await ask(L('or_refund'), L('or_refund_q', esc(o.name), esc(o.price), esc(o.ingame)), L('or_refund')))) return;
  await orSet(st, o, 'refunded', el);
});

// Marks every shown order that is open or not found as done, after one
// question; one call per order, as the service takes them.
act('orAllDone', async (el) => {
  const st = S.ordP;
  if (!wanted(st) || st.sending) return;
  const todo = orUndone(st);
  if (!todo.length) return;
  if (!(await ask(L('or_alldone'), Ln('or_alldone_q', todo.length, fmtNum(todo.length)), L('or_alldone_yes')))) return;
  if (!wanted(st) || st.sending) return;
  st.sending = true;
  working(el, true);
  const failed = [];
  try {
    for (const o of todo) {
      try {
        await goCallOp('gs.orders.set', { id: st.gid, order: o.id, status: 'done' });
      } catch (e) {
        failed.push(`${o.name} (${o.ingame}): ${errText(e)}`);
      }
      if (!wanted(st)) return;
    }
  } finally {
    st.sending = false;
    working(el, false);
  }
  await orLoad(st);
  if (failed.length) fail(L('or_alldone_failed', todo.length - failed.length, todo.length, failed.join(' · ')));
});
