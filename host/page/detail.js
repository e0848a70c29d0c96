'use strict';
// The server detail view: the left card (live values, actions, the job box)
// and the right card with one tab per pane. The view knows its panes only
// through PANES: a full draw closes the pane it leaves and opens the tab's;
// every poll in between refreshes the left card and hands the open pane the
// fresh record (live), so inputs, selections and the console stay as they are.

S.drawn = ''; // what the right card shows: server id + "/" + tab
S.acting = {}; // server id → the action whose call is under way
S.leftOpen = false; // narrow windows: the left card shows its details too

// The window width up to which the detail view stacks its cards (style.css).
const NARROW = '(max-width: 820px)';

// The tabs in their order, each with the rule that offers it.
const GS_TABS = [
  ['status', () => true],
  ['console', (g) => has(g, 'see.console')],
  ['filter', (g) => has(g, 'see.console')],
  ['settings', (g) => has(g, 'see.settings')],
  ['mods', (g) => !!g.modsOn && has(g, 'do.mods')],
  ['cfgs', (g) => !!g.modsOn && has(g, 'do.mods') && g.modKind === 'thunderstore'],
  ['plugins', (g) => !!g.modsOn && has(g, 'do.mods')],
  ['pack', (g) => !!g.modsOn && has(g, 'do.mods')],
  ['shop', (g) => has(g, 'do.shop')],
  ['orders', (g) => has(g, 'do.orders')],
  ['names', (g) => has(g, 'see.players')],
  ['guard', (g) => !!g.guard && (has(g, 'do.kick') || has(g, 'do.guard'))],
  ['map', (g) => !!g.map && has(g, 'see.map')],
  ['waechter', (g) => !!g.waechter && (has(g, 'do.kick') || has(g, 'do.guard') || has(g, 'see.map'))],
  ['files', (g) => has(g, 'see.files')],
  ['log', (g) => has(g, 'see.audit')],
];

function detailTabs(g) {
  return GS_TABS.filter(([, ok]) => ok(g)).map(([t]) => t);
}

function tabBar(tabs) {
  return tabs.map((t) => `<button class="tab${t === S.tab ? ' sel' : ''}" role="tab" aria-selected="${t === S.tab}" ` +
    `data-act="gsTab" data-tab="${t}">${L('t_' + t)}</button>`).join('');
}

function drawDetail() {
  const g = gsRec(S.sel);
  if (!g) {
    S.view = 'list';
    S.drawn = '';
    return drawServers();
  }
  const tabs = detailTabs(g);
  if (!tabs.includes(S.tab)) S.tab = 'status';
  const left = leftHTML(g);
  const key = g.id + '/' + S.tab;
  const pane = $('#dPane');
  // A switch of language draws everything anew, like the list.
  if (pane && S.drawn === key && S.dLang === LANG) return liveDetail(g, tabs, left);

  closePane();
  S.drawn = key;
  S.dLang = LANG;
  S.leftHTML = left;
  const stale = staleNote();
  showMain(`<p><button class="btn" id="dBack" data-act="gsBack">${L('back')}</button></p>
<div class="detail">
<div class="card dleft${S.leftOpen ? ' open' : ''}" id="dLeft"><div id="dStale">${stale}</div><div id="dLeftBody">${left}</div></div>
<div class="card dright"><div class="dtabs" role="tablist" id="dTabs" data-tabs="${tabs.join(' ')}">${tabBar(tabs)}</div>
<div id="dPane"></div></div>
</div>`);
  $('#dStale')._err = stale;
  const p = $('#dPane');
  if (!openPane(S.tab, g, p)) p.innerHTML = `<div class="note">${L('t_soon')}</div>`;
}

// True while the detail view of this server stands on the servers screen.
function detailShows(gid) {
  return S.top === 'servers' && !!S.me && S.view === 'detail' && S.sel === gid && !!$('#dPane');
}

// A poll's refresh of an unchanged view: the left card, the tab bar when the
// offered tabs changed, and the open pane's live refresh. Nothing else in the
// right card is touched.
function liveDetail(g, tabs, left) {
  staleShow();
  const lc = $('#dLeftBody');
  if (lc && S.leftHTML !== left) {
    // Keep the keyboard on the same action across the redraw.
    const f = document.activeElement;
    const again = f && lc.contains(f) && f.dataset ? f.dataset.a || f.dataset.act : '';
    lc.innerHTML = left;
    S.leftHTML = left;
    if (again) {
      const el = lc.querySelector(`[data-a="${again}"]`) || lc.querySelector(`[data-act="${again}"]`);
      if (el && !el.disabled) el.focus();
    }
  }
  const bar = $('#dTabs');
  if (bar && bar.dataset.tabs !== tabs.join(' ')) {
    bar.innerHTML = tabBar(tabs);
    bar.dataset.tabs = tabs.join(' ');
  }
  livePane(g);
}

act('gsBack', () => {
  closePane();
  S.view = 'list';
  S.drawn = '';
  drawServers();
});

act('gsTab', (el) => {
  const had = document.activeElement === el;
  S.tab = el.dataset.tab;
  S.drawn = '';
  drawDetail();
  // The bar is drawn anew: a tab chosen by keyboard keeps the focus, unless
  // the opened pane took it.
  if (had) focusIfLost($(`#dTabs [data-tab="${S.tab}"]`));
  // Stacked on a narrow window, the tab bar stands below the left card: bring
  // the chosen tab's content into view instead of leaving it below the fold.
  const bar = $('#dTabs');
  if (bar && window.matchMedia && window.matchMedia(NARROW).matches) bar.scrollIntoView({ block: 'start' });
});

act('gsFold', () => {
  S.leftOpen = !S.leftOpen;
  const lc = $('#dLeft');
  if (lc) lc.classList.toggle('open', S.leftOpen);
  const b = $('#dFold');
  if (b) {
    b.setAttribute('aria-expanded', String(S.leftOpen));
    b.textContent = L(S.leftOpen ? 'gs_less' : 'gs_more');
  }
  S.leftHTML = ''; // the button's label is part of the card's markup
});

// ---- the left card -----------------------------------------------------------

function leftHTML(g) {
  const addr = gsAddr(g);
  let h = `<div class="ghead">${iconBox(g)}<span class="gname"><b>${bidi(gsName(g), true)}</b>` +
    `<span class="quiet small">${bidi(g.recipeName, true)}</span></span>${badge(g)}</div>` +
    `<p class="addr"><span class="mono">${bidi(addr)}</span> ${copyBtn(addr, '⧉ ' + L('copy'))}` +
    `<button class="btn mini dfold" id="dFold" data-act="gsFold" aria-expanded="${S.leftOpen}" aria-controls="dMore">` +
    `${L(S.leftOpen ? 'gs_less' : 'gs_more')}</button></p><div class="dmore" id="dMore">`;
  const live = g.live && typeof g.live === 'object' ? g.live : null;
  const run = gsRunning(g);
  if (live && run) {
    const ram = ramPct(live);
    h += '<div class="rings">' +
      `<div class="ringbox">${ring(live.cpu, 88, L('cpu'))}<b>${L('cpu')}</b>` +
      `<span class="quiet small">${L('cores', esc((Number(live.cpuCores) || 0).toFixed(2)), esc(live.cpus))}</span></div>` +
      `<div class="ringbox">${ring(ram, 88, L('ram'))}<b>${L('ram')}</b>` +
      `<span class="quiet small">${esc(fmtB(live.memUsed))} / ${esc(fmtB(live.memMax))}</span></div>`;
    if (g.players != null) {
      h += `<div class="ringbox"><span class="bignum">${playersText(g)}<small> / ${esc(g.maxPlayers)}</small></span>` +
        `<b>${L('players')}</b></div>`;
    }
    h += '</div>';
  }
  h += sparkBox(g);
  if (live && live.since && run) h += kv(L('since'), esc(fmtUp(live.since)));
  if (g.restarts != null) h += kv(L('crashes'), esc(g.restarts));
  h += kv(L('ports'), gsPorts(g)) + '</div>';
  // From the click until the service answers, and while a job it started
  // runs, no second action can be sent: the list's busy flag comes only
  // with the next poll.
  const acting = S.acting[g.id] || '';
  const job = S.jobs[g.id];
  const dis = gsActsHeld(g) ? ' disabled' : '';
  const acts = gsActions(g).map((a) => {
    const cls = a === 'start' ? ' primary' : '';
    const w = acting === a ? ' working' : '';
    return `<button class="btn${cls}${w}" data-act="gsAct" data-a="${a}" data-id="${esc(g.id)}"` +
      `${w ? ' aria-busy="true"' : ''}${dis}>${L(a)}</button>`;
  }).join('');
  if (acts) h += `<div class="row acts">${acts}</div>`;
  // The box of an earlier job gives way while a new action is sent; should
  // the service refuse it, the box is back as it was.
  h += acting ? `<div class="job"><p class="quiet small">${L('gs_sending')}</p></div>` : jobHTML(job);
  return h;
}

// The actions the member may run on the server in its present state, in the
// order of their buttons. The command palette offers the same ones.
function gsActions(g) {
  const run = gsRunning(g);
  const acts = [];
  if (!run && has(g, 'do.start')) acts.push('start');
  if (run && has(g, 'do.stop')) acts.push('stop');
  if (run && has(g, 'do.restart')) acts.push('restart');
  if (has(g, 'do.update')) acts.push('update');
  return acts;
}

// True while no action can be sent: the service says the server is busy, an
// action's call is under way, or a job it started still runs.
function gsActsHeld(g) {
  const job = S.jobs[g.id];
  return !!(g.busy || S.acting[g.id] || (job && !job.done));
}

// Start runs at once; the others ask first. The action's button shows that
// it works, and all of them are disabled, until the service answers.
act('gsAct', async (el) => {
  const id = el.dataset.id;
  const a = el.dataset.a;
  if (S.acting[id]) return;
  const g = gsRec(id) || { id };
  if (a !== 'start' && !(await ask(L('ask_t'), L('ask_' + a, bidi(gsName(g))), L(a)))) return;
  if (S.acting[id]) return;
  S.acting[id] = a;
  if (detailShows(id)) drawDetail();
  let r;
  try {
    r = a === 'update' ? await goCallOp('gs.update', { id }) : await goCallOp('gs.action', { id, action: a });
  } catch (e) {
    delete S.acting[id];
    if (detailShows(id)) drawDetail();
    return fail(e);
  }
  delete S.acting[id];
  if (r && r.job) followJob(id, r.job);
  else if (detailShows(id)) drawDetail();
});
