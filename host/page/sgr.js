'use strict';
// Colours in game output. Many game servers colour their console lines with
// terminal escape sequences; the console shows the colour and bold ones
// (SGR: ESC [ … m) and strips every other sequence, so what is left is the
// plain text the member reads, marks, filters, searches and copies.

// ESC [ params intermediates final (CSI), ESC ] … BEL or ESC \ (OSC),
// ESC intermediates final (a character set and the like), or a lone ESC.
const CON_ESC = /\x1b(?:\[([0-9;:?<=>]*)[ -/]*([@-~])|\][^\x07\x1b]*(?:\x07|\x1b\\)?|[ -/]*[0-~]|)/g;

// The plain text of a line and, when it carries colour or bold, its styled
// pieces: [{ t, fg, bg, b }] with fg and bg 0–15 (or -1 for the default).
function conSgr(line) {
  const s = String(line);
  if (s.indexOf('\x1b') < 0) return { plain: s, segs: null };
  let fg = -1;
  let bg = -1;
  let b = false;
  let styled = false;
  const segs = [];
  let plain = '';
  let last = 0;
  const push = (t) => {
    if (!t) return;
    plain += t;
    const prev = segs[segs.length - 1];
    if (prev && prev.fg === fg && prev.bg === bg && prev.b === b) prev.t += t;
    else segs.push({ t, fg, bg, b });
    if (fg >= 0 || bg >= 0 || b) styled = true;
  };
  CON_ESC.lastIndex = 0;
  let m;
  while ((m = CON_ESC.exec(s))) {
    push(s.slice(last, m.index));
    last = m.index + m[0].length;
    if (m[2] !== 'm' || /[?<=>]/.test(m[1])) continue;
    const codes = m[1] === '' ? [0] : m[1].split(/[;:]/).map((x) => (x === '' ? 0 : Number(x)));
    for (let i = 0; i < codes.length; i++) {
      const c = codes[i];
      if (c === 0) {
        fg = -1;
        bg = -1;
        b = false;
      } else if (c === 1) b = true;
      else if (c === 22) b = false;
      else if (c >= 30 && c <= 37) fg = c - 30;
      else if (c >= 90 && c <= 97) fg = c - 90 + 8;
      else if (c === 39) fg = -1;
      else if (c >= 40 && c <= 47) bg = c - 40;
      else if (c >= 100 && c <= 107) bg = c - 100 + 8;
      else if (c === 49) bg = -1;
      else if (c === 38 || c === 48) {
        // 256 colours (5;n) or true colour (2;r;g;b), brought to the nearest of the 16.
        let n = -1;
        if (codes[i + 1] === 5) {
          n = conColour256(codes[i + 2]);
          i += 2;
        } else if (codes[i + 1] === 2) {
          n = conNearest(codes[i + 2], codes[i + 3], codes[i + 4]);
          i += 4;
        } else {
          break; // malformed: the rest of this sequence means nothing
        }
        if (c === 38) fg = n;
        else bg = n;
      }
      // every other code (italic, underline, blink, …) is dropped
    }
  }
  push(s.slice(last));
  return { plain, segs: styled ? segs : null };
}

// The 16 colours' RGB values, as a terminal with a dark background shows them.
const CON_RGB = [
  [0, 0, 0], [205, 49, 49], [13, 188, 121], [229, 229, 16], [36, 114, 200], [188, 63, 188], [17, 168, 205], [229, 229, 229],
  [102, 102, 102], [241, 76, 76], [35, 209, 139], [245, 245, 67], [59, 142, 234], [214, 112, 214], [41, 184, 219], [255, 255, 255],
];

function conNearest(r, g, b) {
  if (![r, g, b].every((v) => Number.isFinite(v))) return -1;
  let best = -1;
  let dist = Infinity;
  CON_RGB.forEach(([R, G, B], i) => {
    const d = (R - r) ** 2 + (G - g) ** 2 + (B - b) ** 2;
    if (d < dist) {
      dist = d;
      best = i;
    }
  });
  return best;
}

function conColour256(n) {
  if (!Number.isInteger(n) || n < 0 || n > 255) return -1;
  if (n < 16) return n;
  if (n >= 232) {
    const v = 8 + (n - 232) * 10;
    return conNearest(v, v, v);
  }
  const k = n - 16;
  const lv = (x) => (x ? 55 + x * 40 : 0);
  return conNearest(lv(Math.floor(k / 36)), lv(Math.floor(k / 6) % 6), lv(k % 6));
}

// Text for markup between tags: only &, < and > need escaping there.
function conEscText(t) {
  return /[&<>]/.test(t) ? t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;') : t;
}

// The markup of styled pieces: the text escaped, colours as classes.
function conSegsHTML(segs) {
  let h = '';
  for (const g of segs) {
    const cls = (g.fg >= 0 ? ' af' + g.fg : '') + (g.bg >= 0 ? ' abg' + g.bg : '') + (g.b ? ' abold' : '');
    h += cls ? `<span class="${cls.slice(1)}">${conEscText(g.t)}</span>` : conEscText(g.t);
  }
  return h;
}
