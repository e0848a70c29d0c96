'use strict';
// Texts of the server detail: left card, actions, confirmations and the tab bar.
addTexts({
  // Left card, actions and confirmations
  back: ["← Alle Server", "← All servers"],
  start: ["Starten", "Start"],
  stop: ["Stoppen", "Stop"],
  restart: ["Neu starten", "Restart"],
  update: ["Spiel aktualisieren", "Update game"],
  since: ["Läuft seit", "Running for"],
  crashes: ["Abstürze", "Crashes"],
  ports: ["Ports", "Ports"],
  cores: ["{0} von {1} Kernen", "{0} of {1} cores"],
  gs_sending: ["Gesendet – wartet auf die Antwort des Dienstes …", "Sent – waiting for the service to answer …"],
  gs_more: ["Details ▾", "Details ▾"],
  gs_less: ["Weniger ▴", "Less ▴"],
  ask_t: ["Sicher?", "Sure?"],
  ask_stop: ["{0} stoppen? Wer gerade spielt, fliegt raus.", "Stop {0}? Whoever plays right now is kicked."],
  ask_restart: [
    "{0} neu starten? Wer gerade spielt, fliegt kurz raus.",
    "Restart {0}? Whoever plays right now is kicked briefly.",
  ],
  ask_update: [
    "{0} aktualisieren? Der Server wird dafür gestoppt und danach wieder gestartet.",
    "Update {0}? The server is stopped for it and started again afterwards.",
  ],

  // Detail tabs
  t_status: ["Übersicht", "Overview"],
  t_console: ["Konsole", "Console"],
  t_filter: ["Konsolenfilter", "Console filter"],
  t_settings: ["Einstellungen", "Settings"],
  t_mods: ["Mods", "Mods"],
  t_cfgs: ["Configs", "Configs"],
  t_plugins: ["Module", "Modules"],
  t_pack: ["Mod-Pack", "Mod pack"],
  t_shop: ["Shop", "Shop"],
  t_orders: ["Bestellungen", "Orders"],
  t_names: ["Ingame-Namen", "In-game names"],
  t_guard: ["Wardmoss", "Wardmoss"],
  t_map: ["Karte", "Map"],
  t_waechter: ["Wächter", "Wächter"],
  t_files: ["Dateien", "Files"],
  t_log: ["Protokoll", "Log"],
  t_soon: [
    "Dieser Bereich kommt mit einer späteren Version von Zandrel.",
    "This section comes with a later version of Zandrel.",
  ],
});
