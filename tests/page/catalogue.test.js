'use strict';
// The text catalogue: two tables that match key for key, the texts that are
// fixed word for word, the lookup rules every pane relies on, and the
// registration that keeps the panes' texts files from taking each other's keys.
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { loadPage, evalIn, scriptOrder } = require('./load');

const PAGE = path.join(__dirname, '..', '..', 'host', 'page');
const MAPS = ['gd_list_names', 'gd_list_hints', 'gd_cmd_names', 'gd_right_names', 'gd_bg_names'];

// The keys whose texts are fixed word for word: [key, German, English]. The
// typographic quotes, dashes and "…" are part of them.
const FIXED = [
  // Access screens
  ["welcome", "Willkommen bei Zandrel", "Welcome to Zandrel"],
  ["welcome_t",
    "Mit Zandrel verwaltest du die Spielserver, die HALDRIX für deine Community betreibt. Du brauchst eine Einladung – von QUENDO oder vom Verwalter deiner Community.",
    "With Zandrel you manage the game servers HALDRIX runs for your community. You need an invitation – from QUENDO or from your community's manager."],
  ["inv", "Einladung (ganzer Text ab „ZDL1-“)", "Invitation (the whole text starting with “ZDL1-”)"],
  ["pw_hint",
    "Mindestens 8 Zeichen. Es schützt deinen Schlüssel auf diesem PC – ohne das Passwort kommt niemand mit diesem PC an die Server. Vergessen = neue Einladung nötig.",
    "At least 8 characters. It protects your key on this PC – without it nobody gets to the servers with this PC. Forgotten = new invitation needed."],
  ["locked_t", "Bitte dein Zandrel-Passwort eingeben.", "Please enter your Zandrel password."],
  ["pending_t",
    "Deine Einladung ist eingelöst. QUENDO (oder sein Vertreter) gibt dich jetzt einmal frei. Vergleicht dabei diesen Fingerabdruck – er muss bei QUENDO genau so aussehen:",
    "Your invitation is redeemed. QUENDO (or his deputy) now approves you once. Compare this fingerprint – it must look exactly the same at QUENDO's:"],
  ["blocked_t",
    "Dein Zugang ist gesperrt. Bitte bei deinem Verwalter oder QUENDO melden.",
    "Your access is blocked. Please contact your manager or QUENDO."],
  ["unknown_t",
    "Der Server kennt diesen Schlüssel nicht (mehr). Du brauchst eine neue Einladung.",
    "The server does not know this key (any more). You need a new invitation."],
  // Self-update
  ["upd_btn", "⬆ Update {0} verfügbar", "⬆ Update {0} available"],
  ["upd_t", "Zandrel aktualisieren", "Update Zandrel"],
  ["upd_q",
    "Version {1} ist auf dem Server, du hast {0}. Zandrel lädt sie, prüft sie und startet neu – deine Daten und dein Zugang bleiben.",
    "Version {1} is on the server, you have {0}. Zandrel loads it, checks it and restarts – your data and your access stay."],
  ["upd_load", "Lädt … {0} %", "Loading … {0} %"],
  ["upd_restart", "Fertig – Zandrel startet neu …", "Done – Zandrel restarts …"],
  ["upd_req", "Pflicht-Update", "Required update"],
  ["upd_req_t",
    "Diese Version ({0}) ist zu alt. QUENDO hat ein Pflicht-Update ({1}) bereitgestellt – erst danach geht es weiter.",
    "This version ({0}) is too old. QUENDO has provided a required update ({1}) – only then can you go on."],
  // Shared words
  ["lang", "English", "Deutsch"],
  ["choice_none", "– keine Änderung (Standard) –", "– no change (default) –"],
  ["live", "live · {0}", "live · {0}"],
  // Server detail, overview and backup
  ["cores", "{0} von {1} Kernen", "{0} of {1} cores"],
  ["ask_t", "Sicher?", "Sure?"],
  ["ask_stop", "{0} stoppen? Wer gerade spielt, fliegt raus.", "Stop {0}? Whoever plays right now is kicked."],
  ["ask_restart",
    "{0} neu starten? Wer gerade spielt, fliegt kurz raus.",
    "Restart {0}? Whoever plays right now is kicked briefly."],
  ["ask_update",
    "{0} aktualisieren? Der Server wird dafür gestoppt und danach wieder gestartet.",
    "Update {0}? The server is stopped for it and started again afterwards."],
  ["job_ok", "Fertig.", "Done."],
  ["job_err", "Fehlgeschlagen: {0}", "Failed: {0}"],
  ["job_in_console",
    "Die Ausgabe (Download, Installation) steht im Reiter „Konsole“.",
    "The output (download, install) is in the tab “Console”."],
  ["errors", "Warum er nicht läuft – letzte Meldungen:", "Why it does not run – last messages:"],
  ["locked_note",
    "Nur QUENDO ändert: Arbeitsspeicher, CPU, Ports, maximale Spielerzahl und was das Spiel braucht.",
    "Only QUENDO changes: memory, CPU, ports, maximum players and what the game needs."],
  ["o_secret", "verborgen", "hidden"],
  ["b_hint",
    "Gesichert wird vor: Mods übernehmen, Einstellungen speichern, Spiel aktualisieren. Die Sicherungen liegen auf dem Server – zurückholen kann QUENDO.",
    "A backup is made before: applying mods, saving settings, updating the game. Backups stay on the server – QUENDO can bring them back."],
  ["b_only_mgr", "Nur der Verwalter kann das ändern.", "Only the manager can change this."],
  ["b_last", "Letzte Sicherung: {0}", "Last backup: {0}"],
  ["b_never", "noch keine", "none yet"],
  // Job steps
  ["step_gsqueue", "Wartet auf eine andere Installation", "Waiting for another installation"],
  ["step_gsbackup", "Sicherung", "Backup"],
  ["step_gsunpack", "Entpacken", "Unpacking"],
  ["step_gsresolve", "Abhängigkeiten", "Dependencies"],
  ["step_gsdlmods", "Mods laden", "Loading mods"],
  ["step_gspkg", "Pakete", "Packages"],
  ["step_gssteam", "SteamCMD", "SteamCMD"],
  ["step_gsdl", "Download", "Download"],
  ["step_gsver", "Prüfen", "Verifying"],
  ["step_gsprep", "Vorbereiten", "Preparing"],
  ["step_gscfgprobe", "Client-Configs", "Client configs"],
  ["step_gsstart", "Starten", "Starting"],
  ["step_gsstop", "Stoppen", "Stopping"],
  ["step_gsrestart", "Neu starten", "Restarting"],
  // Console, console filter, server settings
  ["con_none",
    "Dieses Spiel nimmt keine Befehle über die Konsole an.",
    "This game takes no commands through the console."],
  ["cf_hide_hint",
    "Text in der Konsole markieren – jede Zeile, die ihn enthält, wird ausgeblendet",
    "Mark text in the console – every line containing it is hidden"],
  ["cf_count", "{0} Zeilen ausgeblendet", "{0} lines hidden"],
  ["cf_saved", "Gespeichert – {0} Filter", "Saved – {0} filters"],
  ["set_tpl_new",
    "QUENDO hat das Template dieses Servers aktualisiert (Rev {0}) – die Einstellungen hier sind veraltet. Bitte neu laden; noch nicht gespeicherte Änderungen gehen dabei verloren.",
    "QUENDO has updated this server's template (rev {0}) – the settings here are out of date. Please reload; changes not saved yet are lost."],
  ["set_note", "Läuft der Server, startet er beim Speichern neu.", "If the server runs, it restarts when you save."],
  ["set_ro", "grau = darfst du nicht ändern", "grey = you may not change it"],
  ["door_saved_on", "Beitritt nur noch über WLT.", "Join only through WLT now."],
  ["door_saved_off", "Beitritt wieder für alle.", "Join open for everyone again."],
  // Configuration files
  ["cf2_none",
    "Noch keine Configs auf dem Server – meist entstehen sie beim ersten Start mit den Mods.",
    "No configs on the server yet – they usually appear at the first start with the mods."],
  ["cf2_err",
    "Konnte die Configs gerade nicht vom Server holen – gezeigt wird der letzte Stand:",
    "Could not fetch the configs from the server just now – showing the last state:"],
  ["cf2_count", "{0} gesperrt · {1} frei · {2} nur Server", "{0} locked · {1} free · {2} server only"],
  ["cf2_saved", "Gespeichert – gilt beim nächsten Start in Wendlet", "Saved – applies at the next start in Wendlet"],
  ["cf3_report",
    "Mod-Update am {0}: {1} Configs geändert, {2} neu, {3} mit Auffälligkeiten – „Öffnen“ zeigt die Fassung von vorher daneben.",
    "Mod update on {0}: {1} configs changed, {2} new, {3} with findings – “Open” shows the version before next to it."],
  ["cf3_bad",
    "{0} Configs mit Auffälligkeiten (⚠) – bitte ansehen.",
    "{0} configs with findings (⚠) – please have a look."],
  ["cf3_probe_hint",
    "Client-Mods laufen nicht auf dem Server – Corvane startet sie dafür kurz in einem Probe-Server (passiert auch bei jedem „Übernehmen“).",
    "Client mods do not run on the server – Corvane starts them briefly in a probe server for this (also happens at every “Apply”)."],
  ["cf3_line", "Zeile {0}", "line {0}"],
  ["cf3_issues", "{0} Auffälligkeiten", "{0} findings"],
  ["cf3_ok", "Keine Auffälligkeiten.", "Nothing found."],
  ["cf3_is_empty", "Die Datei ist leer", "The file is empty"],
  ["cf3_is_binary", "Die Datei enthält Datenmüll (kein lesbarer Text)", "The file holds garbage (no readable text)"],
  ["cf3_is_json", "JSON nicht lesbar: {1}", "JSON not readable: {1}"],
  ["cf3_is_noeq", "Zeile ohne „=“: {1}", "Line without “=”: {1}"],
  ["cf3_is_dup", "{0} steht doppelt drin (zuerst in Zeile {1})", "{0} is in there twice (first in line {1})"],
  ["cf3_is_orphan",
    "{0} = {1} hat keine Erklärung darüber – wird von der Mod nicht (mehr) benutzt, oft ein umbenannter Wert",
    "{0} = {1} has no explanation above it – the mod does not use it (any more), often a renamed value"],
  ["cf3_is_range", "{0} = {1} liegt außerhalb des erlaubten Bereichs", "{0} = {1} is outside the allowed range"],
  ["cf3_is_choice", "{0} = {1} ist kein erlaubter Wert", "{0} = {1} is not an allowed value"],
  ["cf3_v_base", "vor dem Update ({0})", "before the update ({0})"],
  ["cf3_v_at", "Fassung vom {0}", "version of {0}"],
  ["cf3_renamed", "Vermutlich umbenannt aus {0} (Wert {1})", "Probably renamed from {0} (value {1})"],
  ["cf3_save_hint",
    "Gespeichert wird auf dem Server (BepInEx/config bzw. die Client-Configs). Viele Mods lesen ihre Config erst beim nächsten Neustart.",
    "Saved on the server (BepInEx/config or the client configs). Many mods only read their config at the next restart."],
  ["cf3_nochange", "Nichts geändert.", "Nothing changed."],
  // Team, activity log, access
  ["st_pending", "wartet auf QUENDOs Freigabe", "waiting for QUENDO's approval"],
  ["until", "bis {0}", "until {0}"],
  ["inv_mgr",
    "als Verwalter (darf alles, was ihr dürft, inklusive Team)",
    "as manager (may everything you may, team included)"],
  ["inv_done",
    "Schick diese Einladung an <b>{0}</b>. Sie gilt <b>einmal</b> und bis <b>{1}</b>. Danach gibt QUENDO die Person einmal frei.",
    "Send this invitation to <b>{0}</b>. It works <b>once</b> and until <b>{1}</b>. Then QUENDO approves the person once."],
  ["rights_of", "Rechte von {0}", "Rights of {0}"],
  ["del_q", "{0} entfernen?", "Remove {0}?"],
  ["del_t",
    "Die Person kommt sofort nicht mehr an die Server und bräuchte eine neue Einladung.",
    "The person loses access at once and would need a new invitation."],
  ["role_mgr_hint",
    "Rollen gelten für eure ganze Community. Eine Rolle, die jemand noch hat, lässt sich nicht löschen.",
    "Roles apply to your whole community. A role someone still has cannot be deleted."],
  ["forget_t",
    "Dein Schlüssel wird von diesem PC gelöscht. Danach brauchst du eine neue Einladung. Zum Bestätigen <b>LÖSCHEN</b> eintippen:",
    "Your key is deleted from this PC. Afterwards you need a new invitation. To confirm, type <b>DELETE</b>:"],
  // Server files
  ["f_full", "Nur die ersten 3000 Einträge werden gezeigt.", "Only the first 3000 entries are shown."],
  ["f_hint",
    "Änderungen an Dateien wirken meist erst nach einem Neustart des Spielservers.",
    "Changes to files usually take effect after the game server restarts."],
  ["f_newname", "Neuer Name für {0}", "New name for {0}"],
  ["f_exists", "„{0}“ gibt es hier schon. Überschreiben?", "“{0}” exists here already. Overwrite?"],
  ["f_delq", "„{0}“ löschen?", "Delete “{0}”?"],
  ["f_delt", "Das lässt sich nicht rückgängig machen.", "This cannot be undone."],
  ["f_deldir",
    "Der Ordner wird mit allem darin gelöscht. Das lässt sich nicht rückgängig machen.",
    "The folder is deleted with everything in it. This cannot be undone."],
  ["f_uploading", "Lädt hoch: {0} – {1} %", "Uploading: {0} – {1} %"],
  ["f_downloading", "Lädt herunter: {0} – {1} %", "Downloading: {0} – {1} %"],
  ["f_upok", "{0} hochgeladen.", "{0} uploaded."],
  ["f_unsaved", "Es gibt ungespeicherte Änderungen. Trotzdem schließen?", "There are unsaved changes. Close anyway?"],
  ["f_badname", "Name ungültig – ohne / und \\", "Invalid name – no / or \\"],
  ["f_taken", "„{0}“ gibt es hier schon.", "“{0}” exists here already."],
  // Modules, shop, orders, in-game names
  ["pl_none",
    "Für dieses Spiel gibt es noch keine Module auf dem Server (sie kommen über Glyphen).",
    "No modules for this game on the server yet (they come through Glyphen)."],
  ["pl_update", "Update: {0}", "update: {0}"],
  ["pl_applied", "zuletzt übernommen: {0}", "last applied: {0}"],
  ["pl_bep_on", "der Server startet gerade mit BepInEx", "the server starts with BepInEx right now"],
  ["sh_live_is", "Im Shop: {0}", "In the shop: {0}"],
  ["sh_reason", "Abgelehnt: {0}", "Refused: {0}"],
  ["sh_del_q", "„{0}“ wirklich löschen? Bestellungen bleiben erhalten.", "Really delete “{0}”? Orders stay."],
  ["sh_release_note",
    "Nach dem Speichern wartet der Artikel auf die Freigabe durch das Shop-Team.",
    "After saving, the item waits for the release by the shop team."],
  ["sh_cool_hint", "0 = beliebig oft", "0 = any number of times"],
  ["sh_stock_ph", "leer = unbegrenzt", "empty = unlimited"],
  ["or_refund_q",
    "„{0}“ ({1} Coins) an {2} erstatten? Die Coins gehen zurück, der Spieler sieht das in Wendlet.",
    "Refund “{0}” ({1} coins) to {2}? The coins go back, the player sees it in Wendlet."],
  ["or_by", "{0} · {1}", "{0} · {1}"],
  ["nm_linked", "bestätigt", "confirmed"],
  ["nm_linked_t",
    "Im Spiel mit Code bestätigt – darf in WLT seine Basen verwalten",
    "Confirmed with a code in the game – may manage their bases in WLT"],
  ["nm_free", "Freigeben", "Free"],
  ["nm_free_q",
    "Den Namen {0} von {1} freigeben? Der Spieler kann danach einen neuen Namen eintragen (und muss sich bei 7DTD neu bestätigen).",
    "Free the name {0} of {1}? The player can then enter a new name (and has to confirm again on 7DTD)."],
  // Guard panel
  ["gd_missing",
    "Auf diesem Server läuft (noch) kein Wardmoss. Im Reiter „Module“ Wardmoss einschalten, übernehmen und den Server einmal starten – dann legt Wardmoss seinen Ordner an.",
    "Wardmoss isn't running on this server (yet). Turn Wardmoss on in the tab “Modules”, apply and start the server once – Wardmoss then creates its folder."],
  ["gd_sub",
    "Wardmoss {0} · Stand vor {1} s · Discord-Meldungen {2}",
    "Wardmoss {0} · updated {1} s ago · Discord reports {2}"],
  ["gd_sub_old",
    "Wardmoss {0} · letzter Stand vor {1} min – läuft der Server?",
    "Wardmoss {0} · last update {1} min ago – is the server running?"],
  ["gd_nostatus", "Noch kein Status vom Server – läuft er?", "No status from the server yet – is it running?"],
  ["gd_kick_t", "{0} kicken", "Kick {0}"],
  ["gd_ban_t", "{0} sperren", "Ban {0}"],
  ["gd_reason_ph", "Grund (sieht der Spieler, leer = ohne)", "Reason (the player sees it, empty = none)"],
  ["gd_sent",
    "An Wardmoss geschickt: {0} – passiert in ein paar Sekunden.",
    "Sent to Wardmoss: {0} – happens within a few seconds."],
  ["gd_saved",
    "{0} gespeichert – Wardmoss übernimmt es in ein paar Sekunden.",
    "{0} saved – Wardmoss takes it over within a few seconds."],
  ["gd_unsaved", "● nicht gespeichert", "● not saved"],
  ["gd_leave", "Nicht gespeicherte Änderungen verwerfen?", "Discard unsaved changes?"],
  ["gd_delrole_q", "Rolle „{0}“ löschen?", "Delete role “{0}”?"],
  ["gd_rolecount", "{0} Spieler · {1} Befehle", "{0} players · {1} commands"],
  ["gd_badid", "Bitte eine gültige SteamID eingeben (17 Ziffern).", "Please enter a valid SteamID (17 digits)."],
  ["gd_unban_q", "{0} entsperren?", "Unban {0}?"],
  // Mods, mod pack recipe, mod pack
  ["ts_loading",
    "Die Mod-Liste wird geladen (beim ersten Mal kann das eine Minute dauern) …",
    "Loading the mod list (the first time this can take a minute) …"],
  ["m_unpacking", "Entpacke {0} …", "Unpacking {0} …"],
  ["m_failed",
    "Konnte nicht entpackt werden: {0} – liegt jetzt als „….defekt“ in Addonia. Bitte als ZIP neu hochladen.",
    "Could not be unpacked: {0} – it is now “….defekt” in Addonia. Please upload it again as ZIP."],
  ["m_foreign",
    "Von Hand im Mods-Ordner (Corvane lässt sie in Ruhe): {0}",
    "Put into the Mods folder by hand (Corvane leaves them alone): {0}"],
  ["m_pending",
    "Noch nicht übernommen – erst nach „Übernehmen“ ändert sich etwas auf dem Server.",
    "Not applied yet – nothing changes on the server before “Apply”."],
  ["m_stopnote",
    "Läuft der Server, wird er dafür gestoppt und danach wieder gestartet – Spieler fliegen kurz raus. Dateien im laufenden Spiel auszutauschen würde es kaputt machen.",
    "If the server runs, it is stopped for this and started again afterwards – players are kicked briefly. Swapping files under a running game would break it."],
  ["m_backup", "Vorher wird gesichert ({0}).", "A backup is made first ({0})."],
  ["m_by", "von {0}", "by {0}"],
  ["m_dll", "eigener Code – braucht EAC aus (kein Crossplay)", "own code – needs EAC off (no crossplay)"],
  ["m_noinfo", "keine ModInfo.xml – wirklich eine Mod?", "no ModInfo.xml – really a mod?"],
  ["m_client_later",
    "Client-Mods bringt Wendlet beim Klick auf „Spielen“ zu den Spielern – nach „Übernehmen“.",
    "Wendlet brings client mods to the players when they click “Play” – after “Apply”."],
  ["pk_n", "{0} Mods · {1}", "{0} mods · {1}"],
  ["pk_size_hint", "Stand nach dem letzten „Übernehmen“ im Reiter Mods.", "As of the last “Apply” in the Mods tab."],
  ["pk_banner_hint",
    "Wird in Wendlet oben auf der Seite des Servers gezeigt. Am besten breit (etwa 1600×500) – größere Bilder werden verkleinert.",
    "Shown at the top of the server's page in Wendlet. Best wide (about 1600×500) – bigger pictures are scaled down."],
  ["pk_desc_hint",
    "**fett**, Zeilen mit „- “ werden Aufzählungen, Links (https://…) werden klickbar.",
    "**bold**, lines starting with “- ” become lists, links (https://…) become clickable."],
  ["pk_none",
    "Noch keine Einträge – „Übernehmen“ im Reiter Mods schreibt sie automatisch.",
    "No entries yet – “Apply” in the Mods tab writes them automatically."],
  ["pk_del_q", "Diesen Eintrag löschen?", "Delete this entry?"],
  ["pk_by", "von {0}", "by {0}"],
  // Tab labels
  ["t_guard", "Wardmoss", "Wardmoss"],
  ["t_waechter", "Wächter", "Wächter"],
];

// The guard panel's maps: sub-key → [German, English]. The four name maps
// hold exactly these sub-keys; the greylist's hint is worded freely.
const FIXED_MAPS = {
  gd_cmd_names: {
    "fly": ["fliegen", "fly"],
    "ghost": ["unsichtbar für Gegner", "invisible to enemies"],
    "god": ["unverwundbar", "invulnerable"],
    "nocost": ["bauen ohne Kosten", "build without cost"],
    "debugmode": ["Debug-Modus", "debug mode"],
    "freefly": ["freie Kamera", "free camera"],
    "goto": ["teleportieren", "teleport"],
    "spawn": ["Dinge spawnen", "spawn things"],
    "tod": ["Tageszeit", "time of day"],
    "env": ["Wetter", "weather"],
    "skiptime": ["Zeit vorspulen", "skip time"],
    "killall": ["alles töten", "kill all"],
    "killenemies": ["Gegner töten", "kill enemies"],
    "removedrops": ["Drops löschen", "remove drops"],
    "tame": ["zähmen", "tame"],
    "heal": ["heilen", "heal"],
    "exploremap": ["Karte aufdecken", "reveal map"],
    "event": ["Event starten", "start event"],
    "raiseskill": ["Skills erhöhen", "raise skills"],
    "setkey": ["Global Keys", "global keys"],
    "location": ["Ort erzeugen", "create location"],
  },
  gd_bg_names: {
    "spieler": ["wer ist online", "who is online"],
    "kick": ["kicken", "kick"],
    "ban": ["sperren", "ban"],
    "unban": ["entsperren", "unban"],
    "gesperrt": ["Sperren ansehen", "see bans"],
  },
  gd_right_names: {
    "verbotene-items": ["darf verbotene Items haben", "may have forbidden items"],
    "ohne-pruefung": ["keine Cheat-Prüfungen", "no cheat checks"],
    "god-ausdauer": ["God: keine Ausdauer", "God: no stamina"],
    "god-eitr": ["God: kein Eitr", "God: no eitr"],
    "god-items": ["God: kein Item-Verbrauch", "God: no item use"],
    "god-gewicht": ["God: kein Gewichtslimit", "God: no weight limit"],
    "god-ausweichen": ["God: immer ausweichen", "God: always dodge"],
    "god-taumeln": ["God: kein Taumeln", "God: no stagger"],
    "god-rueckstoss": ["God: kein Rückstoß", "God: no knockback"],
    "god-weltrand": ["God: kein Sog am Weltrand", "God: no pull at the world edge"],
    "kisten": ["private Kisten öffnen", "open private chests"],
    "schutzbereiche": ["geschützte Bereiche (Ward)", "protected areas (ward)"],
    "bauverbot": [
      "in Bauverbot-Gebieten bauen (Starttempel, Orte, Dungeons)",
      "build in no-build areas (start temple, locations, dungeons)"],
    "koordinaten": ["Koordinaten auf der Karte", "coordinates on the map"],
    "kartenteleport": ["Karten-Teleport (Strg + Rechtsklick)", "map teleport (Ctrl + right click)"],
    "wege": ["Dauerwege setzen (Terrawick-Werkzeuge in der Hacke)", "set permanent roads (Terrawick tools in the hoe)"],
    "adminbau": [
      "Admin-Bauten (mit devcommands bauen, adminbau- und ort-Befehle)",
      "admin buildings (build with devcommands, adminbau and ort commands)"],
  },
  gd_list_names: {
    "greylist.txt": ["Greylist – erlaubte Extra-Mods", "Greylist – allowed extra mods"],
    "mod-blacklist.txt": ["Mod-Blacklist – Sperre", "Mod blacklist – ban"],
    "item-blacklist.txt": ["Item-Blacklist – Sperre beim Betreten", "Item blacklist – ban on joining"],
    "nur-server.txt": ["Nur Server – Pflicht-Ausnahmen", "Server only – required exceptions"],
    "nur-admins.txt": ["Nur Admins – Admin-Mods", "Admins only – admin mods"],
  },
  gd_list_hints: {
    "mod-blacklist.txt": [
      "Wer eine dieser Mods hat, wird gesperrt (mit Discord-Meldung). Ein Eintrag pro Zeile: GUID, Mod-Name oder DLL-Datei.",
      "Anyone with one of these mods is banned (with a Discord report). One entry per line: GUID, mod name or DLL file."],
    "item-blacklist.txt": [
      "Diese Items darf niemand haben (außer Admins und Rollen mit „verbotene-items“). Ein Prefab-Name pro Zeile, z. B. SwordCheat.",
      "Nobody may have these items (except admins and roles with “verbotene-items”). One prefab name per line, e.g. SwordCheat."],
    "nur-server.txt": [
      "Mods, die nur der Server braucht – Spieler müssen sie NICHT haben. Alle anderen Server-Mods sind Pflicht. Kartolo ist automatisch dabei.",
      "Mods only the server needs – players do NOT need them. Every other server mod is required. Kartolo is in automatically."],
    "nur-admins.txt": [
      "Mods, die nur Admins haben dürfen. Hat ein anderer Spieler so eine Mod: Kick.",
      "Mods only admins may have. Anyone else with such a mod: kick."],
  },
};

const holes = (text) => [...new Set(text.match(/\{\d\}/g) || [])].sort();

test('both tables hold the same keys in the same order with the same placeholders', () => {
  const T = evalIn(loadPage(), 'T');
  assert.deepEqual(Object.keys(T), ['de', 'en']);
  assert.deepEqual(Object.keys(T.en), Object.keys(T.de));
  for (const key of Object.keys(T.de)) {
    const [de, en] = [T.de[key], T.en[key]];
    if (MAPS.includes(key)) {
      assert.deepEqual(Object.keys(en), Object.keys(de), key);
      for (const sub of Object.keys(de)) assert.ok(typeof de[sub] === 'string' && de[sub] && en[sub], `${key}.${sub}`);
    } else {
      assert.ok(typeof de === 'string' && typeof en === 'string' && de && en, key);
      assert.deepEqual(holes(en), holes(de), key);
    }
  }
});

test('the fixed texts read letter for letter as given, in both languages', () => {
  const T = evalIn(loadPage(), 'T');
  for (const [key, de, en] of FIXED) {
    assert.equal(T.de[key], de, `de ${key}`);
    assert.equal(T.en[key], en, `en ${key}`);
  }
});

test('the guard maps hold every known command, bg command, right and list with its fixed texts', () => {
  const T = evalIn(loadPage(), 'T');
  for (const [map, subs] of Object.entries(FIXED_MAPS)) {
    for (const [sub, [de, en]] of Object.entries(subs)) {
      assert.equal(T.de[map][sub], de, `de ${map} ${sub}`);
      assert.equal(T.en[map][sub], en, `en ${map} ${sub}`);
    }
    if (map !== 'gd_list_hints') assert.deepEqual(Object.keys(T.de[map]).sort(), Object.keys(subs).sort(), map);
  }
  assert.deepEqual(Object.keys(T.de.gd_list_hints).sort(), Object.keys(FIXED_MAPS.gd_list_names).sort(), 'a hint for every list');
});

test('L fills placeholders by position and never fails', () => {
  const cases = [
    // [language, key, arguments, text]
    ['en', 'upd_q', ['0.15.0', '0.16.0'], /^Version 0\.16\.0 is on the server, you have 0\.15\.0\./],
    ['de', 'upd_q', ['0.15.0', '0.16.0'], /^Version 0\.16\.0 ist auf dem Server, du hast 0\.15\.0\./],
    ['en', 'cf_count', [0], '0 lines hidden'],
    ['en', 'cores', ['', 4], ' of 4 cores'],
    ['de', 'job_err', [], 'Fehlgeschlagen: '],
    ['en', 'job_err', [null], 'Failed: '],
    ['en', 'cores', [1.25, 2, 'surplus'], '1.25 of 2 cores'],
    ['en', 'cf3_is_json', ['shown nowhere', 'bad token'], 'JSON not readable: bad token'],
    ['en', 'no_such_key', [], 'no_such_key'],
    ['de', 'constructor', [], 'constructor'],
    ['en', 'gd_cmd_names', [], 'gd_cmd_names'],
    ['en', 'x{12}y{0}{0}{}', ['A'], 'x{12}yAA{}'],
    ['en', 'lang', [], 'Deutsch'],
    ['de', 'lang', [], 'English'],
  ];
  const page = loadPage();
  for (const [lang, key, args, want] of cases) {
    page.setLang(lang);
    const got = page.L(key, ...args);
    if (want instanceof RegExp) assert.match(got, want, `${lang} ${key}`);
    else assert.equal(got, want, `${lang} ${key}`);
  }
});

test('the language at load follows the document, anything but "en" is German', () => {
  for (const [attr, lang] of [['en', 'en'], ['de', 'de'], ['', 'de'], ['fr', 'de']]) {
    assert.equal(evalIn(loadPage({}, attr), 'LANG'), lang, attr);
  }
});

test('LO gives the language\'s map, then the German one, then an empty one', () => {
  const page = loadPage();
  page.setLang('en');
  assert.equal(page.LO('gd_cmd_names').fly, 'fly');
  evalIn(page, 'delete T.en.gd_bg_names');
  assert.equal(page.LO('gd_bg_names').spieler, 'wer ist online');
  assert.deepEqual({ ...page.LO('no_such_map') }, {});
  assert.deepEqual({ ...page.LO('lang') }, {}, 'a text is no map');
  page.setLang('de');
  assert.equal(page.LO('gd_right_names')['verbotene-items'], 'darf verbotene Items haben');
});

test('keys built from outside data are safe as markup', () => {
  const page = loadPage();
  page.setLang('en');
  const cases = [
    ['see.console', 'Read console'],
    ['team', 'Manage team'],
    ['do.<img src=x>', 'pm_do_&lt;img src=x&gt;'],
  ];
  for (const [perm, want] of cases) assert.equal(page.permName(perm), want, perm);
  assert.equal(page.tx('running'), 'running');
  assert.equal(page.tx('"><b>'), '&quot;&gt;&lt;b&gt;');
});

test('service records show the field of the page\'s language', () => {
  const page = loadPage();
  const rec = { label: 'Spielstand', labelEn: 'Save game', hint: 'nur deutsch' };
  page.setLang('de');
  assert.equal(page.twin(rec, 'label'), 'Spielstand');
  page.setLang('en');
  assert.equal(page.twin(rec, 'label'), 'Save game');
  assert.equal(page.twin(rec, 'hint'), '', 'an empty twin stays empty; the caller chooses a fallback');
});

// A page holding the catalogue alone, for registering fixtures.
function bareCatalogue() {
  const ctx = vm.createContext({ document: { documentElement: { lang: 'de' } } });
  vm.runInContext(fs.readFileSync(path.join(PAGE, 'catalogue.js'), 'utf8'), ctx, { filename: 'catalogue.js' });
  return ctx;
}

test('addTexts puts each pair into both tables, in step', () => {
  const page = bareCatalogue();
  page.addTexts({ a_one: ['Eins {0}', 'One {0}'], gd_bg_names: [{ kick: 'kicken' }, { kick: 'kick' }] });
  page.addTexts({ b_two: ['Zwei', 'Two'] });
  const T = evalIn(page, 'T');
  assert.deepEqual(Object.keys(T.de), ['a_one', 'gd_bg_names', 'b_two']);
  assert.deepEqual(Object.keys(T.en), Object.keys(T.de));
  page.setLang('en');
  assert.equal(page.L('a_one', 7), 'One 7');
  assert.equal(page.LO('gd_bg_names').kick, 'kick');
  page.setLang('de');
  assert.equal(page.L('b_two'), 'Zwei');
});

test('addTexts refuses a key defined twice and a malformed pair, names the key and takes nothing of that table', () => {
  const cases = [
    // [what, table, the key the refusal names]
    ['a text key defined before', { a_one: ['Noch mal', 'Again'] }, 'a_one'],
    ['a map key defined before', { gd_bg_names: [{ ban: 'sperren' }, { ban: 'ban' }] }, 'gd_bg_names'],
    ['a text, not a pair', { c_x: 'Text' }, 'c_x'],
    ['German only', { c_x: ['Text'] }, 'c_x'],
    ['three texts', { c_x: ['Text', 'text', 'texte'] }, 'c_x'],
    ['a hole for German', { c_x: [, 'Text'] }, 'c_x'],
    ['no English', { c_x: ['Text', undefined] }, 'c_x'],
    ['a number', { c_x: ['Text', 5] }, 'c_x'],
    ['an empty text', { c_x: ['', 'Text'] }, 'c_x'],
    ['maps for a text key', { c_x: [{ a: 'x' }, { a: 'y' }] }, 'c_x'],
    ['texts for a map key', { gd_cmd_names: ['fliegen', 'fly'] }, 'gd_cmd_names'],
    ['a map and a text', { gd_cmd_names: [{ fly: 'fliegen' }, 'fly'] }, 'gd_cmd_names'],
    ['a map holding no text', { gd_cmd_names: [{ fly: 'fliegen' }, { fly: 1 }] }, 'gd_cmd_names'],
  ];
  for (const [what, table, key] of cases) {
    const page = bareCatalogue();
    page.addTexts({ a_one: ['Eins', 'One'], gd_bg_names: [{ kick: 'kicken' }, { kick: 'kick' }] });
    const before = JSON.stringify(evalIn(page, 'T'));
    const PageError = evalIn(page, 'Error');
    assert.throws(() => page.addTexts({ c_fine: ['Gut', 'Fine'], ...table }),
      (e) => e instanceof PageError && e.message.includes(`"${key}"`), what);
    assert.equal(JSON.stringify(evalIn(page, 'T')), before, `${what}: the tables stay as they were`);
  }
});

test('every texts file is loaded and writes each key once', () => {
  const order = scriptOrder();
  const files = fs.readdirSync(PAGE).filter((f) => f.endsWith('.texts.js'));
  assert.ok(files.length > 0);
  for (const f of files) {
    assert.ok(order.includes(f), `${f} is in the load order`);
    // An object literal keeps the later of two equal keys without a word, so
    // the keys written in the file are compared with the keys it registers.
    const src = fs.readFileSync(path.join(PAGE, f), 'utf8');
    const written = [...src.matchAll(/^ {2}("[^"]+"|[\w.-]+):/gm)].map((m) => m[1].replace(/^"|"$/g, ''));
    const taken = [];
    vm.runInContext(src, vm.createContext({ addTexts: (t) => taken.push(...Object.keys(t)) }), { filename: f });
    assert.deepEqual(written, taken, `${f}: each key once, one key to a line`);
  }
});

test('every detail tab has its label', () => {
  const page = loadPage();
  const T = evalIn(page, 'T');
  const tabs = [...evalIn(page, 'GS_TABS')].map(([t]) => t);
  assert.deepEqual(tabs.filter((t) => typeof T.de['t_' + t] !== 'string'), []);
});
