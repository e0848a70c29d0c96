'use strict';
// The pane contract. The detail view and the top sections know their panes
// only through PANES:
//
//   definePane(name, { open(g, el), live(g), close() })
//
// open draws the pane for server record g (null for a top section such as
// "team") into el; live, optional, takes a poll's fresh record without
// redrawing anything the member is using; close ends the pane's timers and
// marks its answers in flight as unwanted. The shell closes the open pane
// whenever it leaves it: a tab or server switch, back, lock, a language
// redraw, another section. A tab and a top section of the same name are the
// same pane ("log": a server's log with g, the community's with null).
//
// A pane keeps its state in one member of S, made by paneState in open (a
// pane that keeps data across tab switches hands the old state's fields
// over). After every await it asks wanted(st) and drops an answer that
// comes too late. What a pane takes from outside its own element — timers
// (paneTimer), listeners on the document, the window or the frame (paneOn),
// observers (paneObserver) — goes through its state and ends with it: the
// shell ends every state the pane made when it closes the pane, so a close()
// that forgets one leaves nothing running and nothing holding the old view.

const PANES = Object.create(null);

function definePane(name, pane) {
  if (Object.prototype.hasOwnProperty.call(PANES, name)) throw new Error('pane defined twice: ' + name);
  if (!pane || typeof pane.open !== 'function') throw new Error('pane without open: ' + name);
  PANES[name] = pane;
}

S.pane = null; // the open pane: { name, gid, keys: the members of S its states live in }

// Closes the open pane and opens the named one; false when no such pane is
// loaded (nothing is drawn then).
function openPane(name, g, el) {
  closePane();
  const P = PANES[name];
  if (!P) return false;
  S.pane = { name, gid: g ? g.id : '', keys: new Set() };
  P.open(g, el);
  return true;
}

function closePane() {
  const cur = S.pane;
  if (!cur) return;
  S.pane = null;
  const P = PANES[cur.name];
  try {
    if (P && P.close) P.close();
  } catch (e) {
    console.error(e); // a pane that fails to close must not keep the shell from going on
  }
  // After close(), which may still read its state (drafts kept over a lock).
  for (const key of cur.keys) endPane(S[key]);
}

// A poll's fresh record for the open pane of that server.
function livePane(g) {
  const cur = S.pane;
  const P = cur && PANES[cur.name];
  if (P && P.live && g && cur.gid === g.id) P.live(g);
}

// A fresh state for a pane drawn into el, stored as S[key]; `kept` holds
// fields carried over from an earlier state. The state it replaces ends.
function paneState(key, el, kept) {
  const st = Object.assign({}, kept, { paneKey: key, el, open: true, timers: new Set(), offs: [] });
  endPane(S[key]);
  S[key] = st;
  if (S.pane) S.pane.keys.add(key);
  return st;
}

// True while an answer for this state is still wanted: the pane is open, its
// state current and its element still in the document.
function wanted(st) {
  return !!st && st.open === true && S[st.paneKey] === st && !!st.el && st.el.isConnected === true;
}

// A timer that belongs to the pane: it runs only while the pane is wanted and
// ends with it.
function paneTimer(st, fn, ms) {
  const id = setTimeout(() => {
    st.timers.delete(id);
    if (wanted(st)) fn();
  }, ms);
  st.timers.add(id);
  return id;
}

// A listener on something that outlives the pane (the document, the window,
// an element of the frame): removed when the pane's state ends. Listeners on
// the pane's own element need none of this; they go with the element.
function paneOn(st, target, type, fn, opts) {
  target.addEventListener(type, fn, opts);
  st.offs.push(() => target.removeEventListener(type, fn, opts));
}

// An observer of the pane's elements (intersection, resize, mutation):
// disconnected when the pane's state ends, as it would otherwise keep them.
function paneObserver(st, observer) {
  st.offs.push(() => observer.disconnect());
  return observer;
}

// Ends a pane's state: its timers stop, its listeners and observers go, and
// its late answers are dropped. The state stays in S for what the pane's
// next opening takes over (a folder, a draft), but lets go of its elements:
// one of them would keep the whole old view alive, detail card and all.
// Ending it twice does nothing more.
function endPane(st) {
  if (!st || !st.timers) return;
  st.open = false;
  for (const id of st.timers) clearTimeout(id);
  st.timers.clear();
  const offs = st.offs || [];
  st.offs = [];
  for (const off of offs) {
    try {
      off();
    } catch (e) {
      console.error(e);
    }
  }
  for (const k of Object.keys(st)) if (typeof Node === 'function' && st[k] instanceof Node) st[k] = null;
}
