// The demo community's configuration files: the BepInEx folder of the
// Valheim server as it looks two days after a mod update, with one file the
// update changed (a renamed setting left behind, a value reset, a value out
// of range), one it created (a duplicate, a stray line), a file with a
// webhook and a password kept on the server, JSON files, an empty and a
// garbled file, earlier saved versions, and a client mod's file from the
// last probe run.
#include "areas.h"

namespace zdl::sim {
namespace {

std::string lines(std::initializer_list<const char*> ls, const char* eol = "\n") {
  std::string out;
  for (const char* l : ls) out += std::string(l) + eol;
  return out;
}

std::string bepinex(const char* logLevel) {
  return lines({
      "[Caching]",
      "",
      "## Enable/disable assembly metadata caching in order to speed up loading of plugins.",
      "# Setting type: Boolean",
      "# Default value: true",
      "EnableAssemblyCache = true",
      "",
      "[Chainloader]",
      "",
      "## If enabled, hides BepInEx Manager GameObject from Unity.",
      "# Setting type: Boolean",
      "# Default value: false",
      "HideManagerGameObject = false",
      "",
      "[Logging]",
      "",
      "## Enables showing unity log messages in the BepInEx logging system.",
      "# Setting type: Boolean",
      "# Default value: true",
      "UnityLogListening = true",
      "",
      "[Logging.Console]",
      "",
      "## Enables showing a console for log output.",
      "# Setting type: Boolean",
      "# Default value: false",
      "Enabled = false",
      "",
      "## Which log levels to show in the console output.",
      "# Setting type: LogLevel",
      "# Default value: Fatal, Error, Warning, Message, Info",
      "# Acceptable values: None, Fatal, Error, Warning, Message, Info, Debug, All",
      "# Multiple values can be set at the same time by separating them with , (e.g. Debug, Warning)",
      (std::string("LogLevels = ") + logLevel).c_str(),
      "",
      "[Logging.Disk]",
      "",
      "## Include unity log messages in log file output.",
      "# Setting type: Boolean",
      "# Default value: false",
      "WriteUnityLog = false",
      "",
      "## Appends to the log file instead of overwriting, on game startup.",
      "# Setting type: Boolean",
      "# Default value: false",
      "AppendLog = false",
  });
}

std::string jotunn(const char* check) {
  return lines({
      "## Settings file was created by plugin Jötunn v2.20.1",
      "## Plugin GUID: com.jotunn.jotunn",
      "",
      "[Server]",
      "",
      "## Check the mod versions of connecting clients and refuse clients whose mods differ.",
      "# Setting type: Boolean",
      "# Default value: true",
      (std::string("Enable Version Check = ") + check).c_str(),
      "",
      "[Client]",
      "",
      "## Key that opens the settings menu of all mods.",
      "# Setting type: KeyboardShortcut",
      "# Default value: F1",
      "Settings Menu Key = F1",
  });
}

// The quick slots mod after its update: ItemChance became ItemDropChance
// (the old line stays, without explanation), the layout lost a setting.
std::string quickSlots() {
  return lines({"## Settings file was created by plugin Equipment and Quick Slots v2.1.7",
                "## Plugin GUID: randyknapp.mods.equipmentandquickslots",
                "",
                "[General]",
                "",
                "## Enable or disable this mod",
                "# Setting type: Boolean",
                "# Default value: true",
                "Enabled = true",
                "",
                "## Number of quick slots next to the hotbar",
                "# Setting type: Int32",
                "# Default value: 3",
                "# Acceptable value range: From 0 to 10",
                "QuickSlotCount = 12",
                "",
                "## Chance in percent that an equipped item drops when the player dies",
                "# Setting type: Single",
                "# Default value: 0",
                "# Acceptable value range: From 0 to 100",
                "ItemDropChance = 0",
                "",
                "ItemChance = 25",
                "",
                "[Layout]",
                "",
                "## Corner of the screen the quick slots stand in",
                "# Setting type: String",
                "# Default value: BottomRight",
                "# Acceptable values: BottomLeft, BottomRight, TopLeft, TopRight",
                "QuickSlotsAnchor = Bottom Right",
                "",
                "## Show the equipment slots in the inventory",
                "# Setting type: Boolean",
                "# Default value: true",
                "ShowEquipmentSlots = true",
                "",
                "## Scale of the slot icons",
                "# Setting type: Single",
                "# Default value: 1",
                "IconScale = 1.25"},
               "\r\n");
}

std::string quickSlotsBefore(const char* count, const char* scale) {
  return lines({"## Settings file was created by plugin Equipment and Quick Slots v2.1.6",
                "## Plugin GUID: randyknapp.mods.equipmentandquickslots",
                "",
                "[General]",
                "",
                "## Enable or disable this mod",
                "# Setting type: Boolean",
                "# Default value: true",
                "Enabled = true",
                "",
                "## Number of quick slots next to the hotbar",
                "# Setting type: Int32",
                "# Default value: 3",
                (std::string("QuickSlotCount = ") + count).c_str(),
                "",
                "## Chance in percent that an item drops on death",
                "# Setting type: Single",
                "# Default value: 0",
                "ItemChance = 25",
                "",
                "[Layout]",
                "",
                "## Corner of the screen the quick slots stand in",
                "# Setting type: String",
                "# Default value: BottomRight",
                "QuickSlotsAnchor = BottomRight",
                "",
                "## Show the equipment slots in the inventory",
                "# Setting type: Boolean",
                "# Default value: true",
                "ShowEquipmentSlots = false",
                "",
                "## Hide the game's own hotbar",
                "# Setting type: Boolean",
                "# Default value: false",
                "HideVanillaHotbar = true",
                "",
                "## Scale of the slot icons",
                "# Setting type: Single",
                "# Default value: 1",
                (std::string("IconScale = ") + scale).c_str()},
               "\r\n");
}

std::string craftyBoxes() {
  return lines({
      "## Settings file was created by plugin AzuCraftyBoxes v1.5.4",
      "## Plugin GUID: Azumatt.AzuCraftyBoxes",
      "",
      "[1 - General]",
      "",
      "## If on, the configuration is locked and can be changed by server admins only.",
      "# Setting type: Toggle",
      "# Default value: On",
      "# Acceptable values: Off, On",
      "Lock Configuration = On",
      "",
      "## The maximum range from the player that containers are pulled from",
      "# Setting type: Int32",
      "# Default value: 20",
      "# Acceptable value range: From 1 to 100",
      "Container Range = 30",
      "",
      "## The maximum range from the player that containers are pulled from",
      "# Setting type: Int32",
      "# Default value: 20",
      "Container Range = 40",
      "",
      "[2 - CraftFromContainers]",
      "",
      "## Pull items from nearby containers when building",
      "# Setting type: Toggle",
      "# Default value: On",
      "# Acceptable values: Off, On",
      "Pull from containers for building = On",
      "",
      "pull from chests too",
  });
}

std::string serverCharacters() {
  return lines({
      "## Settings file was created by plugin Server Characters v1.4.10",
      "## Plugin GUID: org.bepinex.plugins.servercharacters",
      "",
      "[1 - General]",
      "",
      "## If on, the configuration is locked and can be changed by server admins only.",
      "# Setting type: Toggle",
      "# Default value: On",
      "Lock Configuration = On",
      "",
      "## Discord webhook that is told when a character is restored from a backup.",
      "# Setting type: String",
      "# Default value: ",
      "Webhook URL = https://discord.example/api/webhooks/1187/Xq9-nordwacht",
      "",
      "## Password of the page where admins download character backups.",
      "# Setting type: String",
      "# Default value: ",
      "Backup Password = Kn1ght-of-Skaal",
      "",
      "## How many characters one player may have on this server.",
      "# Setting type: Int32",
      "# Default value: 4",
      "Maximum characters = 4",
  });
}

}  // namespace

std::vector<std::pair<std::string, std::string>> clientProbeFiles() {
  return {
      {"Azumatt.HudTweaks.cfg",
       lines({"## Settings file was created by plugin HudTweaks v1.2.0", "## Plugin GUID: Azumatt.HudTweaks", "",
              "[General]", "", "## Show the clock at the top of the screen", "# Setting type: Boolean",
              "# Default value: true", "ShowClock = true", "", "## Size of the minimap in pixels",
              "# Setting type: Int32", "# Default value: 200", "# Acceptable value range: From 100 to 400",
              "MinimapSize = 240"})},
      {"org.bepinex.plugins.camerazoom.cfg",
       lines({"## Settings file was created by plugin Camera Zoom v1.0.3", "## Plugin GUID: org.bepinex.plugins.camerazoom",
              "", "[General]", "", "## How far the camera may move away from the player", "# Setting type: Single",
              "# Default value: 6", "MaxDistance = 12"})},
  };
}

void seedCfgs(World& w) {
  long long now = nowSec();
  std::string update = localTime(now - 2 * 86400 - 3 * 3600);
  Json& a = w.area("cfgs", "valheim-main");
  a["baseTime"] = update;
  a["fetched"] = localTime(now - 240);
  a["verSeq"] = 5;
  auto ver = [&](int n, long long ago, const std::string& text) {
    return Json{{"ver", "v" + std::to_string(n)}, {"time", localTime(now - ago)}, {"text", text}};
  };
  Json files = Json::array();
  files.push_back({{"name", "BepInEx.cfg"}, {"src", "server"}, {"mode", ""},
                   {"text", bepinex("Fatal, Error, Warning")}, {"base", bepinex("Fatal, Error, Warning")},
                   {"baseTime", update},
                   {"history", {ver(2, 30 * 86400, bepinex("Fatal, Error, Warning, Message, Info"))}}});
  files.push_back({{"name", "com.jotunn.jotunn.cfg"}, {"src", "server"}, {"mode", "free"}, {"text", jotunn("true")},
                   {"history", {ver(4, 9 * 86400, jotunn("false")), ver(1, 40 * 86400, jotunn("true"))}}});
  files.push_back({{"name", "randyknapp.mods.equipmentandquickslots.cfg"}, {"src", "server"}, {"mode", ""},
                   {"text", quickSlots()}, {"changed", true}, {"base", quickSlotsBefore("4", "1.1")},
                   {"baseTime", update},
                   {"history", {ver(5, 6 * 86400, quickSlotsBefore("4", "1.1")),
                                ver(3, 20 * 86400, quickSlotsBefore("3", "1"))}}});
  files.push_back({{"name", "Azumatt.AzuCraftyBoxes.cfg"}, {"src", "server"}, {"mode", ""}, {"text", craftyBoxes()},
                   {"new", true}});
  files.push_back({{"name", "Smoothbrain.ServerCharacters.cfg"}, {"src", "server"}, {"mode", "server"},
                   {"text", serverCharacters()}});
  files.push_back({{"name", "Azumatt.AzuCraftyBoxes.Additional.json"}, {"src", "server"}, {"mode", ""},
                   {"text", "{\n  \"groups\": {\n    \"Wood\": [\"Wood\", \"FineWood\", \"RoundLog\"],\n"
                            "    \"Metals\": [\"Copper\", \"Tin\", \"Bronze\", \"Iron\"]\n  }\n}\n"}});
  files.push_back({{"name", "Smoothbrain.ServerCharacters.Whitelist.json"}, {"src", "server"}, {"mode", "server"},
                   {"text", "{\n  \"allowed\": [\n    \"76561198012345678\",\n    \"76561198087654321\",\n  ]\n}\n"}});
  files.push_back({{"name", "com.jotunn.keybinds.cfg"}, {"src", "server"}, {"mode", ""}, {"text", ""}});
  files.push_back({{"name", "randyknapp.slots.cache"}, {"src", "server"}, {"mode", "server"},
                   {"text", std::string("\x01\x02QSLT\0\0\x07\x10\x11\x12\x13\x14\x15", 15)}});
  auto client = clientProbeFiles();
  files.push_back({{"name", client[0].first}, {"src", "client"}, {"mode", "free"}, {"text", client[0].second}});
  a["files"] = files;
}

}  // namespace zdl::sim
