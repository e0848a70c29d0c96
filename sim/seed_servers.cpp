// The demo community's game servers: one of each game the community plays,
// running, stopped, crashing and switched off, with their templates' settings.
// Each carries a "sim" member that never leaves the service (gs.list shows an
// allow-list of the record): which game it is, the range its load moves in,
// and its quirks (a crash cause, a backup store that is full, a download that
// fails once).
#include "areas.h"

namespace zdl::sim {
namespace {

// Describes one setting for the settings form. Hints are left out of the record when empty, while
// group and groupEn are written even when empty, so readers test for the hints but not for the
// groups. The hint pointers are dereferenced and must not be null. Because the arguments are
// positional, a locked setting without a hint has to pass two empty strings before the false.
Json def(const char* key, const char* kind, const char* label, const char* labelEn, const char* group,
         const char* groupEn, const char* hint = "", const char* hintEn = "", bool editable = true) {
  Json d = {{"key", key}, {"kind", kind}, {"label", label}, {"labelEn", labelEn}, {"group", group}, {"groupEn", groupEn}};
  if (*hint) d["hint"] = hint;
  if (*hintEn) d["hintEn"] = hintEn;
  d["editable"] = editable;
  return d;
}

// Extends a def() record with its allowed values. The three lists are matched by position and
// nothing checks their lengths, so a value added to one needs a label at the same place in the
// other two. Without dflt the "default" key is absent, which differs from an empty default.
Json choice(Json d, std::vector<std::string> values, std::vector<std::string> de, std::vector<std::string> en,
            const char* dflt = nullptr) {
  // The stored values are what a setting holds; the labels are just for display. For
  // ServerVisibility the value "2" stands at index 2 and so shows as "Öffentlich" or "Public".
  d["choices"] = values;
  d["choiceLabels"] = de;
  d["choiceLabelsEn"] = en;
  if (dflt) d["default"] = dflt;
  return d;
}

// The form for Valheim. Its keys must match those in the settings of valheim-main one to one,
// since the key is the one link between a definition and its value. Limits such as the minimum
// password length appear just as hint text; the record has no field that would enforce them.
Json valheimDefs() {
  return Json::array({
      def("name", "text", "Servername", "Server name", "Allgemein", "General", "So erscheint der Server in der Liste",
          "How the server shows in the list"),
      def("maxplayers", "number", "Maximale Spieler", "Maximum players", "Allgemein", "General", "", "", false),
      def("world", "text", "Weltname", "World name", "Welt", "World",
          "Gibt es die Welt noch nicht, entsteht beim nächsten Start eine neue",
          "A new world is made at the next start when it does not exist yet"),
      choice(def("preset", "choice", "Schwierigkeit", "Difficulty", "Welt", "World"),
             {"casual", "easy", "normal", "hard", "hardcore", "immersive", "hammer"},
             {"Entspannt", "Leicht", "Normal", "Schwer", "Hardcore", "Immersiv", "Hammer"},
             {"Casual", "Easy", "Normal", "Hard", "Hardcore", "Immersive", "Hammer"}, "normal"),
      choice(def("raids", "choice", "Überfälle", "Raids", "Welt", "World", "Leer lassen für die Voreinstellung",
                 "Leave empty for the preset's value"),
             {"none", "muchless", "less", "more", "muchmore"}, {"Keine", "Viel weniger", "Weniger", "Mehr", "Viel mehr"},
             {"None", "Much less", "Less", "More", "Much more"}),
      def("saveinterval", "number", "Speicherintervall (Sekunden)", "Save interval (seconds)", "Welt", "World"),
      def("backups", "number", "Welt-Sicherungen", "World backups", "Welt", "World",
          "Wie viele automatische Sicherungen der Welt bleiben", "How many automatic world backups are kept"),
      def("password", "password", "Server-Passwort", "Server password", "Zugang", "Access",
          "Mindestens 5 Zeichen, darf nicht im Servernamen vorkommen",
          "At least 5 characters, must not be part of the server name"),
      def("public", "bool", "In der öffentlichen Liste", "Listed publicly", "Zugang", "Access"),
      def("crossplay", "bool", "Crossplay (Xbox, Game Pass)", "Crossplay (Xbox, Game Pass)", "Zugang", "Access",
          "Spieler ohne Steam kommen über einen Beitrittscode herein", "Players without Steam join with a join code"),
      def("admins", "list", "Admins (SteamID64)", "Admins (SteamID64)", "Zugang", "Access",
          "Eine ID je Zeile; // leitet einen Kommentar ein", "One ID per line; // starts a comment"),
  });
}

// The form for both 7 Days to Die servers, as the test server copies this list along with the rest
// of the record. Numbered choices keep their numbers as strings, so they compare directly with the
// settings: GameDifficulty "3" is the fourth entry, "Krieger" or "Warrior", one step above the
// default "2". Region has no default, which leaves an empty value as a valid "not chosen".
Json sdtdDefs() {
  return Json::array({
      def("ServerName", "text", "Servername", "Server name", "Server", "Server"),
      def("ServerDescription", "text", "Beschreibung", "Description", "Server", "Server",
          "Steht im Serverbrowser unter dem Namen", "Shown below the name in the server browser"),
      def("ServerPassword", "password", "Server-Passwort", "Server password", "Server", "Server",
          "Leer lassen für einen offenen Server", "Leave empty for an open server"),
      def("ServerMaxPlayerCount", "number", "Maximale Spieler", "Maximum players", "Server", "Server", "", "", false),
      choice(def("ServerVisibility", "choice", "Sichtbarkeit", "Visibility", "Server", "Server"), {"0", "1", "2"},
             {"Unsichtbar", "Nur Freunde", "Öffentlich"}, {"Not listed", "Friends only", "Public"}, "2"),
      choice(def("Region", "choice", "Region", "Region", "Server", "Server"),
             {"NorthAmericaEast", "NorthAmericaWest", "SouthAmerica", "Europe", "Russia", "Asia", "Oceania"},
             {"Nordamerika Ost", "Nordamerika West", "Südamerika", "Europa", "Russland", "Asien", "Ozeanien"},
             {"North America East", "North America West", "South America", "Europe", "Russia", "Asia", "Oceania"}),
      def("EACEnabled", "bool", "Easy Anti-Cheat", "Easy Anti-Cheat", "Server", "Server",
          "Aus nur, wenn Mods es verlangen", "Off only when mods require it"),
      def("TelnetPassword", "password", "Telnet-Passwort", "Telnet password", "Server", "Server",
          "Verwaltet Corvane", "Managed by Corvane", false),
      choice(def("GameWorld", "choice", "Welt", "World", "Welt", "World"), {"Navezgane", "RWG"},
             {"Navezgane", "Zufallswelt"}, {"Navezgane", "Random world"}, "Navezgane"),
      def("WorldGenSeed", "text", "Startwert der Zufallswelt", "Random world seed", "Welt", "World",
          "Nur für die Zufallswelt; ein anderer Wert ergibt eine neue Welt",
          "Random world only; another value makes a new world"),
      choice(def("WorldGenSize", "choice", "Größe der Zufallswelt", "Random world size", "Welt", "World"),
             {"6144", "8192", "10240"}, {"6 km", "8 km", "10 km"}, {"6 km", "8 km", "10 km"}, "8192"),
      choice(def("GameDifficulty", "choice", "Schwierigkeit", "Difficulty", "Spiel", "Gameplay"),
             {"0", "1", "2", "3", "4", "5"},
             {"Wanderer", "Entdecker", "Nomade", "Krieger", "Überlebenskünstler", "Wahnsinnig"},
             {"Scavenger", "Adventurer", "Nomad", "Warrior", "Survivalist", "Insane"}, "2"),
      def("DayNightLength", "number", "Länge eines Spieltags (Minuten)", "Length of a game day (minutes)", "Spiel",
          "Gameplay"),
      def("BloodMoonFrequency", "number", "Blutmond alle … Tage", "Blood moon every … days", "Spiel", "Gameplay",
          "0 schaltet den Blutmond ab", "0 turns the blood moon off"),
      def("BloodMoonEnemyCount", "number", "Zombies je Spieler im Blutmond", "Zombies per player at blood moon",
          "Spiel", "Gameplay"),
      def("LootAbundance", "number", "Beute (Prozent)", "Loot (percent)", "Spiel", "Gameplay"),
      choice(def("DropOnDeath", "choice", "Beim Tod fallen lassen", "Drop on death", "Spiel", "Gameplay"),
             {"0", "1", "2", "3", "4"}, {"Nichts", "Alles", "Nur Gürtel", "Nur Rucksack", "Alles löschen"},
             {"Nothing", "Everything", "Toolbelt only", "Backpack only", "Delete all"}, "1"),
      choice(def("PlayerKillingMode", "choice", "PvP", "PvP", "Spiel", "Gameplay"), {"0", "1", "2", "3"},
             {"Kein PvP", "Nur Verbündete", "Nur Fremde", "Alle"},
             {"No killing", "Allies only", "Strangers only", "Everyone"}, "3"),
      def("ServerAdmins", "list", "Admins (Steam- oder EOS-IDs)", "Admins (Steam or EOS ids)", "Spiel", "Gameplay",
          "Eine ID je Zeile; // leitet einen Kommentar ein", "One id per line; // starts a comment"),
  });
}

// The form for Minecraft, with empty groups. Keys such as "rcon.password" and "view-distance" are
// flat names, so the dot must not be read as a path into a nested object. The range of 2 to 32 for
// the view distance is stated in the hint alone, with no bound in the record.
Json minecraftDefs() {
  return Json::array({
      def("motd", "text", "Nachricht im Serverbrowser", "Message of the day", "", ""),
      choice(def("gamemode", "choice", "Spielmodus", "Game mode", "", ""), {"survival", "creative", "adventure"},
             {"Überleben", "Kreativ", "Abenteuer"}, {"Survival", "Creative", "Adventure"}, "survival"),
      choice(def("difficulty", "choice", "Schwierigkeit", "Difficulty", "", ""), {"peaceful", "easy", "normal", "hard"},
             {"Friedlich", "Einfach", "Normal", "Schwer"}, {"Peaceful", "Easy", "Normal", "Hard"}, "normal"),
      def("pvp", "bool", "PvP", "PvP", "", ""),
      def("view-distance", "number", "Sichtweite (Chunks)", "View distance (chunks)", "", "",
          "2 bis 32; jede Stufe mehr braucht deutlich mehr Arbeitsspeicher",
          "2 to 32; every step more needs much more memory"),
      def("whitelist", "list", "Whitelist (Spielernamen)", "Whitelist (player names)", "", "",
          "Leer: jeder darf herein", "Empty: everyone may join"),
      def("rcon.password", "password", "RCON-Passwort", "RCON password", "", "", "Verwaltet Corvane",
          "Managed by Corvane", false),
      def("max-players", "number", "Maximale Spieler", "Maximum players", "", "", "", "", false),
  });
}

// The form for Enshrouded. The number of slots is locked; its value has to agree with maxPlayers
// in the server's record, which is 16 in both places.
Json enshroudedDefs() {
  return Json::array({
      def("name", "text", "Servername", "Server name", "", ""),
      def("password", "password", "Passwort", "Password", "", ""),
      def("slots", "number", "Plätze", "Slots", "", "", "", "", false),
      choice(def("gameSettingsPreset", "choice", "Spielvoreinstellung", "Game preset", "", ""),
             {"Default", "Relaxed", "Hard", "Survival"}, {"Standard", "Entspannt", "Schwer", "Überleben"},
             {"Default", "Relaxed", "Hard", "Survival"}, "Default"),
      choice(def("voiceChatMode", "choice", "Sprachchat", "Voice chat", "", ""), {"Proximity", "Global"},
             {"In der Nähe", "Überall"}, {"Proximity", "Global"}, "Proximity"),
      def("enableTextChat", "bool", "Textchat", "Text chat", "", ""),
  });
}

// The form for Palworld. It has no setting for the player limit, so that number exists just as
// maxPlayers in the record. A "number" may be a fraction here: ExpRate is set to "1.5", so reading
// such values as integers would lose half a point.
Json palworldDefs() {
  return Json::array({
      def("ServerName", "text", "Servername", "Server name", "", ""),
      def("ServerPassword", "password", "Server-Passwort", "Server password", "", ""),
      def("AdminPassword", "password", "Admin-Passwort", "Admin password", "", "", "Verwaltet Corvane",
          "Managed by Corvane", false),
      choice(def("Difficulty", "choice", "Schwierigkeit", "Difficulty", "", ""), {"Casual", "Normal", "Hard"},
             {"Gemütlich", "Normal", "Schwer"}, {"Casual", "Normal", "Hard"}, "Normal"),
      def("ExpRate", "number", "Erfahrung (Faktor)", "Experience (factor)", "", ""),
      def("bIsPvP", "bool", "PvP", "PvP", "", ""),
  });
}

// Backup plan of a server. Configuration and saves are included for each server here; callers
// decide whether the plan is on, whether mods are included and how many backups to keep.
// backupRec(true, false, 10) is an active plan without mods that keeps ten.
Json backupRec(bool on, bool mods, int keep) {
  return {{"on", on}, {"mods", mods}, {"config", true}, {"saves", true}, {"keep", keep}};
}

}  // namespace

// Builds six records in a local array and stores them in one assignment at the end. It must run
// before seedWaechter, which walks the stored list to find servers with a watchdog. The ids are
// also the keys under which seedMods, seedShop and seedWaechter keep their data, so renaming one
// here cuts it off from those.
void seedServers(World& w) {
  long long now = nowSec();
  // Dates are counted back from one shared time, so records stay consistent with each other even
  // if the clock ticks over while they are built.
  auto ago = [&](int days) { return localDate(now - days * 86400LL); };
  Json servers = Json::array();

  // The Valheim server, running with mods. Settings are strings throughout, with "1" and "0" for
  // yes and no, while the record's own fields are typed: maxPlayers 10 and maxplayers "10" state
  // the same limit and must change together. The empty "raids" means the preset decides. The admin
  // list is joined by commas, although the form asks for one ID per line. modsActive joins name
  // and version of the five packages seedMods lists for the server; modsClient leaves out
  // ServerCharacters, which is a server mod.
  Json v = {{"id", "valheim-main"}, {"label", "Nordwacht"}, {"icon", "🪓"}, {"color", "#4f8cc9"},
            {"recipeName", "Valheim"}, {"recipeRev", 7}, {"state", "running"}, {"port", 2456},
            {"ports", "2456–2458/udp"}, {"maxPlayers", 10}, {"restarts", 0}, {"errors", Json::array()},
            {"memoryMb", 8192}, {"cpus", 4}, {"version", "0.219.16"}, {"created", ago(412)}, {"updated", ago(12)},
            {"modsOn", true}, {"modKind", "thunderstore"},
            {"modsActive", {"denikson-BepInExPack_Valheim-5.4.2202", "ValheimModding-Jotunn-2.20.1",
                            "RandyKnapp-EquipmentAndQuickSlots-2.1.7", "Azumatt-AzuCraftyBoxes-1.5.4",
                            "Smoothbrain-ServerCharacters-1.4.10"}},
            {"modsClient", {"denikson-BepInExPack_Valheim-5.4.2202", "ValheimModding-Jotunn-2.20.1",
                            "RandyKnapp-EquipmentAndQuickSlots-2.1.7", "Azumatt-AzuCraftyBoxes-1.5.4"}},
            {"defs", valheimDefs()},
            {"settings", {{"name", "Nordwacht [DE]"}, {"maxplayers", "10"}, {"world", "Nordwacht"}, {"preset", "normal"},
                          {"raids", ""}, {"saveinterval", "1800"}, {"backups", "4"}, {"password", "Skaal-Met-77"},
                          {"public", "1"}, {"crossplay", "0"}, {"admins", "76561198012345678,76561198087654321"}}},
            {"backup", backupRec(true, true, 5)}, {"lastBackup", localTime(now - 26 * 3600)},
            {"conFilter", {"Connections", "Ticket"}}, {"console", false}, {"guard", true}, {"map", true},
            {"waechter", false}, {"wltOnly", false},
            {"sim", {{"game", "valheim"}, {"cpu", {12, 48}}, {"mem", {3.1, 5.6}}, {"players", 4}}}};
  servers.push_back(v);

  // The 7 Days to Die server, with folder mods, so modsActive holds plain folder names without a
  // version. Its backup plan is off and lastBackup is empty, which readers must accept as "no
  // backup yet". waechter is true here and false in the other records, so this is the server that
  // seedWaechter fills. The "day" in sim appears just in the two 7 Days to Die records.
  Json h = {{"id", "sdtd-horde"}, {"label", "Horde Night"}, {"icon", "🧟"}, {"color", "#c0392b"},
            {"recipeName", "7 Days to Die"}, {"recipeRev", 12}, {"state", "running"}, {"port", 26900},
            {"ports", "26900/tcp+udp, 26901–26903/udp"}, {"maxPlayers", 16}, {"restarts", 1},
            {"errors", Json::array()}, {"memoryMb", 12288}, {"cpus", 6}, {"version", "V 1.4 (b8)"},
            {"created", ago(230)}, {"updated", ago(5)}, {"modsOn", true}, {"modKind", "folder"},
            {"modsActive", {"0_TFP_Harmony", "Kartolo", "Plotmark", "Wardmoss"}}, {"modsClient", Json::array()},
            {"defs", sdtdDefs()},
            {"settings", {{"ServerName", "Horde Night | PvE | DE"}, {"ServerDescription", "Blutmond jeden 7. Tag, Discord: nordlicht.example"},
                          {"ServerPassword", "Zombie-Taxi-9"}, {"ServerMaxPlayerCount", "16"}, {"ServerVisibility", "2"},
                          {"Region", "Europe"}, {"EACEnabled", "1"}, {"TelnetPassword", "k3Vq-88Lm-Zt4e"},
                          {"GameWorld", "RWG"}, {"WorldGenSeed", "Nordlicht2026"}, {"WorldGenSize", "8192"},
                          {"GameDifficulty", "3"}, {"DayNightLength", "90"}, {"BloodMoonFrequency", "7"},
                          {"BloodMoonEnemyCount", "8"}, {"LootAbundance", "100"}, {"DropOnDeath", "3"},
                          {"PlayerKillingMode", "0"}, {"ServerAdmins", "Steam_76561198012345678,EOS_0002a7c3f1e94b2c8d5e6f7a8b9c0d1e"}}},
            {"backup", backupRec(false, true, 5)}, {"lastBackup", ""},
            {"conFilter", {"INF [EOS]", "WRN Shader"}}, {"console", true}, {"guard", true}, {"map", true},
            {"waechter", true}, {"wltOnly", true},
            {"sim", {{"game", "sdtd"}, {"cpu", {35, 85}}, {"mem", {6.5, 9.8}}, {"players", 7}, {"day", 47}}}};
  servers.push_back(h);

  // A full copy, independent of h, from which the test server is made by overwriting. What isn't
  // set below is inherited: the form, the recipe, the disabled backup plan, the passwords and the
  // rest of the game settings. A field added to h therefore shows up here too, unless it is set
  // again.
  Json t = h;
  // Must change, as ids tell servers apart and key their data areas.
  t["id"] = "sdtd-test";
  t["label"] = "Testwelt";
  t["icon"] = "🧪";
  t["color"] = "#8e44ad";
  t["state"] = "stopped";
  // Ten above the first server, so the ranges 26900 to 26903 and 26910 to 26913 don't overlap. The
  // text in "ports" has to follow by hand.
  t["port"] = 26910;
  t["ports"] = "26910/tcp+udp, 26911–26913/udp";
  // Repeated as the string "8" in ServerMaxPlayerCount below; both copies must agree.
  t["maxPlayers"] = 8;
  t["restarts"] = 0;
  t["memoryMb"] = 6144;
  t["cpus"] = 2;
  t["created"] = ago(61);
  t["updated"] = ago(40);
  t["version"] = "V 1.3 (b9)";
  t["modsOn"] = false;
  // Removed rather than emptied, so that the key is missing just as in the other records with mods
  // switched off. Readers must cope with its absence.
  t.erase("modKind");
  // Stays an array when empty, so loops over the active mods still work. modsClient is already
  // empty in h.
  t["modsActive"] = Json::array();
  t["guard"] = false;
  t["map"] = false;
  // Needs to be reset: with the inherited true, seedWaechter would create watchdog data for this
  // server as well.
  t["waechter"] = false;
  t["wltOnly"] = false;
  t["conFilter"] = Json::array();
  t["settings"]["ServerName"] = "Testwelt (nicht öffentlich)";
  t["settings"]["ServerDescription"] = "";
  t["settings"]["ServerMaxPlayerCount"] = "8";
  // Value "1" is "Nur Freunde" or "Friends only", in keeping with the name that calls the server
  // not public.
  t["settings"]["ServerVisibility"] = "1";
  // With the fixed map, the inherited WorldGenSeed and WorldGenSize have no effect, as they count
  // for the random world alone.
  t["settings"]["GameWorld"] = "Navezgane";
  // Empty is possible because the Region choice was built without a default.
  t["settings"]["Region"] = "";
  t["settings"]["ServerAdmins"] = "";
  // Replaces the whole inherited object, so no range or quirk of the first server is left over.
  // Each member the simulation needs must therefore be listed again.
  t["sim"] = {{"game", "sdtd"}, {"cpu", {20, 60}}, {"mem", {3.8, 5.2}}, {"players", 0}, {"day", 3}};
  servers.push_back(t);

  // The crashing server. Its numbers tell one story: memoryMb 4608 is 4608 / 1024 = 4.5 GB, the
  // limit named in the last error, and view-distance "32" is the top of the range in the form.
  // Changing one of them makes the error text wrong. With mods off, the record has no modKind,
  // modsActive or modsClient at all, unlike the test server, which keeps empty arrays. The player
  // count of -1 in sim is unlike the zero or more of the other records, so code must not use it
  // unchecked as a count.
  Json m = {{"id", "mc-create"}, {"label", "Create Survival"}, {"icon", "⛏️"}, {"color", "#27ae60"},
            {"recipeName", "Minecraft (Paper)"}, {"recipeRev", 3}, {"state", "crashing"}, {"port", 25565},
            {"ports", "25565/tcp, 25575/tcp (RCON)"}, {"maxPlayers", 20}, {"restarts", 5},
            {"errors", {"[Server thread/ERROR]: Encountered an unexpected exception",
                        "java.lang.OutOfMemoryError: Java heap space",
                        "Corvane: the server ended 41 s after its start (view-distance 32 needs more than the 4.5 GB limit)"}},
            {"memoryMb", 4608}, {"cpus", 3}, {"version", "1.21.4 (Paper 232)"}, {"created", ago(95)},
            {"updated", ago(2)}, {"modsOn", false}, {"defs", minecraftDefs()},
            {"settings", {{"motd", "Nordlicht Create – Survival"}, {"gamemode", "survival"}, {"difficulty", "hard"},
                          {"pvp", "0"}, {"view-distance", "32"}, {"whitelist", "Einar,Lena,Paul,Mia"},
                          {"rcon.password", "rc-5Tq9-xx81"}, {"max-players", "20"}}},
            {"backup", backupRec(true, false, 10)}, {"lastBackup", localTime(now - 3 * 86400)},
            {"conFilter", {"Can't keep up!"}}, {"console", true}, {"guard", false}, {"map", false},
            {"waechter", false}, {"wltOnly", false},
            {"sim", {{"game", "minecraft"}, {"cpu", {25, 70}}, {"mem", {2.6, 4.1}}, {"players", -1}}}};
  servers.push_back(m);

  // The server whose actions fail: backupFails and updateFailsOnce are set just in this record and
  // absent elsewhere, so readers need a default of false. It is stopped yet has two players in
  // sim, which shows that sim is independent of the state: the figure can't be shown as online
  // players without looking at the state first.
  Json e = {{"id", "enshrouded"}, {"label", "Embervale"}, {"icon", "🔥"}, {"color", "#e67e22"},
            {"recipeName", "Enshrouded"}, {"recipeRev", 2}, {"state", "stopped"}, {"port", 15636},
            {"ports", "15636–15637/udp"}, {"maxPlayers", 16}, {"restarts", 0}, {"errors", Json::array()},
            {"memoryMb", 16384}, {"cpus", 4}, {"version", "Build 17421956"}, {"created", ago(150)},
            {"updated", ago(33)}, {"modsOn", false}, {"defs", enshroudedDefs()},
            {"settings", {{"name", "Embervale"}, {"password", "Flammen-Tal-3"}, {"slots", "16"},
                          {"gameSettingsPreset", "Default"}, {"voiceChatMode", "Proximity"}, {"enableTextChat", "1"}}},
            {"backup", backupRec(true, false, 3)}, {"lastBackup", localTime(now - 9 * 86400)},
            {"conFilter", Json::array()}, {"console", false}, {"guard", false}, {"map", false}, {"waechter", false},
            {"wltOnly", false},
            {"sim", {{"game", "enshrouded"}, {"cpu", {18, 55}}, {"mem", {7.5, 11.0}}, {"players", 2},
                     {"backupFails", true}, {"updateFailsOnce", true}}}};
  servers.push_back(e);

  // The server whose machine is switched off, with "vm-off" as a state of its own beside
  // "stopped". ServerPassword is empty but present, so an unset password is an empty string and
  // not a missing key. Load ranges are given although nothing runs.
  Json p = {{"id", "palworld"}, {"label", "Palhaven"}, {"icon", "🦊"}, {"color", "#16a085"},
            {"recipeName", "Palworld"}, {"recipeRev", 5}, {"state", "vm-off"}, {"port", 8211},
            {"ports", "8211/udp, 25575/tcp (RCON)"}, {"maxPlayers", 32}, {"restarts", 0}, {"errors", Json::array()},
            {"memoryMb", 16384}, {"cpus", 4}, {"version", "v0.6.1"}, {"created", ago(300)}, {"updated", ago(120)},
            {"modsOn", false}, {"defs", palworldDefs()},
            {"settings", {{"ServerName", "Palhaven"}, {"ServerPassword", ""}, {"AdminPassword", "Pal-Admin-4411"},
                          {"Difficulty", "Normal"}, {"ExpRate", "1.5"}, {"bIsPvP", "0"}}},
            {"backup", backupRec(false, false, 5)}, {"lastBackup", ""}, {"conFilter", Json::array()},
            {"console", true}, {"guard", false}, {"map", false}, {"waechter", false}, {"wltOnly", false},
            {"sim", {{"game", "palworld"}, {"cpu", {30, 75}}, {"mem", {9.0, 13.5}}, {"players", 3}}}};
  servers.push_back(p);
  // Replaces the whole list, so a second call resets changed servers and drops added ones instead
  // of creating duplicates.
  w.data["servers"] = servers;
}

}  // namespace zdl::sim
