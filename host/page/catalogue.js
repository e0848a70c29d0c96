'use strict';
// The text catalogue: every text the page draws itself, in German and English,
// addressed by short keys. Both tables hold the same keys in the same order,
// and each key's two texts use the same placeholders "{0}" … "{9}". Texts are
// trusted markup (a few hold <b>); whatever comes from the member or the
// service is escaped by the caller before it is passed in as an argument.
// The German texts speak to the member as "du".
//
// The texts themselves live beside their panes (<pane>.texts.js), German and
// English side by side, and come in through addTexts. Panes are written in
// parallel, so a key that two files claim is refused when the page loads
// instead of one text silently replacing the other.
const T = { de: {}, en: {} };

const ownKey = (o, k) => o != null && Object.prototype.hasOwnProperty.call(o, k);

// The keys that hold a map from a sub-key to a text instead of a text (the
// guard panel's names and hints, read through LO).
const TEXT_MAPS = ['gd_list_names', 'gd_list_hints', 'gd_cmd_names', 'gd_right_names', 'gd_bg_names'];

const isText = (v) => typeof v === 'string' && v !== '';
const isTextMap = (v) => v != null && typeof v === 'object' && !Array.isArray(v) && Object.values(v).every(isText);

// Registers a pane's texts: table maps each key to [german, english], two
// texts, or two maps for a map key. Throws, naming the key, on a key already
// defined or a malformed pair; then nothing of the table is taken, so a
// refused file leaves no half of itself behind.
function addTexts(table) {
  const entries = Object.entries(table);
  for (const [key, pair] of entries) {
    if (ownKey(T.de, key) || ownKey(T.en, key)) throw new Error(`text key "${key}" is defined twice`);
    const ok = TEXT_MAPS.includes(key) ? isTextMap : isText;
    if (!Array.isArray(pair) || pair.length !== 2 || !ok(pair[0]) || !ok(pair[1])) {
      throw new Error(`text key "${key}" needs [german, english]: two ${ok === isText ? 'texts' : 'maps of texts'}`);
    }
  }
  for (const [key, [de, en]] of entries) {
    T.de[key] = de;
    T.en[key] = en;
  }
}

// The page's language, "de" or "en": first from the document the host
// assembled, then from the access state, then from the header's switch.
let LANG = document.documentElement.lang === 'en' ? 'en' : 'de';

// Sets LANG and keeps the document's own language in step with it (read by
// assistive technology, and by the browser transport for its messages).
function setLang(code) {
  LANG = code === 'en' ? 'en' : 'de';
  document.documentElement.lang = LANG;
}

// True when the current language's table holds a text under key.
function hasText(key) {
  return ownKey(T[LANG], key) && typeof T[LANG][key] === 'string';
}

// The text under key in the current language with "{d}" replaced by argument
// d (missing, undefined and null give ""); a key the catalogue lacks yields
// the key itself. Braces around anything but one digit stay as they are.
function L(key, ...args) {
  const text = hasText(key) ? T[LANG][key] : String(key);
  return text.replace(/\{(\d)\}/g, (_, d) => (args[d] == null ? '' : String(args[d])));
}

// L for a key built from outside data (a state, a permission): the
// catalogue's text, or else the key itself escaped, so it is safe as markup.
function tx(key) {
  return hasText(key) ? T[LANG][key] : esc(key);
}

// The map stored under key: the current language's, else the German, else {}.
function LO(key) {
  for (const lang of [LANG, 'de']) {
    const v = ownKey(T[lang], key) ? T[lang][key] : null;
    if (v && typeof v === 'object') return v;
  }
  return {};
}

// A service record's text in the page's language: the plain field in German,
// its "En" twin in English. Each caller decides what an empty twin shows.
function twin(rec, field) {
  if (!rec) return '';
  const v = LANG === 'en' ? rec[field + 'En'] : rec[field];
  return v == null ? '' : v;
}

// The locale for dates, times and grouped numbers.
function locale() {
  return LANG === 'de' ? 'de-DE' : 'en-GB';
}
