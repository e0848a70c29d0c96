'use strict';
// Texts of the mods tab for games whose mods are plain folders.
addTexts({
  m_intro: [
    "Lade Mods über den Reiter „Dateien“ in den Mods-Ordner auf dem Server hoch – als <b>ZIP-, 7z- oder RAR-Archiv</b> oder als fertigen Ordner. Archive werden beim Öffnen dieses Reiters entpackt. Dann wählst du für jede Mod, wo sie gebraucht wird.",
    "Upload mods into the mods folder on the server with the tab “Files” – as a <b>ZIP, 7z or RAR archive</b> or as a ready folder. Archives are unpacked when you open this tab. Then you choose for each mod where it is needed.",
  ],
  m_open: ["📁 Mods-Ordner öffnen", "📁 Open mods folder"],
  m_reload: ["⟳ Neu laden", "⟳ Reload"],
  m_none: ["Noch keine Mods im Ordner.", "No mods in the folder yet."],
  m_unpacking: ["Entpacke {0} …", "Unpacking {0} …"],
  m_failed: [
    "Konnte nicht entpackt werden: {0} – liegt jetzt als „….defekt“ in Addonia. Bitte als ZIP neu hochladen.",
    "Could not be unpacked: {0} – it is now “….defekt” in Addonia. Please upload it again as ZIP.",
  ],
  m_mod: ["Mod", "Mod"],
  m_side: ["Wo gebraucht", "Needed where"],
  m_target: ["Ziel auf dem PC der Spieler", "Target on the players' PCs"],
  m_off: ["aus", "off"],
  m_server: ["Server", "server"],
  m_client: ["Spieler", "players"],
  m_both: ["beide", "both"],
  m_t_mods: ["Mods-Ordner des Spiels", "the game's Mods folder"],
  m_t_game: ["Spielordner", "game folder"],
  m_t_appdata: ["AppData des Spielers", "the player's AppData"],
  m_active: ["aktiv", "active"],
  m_dll: ["eigener Code – braucht EAC aus (kein Crossplay)", "own code – needs EAC off (no crossplay)"],
  m_noinfo: ["keine ModInfo.xml – wirklich eine Mod?", "no ModInfo.xml – really a mod?"],
  m_foreign: [
    "Von Hand im Mods-Ordner (Corvane lässt sie in Ruhe): {0}",
    "Put into the Mods folder by hand (Corvane leaves them alone): {0}",
  ],
  m_pending: [
    "Noch nicht übernommen – erst nach „Übernehmen“ ändert sich etwas auf dem Server.",
    "Not applied yet – nothing changes on the server before “Apply”.",
  ],
  m_stopnote: [
    "Läuft der Server, wird er dafür gestoppt und danach wieder gestartet – Spieler fliegen kurz raus. Dateien im laufenden Spiel auszutauschen würde es kaputt machen.",
    "If the server runs, it is stopped for this and started again afterwards – players are kicked briefly. Swapping files under a running game would break it.",
  ],
  m_apply: ["Übernehmen", "Apply"],
  m_backup: ["Vorher wird gesichert ({0}).", "A backup is made first ({0})."],
  m_client_later: [
    "Client-Mods bringt Wendlet beim Klick auf „Spielen“ zu den Spielern – nach „Übernehmen“.",
    "Wendlet brings client mods to the players when they click “Play” – after “Apply”.",
  ],
  m_by: ["von {0}", "by {0}"],
  m_stop_q: [
    "Übernehmen hält den laufenden Server an – gerade sind {0} Spieler darauf. Trotzdem übernehmen?",
    "Applying stops the running server – {0} players are on it right now. Apply anyway?",
  ],
});
