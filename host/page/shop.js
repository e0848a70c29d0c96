'use strict';
// prefix: sh
// also: shopPane
// The shop tab: the server's items in the Wendlet shop with their released
// and waiting versions, switching released items off and on, deleting, and
// the item dialog that sends a version for the shop team's release. The
// dialog checks what it can before sending, so that a member learns of an
// empty name or a negative price at the field; the service checks it all.

S.shopP = null; // the open shop pane's state

const SH_NAME_MAX = 80;
const SH_DESC_MAX = 1000;

definePane('shop', {
  open: shOpen,
  close() {
    endPane(S.shopP);
  },
});

function shopPane(g, el) {
  return openPane('shop', g, el);
}

// The version the pane shows: the waiting one, else the released one.
function shShown(it) {
  return (it && (it.pending || it.live)) || { name: '', desc: '', price: 0, cooldown: 0, stock: -1 };
}

// A whole number as typed: its leading digits (with a sign), 0 when the text
// does not start with a number.
function shWhole(text) {
  const n = parseInt(String(text == null ? '' : text).trim(), 10);
  return Number.isFinite(n) ? n : 0;
}

// The item dialog's fields as sent, and the problem of each field the page
// can judge itself ({} when none): raw holds the fields' texts.
function shItemForm(raw) {
  const name = String(raw.name == null ? '' : raw.name);
  const desc = String(raw.desc == null ? '' : raw.desc);
  const stockText = String(raw.stock == null ? '' : raw.stock).trim();
  const data = {
    name,
    desc,
    price: shWhole(raw.price),
    cooldown: shWhole(raw.cooldown),
    stock: stockText === '' ? -1 : shWhole(stockText),
  };
  const errs = {};
  if (!name.trim()) errs.name = L('sh_e_name');
  else if ([...name].length > SH_NAME_MAX) errs.name = L('sh_e_long', SH_NAME_MAX);
  if ([...desc].length > SH_DESC_MAX) errs.desc = L('sh_e_long', SH_DESC_MAX);
  if (data.price < 0) errs.price = L('sh_e_neg');
  if (data.cooldown < 0) errs.cooldown = L('sh_e_neg');
  if (data.stock < -1) errs.stock = L('sh_e_stock');
  return { data, errs };
}

// The sold column: "3 / 10", or only "3" for an unlimited stock.
function shSold(it) {
  const v = shShown(it);
  const sold = Number(it && it.sold) || 0;
  const stock = Number(v.stock);
  return Number.isFinite(stock) && stock >= 0 ? `${sold} / ${stock}` : String(sold);
}

function shStateBadge(it) {
  if (it.pending && it.rejected) return `<span class="badge err">${L('sh_rejected')}</span>`;
  if (it.pending) return `<span class="badge warn">${L('sh_pending')}</span>`;
  if (it.off) return `<span class="badge">${L('sh_off')}</span>`;
  return `<span class="badge ok">${L('sh_live')}</span>`;
}

function shOpen(g, el) {
  const st = paneState('shopP', el, { gid: g.id, items: [] });
  shLoad(st);
}

async function shLoad(st) {
  // The first load says it loads; a reload keeps the table (its search,
  // order, scroll position and focus) until the answer.
  if (!st.tb) st.el.innerHTML = `<p class="quiet">${L('sh_intro')}</p><p class="quiet">${L('loading')}</p>`;
  let r;
  try {
    r = await goCallOp('gs.shop.list', { id: st.gid });
  } catch (e) {
    if (!wanted(st)) return;
    if (st.tb) fail(e);
    else st.el.innerHTML = `<p class="quiet">${L('sh_intro')}</p>${errNote(e)}`;
    return;
  }
  if (!wanted(st)) return;
  st.items = (r && Array.isArray(r.items) ? r.items : []).filter((it) => it && typeof it === 'object');
  shDraw(st);
}

function shDraw(st) {
  if (!st.tb || !st.el.contains(st.tb.root)) {
    st.el.innerHTML = `<p class="quiet">${L('sh_intro')}</p>` +
      `<p><button class="btn primary" data-act="shNew">+ ${L('sh_new')}</button></p><div class="sh-table"></div>`;
    st.tb = shTable(st, st.el.querySelector('.sh-table'));
  }
  tbRows(st.tb, st.items);
}

// The items' table.
function shTable(st, el) {
  return tbMake(el, {
    name: 'shop',
    label: L('t_shop'),
    cls: 'shop-table',
    scrollCls: 'shop-scroll',
    key: (it) => it.id,
    attr: (it) => `data-shitem="${esc(it.id)}"`,
    empty: L('sh_none'),
    cols: shCols(),
  });
}

// The shop's columns: what each shows (markup) and is found and sorted by.
function shCols() {
  const str = (v) => String(v == null ? '' : v);
  return [
    { label: L('sh_item'),
      text: (it) => [shShown(it).name, it.pending && it.live && it.pending.name !== it.live.name ? it.live.name : '', it.rejected || ''].map(str).join('\n'),
      html: (it) => {
        const v = shShown(it);
        let cell = `<b class="shop-text">${esc(v.name)}</b>`;
        if (it.pending && it.live && it.pending.name !== it.live.name) {
          cell += `<div class="quiet small shop-text">${L('sh_live_is', esc(it.live.name))}</div>`;
        }
        if (it.rejected) cell += `<div class="errtext small shop-text">${L('sh_reason', esc(it.rejected))}</div>`;
        return cell;
      } },
    { label: L('sh_price'), cls: 'mono', text: (it) => str(shShown(it).price), num: (it) => Number(shShown(it).price), html: (it) => esc(shShown(it).price) },
    { label: L('sh_state'), text: shStateText, html: (it) => shStateBadge(it) },
    { label: L('sh_sold'), cls: 'mono nb', text: shSold, num: (it) => Number(it.sold) || 0, html: (it) => esc(shSold(it)) },
    { label: '', cls: 'shop-acts', sort: false, find: false, text: () => '',
      html: (it, i) => {
        let acts = `<button class="btn mini" data-act="shEdit" data-i="${i}">${L('sh_edit')}</button>`;
        if (it.live) acts += ` <button class="btn mini" data-act="shOff" data-i="${i}">${L(it.off ? 'sh_on_btn' : 'sh_off_btn')}</button>`;
        return acts + ` <button class="btn mini danger" data-act="shDel" data-i="${i}" title="${esc(L('sh_del'))}" aria-label="${esc(L('sh_del'))}">✖</button>`;
      } },
  ];
}

// An item's state as its badge reads.
function shStateText(it) {
  if (it.pending && it.rejected) return L('sh_rejected');
  if (it.pending) return L('sh_pending');
  return L(it.off ? 'sh_off' : 'sh_live');
}

// The item of a row button, while its pane is still the one drawn.
function shItemOf(el) {
  const st = S.shopP;
  if (!wanted(st) || !st.el.contains(el)) return null;
  const it = st.items[Number(el.dataset.i)];
  return it ? { st, it } : null;
}

act('shOff', async (el) => {
  const x = shItemOf(el);
  if (!x || el.disabled) return;
  working(el, true);
  try {
    await goCallOp('gs.shop.off', { id: x.st.gid, item: x.it.id, off: !x.it.off });
  } catch (e) {
    working(el, false);
    return fail(e);
  }
  if (wanted(x.st)) shLoad(x.st);
});

act('shDel', async (el) => {
  const x = shItemOf(el);
  if (!x || el.disabled) return;
  if (!(await ask(L('sh_del_t'), L('sh_del_q', esc(shShown(x.it).name)), L('sh_del')))) return;
  if (!wanted(x.st) || el.disabled) return;
  working(el, true);
  try {
    await goCallOp('gs.shop.delete', { id: x.st.gid, item: x.it.id });
  } catch (e) {
    working(el, false);
    return fail(e);
  }
  if (wanted(x.st)) shLoad(x.st);
});

act('shNew', () => {
  const st = S.shopP;
  if (wanted(st)) shDialog(st, null);
});

act('shEdit', (el) => {
  const x = shItemOf(el);
  if (x) shDialog(x.st, x.it);
});

// An item's fields as the dialog edits them, for comparing two records.
function shCanon(it) {
  const v = shShown(it);
  return JSON.stringify([v.name, v.desc, v.price, v.cooldown, v.stock, !!it.pending]);
}

// The item as the service has it now; null when that cannot be told (the
// save itself then says what is wrong, "gone" included).
async function shFresh(st, id) {
  try {
    const r = await goCallOp('gs.shop.list', { id: st.gid });
    const items = r && Array.isArray(r.items) ? r.items : [];
    return items.find((x) => x && typeof x === 'object' && String(x.id) === String(id)) || null;
  } catch (e) {
    return null;
  }
}

// The stock field's text: empty for an unlimited stock.
function shStockText(v) {
  return Number(v.stock) >= 0 ? String(v.stock) : '';
}

// The dialog's fields filled with this item's shown version.
function shFill(box, it) {
  const v = shShown(it);
  for (const k of ['name', 'desc', 'price', 'cooldown']) box.querySelector('#shF_' + k).value = String(v[k] == null ? '' : v[k]);
  box.querySelector('#shF_stock').value = shStockText(v);
}

// The item dialog, for a new item (it null) or for this item.
function shDialog(st, it) {
  const v = it && (it.pending || it.live) ? shShown(it) : { name: '', desc: '', price: 100, cooldown: 0, stock: -1 };
  const stock = shStockText(v);
  const field = (key, label, input, hint) => `<div class="sh-field"><label for="shF_${key}">${label}</label>${input}` +
    (hint ? `<div class="quiet small">${hint}</div>` : '') + `<div class="errtext small" data-sherr="${key}" role="alert"></div></div>`;
  const html = `<h3>${L(it ? 'sh_edit_t' : 'sh_new')}</h3>` +
    field('name', L('sh_name'), `<input type="text" id="shF_name" maxlength="${SH_NAME_MAX}" autocomplete="off" value="${esc(v.name)}">`) +
    field('desc', L('sh_desc'), `<textarea id="shF_desc" rows="4" maxlength="${SH_DESC_MAX}">${esc(v.desc)}</textarea>`) +
    field('price', L('sh_price'), `<input type="text" inputmode="numeric" id="shF_price" class="short" autocomplete="off" value="${esc(v.price)}">`) +
    field('cooldown', L('sh_cool'), `<input type="text" inputmode="numeric" id="shF_cooldown" class="short" autocomplete="off" value="${esc(v.cooldown)}">`, L('sh_cool_hint')) +
    field('stock', L('sh_stock'), `<input type="text" inputmode="numeric" id="shF_stock" class="sh-stock" autocomplete="off" placeholder="${esc(L('sh_stock_ph'))}" value="${esc(stock)}">`) +
    `<p class="note">${L('sh_release_note')}</p><div id="shMsg" role="status"></div>` +
    `<div class="buttons"><button class="btn" data-no>${L('cancel')}</button>` +
    `<button class="btn primary" id="shSend">${L('sh_send')}</button></div>`;
  return dialog(html, (box, close) => {
    const send = box.querySelector('#shSend');
    const msg = box.querySelector('#shMsg');
    let busy = false;
    box.querySelector('[data-no]').addEventListener('click', () => close(false));
    send.addEventListener('click', async () => {
      if (busy) return;
      const raw = {};
      for (const k of ['name', 'desc', 'price', 'cooldown', 'stock']) raw[k] = box.querySelector('#shF_' + k).value;
      const { data, errs } = shItemForm(raw);
      for (const slot of box.querySelectorAll('[data-sherr]')) {
        const k = slot.dataset.sherr;
        slot.textContent = errs[k] || '';
        const input = box.querySelector('#shF_' + k);
        if (errs[k]) input.setAttribute('aria-invalid', 'true');
        else input.removeAttribute('aria-invalid');
      }
      msg.innerHTML = '';
      const first = Object.keys(errs)[0];
      if (first) {
        box.querySelector('#shF_' + first).focus();
        return;
      }
      busy = true;
      working(send, true);
      // Someone else may have sent a version of this item since the dialog
      // opened: theirs is not replaced without the member's choice.
      if (it) {
        const theirs = await shFresh(st, it.id);
        if (!box.isConnected) return;
        if (theirs && shCanon(theirs) !== shCanon(it)) {
          const choice = await conflictDlg(shShown(theirs).name, false);
          if (!box.isConnected) return;
          if (choice === 'reload') {
            it = theirs;
            shFill(box, theirs);
            msg.innerHTML = `<div class="note">${L('sh_theirs')}</div>`;
          }
          if (choice !== 'over') {
            busy = false;
            working(send, false);
            return;
          }
        }
      }
      try {
        await goCallOp('gs.shop.save', { id: st.gid, item: it ? String(it.id) : '', data });
      } catch (e) {
        busy = false;
        working(send, false);
        if (box.isConnected) msg.innerHTML = errNote(e);
        return;
      }
      close(true);
      if (wanted(st)) shLoad(st);
    });
  });
}
