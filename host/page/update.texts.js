'use strict';
// Texts of the self-update: the offer, its dialog and progress, the required update.
addTexts({
  upd_btn: ["⬆ Update {0} verfügbar", "⬆ Update {0} available"],
  upd_t: ["Zandrel aktualisieren", "Update Zandrel"],
  upd_q: [
    "Version {1} ist auf dem Server, du hast {0}. Zandrel lädt sie, prüft sie und startet neu – deine Daten und dein Zugang bleiben.",
    "Version {1} is on the server, you have {0}. Zandrel loads it, checks it and restarts – your data and your access stay.",
  ],
  upd_go: ["Jetzt aktualisieren", "Update now"],
  upd_load: ["Lädt … {0} %", "Loading … {0} %"],
  upd_restart: ["Fertig – Zandrel startet neu …", "Done – Zandrel restarts …"],
  upd_req: ["Pflicht-Update", "Required update"],
  upd_req_t: [
    "Diese Version ({0}) ist zu alt. QUENDO hat ein Pflicht-Update ({1}) bereitgestellt – erst danach geht es weiter.",
    "This version ({0}) is too old. QUENDO has provided a required update ({1}) – only then can you go on.",
  ],
});
