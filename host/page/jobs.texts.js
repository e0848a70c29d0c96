'use strict';
// Texts of the job follower: outcome and the steps of a job's progress line.
addTexts({
  // Outcome of a job
  job_ok: ["Fertig.", "Done."],
  job_err: ["Fehlgeschlagen: {0}", "Failed: {0}"],
  job_in_console: [
    "Die Ausgabe (Download, Installation) steht im Reiter „Konsole“.",
    "The output (download, install) is in the tab “Console”.",
  ],

  // Job steps
  step_gsqueue: ["Wartet auf eine andere Installation", "Waiting for another installation"],
  step_gsbackup: ["Sicherung", "Backup"],
  step_gsunpack: ["Entpacken", "Unpacking"],
  step_gsresolve: ["Abhängigkeiten", "Dependencies"],
  step_gsdlmods: ["Mods laden", "Loading mods"],
  step_gspkg: ["Pakete", "Packages"],
  step_gssteam: ["SteamCMD", "SteamCMD"],
  step_gsdl: ["Download", "Download"],
  step_gsver: ["Prüfen", "Verifying"],
  step_gsprep: ["Vorbereiten", "Preparing"],
  step_gscfgprobe: ["Client-Configs", "Client configs"],
  step_gsstart: ["Starten", "Starting"],
  step_gsstop: ["Stoppen", "Stopping"],
  step_gsrestart: ["Neu starten", "Restarting"],
});
