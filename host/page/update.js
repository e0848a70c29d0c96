'use strict';
// The update offer: the header's update button, the update dialog with its
// progress, and the screen of a required update. Checks fail silently.

async function checkUpdate() {
  clearTimeout(S.updTimer);
  S.updTimer = setTimeout(checkUpdate, 3 * 60 * 1000);
  let u;
  try {
    u = await hostCall('goUpdateInfo');
  } catch (e) {
    return null;
  }
  S.upd = u && u.newer ? u : null;
  const btn = $('#hUpd');
  if (!S.upd) {
    btn.hidden = true;
    return null;
  }
  if (!btn.disabled) btn.textContent = L('upd_btn', u.version); // a disabled one shows the running update
  btn.hidden = false;
  return u;
}

act('upd', () => updateDlg());

function updateDlg() {
  const u = S.upd;
  if (!u) return;
  return dialog(`<h3>${L(u.required ? 'upd_req' : 'upd_t')}</h3>
<p class="quiet">${L('upd_q', esc(u.mine), esc(u.version))}</p>
<div id="upErr"></div>
<div class="buttons"><button class="btn" data-no>${L('cancel')}</button><button class="btn primary" id="upGo">${L('upd_go')}</button></div>`,
  (box, close) => {
    const go = box.querySelector('#upGo');
    const cancel = box.querySelector('[data-no]');
    cancel.addEventListener('click', () => close(false));
    go.addEventListener('click', async () => {
      const head = $('#hUpd');
      go.disabled = true;
      cancel.disabled = true;
      head.disabled = true;
      go.textContent = L('upd_load', 0);
      box.querySelector('#upErr').innerHTML = '';
      try {
        await hostCall('goUpdateRun');
      } catch (e) {
        box.querySelector('#upErr').innerHTML = errNote(e);
        go.disabled = false;
        cancel.disabled = false;
        head.disabled = false;
        go.textContent = L('upd_go');
        checkUpdate();
        return;
      }
      go.textContent = L('upd_restart');
      cancel.textContent = L('upd_restart');
    });
  });
}

// Called by the host while the update loads, with a whole percentage.
function updProgress(p) {
  const text = L('upd_load', p);
  const go = $('#upGo');
  if (go && go.disabled) go.textContent = text;
  const head = $('#hUpd');
  if (head && head.disabled) head.textContent = text;
}

function drawRequired() {
  hideNav();
  const u = S.upd || {};
  showMain(`<div class="card center">
<h2>⬆ ${L('upd_req')}</h2>
<p class="quiet">${L('upd_req_t', esc(u.mine), esc(u.version))}</p>
<button class="updbtn" id="rqGo" data-act="upd">${L('upd_go')}</button>
</div>`);
}
