'use strict';
// Texts of the settings tab and the join gate.
addTexts({
  set_tpl_new: [
    "QUENDO hat das Template dieses Servers aktualisiert (Rev {0}) – die Einstellungen hier sind veraltet. Bitte neu laden; noch nicht gespeicherte Änderungen gehen dabei verloren.",
    "QUENDO has updated this server's template (rev {0}) – the settings here are out of date. Please reload; changes not saved yet are lost.",
  ],
  set_reload: ["Einstellungen neu laden", "Reload settings"],
  set_search: ["Einstellungen durchsuchen …", "Search settings …"],
  set_all: ["Alle", "All"],
  set_general: ["Allgemein", "General"],
  set_nohit: ["Keine Einstellung gefunden.", "No setting found."],
  set_note: ["Läuft der Server, startet er beim Speichern neu.", "If the server runs, it restarts when you save."],
  set_saved: ["Gespeichert.", "Saved."],
  set_ro: ["grau = darfst du nicht ändern", "grey = you may not change it"],
  door_on: ["Beitritt nur über Wendlet", "Join only through Wendlet"],
  door_t: [
    "Nur wer in WLT auf „Spielen“ drückt, kommt auf den Server – Admins auch. WLT sagt Corvane einmal Bescheid, und Corvane öffnet den Server für die Internetadresse dieses Spielers. Das steht nur im Speicher der Firewall und verfällt 30 Minuten nach dem letzten Spielverkehr (ein Relog klappt ohne WLT). Der Server bleibt in der Serverliste – ab dem nächsten Neustart mit dem Hinweis „Beitritt nur über Wendlet“ in der Beschreibung (7 Days to Die) bzw. „[WLT]“ hinter dem Namen (Valheim). Wer ohne WLT kommt, bekommt keine Verbindung.",
    "Only who presses “Play” in WLT gets onto the server – admins too. WLT tells Corvane once, which opens the server for that player's internet address. It only lives in the firewall's memory and expires 30 minutes after the last game traffic (a relog works without WLT). The server stays in the server list – with the note “join only through Wendlet” in the description (7 Days to Die) or “[WLT]” behind the name (Valheim), from the next restart. Anyone coming without WLT gets no connection.",
  ],
  door_saved_on: ["Beitritt nur noch über WLT.", "Join only through WLT now."],
  door_saved_off: ["Beitritt wieder für alle.", "Join open for everyone again."],
});
