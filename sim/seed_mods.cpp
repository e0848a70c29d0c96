// The demo community's mods: the folder mods of the 7 Days to Die server
// (with an archive waiting to be unpacked and one that is damaged), the
// recipe of the Valheim server, and both servers' mod packs.
#include <ctime>

#include "areas.h"

namespace zdl::sim {
namespace {

// Builds one record for a mod folder. The folder name is the identity that choice and the change
// log refer to, while name is just what gets displayed. A folder without mod info still carries
// each key: it has empty texts, its folder name repeated as name, and noInfo set, so readers need
// no test for missing keys.
Json folderMod(const char* folder, const char* name, const char* version, const char* author, const char* desc,
               long long size, bool dll, bool noInfo) {
  return {{"folder", folder}, {"name", name},  {"version", version}, {"author", author},
          {"description", desc}, {"size", size}, {"dll", dll},       {"noInfo", noInfo}};
}

// Where a mod runs ("server" or "both" here) and the folder it goes to. The record holds no mod
// name, so it has meaning only under the folder name that keys it.
Json choice(const char* side, const char* target) { return {{"side", side}, {"target", target}}; }

// One recipe line. Owner and name stay apart here, while the installed list and the change log
// join them with a hyphen, as in "Azumatt-AzuCraftyBoxes".
Json entry(const char* src, const char* owner, const char* name, const char* version, const char* side) {
  return {{"src", src}, {"owner", owner}, {"name", name}, {"version", version}, {"side", side}};
}

// One automatic change log line. The name must be the form the server's mod kind uses: the folder
// name for 7 Days to Die, owner-name for Valheim.
Json change(const char* kind, const char* name, const char* side) {
  return {{"kind", kind}, {"name", name}, {"side", side}};
}

}  // namespace

// Fills the "mods" area of two servers through references. The ids must match the ones seedServers
// gives its records, and the figures below are written by hand, so a changed mod list means
// changing the choices, change log and sizes with it.
void seedMods(World& w) {
  long long now = nowSec();
  // Turns an age in days into a local calendar date. The result takes 10 characters plus the
  // terminator, which fits the 16 bytes of buf.
  auto day = [&](int daysAgo) {
    time_t t = (time_t)(now - daysAgo * 86400LL);
    struct tm tm;
    localtime_r(&t, &tm);
    char buf[16];
    strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return std::string(buf);
  };

  // ---- 7 Days to Die: mod folders in Addonia
  Json& h = w.area("mods", "sdtd-horde");
  h["folder"] = "Addonia";
  h["mods"] = Json::array({
      folderMod("0_TFP_Harmony", "0_TFP_Harmony", "2.0.0.0", "The Fun Pimps", "Harmony patching library for mods with code",
                388120, true, false),
      folderMod("SMXui", "SMX UI", "1.4.2", "Sirillion", "A cleaner HUD, toolbelt and menus", 14338211, false, false),
      folderMod("BdubsVehicles", "Bdub's Vehicles", "22.1", "Bdubyah", "More vehicles, from the bicycle to the truck",
                51233110, true, false),
      folderMod("ExtendedStorage-1.2", "Extended Storage", "1.2", "Khaine", "Bigger storage boxes and backpacks", 812004,
                false, false),
      folderMod("screenshots_backup", "screenshots_backup", "", "", "", 2204331, false, true),
  });
  // Keyed by folder name. Folders without an entry, such as ExtendedStorage-1.2, lie in the list
  // but have no side chosen.
  h["choice"] = {{"0_TFP_Harmony", choice("server", "mods")},
                 {"SMXui", choice("both", "mods")},
                 {"BdubsVehicles", choice("both", "mods")}};
  // A separate copy, equal at the start, so nothing chosen differs from what is applied until one
  // of the two changes.
  h["applied"] = h["choice"];
  // A readable archive lists the mods found inside it. The damaged one has no "mods" member at
  // all, so readers must test for it first.
  h["archives"] = Json::array({
      {{"name", "WalkerSims-3.1.zip"},
       {"mods", Json::array({folderMod("WalkerSims", "Walker Sims", "3.1", "Zilox",
                                       "Zombies wander the map instead of spawning next to you", 95210, true, false)})}},
      {{"name", "Lichtkegel.rar"}, {"damaged", true}},
  });
  h["failed"] = Json::array();
  h["foreign"] = Json::array({"ServerTools_old"});
  // The change log runs newest first. An entry without automatic changes keeps an empty array, so
  // "auto" can be looped over without a null test.
  h["pack"] = {{"desc", "**Horde Night** – PvE mit Blutmond an jedem 7. Tag.\n- Fahrzeuge von Bdub\n- SMX-Oberfläche\n"
                        "Regeln: https://nordlicht.example/regeln"},
               {"button", "#c0392b"},
               {"focus", {{"x", 50}, {"y", 50}, {"zoom", 100}}},
               {"changelog",
                Json::array({{{"id", "log-h2"}, {"version", "1.3"}, {"date", day(5)}, {"text", "Fahrzeuge sind da!"},
                              {"by", "Jonas"}, {"auto", {change("add", "BdubsVehicles", "both")}}},
                             {{"id", "log-h1"}, {"version", ""}, {"date", day(30)},
                              {"text", "Start der Saison.\nViel Spaß beim Überleben."}, {"by", "Mara"},
                              {"auto", Json::array()}}})}};
  h["banner"] = "";
  // Sums over the chosen mods: the two set to "both" make 14338211 + 51233110 = 65571321 bytes for
  // players, and the server adds Harmony's 388120 to reach 65959441.
  h["sizes"] = {{"clientMods", 2}, {"clientBytes", 65571321}, {"serverMods", 3}, {"serverBytes", 65959441}};

  // ---- Valheim: the recipe
  Json& v = w.area("mods", "valheim-main");
  v["recipe"] = Json::array({
      entry("thunderstore", "RandyKnapp", "EquipmentAndQuickSlots", "2.1.7", "both"),
      entry("thunderstore", "Azumatt", "AzuCraftyBoxes", "1.5.4", "both"),
      entry("thunderstore", "Smoothbrain", "ServerCharacters", "1.4.10", "server"),
      entry("hexium", "Vexil", "OldMinimapPins", "0.9.2", "client"),
  });
  v["applied"] = v["recipe"];
  // What lies on the server: the recipe without its client entry, plus two packages marked auto
  // that the recipe doesn't name. Versions must agree with the recipe and with modsActive in
  // seedServers.
  v["server"] = Json::array({
      {{"name", "denikson-BepInExPack_Valheim"}, {"version", "5.4.2202"}, {"auto", true}},
      {{"name", "ValheimModding-Jotunn"}, {"version", "2.20.1"}, {"auto", true}},
      {{"name", "RandyKnapp-EquipmentAndQuickSlots"}, {"version", "2.1.7"}, {"auto", false}},
      {{"name", "Azumatt-AzuCraftyBoxes"}, {"version", "1.5.4"}, {"auto", false}},
      {{"name", "Smoothbrain-ServerCharacters"}, {"version", "1.4.10"}, {"auto", false}},
  });
  v["pack"] = {{"desc", "Nordwacht mit ein paar **Komfort-Mods**.\n- Schnellslots\n- Kisten-Crafting"},
               {"button", ""},
               {"focus", {{"x", 50}, {"y", 50}, {"zoom", 100}}},
               {"changelog", Json::array({{{"id", "log-v1"}, {"version", ""}, {"date", day(12)}, {"text", ""}, {"by", ""},
                                           {"auto", {change("add", "Azumatt-AzuCraftyBoxes", "both"),
                                                     change("update", "RandyKnapp-EquipmentAndQuickSlots", "both")}}}})}};
  v["banner"] = "";
  // Players get two "both" mods, one client mod and the two auto packages, which makes 5. The
  // server also has 5, with the server mod in place of the client one.
  v["sizes"] = {{"clientMods", 5}, {"clientBytes", 9843310}, {"serverMods", 5}, {"serverBytes", 10456002}};
}

}  // namespace zdl::sim
