// The demo community's guard plugin data: the Valheim server runs the plugin
// with a few roles, admins, bans, lists and a log; the 7 Days server has the
// plugin switched on but it has not yet made its folder (the panel's note).
#include "areas.h"

namespace zdl::sim {
namespace {

Json person(const char* id, const char* name) { return {{"id", id}, {"name", name}}; }

Json role(const char* name, Json befehle, Json autoCmds, Json bg, Json rechte, Json spieler) {
  return {{"name", name}, {"befehle", std::move(befehle)}, {"auto", std::move(autoCmds)}, {"bg", std::move(bg)},
          {"rechte", std::move(rechte)}, {"spieler", std::move(spieler)}};
}

}  // namespace

void seedGuard(World& w) {
  long long now = nowSec();
  Json& g = w.area("guard", "valheim-main");
  g["installed"] = true;
  g["version"] = "2.4.1";
  g["webhook"] = true;
  g["reportAt"] = now;
  // Who plays here: the regulars stay online while the server runs (stay),
  // the guests come and go with the clock.
  g["people"] = Json::array({
      {{"id", "76561198012345678"}, {"name", "Einar"}, {"stay", true}},
      {{"id", "76561198023456789"}, {"name", "Lena"}, {"stay", true}},
      {{"id", "76561198034567890"}, {"name", "Paul"}, {"stay", true}},
      {{"id", "76561198045678901"}, {"name", "Mia"}, {"stay", true}},
      {{"id", "76561198056789012"}, {"name", "Ragnhild"}, {"stay", false}},
      {{"id", "76561198067890123"}, {"name", "Torvald"}, {"stay", false}},
      {{"id", "76561198078901234"}, {"name", "xXDragonSlayerXx"}, {"stay", false}},
  });
  g["online"] = Json::array({"76561198012345678", "76561198023456789", "76561198034567890", "76561198045678901",
                             "76561198056789012"});
  g["names"] = {{"76561198012345678", "Einar"},       {"76561198023456789", "Lena"},
                {"76561198034567890", "Paul"},        {"76561198045678901", "Mia"},
                {"76561198056789012", "Ragnhild"},    {"76561198067890123", "Torvald"},
                {"76561198078901234", "xXDragonSlayerXx"}, {"76561198099887766", "Speedy"}};
  g["admins"] = Json::array({person("76561198012345678", "Einar")});
  g["roles"] = Json::array({
      role("Bauteam", {"fly", "ghost", "god", "nocost", "freefly", "debugmode"}, {"god", "fly"}, {"spieler"},
           {"adminbau", "wege", "bauverbot", "god-ausdauer", "god-gewicht", "Plotmark.admin"},
           Json::array({person("76561198023456789", "Lena")})),
      role("Moderator", {"*"}, {"ghost"}, {"*"}, {"verbotene-items", "ohne-pruefung", "kisten", "koordinaten"},
           Json::array({person("76561198034567890", "Paul")})),
      role("Eventteam", {"spawn", "event", "tod", "env", "skiptime"}, Json::array(), {"spieler", "gesperrt"},
           {"schutzbereiche"}, Json::array()),
  });
  g["bans"] = Json::array({
      {{"date", localTime(now - 40 * 86400)}, {"name", "Speedy"}, {"id", "76561198099887766"},
       {"reason", "Speedhack (Wardmoss: Bewegung zu schnell)"}},
      {{"date", localTime(now - 9 * 86400)}, {"name", ""}, {"id", "76561198011112222"},
       {"reason", "Mod-Blacklist: CheatEngineLoader.dll"}},
      {{"date", localTime(now - 2 * 86400)}, {"name", "Griefer42"}, {"id", "76561198033334444"},
       {"reason", "Fremde Basis abgerissen"}},
  });
  g["lists"] = {
      {"greylist.txt", "# Erlaubte Extra-Mods\nRandyKnapp-EquipmentAndQuickSlots\nMinimap.dll\n"},
      {"mod-blacklist.txt", "CheatEngineLoader.dll\nValheimTrainer\n"},
      {"item-blacklist.txt", "SwordCheat\nHammerDverger\n"},
      {"nur-server.txt", "Smoothbrain-ServerCharacters\n"},
      {"nur-admins.txt", ""},
  };
  g["log"] = Json::array({
      "[" + localTime(now - 3600) + "] Wardmoss 2.4.1 gestartet, 3 Rollen, 1 Admin, 3 Sperren",
      "[" + localTime(now - 3500) + "] Einar (76561198012345678) verbunden – Admin",
      "[" + localTime(now - 3300) + "] Lena (76561198023456789) verbunden – Rolle Bauteam",
      "[" + localTime(now - 2900) + "] Paul (76561198034567890) verbunden – Rolle Moderator",
      "[" + localTime(now - 2000) + "] Mia (76561198045678901) verbunden",
      "[" + localTime(now - 1500) + "] Prüfung: Mia hat nur erlaubte Mods",
      "[" + localTime(now - 600) + "] Ragnhild (76561198056789012) verbunden",
  });
  g["pending"] = Json::array();

  Json& h = w.area("guard", "sdtd-horde");
  h["installed"] = false;
  w.dirty = true;
}

}  // namespace zdl::sim
