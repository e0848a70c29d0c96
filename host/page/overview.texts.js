'use strict';
// Texts of the overview tab and its backup box.
addTexts({
  // Overview tab
  errors: ["Warum er nicht läuft – letzte Meldungen:", "Why it does not run – last messages:"],
  o_server: ["Server", "Server"],
  o_game: ["Spiel", "Game"],
  o_state: ["Zustand", "State"],
  o_addr: ["Adresse", "Address"],
  o_mem: ["Arbeitsspeicher", "Memory"],
  o_cpu: ["CPU-Kerne", "CPU cores"],
  o_slots: ["Spielerplätze", "Player slots"],
  o_build: ["Spielversion", "Game build"],
  o_created: ["Eingerichtet am", "Set up on"],
  o_updated: ["Zuletzt aktualisiert", "Last updated"],
  o_settings: ["Einstellungen", "Settings"],
  o_mods: ["Mods", "Mods"],
  o_mods_srv: ["Auf dem Server", "On the server"],
  o_mods_cli: ["Bei den Spielern", "For the players"],
  o_none: ["keine", "none"],
  o_secret: ["verborgen", "hidden"],
  locked_note: [
    "Nur QUENDO ändert: Arbeitsspeicher, CPU, Ports, maximale Spielerzahl und was das Spiel braucht.",
    "Only QUENDO changes: memory, CPU, ports, maximum players and what the game needs.",
  ],

  // Backup box
  b_title: ["Sicherung", "Backup"],
  b_on: ["Vor Änderungen sichern", "Back up before changes"],
  b_what: ["Was wird gesichert?", "What is backed up?"],
  b_mods: ["Mods", "Mods"],
  b_config: ["Config-Dateien", "Config files"],
  b_saves: ["Spielstände", "Saves"],
  b_keep: ["Sicherungen aufbewahren", "Backups to keep"],
  b_hint: [
    "Gesichert wird vor: Mods übernehmen, Einstellungen speichern, Spiel aktualisieren. Die Sicherungen liegen auf dem Server – zurückholen kann QUENDO.",
    "A backup is made before: applying mods, saving settings, updating the game. Backups stay on the server – QUENDO can bring them back.",
  ],
  b_only_mgr: ["Nur der Verwalter kann das ändern.", "Only the manager can change this."],
  b_last: ["Letzte Sicherung: {0}", "Last backup: {0}"],
  b_never: ["noch keine", "none yet"],
  b_saved: ["Gespeichert.", "Saved."],
});
