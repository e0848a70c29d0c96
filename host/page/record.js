'use strict';
// The server record, the one shared description of a game server that the
// list, the detail view and every server pane read: lookups in the latest
// list, its address and state, the icon box, and the texts of its setting
// definitions. Shared by all server panes, so its names carry no prefix.

// The one way to the management service.
function goCallOp(op, params) {
  return hostCall('goCall', op, params === undefined ? null : params);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The record of a server in the latest list.
function gsRec(id) {
  return S.list.find((g) => g && g.id === id) || null;
}

function gsName(g) {
  return (g && (g.label || g.id)) || '';
}

function gsRunning(g) {
  return !!g && (g.state === 'running' || g.state === 'starting');
}

function gsAddr(g) {
  const host = (S.acc && S.acc.host) || '';
  return host + ':' + (g.port == null ? '' : g.port);
}

// The icon box, filled with the server's colour at low opacity.
function iconBox(g) {
  const c = typeof g.color === 'string' && /^#[0-9a-fA-F]{6}$/.test(g.color) ? ` style="background:${g.color}22"` : '';
  return `<span class="gicon"${c}>${bidi(g.icon || '🎮')}</span>`;
}

// The ports text (markup); it breaks only between its comma-separated parts,
// never inside a range such as 26911–26913/udp.
function gsPorts(g) {
  const parts = String(g.ports == null ? '' : g.ports).split(/,\s*/);
  return parts.map((p) => `<span class="nb">${esc(p)}</span>`).join(', ');
}

function playersText(g) {
  return Number(g.players) < 0 ? '–' : esc(g.players);
}

function ramPct(live) {
  const max = Number(live.memMax) || 0;
  return max ? ((Number(live.memUsed) || 0) / max) * 100 : 0;
}

// ---- texts of setting definitions ------------------------------------------

function defLabel(d) {
  if (LANG === 'en') return String(d.labelEn || d.label || d.key || '');
  return String(d.label || d.key || '');
}

function defHint(d) {
  return String((LANG === 'en' && d.hintEn) || d.hint || '');
}

function defGroup(d) {
  return String((LANG === 'en' && d.groupEn) || d.group || '');
}

// The display name of a definition's choice number i, or "" when it has none.
function choiceName(d, i) {
  const de = Array.isArray(d.choiceLabels) ? d.choiceLabels : [];
  const en = Array.isArray(d.choiceLabelsEn) ? d.choiceLabelsEn : [];
  const name = LANG === 'en' && en[i] != null && en[i] !== '' ? en[i] : de[i];
  return name == null ? '' : String(name);
}

// What the service shows in place of a value withheld from the member.
const SECRET = '••••••';
