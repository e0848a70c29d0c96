// The demo community's server folders: each game's own configuration files,
// logs, saves, an archive, a folder link, binaries, a file too big to edit,
// one of a few hundred MB (described, not stored) and a folder of several
// thousand entries.
#include "areas.h"
#include "base64.h"

namespace zdl::sim {

namespace {

// A small builder for one server's tree.
struct Tree {
  Json root = {{"dir", true}, {"kids", Json::object()}};
  long long now = nowSec();

  // The folder at `path` ("a/b"), made with its parents.
  Json& dir(const std::string& path) {
    Json* cur = &root;
    size_t at = 0;
    while (at < path.size()) {
      size_t slash = path.find('/', at);
      std::string part = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
      Json& kids = (*cur)["kids"];
      if (!kids.contains(part)) kids[part] = {{"dir", true}, {"kids", Json::object()}, {"mtime", now - 86400 * 30}};
      cur = &kids[part];
      if (slash == std::string::npos) break;
      at = slash + 1;
    }
    return *cur;
  }
  Json& put(const std::string& path, Json node, long long agoSec) {
    size_t slash = path.find_last_of('/');
    Json& d = slash == std::string::npos ? root : dir(path.substr(0, slash));
    node["mtime"] = now - agoSec;
    Json& kids = d["kids"];
    kids[slash == std::string::npos ? path : path.substr(slash + 1)] = std::move(node);
    return kids[slash == std::string::npos ? path : path.substr(slash + 1)];
  }
  void text(const std::string& path, const std::string& t, long long ago = 3600) { put(path, {{"text", t}}, ago); }
  void bin(const std::string& path, size_t n, long long ago = 86400) {
    std::string b = randomBytes(n);
    b[0] = '\0';  // never mistaken for text
    put(path, {{"b64", base64Encode(b)}}, ago);
  }
  void gen(const std::string& path, long long size, long long ago = 7200) { put(path, {{"gen", size}}, ago); }
  void link(const std::string& path, const std::string& target) { put(path, {{"link", target}}, 86400 * 3); }
};

std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string logLines(const std::string& game, int n) {
  std::string out;
  long long t = nowSec() - n * 37;
  for (int i = 0; i < n; i++)
    out += localTime(t + i * 37) + " [" + game + "] " +
           (i % 7 == 0 ? "Saved world (autosave)" : i % 5 == 0 ? "Player connected, 1 online" : "Tick ok") + "\n";
  return out;
}

// What every server folder has besides its game's files.
void common(Tree& t, const std::string& game, const std::string& logPath) {
  t.text(logPath, logLines(game, 60), 60);
  t.gen("logs/archive/" + game + "-2026-11.log", 1572864, 86400 * 14);          // over 1 MiB: download only
  t.put("logs/stream.log", {{"gen", 1200000}, {"unsized", true}}, 300);          // size not told
  t.gen("backups/" + game + "-world-2026-12-01.tar.gz", 209715200, 86400 * 14);  // 200 MB
  t.bin("backups/" + game + "-config.zip", 20480, 86400 * 3);
  t.text("README.md", "# " + game + "\n\nDieser Ordner gehört dem Spielserver. Änderungen wirken nach einem Neustart.\n",
         86400 * 60);
  t.link("config-link", "etc");
  t.text("etc/motd.txt", "Willkommen auf dem Server der Nordlichter!\n", 86400 * 10);
}

Tree valheim() {
  Tree t;
  common(t, "valheim", "logs/latest.log");
  t.text("start_server.sh",
         "#!/bin/bash\nexport templdpath=$LD_LIBRARY_PATH\nexport LD_LIBRARY_PATH=./linux64:$LD_LIBRARY_PATH\n"
         "./valheim_server.x86_64 -name \"Nordwacht [DE]\" -port 2456 -world \"Nordwacht\" -public 1\n", 86400 * 40);
  t.text("adminlist.txt", "// List admin players ID  ONE per line\n76561198012345678\n76561198087654321\n", 86400 * 5);
  t.text("BepInEx/config/BepInEx.cfg", "[Logging.Console]\nEnabled = true\n\n[Logging.Disk]\nWriteUnityLog = false\n", 86400 * 8);
  t.text("BepInEx/config/randyknapp.mods.equipmentandquickslots.cfg",
         "## Settings file was created by plugin Equipment and Quick Slots v2.1.7\n\n[Toggles]\nEnableQuickSlots = true\n", 86400 * 8);
  t.bin("BepInEx/plugins/Jotunn.dll", 48000, 86400 * 12);
  t.bin("BepInEx/plugins/EquipmentAndQuickSlots.dll", 36000, 86400 * 12);
  t.link("plugins", "BepInEx/plugins");
  t.gen("worlds_local/Nordwacht.db", 48234496, 600);
  t.bin("worlds_local/Nordwacht.fwl", 64, 600);
  t.link("worlds_local/outside", "/var/lib/other");  // never followed
  return t;
}

Tree sdtd(bool big) {
  Tree t;
  common(t, "sdtd", "logs/output_log.txt");
  t.text("serverconfig.xml",
         crlf("<?xml version=\"1.0\"?>\n<ServerSettings>\n"
              "\t<property name=\"ServerName\" value=\"Horde Night | PvE | DE\"/>\n"
              "\t<property name=\"ServerPort\" value=\"26900\"/>\n"
              "\t<property name=\"GameDifficulty\" value=\"3\"/>\n"
              "\t<property name=\"BloodMoonFrequency\" value=\"7\"/>\n</ServerSettings>\n"),
         86400 * 2);
  t.text("serveradmin.xml", crlf("<?xml version=\"1.0\"?>\n<adminTools>\n\t<users>\n\t</users>\n</adminTools>\n"), 86400 * 9);
  for (const char* mod : {"0_TFP_Harmony", "Kartolo", "Plotmark", "Wardmoss"}) {
    t.text(std::string("Addonia/") + mod + "/ModInfo.xml",
           crlf(std::string("<?xml version=\"1.0\"?>\n<xml>\n\t<Name value=\"") + mod + "\"/>\n\t<Version value=\"1.0\"/>\n</xml>\n"),
           86400 * 20);
    t.bin(std::string("Addonia/") + mod + "/" + mod + ".dll", 12000, 86400 * 20);
  }
  t.dir("Addonia/Empty");
  if (big) {
    // A region folder longer than one listing.
    for (int i = 0; i < 3200; i++)
      t.gen("Saves/RWG/Nordlicht2026/Region/r." + std::to_string(i % 80 - 40) + "." + std::to_string(i / 80 - 20) + ".7rg",
            4096 + (i * 911) % 200000, 3600 + i);
  }
  t.gen("Saves/RWG/Nordlicht2026/main.ttw", 3145728, 900);
  return t;
}

Tree minecraft() {
  Tree t;
  common(t, "minecraft", "logs/latest.log");
  t.text("server.properties",
         "#Minecraft server properties\nmotd=Nordlicht Create \\u2013 Survival\ngamemode=survival\ndifficulty=hard\n"
         "pvp=false\nview-distance=32\nmax-players=20\nenable-rcon=true\n", 86400);
  t.text("ops.json", "[\n  {\n    \"uuid\": \"5f1b0c1e-0000-4000-8000-000000000001\",\n    \"name\": \"Einar\",\n    \"level\": 4\n  }\n]\n", 86400 * 4);
  t.text("whitelist.json", "[\n  {\"name\": \"Einar\"}, {\"name\": \"Lena\"}, {\"name\": \"Paul\"}, {\"name\": \"Mia\"}\n]\n", 86400 * 4);
  t.bin("plugins/Create-0.5.1.jar", 80000, 86400 * 30);
  t.bin("paper-1.21.4-232.jar", 120000, 86400 * 30);
  t.text("plugins/Create/config.yml", "kinetics:\n  maxRotationSpeed: 256\n", 86400 * 30);
  for (int i = 0; i < 6; i++) t.gen("world/region/r." + std::to_string(i % 3) + "." + std::to_string(i / 3) + ".mca", 2097152 + i * 4096, 1200);
  return t;
}

Tree enshrouded() {
  Tree t;
  common(t, "enshrouded", "logs/enshrouded_server.log");
  t.text("enshrouded_server.json",
         "{\n  \"name\": \"Embervale\",\n  \"saveDirectory\": \"./savegame\",\n  \"logDirectory\": \"./logs\",\n"
         "  \"ip\": \"0.0.0.0\",\n  \"queryPort\": 15637,\n  \"slotCount\": 16\n}\n", 86400 * 3);
  t.bin("savegame/3ad85aea", 90000, 86400);
  t.bin("savegame/3ad85aea_info", 256, 86400);
  return t;
}

}  // namespace

void seedFiles(World& w) {
  for (auto& s : w.data["servers"]) {
    std::string id = s.value("id", ""), game = s.value("/sim/game"_json_pointer, std::string());
    Tree t = game == "valheim" ? valheim() : game == "sdtd" ? sdtd(id == "sdtd-horde") : game == "minecraft" ? minecraft()
             : game == "enshrouded" ? enshrouded() : Tree{};
    if (game == "palworld") {
      t.text("Pal/Saved/Config/LinuxServer/PalWorldSettings.ini",
             "[/Script/Pal.PalGameWorldSettings]\nOptionSettings=(Difficulty=Normal,ExpRate=1.5,bIsPvP=False)\n", 86400 * 4);
      common(t, "palworld", "logs/latest.log");
    }
    Json& a = w.area("files", id);
    a["tree"] = t.root;
    a["tree"]["mtime"] = t.now;
    a["log"] = game == "valheim" || game == "minecraft" || game == "palworld" ? "logs/latest.log"
               : game == "sdtd"                                               ? "logs/output_log.txt"
                                                                              : "logs/enshrouded_server.log";
  }
}

}  // namespace zdl::sim
