'use strict';
// prefix: set
// also: settingsPane
// The settings tab: one input per setting definition of the server's
// template, grouped and searchable, the join gate, and saving. Save sends
// only what the member changed: an input still showing what it showed when
// drawn is left out, whatever its normalised form would be, so untouched
// lists with blanks or comments, padded texts and choices or switches whose
// stored value is withheld or missing never restart a running server.

S.setRev = undefined; // the template revision the pane was drawn with
S.setGrp = ''; // the selected group sub-tab, "" for all
S.setPane = null; // the open settings pane's state

// A list as the member typed it, as the service stores it: "//" starts a
// comment to the end of its line; items are separated by line breaks,
// blanks, commas or semicolons; empty items are dropped.
function setListValue(text) {
  return String(text == null ? '' : text)
    .split(/\r\n|\r|\n/)
    .map((l) => { const i = l.indexOf('//'); return i < 0 ? l : l.slice(0, i); })
    .join(' ')
    .split(/[\s,;]+/)
    .filter((x) => x)
    .join(',');
}

// A stored list as the text area shows it: one item per line.
function setListText(v) {
  return String(v == null ? '' : v).split(',').map((x) => x.trim()).filter((x) => x).join('\n');
}

// The value to send for an input's raw value (a boolean for "bool").
function setSendValue(kind, raw) {
  if (kind === 'bool') return raw ? '1' : '0';
  if (kind === 'choice') return String(raw);
  if (kind === 'list') return setListValue(raw);
  return String(raw).trim();
}

// The changed settings: entries are {key, kind, raw, raw0, disabled}, raw0
// being what the input showed when drawn; cur is the record's settings.
function setChanges(entries, cur) {
  const out = {};
  for (const e of entries) {
    if (e.disabled || e.raw === e.raw0) continue;
    const v = setSendValue(e.kind, e.raw);
    const now = cur && Object.prototype.hasOwnProperty.call(cur, e.key) && cur[e.key] != null ? String(cur[e.key]) : '';
    if (v !== now) out[e.key] = v;
  }
  return out;
}

// The group a definition is filtered by.
function setGroupOf(d) {
  return defGroup(d) || L('set_general');
}

// True when every word of the search occurs in the item's search text.
function setMatch(text, words) {
  return words.every((w) => text.includes(w));
}

function setWords(q) {
  return String(q).trim().toLowerCase().split(/\s+/).filter((w) => w);
}

function setInput(d, i, v) {
  const id = 'set_' + i;
  const dis = d.editable ? '' : ' disabled';
  const key = ` data-key="${esc(d.key)}"`;
  const label = esc(defLabel(d));
  v = v == null ? '' : String(v);
  switch (d.kind) {
    case 'bool':
      return `<label class="chk"><input type="checkbox" id="${id}"${key} spellcheck="false"${v === '1' ? ' checked' : ''}${dis}> ${label}</label>`;
    case 'choice': {
      const choices = Array.isArray(d.choices) ? d.choices.map(String) : [];
      let opts = d.default == null || d.default === '' ? `<option value="">${L('choice_none')}</option>` : '';
      choices.forEach((c, j) => {
        opts += `<option value="${esc(c)}"${c === v ? ' selected' : ''}>${esc(choiceName(d, j) || c)}</option>`;
      });
      return `<label for="${id}">${label}</label><select id="${id}"${key} spellcheck="false"${dis}>${opts}</select>`;
    }
    case 'list':
      return `<label for="${id}">${label}</label><textarea id="${id}"${key} rows="3" spellcheck="false"${dis}>${esc(setListText(v))}</textarea>`;
    case 'password':
      return `<label for="${id}">${label}</label><input type="password" id="${id}"${key} autocomplete="new-password" spellcheck="false" value="${esc(v)}"${dis}>`;
    case 'number':
      return `<label for="${id}">${label}</label><input type="number" id="${id}"${key} spellcheck="false" value="${esc(v)}"${dis}>`;
    default:
      return `<label for="${id}">${label}</label><input type="text" id="${id}"${key} autocomplete="off" spellcheck="false" value="${esc(v)}"${dis}>`;
  }
}

// The raw value of an input: checked state for a checkbox, else its text.
function setRaw(el) {
  return el.type === 'checkbox' ? el.checked : el.value;
}

definePane('settings', {
  open: setOpen,
  live: settingsLive,
  leaves: ['setReload'],
  unsaved: () => setDirty(S.setPane),
  discard() {
    if (S.setPane) S.setPane.dropped = true;
  },
  close() {
    const p = S.setPane;
    if (setDirty(p) && !p.dropped) keepDraft('settings/' + p.gid, { rev: S.setRev, vals: setEdited(p) });
    endPane(p);
  },
});

// The inputs the member changed: key → raw value.
function setEdited(p) {
  const out = {};
  for (const it of p.items) if (!it.input.disabled && setRaw(it.input) !== it.raw0) out[it.d.key] = setRaw(it.input);
  return out;
}

function setDirty(p) {
  return wanted(p) && Object.keys(setEdited(p)).length > 0;
}

function settingsPane(g, el) {
  return openPane('settings', g, el);
}

function setOpen(g, pane) {
  const defs = (Array.isArray(g.defs) ? g.defs : []).filter((d) => d && typeof d === 'object');
  const vals = g.settings && typeof g.settings === 'object' ? g.settings : {};
  S.setRev = g.recipeRev;
  const groups = [];
  for (const d of defs) if (!groups.includes(setGroupOf(d))) groups.push(setGroupOf(d));
  if (!groups.includes(S.setGrp)) S.setGrp = '';
  const search = defs.length > 8;
  const anyEdit = defs.some((d) => d.editable);
  const anyRO = defs.some((d) => !d.editable);

  let h = '<div id="setNotice"></div>';
  if (has(g, 'do.settings')) {
    h += '<div class="box door">' +
      `<label class="chk"><input type="checkbox" id="setDoor" data-act="setDoor" data-id="${esc(g.id)}"${g.wltOnly ? ' checked' : ''}> <b>${L('door_on')}</b></label>` +
      `<p class="quiet small" id="setDoorT">${L('door_t')}</p></div>`;
  }
  if (search) {
    h += `<input type="search" id="setQ" class="setq" placeholder="${esc(L('set_search'))}" autocomplete="off" spellcheck="false">`;
    if (groups.length > 1) {
      h += '<div class="subtabs" id="setTabs" role="tablist">' +
        `<button class="tab" role="tab" data-act="setGrp" data-g="">${L('set_all')}</button>` +
        groups.map((gr) => `<button class="tab" role="tab" data-act="setGrp" data-g="${esc(gr)}">${esc(gr)}</button>`).join('') + '</div>';
    }
  }
  h += '<div class="sets" id="setList">';
  let last = '';
  defs.forEach((d, i) => {
    const grp = defGroup(d);
    if (grp && grp !== last) {
      h += `<div class="sgh" data-head="${esc(setGroupOf(d))}">${esc(grp)}</div>`;
      last = grp;
    }
    const hint = defHint(d);
    h += `<div class="sitem${d.editable ? '' : ' ro'}" data-i="${i}">${setInput(d, i, vals[d.key])}` +
      (hint ? `<div class="quiet small">${esc(hint)}</div>` : '') + '</div>';
  });
  h += `</div><p class="quiet" id="setNohit" hidden>${L('set_nohit')}</p>`;
  if (anyEdit) {
    h += `<p class="note">${L('set_note')}</p>` +
      `<button class="btn primary" id="setSave" data-act="setSave" data-id="${esc(g.id)}"${g.busy ? ' disabled' : ''}>${L('save')}</button>` +
      '<div id="setMsg" role="status"></div>';
  }
  h += `<p class="quiet small">🔒 ${L('locked_note')}${anyRO ? ' · ' + L('set_ro') : ''}</p>`;
  pane.innerHTML = h;

  // What each input shows now is the mark of "untouched": read back from the
  // document, after the browser's own clean-up of the values.
  const items = [];
  for (const el of pane.querySelectorAll('.sitem')) {
    const d = defs[Number(el.dataset.i)];
    const input = el.querySelector('[data-key]');
    items.push({
      d, el, input, raw0: setRaw(input), g: setGroupOf(d),
      s: [defLabel(d), defHint(d), String(d.key == null ? '' : d.key), setGroupOf(d)].join(' ').toLowerCase(),
    });
  }
  const p = paneState('setPane', pane, {
    gid: g.id, pane, items, stale: false,
    notice: pane.querySelector('#setNotice'),
    save: pane.querySelector('#setSave'),
    msg: pane.querySelector('#setMsg'),
    q: pane.querySelector('#setQ'),
    tabs: pane.querySelector('#setTabs'),
    heads: Array.from(pane.querySelectorAll('.sgh')),
    nohit: pane.querySelector('#setNohit'),
  });
  // Values typed before a lock come back into their inputs (same template only).
  const kept = takeDraft('settings/' + g.id);
  if (kept && kept.rev === g.recipeRev) {
    for (const it of items) {
      if (!Object.prototype.hasOwnProperty.call(kept.vals, it.d.key) || it.input.disabled) continue;
      if (it.input.type === 'checkbox') it.input.checked = !!kept.vals[it.d.key];
      else it.input.value = kept.vals[it.d.key];
    }
  }
  if (p.q) p.q.addEventListener('input', () => setFilter(p));
  // The saved note speaks of the values saved; editing again outdates it.
  if (p.msg) pane.querySelector('#setList').addEventListener('input', () => { p.msg.innerHTML = ''; });
  setFilter(p);
}

// Shows the inputs that match the search, or else the selected group.
// A group chosen on another server's sub-tabs counts only where this pane
// offers them too: without them nothing could bring the other groups back.
function setFilter(p) {
  const words = p.q ? setWords(p.q.value) : [];
  const grp = p.tabs ? S.setGrp : '';
  const byGroup = !words.length && grp !== '';
  const shownGroups = new Set();
  let any = false;
  for (const it of p.items) {
    const show = words.length ? setMatch(it.s, words) : !grp || it.g === grp;
    it.el.hidden = !show;
    if (show) {
      any = true;
      shownGroups.add(it.g);
    }
  }
  // A heading stands only over shown inputs, and not inside one group.
  for (const hd of p.heads) hd.hidden = byGroup || !shownGroups.has(hd.dataset.head);
  if (p.tabs) {
    for (const b of p.tabs.children) {
      const sel = !words.length && b.dataset.g === S.setGrp;
      b.classList.toggle('sel', sel);
      b.setAttribute('aria-selected', String(sel));
    }
  }
  p.nohit.hidden = any;
}

act('setGrp', (el) => {
  const p = S.setPane;
  if (!wanted(p)) return;
  S.setGrp = el.dataset.g;
  if (p.q) p.q.value = '';
  setFilter(p);
});

// Called by the detail view's live refresh: the template notice once a
// newer revision arrives, and the save button following the busy flag.
function settingsLive(g) {
  const p = S.setPane;
  if (!wanted(p) || p.gid !== g.id) return;
  if (g.recipeRev !== S.setRev && !p.stale) {
    p.stale = true;
    p.notice.innerHTML = `<div class="note err">${L('set_tpl_new', esc(g.recipeRev))}` +
      `<div class="row"><button class="btn" data-act="setReload">${L('set_reload')}</button></div></div>`;
  }
  if (p.save && !p.saving) p.save.disabled = !!g.busy || p.stale;
}

act('setReload', () => {
  S.drawn = '';
  drawDetail();
});

act('setSave', async (el) => {
  const p = S.setPane;
  if (!wanted(p) || p.stale || p.saving) return;
  const rec = gsRec(p.gid);
  const entries = p.items.map((it) => ({
    key: String(it.d.key), kind: it.d.kind, raw: setRaw(it.input), raw0: it.raw0, disabled: it.input.disabled,
  }));
  const changes = setChanges(entries, rec && rec.settings);
  if (!Object.keys(changes).length) return;
  p.saving = true;
  p.msg.innerHTML = '';
  working(el, true);
  let r;
  try {
    r = await goCallOp('gs.set', { id: p.gid, settings: changes });
  } catch (e) {
    return fail(e);
  } finally {
    p.saving = false;
    working(el, false);
    const now = gsRec(p.gid);
    el.disabled = !!(now && now.busy) || p.stale;
  }
  // What was sent is the new baseline: it is saved, not unsaved work, while
  // anything typed during the call still counts as changed.
  p.items.forEach((it, i) => { it.raw0 = entries[i].raw; });
  if (r && r.job) followJob(p.gid, r.job);
  // Without a job (a stopped server takes the values as they are) nothing
  // else would tell the member that the values went through.
  else if (wanted(p)) p.msg.innerHTML = `<div class="note ok">${L('set_saved')}</div>`;
});

act('setDoor', async (el) => {
  const id = el.dataset.id;
  const on = el.checked;
  const p = S.setPane;
  el.disabled = true;
  try {
    await goCallOp('gs.door.set', { id, on });
  } catch (e) {
    el.checked = !on;
    el.disabled = false;
    return fail(e);
  }
  el.disabled = false;
  const rec = gsRec(id);
  if (rec) rec.wltOnly = on;
  // The note belongs to the pane that asked, not to whatever pane stands now.
  const t = wanted(p) ? p.pane.querySelector('#setDoorT') : null;
  if (t) t.innerHTML = `${L(on ? 'door_saved_on' : 'door_saved_off')} ${L('door_t')}`;
});
