'use strict';
// Start of the page: ask the host for the access state and draw.
const S = { st: null };

async function boot() {
  try {
    S.st = await goState();
    document.getElementById('app').textContent = 'Zandrel ' + S.st.version;
    document.documentElement.dataset.ready = '1';
  } catch (e) {
    document.getElementById('app').textContent = String(e && e.message || e);
  }
}

document.addEventListener('DOMContentLoaded', boot);
