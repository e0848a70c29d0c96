'use strict';
// Texts of the in-game names tab.
addTexts({
  nm_intro: [
    "Die Namen, die Spieler in Wendlet für diesen Server angegeben haben (Pflicht vor dem ersten Kauf) – damit du sie im Spiel findest.",
    "The names players gave in Wendlet for this server (required before the first purchase) – so that you find them in the game.",
  ],
  nm_none: ["Noch keine Namen eingetragen.", "No names given yet."],
  nm_linked: ["bestätigt", "confirmed"],
  nm_linked_t: [
    "Im Spiel mit Code bestätigt – darf in WLT seine Basen verwalten",
    "Confirmed with a code in the game – may manage their bases in WLT",
  ],
  nm_free: ["Freigeben", "Free"],
  nm_free_q: [
    "Den Namen {0} von {1} freigeben? Der Spieler kann danach einen neuen Namen eintragen (und muss sich bei 7DTD neu bestätigen).",
    "Free the name {0} of {1}? The player can then enter a new name (and has to confirm again on 7DTD).",
  ],
  nm_ingame: ["Name im Spiel", "In-game name"],
});
