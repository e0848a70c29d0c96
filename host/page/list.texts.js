'use strict';
// Texts of the server list and of the server states shown on its tiles and badges.
addTexts({
  // Server list
  mine: ["Deine Spielserver", "Your game servers"],
  mine_hint: ["Klick auf einen Server, um ihn zu öffnen.", "Click a server to open it."],
  players: ["Spieler", "Players"],
  cpu: ["CPU", "CPU"],
  ram: ["RAM", "RAM"],
  gs_hung: ["Der Dienst antwortet gerade nicht.", "The service is not answering right now."],
  gs_stale: ["Nicht aktuell – Stand {0}, vor {1}", "Not up to date – as of {0}, {1} ago"],

  // Server states
  running: ["läuft", "running"],
  starting: ["startet", "starting"],
  stopped: ["gestoppt", "stopped"],
  failed: ["fehlgeschlagen", "failed"],
  crashing: ["stürzt ab", "crashing"],
  "vm-off": ["Maschine aus", "machine off"],
  unknown: ["unbekannt", "unknown"],
  busy: ["in Arbeit", "busy"],
});
