'use strict';
// Server jobs: following a job in its server's left card (followJob), waiting
// for one from a pane (waitJob), and reading their progress lines.

const JOB_MS = 1200;

// A "PROGRESS pct step words…" line as {pct, step}; null for any other line.
// The step text is the catalogue's "step_" text, else the line's own words.
function jobProgress(line) {
  if (typeof line !== 'string' || !line.startsWith('PROGRESS ')) return null;
  const f = line.split(' ');
  const pct = parseInt(f[1], 10);
  const key = 'step_' + (f[2] || '');
  return { pct: Number.isFinite(pct) ? pct : 0, step: hasText(key) ? T[LANG][key] : f.slice(3).join(' ') };
}

// The last progress line of a job reply, or null.
function lastProgress(lines) {
  if (!Array.isArray(lines)) return null;
  for (let i = lines.length - 1; i >= 0; i--) if (jobProgress(lines[i])) return lines[i];
  return null;
}

// Takes a job reply into a job state.
function jobRead(j, r) {
  r = r && typeof r === 'object' ? r : {};
  j.done = !!r.done;
  j.ok = !!r.ok;
  const err = LANG === 'en' && r.errorEn ? r.errorEn : r.error;
  j.error = err == null ? '' : String(err);
  const last = lastProgress(r.lines);
  if (last != null) {
    const p = jobProgress(last);
    j.pct = p.pct;
    j.step = p.step;
  }
  return j;
}

function jobHTML(j) {
  if (!j) return '';
  let h = '<div class="job">';
  if (!j.done && j.pct != null) {
    const p = Math.min(100, Math.max(0, j.pct));
    h += `<div class="jbar"><i style="width:${p}%"></i></div><div class="small">${esc(j.pct)} % · ${esc(j.step)}</div>`;
  }
  if (j.done) h += j.ok ? `<div class="note ok">${L('job_ok')}</div>` : `<div class="note err">${L('job_err', esc(j.error))}</div>`;
  else h += `<p class="quiet small">${L('job_in_console')}</p>`;
  return h + '</div>';
}

// Follows a job in its server's left card until it ends or a newer job of
// the same server replaces it. Locking the page ends the following quietly.
async function followJob(gid, id) {
  const j = { id, pct: null, step: '', done: false, ok: false, error: '' };
  S.jobs[gid] = j;
  const epoch = S.epoch;
  const current = () => S.jobs[gid] === j && S.epoch === epoch;
  const show = () => {
    if (detailShows(gid)) drawDetail();
  };
  show();
  while (!j.done && current()) {
    try {
      jobRead(j, await goCallOp('job', id));
    } catch (e) {
      if (!current()) break;
      j.done = true;
      j.ok = false;
      j.error = errText(e);
    }
    if (!current()) break;
    show();
    if (!j.done) await sleep(JOB_MS);
  }
  if (S.epoch !== epoch && S.jobs[gid] === j) delete S.jobs[gid];
  else if (j.done && S.epoch === epoch) callPane('notifyJob', gid, j);
  return j;
}

// Polls a job until it is done and answers its last reply; onStep gets the
// last progress line of every reply. A failed poll ends it as failed.
async function waitJob(id, onStep) {
  for (;;) {
    let r;
    try {
      r = await goCallOp('job', id);
    } catch (e) {
      return { done: true, ok: false, error: errText(e), lines: [] };
    }
    r = r && typeof r === 'object' ? r : {};
    const last = lastProgress(r.lines);
    if (last != null && onStep) onStep(last);
    if (r.done) return r;
    await sleep(JOB_MS);
  }
}
