'use strict';
// The keyboard's ways through the page: the command palette (Ctrl+K), which
// jumps to any server, tab or section and runs the member's actions; the
// shortcuts for back, the next and previous tab, lock and help; and the help
// dialog that lists them. Everything goes through the very controls the mouse
// uses (a click on the real button, or on a hidden twin of one), so the same
// rights, confirmations and unsaved-edit questions apply as for a click.
// prefix: pal, kb

addTexts({
  pal_title: ['Befehl suchen', 'Find a command'],
  pal_ph: ['Server, Tab, Bereich oder Aktion …', 'Server, tab, section or action …'],
  pal_none: ['Nichts gefunden.', 'Nothing found.'],
  pal_more: ['Weitere Treffer: tippe genauer.', 'More matches: type more.'],
  pal_k_server: ['Server', 'Server'],
  pal_k_tab: ['Tab', 'Tab'],
  pal_k_section: ['Bereich', 'Section'],
  pal_k_action: ['Aktion', 'Action'],
  pal_k_page: ['Seite', 'Page'],
  kb_t: ['Tastenkürzel', 'Keyboard shortcuts'],
  kb_pal: ['Befehl suchen: Server, Tabs, Bereiche, Aktionen', 'Find a command: servers, tabs, sections, actions'],
  kb_back: ['Zurück zur Serverliste', 'Back to the server list'],
  kb_next: ['Nächster Tab', 'Next tab'],
  kb_prev: ['Vorheriger Tab', 'Previous tab'],
  kb_nth: ['Tab 1 bis 9 öffnen', 'Open tab 1 to 9'],
  kb_bar: ['In einer Tab-Leiste: zum Nachbar-Tab', 'In a tab bar: to the neighbouring tab'],
  kb_lock: ['Sperren', 'Lock'],
  kb_help: ['Diese Hilfe', 'This help'],
  kb_close: ['Dialog schließen', 'Close a dialog'],
  kb_fields: ['Während du in ein Feld tippst, wirken nur Strg+K und Esc; Esc geht erst zurück, wenn das Feld leer ist.',
    'While you type into a field only Ctrl+K and Esc work; Esc goes back only once the field is empty.'],
  kb_ctrl: ['Strg', 'Ctrl'],
  kb_shift: ['Umschalt', 'Shift'],
  kb_pgdn: ['Bild ↓', 'PgDn'],
  kb_pgup: ['Bild ↑', 'PgUp'],
  kb_help_w: ['Hilfe Tastatur', 'help keyboard'],
});

// At most this many results show; typing more narrows them.
const PAL_MAX = 30;

// The kinds of entries, in the order in which equally good matches stand.
const PAL_KINDS = ['server', 'section', 'tab', 'action', 'page'];

// Text folded for matching: no accents, no case, ß as ss.
function palFold(s) {
  return String(s == null ? '' : s).normalize('NFD').replace(/\p{M}/gu, '').toLowerCase().replace(/ß/g, 'ss');
}

// The words of a text, folded; anything but letters and digits separates.
function palWords(s) {
  return palFold(s).split(/[^\p{L}\p{N}]+/u).filter(Boolean);
}

// The catalogue text of key in both languages: a German or an English word
// finds an entry whichever language the page shows.
function palBoth(key) {
  return [T.de[key], T.en[key]].filter((t) => typeof t === 'string').join(' ');
}

// One entry: what it does (kind and its fields), the words it is found by
// (all: every name in both languages; shown: the words the member reads)
// and what it shows (name: service text, what: catalogue text).
function palEntry(kind, fields, name, what, extra) {
  const shownText = name + ' ' + what;
  return Object.assign({ kind, name, what, shown: palWords(shownText), all: palWords(shownText + ' ' + extra) }, fields);
}

// Every entry the member has now: each server, each of its tabs, each action
// the member may run on it at this moment, each top section, lock and help.
function palEntries() {
  const out = [];
  const servers = S.list.filter((g) => g && typeof g.id === 'string');
  for (const g of servers) out.push(palEntry('server', { id: g.id }, gsName(g), '', g.id));
  for (const t of navTabs()) out.push(palEntry('section', { top: t }, '', L('n_' + t), palBoth('n_' + t)));
  for (const g of servers) {
    for (const t of detailTabs(g)) out.push(palEntry('tab', { id: g.id, tab: t }, gsName(g), L('t_' + t), palBoth('t_' + t)));
  }
  for (const g of servers) {
    if (gsActsHeld(g)) continue;
    for (const a of gsActions(g)) out.push(palEntry('action', { id: g.id, a }, gsName(g), L(a), palBoth(a) + ' ' + a));
  }
  if (S.acc && S.acc.unlocked) out.push(palEntry('page', { go: 'lock' }, '', L('kb_lock'), palBoth('kb_lock')));
  out.push(palEntry('page', { go: 'help' }, '', L('kb_t'), palBoth('kb_t') + ' ' + palBoth('kb_help_w')));
  return out;
}

// How well one query word fits one entry word: 3 the same, 2 its start, 1
// somewhere inside, 0 not at all.
function palFit(q, w) {
  if (w === q) return 3;
  if (w.startsWith(q)) return 2;
  return w.includes(q) ? 1 : 0;
}

// The entries that hold every word of the query, in any order, best first:
// better fitting words first, then those with fewer shown words left over
// ("Nordwacht console" before "Nordwacht console filter"), then by kind and
// by the order given. An empty query lists servers, sections and the page's
// own entries.
function palFind(entries, query) {
  const qs = palWords(query);
  if (!qs.length) return entries.filter((e) => e.kind !== 'tab' && e.kind !== 'action');
  const hits = [];
  entries.forEach((e, i) => {
    let score = 0;
    const used = new Set();
    for (const q of qs) {
      let best = 0;
      for (const w of e.all) best = Math.max(best, palFit(q, w));
      if (!best) return;
      score += best;
      e.shown.forEach((w, j) => {
        if (palFit(q, w)) used.add(j);
      });
    }
    hits.push({ e, score, left: e.shown.length - used.size, kind: PAL_KINDS.indexOf(e.kind), i });
  });
  hits.sort((x, y) => y.score - x.score || x.left - y.left || x.kind - y.kind || x.i - y.i);
  return hits.map((h) => h.e);
}

// One result line, as markup: the server's name is service text.
function palLine(e) {
  const name = e.name ? `<b>${bidi(e.name)}</b>` : '';
  const what = e.what ? `<span>${e.what}</span>` : ''; // catalogue text
  const sep = name && what ? '<span class="quiet"> › </span>' : '';
  return `<span class="pal-main">${name}${sep}${what}</span><span class="pal-kind">${L('pal_k_' + e.kind)}</span>`;
}

// The palette: a field and the list of results; ↑/↓ choose, Enter runs,
// Escape closes, a click runs too. It opens only in the main view.
function palOpen() {
  if (openDialogs.length || !S.me) return;
  const entries = palEntries();
  let shown = [];
  let at = 0;
  dialog(`<h3 id="palH">${L('pal_title')}</h3>` +
    `<input id="palQ" type="text" role="combobox" aria-expanded="true" aria-controls="palList" aria-autocomplete="list" ` +
    `aria-labelledby="palH" autocomplete="off" spellcheck="false" placeholder="${esc(L('pal_ph'))}">` +
    '<ul id="palList" class="pal-list" role="listbox" aria-labelledby="palH"></ul><div id="palMore" class="quiet small"></div>' +
    `<div class="buttons"><button class="btn" data-no>${L('cancel')}</button></div>`,
  (box, close) => {
    box.classList.add('pal');
    const q = box.querySelector('#palQ');
    const list = box.querySelector('#palList');
    const mark = () => {
      list.querySelectorAll('[role=option]').forEach((li, i) => {
        li.classList.toggle('sel', i === at);
        li.setAttribute('aria-selected', String(i === at));
      });
      const cur = list.querySelector(`#palO${at}`);
      if (cur) {
        q.setAttribute('aria-activedescendant', cur.id);
        cur.scrollIntoView({ block: 'nearest' });
      } else {
        q.removeAttribute('aria-activedescendant');
      }
    };
    const fill = () => {
      const all = palFind(entries, q.value);
      shown = all.slice(0, PAL_MAX);
      at = 0;
      list.innerHTML = shown.length
        ? shown.map((e, i) => `<li role="option" id="palO${i}" class="pal-o" data-i="${i}">${palLine(e)}</li>`).join('')
        : `<li class="pal-none quiet">${L('pal_none')}</li>`;
      box.querySelector('#palMore').textContent = all.length > PAL_MAX ? L('pal_more') : '';
      mark();
    };
    q.addEventListener('input', fill);
    q.addEventListener('keydown', (ev) => {
      if (ev.isComposing || ev.altKey || ev.ctrlKey || ev.metaKey) return;
      if ((ev.key === 'ArrowDown' || ev.key === 'ArrowUp') && shown.length) {
        ev.preventDefault();
        at = (at + (ev.key === 'ArrowDown' ? 1 : -1) + shown.length) % shown.length;
        mark();
      } else if (ev.key === 'Enter') {
        ev.preventDefault();
        if (shown[at]) close(shown[at]);
      }
    });
    // The field keeps the focus while the mouse picks a line.
    list.addEventListener('mousedown', (ev) => ev.preventDefault());
    list.addEventListener('click', (ev) => {
      const li = ev.target instanceof Element ? ev.target.closest('[data-i]') : null;
      if (li && shown[Number(li.dataset.i)]) close(shown[Number(li.dataset.i)]);
    });
    box.querySelector('[data-no]').addEventListener('click', () => close(null));
    fill();
  }).then((e) => {
    if (e) return palRun(e);
  }).catch((e) => {
    console.error(e);
    fail(e);
  });
}

// Runs a chosen entry.
async function palRun(e) {
  if (e.kind === 'section') return kbSection(e.top);
  if (e.kind === 'server') return kbServer(e.id, 'status');
  if (e.kind === 'tab') return kbServer(e.id, e.tab);
  if (e.kind === 'action') {
    if (!(await kbServer(e.id, null))) return;
    // The action's own button in the left card: it asks what a click asks.
    const b = document.querySelector(`#dLeft [data-act="gsAct"][data-a="${e.a}"]`);
    if (!b || b.disabled) return;
    b.focus();
    b.click();
    return;
  }
  if (e.go === 'lock') return kbLock();
  if (e.go === 'help') return kbHelp();
}

// ---- going places through the page's own controls ----------------------------

// The hidden twins: a control the page does not show at the moment (a tile
// of the list while a server is open, a section's tab while another one is
// drawn) is clicked as a hidden copy that stays in the document, so a
// question asked before the click goes on (unsaved edits) still finds it.
function kbTwin(actName, data) {
  let box = document.getElementById('kbTwins');
  if (!box) {
    box = document.createElement('div');
    box.id = 'kbTwins';
    box.hidden = true;
    document.body.appendChild(box);
  }
  box.textContent = '';
  const b = document.createElement('button');
  b.type = 'button';
  b.dataset.act = actName;
  for (const [k, v] of Object.entries(data)) b.dataset[k] = v;
  box.appendChild(b);
  return b;
}

// Clicks el and waits for a question that the click raised (such as the file
// editor's unsaved text) to be answered; true when done() holds afterwards.
async function kbClick(el, done) {
  const n = openDialogs.length;
  el.click();
  if (openDialogs.length > n) {
    while (openDialogs.length > n) await sleep(60);
    await sleep(0); // the answer's own handler goes first
  }
  return done();
}

// The servers section, server id open on tab (null: whatever tab it shows).
// False when the member turned back on the way or the server is gone.
async function kbServer(id, tab) {
  if (S.top !== 'servers' && !(await kbClick(kbTwin('nav', { top: 'servers' }), () => S.top === 'servers'))) return false;
  const open = () => S.top === 'servers' && S.view === 'detail' && S.sel === id && !!$('#dPane');
  if (!open() && !(await kbClick(kbTwin('gsOpen', { id }), open))) return false;
  if (tab && S.tab !== tab) {
    const b = document.querySelector(`#dTabs [data-tab="${tab}"]`);
    if (!b || !(await kbClick(b, () => open() && S.tab === tab))) return false;
  }
  const sel = document.querySelector('#dTabs .tab.sel');
  if (sel) sel.focus();
  return true;
}

async function kbSection(top) {
  const nav = document.querySelector(`#nav [data-top="${top}"]`);
  if (!nav) return;
  const ok = S.top === top || (await kbClick(nav, () => S.top === top));
  const now = ok && document.querySelector(`#nav [data-top="${top}"]`);
  if (now) now.focus();
}

function kbLock() {
  const b = $('#hLock');
  if (b) b.click();
}

// Back from a server's detail view to the list, the focus on its tile.
async function kbBack() {
  const b = $('#dBack');
  if (!b || S.top !== 'servers' || S.view !== 'detail') return;
  const id = S.sel;
  if (!(await kbClick(b, () => S.view === 'list'))) return;
  const tile = Array.from(document.querySelectorAll('#gsTiles .tile')).find((t) => t.dataset.id === id);
  if (tile) tile.focus();
}

// The tab bar that the tab keys move through: the server's tabs in the
// detail view, else the top sections.
function kbBar() {
  const d = $('#dTabs');
  if (S.top === 'servers' && S.view === 'detail' && d) return Array.from(d.querySelectorAll('.tab'));
  const nav = $('#nav');
  return nav && !nav.hidden ? Array.from(nav.querySelectorAll('.tab')) : [];
}

// Opens the tab at index i of the bar (step: relative to the selected one).
async function kbTab(i, step) {
  const tabs = kbBar();
  if (!tabs.length) return;
  const cur = tabs.findIndex((t) => t.classList.contains('sel'));
  const to = step ? (Math.max(cur, 0) + step + tabs.length) % tabs.length : i;
  const b = tabs[to];
  if (!b || to === cur) return;
  const detail = !!b.dataset.tab;
  const key = detail ? b.dataset.tab : b.dataset.top;
  const done = () => (detail ? S.tab === key : S.top === key);
  if (!(await kbClick(b, done))) return;
  const now = document.querySelector(detail ? `#dTabs [data-tab="${key}"]` : `#nav [data-top="${key}"]`);
  if (now) now.focus();
}

// ---- the help dialog ---------------------------------------------------------------

function kbKeys(...alts) {
  return alts.map((keys) => keys.map((k) => `<kbd>${k}</kbd>`).join('+')).join(' <span class="quiet">/</span> ');
}

function kbHelp() {
  if (openDialogs.length) return;
  const ctrl = L('kb_ctrl');
  const rows = [
    [kbKeys([ctrl, 'K'], ['⌘', 'K']), L('kb_pal')],
    [kbKeys(['Esc'], ['Alt', '←']), L('kb_back')],
    [kbKeys(['Alt', L('kb_pgdn')]), L('kb_next')],
    [kbKeys(['Alt', L('kb_pgup')]), L('kb_prev')],
    [kbKeys(['Alt', '1 … 9']), L('kb_nth')],
    [kbKeys(['←'], ['→']), L('kb_bar')],
    [kbKeys([ctrl, L('kb_shift'), 'L']), L('kb_lock')],
    [kbKeys(['?'], ['F1']), L('kb_help')],
    [kbKeys(['Esc']), L('kb_close')],
  ];
  const table = '<table class="kb-keys">' + rows.map(([k, t]) => `<tr><td>${k}</td><td>${t}</td></tr>`).join('') +
    `</table><p class="quiet small">${L('kb_fields')}</p>`;
  note(L('kb_t'), table);
}

// ---- the shortcuts -------------------------------------------------------------------

// True when the key goes into a field as typing.
function kbField(t) {
  if (!(t instanceof Element)) return false;
  if (t.isContentEditable) return true;
  if (t.tagName === 'TEXTAREA' || t.tagName === 'SELECT') return true;
  if (t.tagName !== 'INPUT') return false;
  return !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file'].includes(String(t.type).toLowerCase());
}

// A field whose text a step away would leave behind (empty ones lose nothing).
function kbHasText(t) {
  if (!kbField(t)) return false;
  if (t.isContentEditable) return t.textContent !== '';
  return t.tagName === 'SELECT' ? false : String(t.value) !== '';
}

// Which shortcut an event is, or ''. typing: the focus is in a field.
function kbWhich(ev, typing) {
  const k = String(ev.key || '');
  const low = k.toLowerCase();
  const mod = ev.ctrlKey || ev.metaKey;
  if (mod && !ev.altKey && !ev.shiftKey && low === 'k') return 'palette';
  if (k === 'Escape' && !mod && !ev.altKey && !ev.shiftKey) return 'escape';
  if (typing) return '';
  if (ev.ctrlKey && ev.shiftKey && !ev.altKey && !ev.metaKey && low === 'l') return 'lock';
  if (k === 'F1' && !mod && !ev.altKey) return 'help';
  if (k === '?' && !mod && !ev.altKey) return 'help';
  if (ev.altKey && !mod && !ev.shiftKey) {
    if (k === 'ArrowLeft') return 'back';
    if (k === 'PageDown') return 'next';
    if (k === 'PageUp') return 'prev';
    const m = /^Digit([1-9])$/.exec(String(ev.code || ''));
    if (m) return 'tab' + m[1];
  }
  return '';
}

document.addEventListener('keydown', (ev) => {
  // A dialog owns the keys while it stands; Escape was its own.
  if (ev.defaultPrevented || ev.isComposing || openDialogs.length) return;
  const typing = kbField(ev.target);
  const which = kbWhich(ev, typing);
  if (!which) return;
  const main = !!S.me && !$('#nav').hidden;
  if (which === 'escape') {
    if (kbHasText(ev.target) || !main || S.top !== 'servers' || S.view !== 'detail') return;
    ev.preventDefault();
    kbBack();
    return;
  }
  if (which === 'help') {
    ev.preventDefault();
    kbHelp();
    return;
  }
  if (which === 'lock') {
    if (!$('#hLock')) return;
    ev.preventDefault();
    kbLock();
    return;
  }
  if (!main) return;
  ev.preventDefault();
  if (which === 'palette') palOpen();
  else if (which === 'back') kbBack();
  else if (which === 'next') kbTab(0, 1);
  else if (which === 'prev') kbTab(0, -1);
  else kbTab(Number(which.slice(3)) - 1, 0);
});

// In a tab bar ←/→ (and Home/End) move the focus to the neighbouring tab;
// Enter or Space then opens it, as a click does.
document.addEventListener('keydown', (ev) => {
  if (ev.defaultPrevented || ev.altKey || ev.ctrlKey || ev.metaKey || ev.shiftKey) return;
  if (!['ArrowLeft', 'ArrowRight', 'Home', 'End'].includes(ev.key)) return;
  const t = ev.target instanceof Element && ev.target.getAttribute('role') === 'tab' ? ev.target : null;
  const bar = t && t.closest('[role=tablist]');
  if (!bar) return;
  const tabs = Array.from(bar.querySelectorAll('[role=tab]')).filter((x) => !x.disabled && x.closest('[role=tablist]') === bar);
  const i = tabs.indexOf(t);
  if (i < 0) return;
  const n = tabs.length;
  const to = ev.key === 'Home' ? 0 : ev.key === 'End' ? n - 1 : (i + (ev.key === 'ArrowRight' ? 1 : -1) + n) % n;
  ev.preventDefault();
  tabs[to].focus();
});
