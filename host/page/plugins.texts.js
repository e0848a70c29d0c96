'use strict';
// Texts of the modules tab.
addTexts({
  pl_intro: [
    "Hauseigene Module für dieses Spiel, etwa Joinlane (direkt beitreten) oder Wardmoss. Übernommene Module werden Teil des Mod-Packs: Sie laufen auf dem Server und kommen über Wendlet zu den Spielern.",
    "In-house modules for this game, such as Joinlane (direct join) or Wardmoss. Applied modules become part of the mod pack: they run on the server and reach the players through Wendlet.",
  ],
  pl_none: [
    "Für dieses Spiel gibt es noch keine Module auf dem Server (sie kommen über Glyphen).",
    "No modules for this game on the server yet (they come through Glyphen).",
  ],
  pl_side_server: ["Server", "server"],
  pl_side_client: ["Spieler", "players"],
  pl_side_both: ["Server und Spieler", "server and players"],
  pl_connect: ["direkt beitreten", "direct join"],
  pl_update: ["Update: {0}", "update: {0}"],
  pl_ver: ["Version", "Version"],
  pl_vh_note: [
    "Die Module laufen mit BepInEx, das dafür von selbst mitinstalliert wird. Die Spieler bekommen ihren Teil über Wendlet beim nächsten „Spielen“.",
    "The modules run with BepInEx, which is installed along with them by itself. Players get their part through Wendlet at their next “Play”.",
  ],
  pl_7_note: [
    "Die Module landen im Mods-Ordner des Servers. Die Spieler bekommen ihren Teil über Wendlet beim nächsten „Spielen“.",
    "The modules go into the server's Mods folder. Players get their part through Wendlet at their next “Play”.",
  ],
  pl_apply: ["Übernehmen", "Apply"],
  pl_bep_t: [
    "BepInEx auch dann auf dem Server installieren, wenn gerade kein Mod und kein Modul es braucht.",
    "Install BepInEx on the server even when no mod or module needs it right now.",
  ],
  pl_bep_on: ["der Server startet gerade mit BepInEx", "the server starts with BepInEx right now"],
  pl_applied: ["zuletzt übernommen: {0}", "last applied: {0}"],
});
