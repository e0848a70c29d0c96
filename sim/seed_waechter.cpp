// The demo community's watchdog data: for every 7 Days to Die server that
// has a watchdog, the players it has seen, its ban list, event log, the land
// claims with their shares, the admin list, the command levels and its own
// settings.
#include <array>
#include <cstdio>

#include "areas.h"

namespace zdl::sim {
namespace {

// The position in the table decides a player's key: entry 0 becomes "p1", entry 17 "p18". Bases
// and admins below refer to these keys and indexes, so new players belong at the end. The ids may
// be empty but not null, as their first character is read.
struct Known {
  const char* name;
  const char* eos;    // "" for none
  const char* steam;  // "" for none
  int level;
  int firstDaysAgo;
};

// The first ones are the names the game prints for its online players.
const Known kKnown[] = {
    {"Einar", "EOS_0002a7c3f1e94b2c8d5e6f7a8b9c0d1e", "Steam_76561198012345678", 112, 230},
    {"Lena", "EOS_00021f0e3b5c47a9b1d2e3f4a5b6c7d8", "Steam_76561198023456789", 87, 201},
    {"Paul", "EOS_0002b9c8d7e6f5a4b3c2d1e0f9a8b7c6", "Steam_76561198034567890", 64, 150},
    {"Mia", "EOS_00023c4d5e6f7a8b9c0d1e2f3a4b5c6d", "Steam_76561198045678901", 55, 122},
    {"Sven", "EOS_0002d4e5f6a7b8c9d0e1f2a3b4c5d6e7", "Steam_76561198056789012", 41, 90},
    {"Ida", "EOS_0002e5f6a7b8c9d0e1f2a3b4c5d6e7f8", "", 38, 77},
    {"Noah", "EOS_0002f6a7b8c9d0e1f2a3b4c5d6e7f8a9", "Steam_76561198078901234", 30, 60},
    {"Frida", "EOS_00020a1b2c3d4e5f6a7b8c9d0e1f2a3b", "Steam_76561198089012345", 27, 51},
    {"Oskar", "EOS_00021b2c3d4e5f6a7b8c9d0e1f2a3b4c", "Steam_76561198090123456", 22, 44},
    {"Greta", "EOS_00022c3d4e5f6a7b8c9d0e1f2a3b4c5d", "Steam_76561198001234567", 71, 180},
    {"Malte", "EOS_00023d4e5f6a7b8c9d0e1f2a3b4c5d6e", "Steam_76561198011223344", 15, 30},
    {"Runa", "EOS_00024e5f6a7b8c9d0e1f2a3b4c5d6e7f", "Steam_76561198022334455", 12, 21},
    {"Tilo", "EOS_00025f6a7b8c9d0e1f2a3b4c5d6e7f8a", "Steam_76561198033445566", 9, 14},
    {"Wiebke", "EOS_000260718293a4b5c6d7e8f9a0b1c2d3", "Steam_76561198044556677", 6, 9},
    {"Arne", "EOS_00027182a3b4c5d6e7f8091a2b3c4d5e", "Steam_76561198055667788", 4, 5},
    {"Joris", "EOS_000283a4b5c6d7e8f90a1b2c3d4e5f60", "Steam_76561198066778899", 2, 2},
    // A name as a player may choose it: shown as text, never as markup.
    {"<img src=x onerror=alert(1)>", "EOS_0002deadbeef00112233445566778899", "Steam_76561198099887766", 3, 12},
    // Seen before the game had EOS: known by the platform id alone.
    {"Altmeister", "", "Steam_76561197960287930", 140, 700},
};

// A negative age gives a time in the future, which the end of a ban uses.
std::string stampAgo(long long secondsAgo) { return wdTime(nowSec() - secondsAgo); }

// Builds the land claims of one player. blocks and hours belong together by position, with no
// check on their lengths: for Greta, 50.5 goes with the claim at x 1210 and 0 with the one at x
// 1251, the one already gone. shares hold key and name, friends just a name. Pass Json::array()
// for none, so that both stay arrays.
Json base(const std::string& key, std::vector<std::array<int, 3>> blocks, std::vector<double> hours, Json shares,
          Json friends) {
  Json ks = Json::array(), ab = Json::array();
  for (auto& b : blocks) ks.push_back({{"x", b[0]}, {"y", b[1]}, {"z", b[2]}});
  for (double h : hours) ab.push_back(h);
  return {{"key", key}, {"keystones", ks}, {"ablauf", ab}, {"erlaubt", shares}, {"freunde", friends}};
}

// The game's console commands with the levels this community gave them; two
// of them come from mods and have no German text.
Json commands() {
  // The first name becomes the command's main name, so the order matters and the list must not be
  // empty: {"lp", "listplayers"} is filed under "lp". In the game a lower level means more rights,
  // so a command with level 1 is open to levels 0 and 1, and one with level 1000 to everybody.
  struct C {
    std::vector<const char*> names;
    const char* desc;
    int level;
  };
  const std::vector<C> list = {
      {{"admin"}, "Manage user permission levels", 0},
      {{"ban"}, "Manage ban entries", 1},
      {{"buff"}, "Applies a buff to the local player", 0},
      {{"buffplayer"}, "Apply a buff to a player", 0},
      {{"commandpermission", "cp"}, "Manage command permission levels", 0},
      {{"creativemenu", "cm"}, "enables/disables the creativemenu", 0},
      {{"debugmenu", "dm"}, "enables/disables the debugmenu", 0},
      {{"gettime", "gt"}, "Get the current game time", 1000},
      {{"give"}, "give an item to the player at the player's position", 0},
      {{"giveself"}, "usage: giveself itemName [qualityLevel=6] [count=1] [putInInventory=false] [spawnWithMods=true]", 0},
      {{"help"}, "Help on console and specific commands", 1000},
      {{"kick"}, "Kicks user with optional reason. \"kick playername reason\"", 1},
      {{"kickall"}, "Kicks all users with optional reason. \"kickall reason\"", 0},
      {{"kill"}, "Kill a given entity", 0},
      {{"killall"}, "Kill all entities", 0},
      {{"lp", "listplayers"}, "lists all players", 1},
      {{"listplayerids", "lpi"}, "Lists all players with their IDs for ingame commands", 1},
      {{"mem"}, "Prints memory information and unloads resources or changes garbage collector", 1},
      {{"saveworld", "sa"}, "Saves the world manually.", 0},
      {{"say"}, "Sends a message to all connected clients", 1},
      {{"settime", "st"}, "Set the current game date/time", 0},
      {{"shutdown"}, "shuts down the game", 0},
      {{"spawnairdrop"}, "Spawns an air drop", 0},
      {{"spawnentity", "se"}, "spawns an entity", 0},
      {{"spectator", "spectatormode", "sm"}, "enables/disables spectator mode", 0},
      {{"teleport", "tp"}, "Teleport the local player", 1},
      {{"teleportplayer", "tele"}, "Teleport a given player", 1},
      {{"version"}, "Get the currently running version of the game and loaded mods", 1000},
      {{"weather"}, "Control weather settings", 0},
      {{"whitelist"}, "Manage whitelist entries", 0},
      {{"plotmark"}, "Plotmark: list, share and inspect land claims", 1},
      {{"wardmoss"}, "Wardmoss: show the zombie ward around a base", 1000},
  };
  Json out = Json::array();
  for (auto& c : list) {
    // Holds the main name as well as the aliases, so a search by any spelling needs to look at
    // this list alone.
    Json names = Json::array();
    for (auto* n : c.names) names.push_back(n);
    out.push_back({{"befehl", c.names[0]}, {"namen", names}, {"beschreibung", c.desc}, {"stufe", c.level}});
  }
  return out;
}

}  // namespace

// Formats a time in the server's local zone. tm counts years from 1900 and months from 0, hence
// the two corrections. The fixed widths matter to callers: the first 16 characters are the date
// with hour and minute.
std::string wdTime(long long epoch) {
  time_t t = (time_t)epoch;
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Fills the "waechter" area of servers that have a watchdog, so seedServers has to run first. It
// may be called again: areas that already have players are skipped.
void seedWaechter(World& w) {
  for (auto& s : w.data["servers"]) {
    // A record without the flag counts as having no watchdog.
    if (!s.value("waechter", false)) continue;
    Json& a = w.area("waechter", s.value("id", ""));
    // The player list marks a filled area. The skip covers the whole area, so later bans, events
    // and settings survive, but a section newly added to this function won't reach areas seeded
    // earlier.
    if (a["players"].is_array()) continue;  // seeded before
    Json players = Json::array();
    int n = 0;
    for (auto& k : kKnown) {
      n++;
      // Last-seen times are spread by n * 7 % 90 hours plus n minutes: player 1 gets 7 h 1 min,
      // player 13 gets 91 % 90 = 1 h 13 min. This must stay below the first-seen age; the tightest
      // case is Joris, with 22 h 16 min against 2 days. Positions move by a fixed step too, which
      // puts player 1 at x -703, z 359, right beside Einar's first claim.
      Json p = {{"key", "p" + std::to_string(n)}, {"name", k.name}, {"online", false}, {"level", k.level},
                {"zuletzt", stampAgo(3600LL * (n * 7 % 90) + 60L * n)}, {"erstmals", stampAgo(86400LL * k.firstDaysAgo)},
                {"pos", {{"x", -800 + 97 * n}, {"y", 61}, {"z", 412 - 53 * n}}}};
      // An unknown id is left out instead of stored empty, so readers test for the key. Ida has no
      // "plattform" and Altmeister no "eos".
      if (*k.eos) p["eos"] = k.eos;
      if (*k.steam) p["plattform"] = k.steam;
      players.push_back(p);
    }
    a["players"] = players;
    // The first ban ends nine days from now, cut to 16 characters to drop the seconds. The second
    // has neither a name nor an end, so both fields must be allowed to be empty.
    a["bans"] = Json::array({
        {{"name", "Griefer42"}, {"id", "EOS_0002aaaabbbbccccddddeeeeffff0000"}, {"bis", stampAgo(-86400LL * 9).substr(0, 16)},
         {"grund", "Basis von Lena zerlegt"}},
        {{"name", ""}, {"id", "Steam_76561198000000001"}, {"bis", ""}, {"grund", "Cheat-Client"}},
    });
    a["events"] = Json::array();
    // Owners by their player keys: Einar shares with Lena, Greta is offline
    // with one claim running out and one gone.
    a["bases"] = Json::array({
        base("p1", {{-704, 61, 359}, {-650, 64, 330}}, {-1, -1}, Json::array({{{"key", "p2"}, {"name", "Lena"}}}),
             Json::array({{{"name", "Paul"}}})),
        base("p2", {{-611, 58, 304}}, {-1}, Json::array(), Json::array({{{"name", "Einar"}}})),
        base("p10", {{1210, 72, -880}, {1251, 70, -902}}, {50.5, 0}, Json::array(), Json::array()),
        base("p17", {{2100, 80, 2100}}, {5}, Json::array(), Json::array()),
    });
    a["claimSize"] = 41;
    a["plotmark"] = true;
    a["plotmarkVersion"] = "1.2.3";
    // The index into kKnown is the key number minus one. Altmeister's list holds the Steam id
    // alone, since his empty EOS id would otherwise count as an entry.
    a["admins"] = Json::array({
        {{"key", "p1"}, {"name", "Einar"}, {"ids", {kKnown[0].eos, kKnown[0].steam}}, {"stufe", 0}},
        {{"key", "p2"}, {"name", "Lena"}, {"ids", {kKnown[1].eos, kKnown[1].steam}}, {"stufe", 1}},
        {{"key", "p18"}, {"name", "Altmeister"}, {"ids", {kKnown[17].steam}}, {"stufe", 1000}},
    });
    a["commands"] = commands();
    // The waiting times are in seconds: geisterNach 600 matches the event that reports ten minutes
    // without ping.
    a["config"] = {{"off", false}, {"ausnahmeBis", 0},   {"schutz", true},      {"schutzNach", 300},
                   {"geister", true}, {"geisterKick", false}, {"geisterNach", 600}, {"webhook", ""}};
    struct E {
      long long ago;
      const char* kind;
      std::string de, en;
    };
    // Listed oldest first, from two hours to ten minutes ago. The loop below keeps this order and
    // doesn't sort, so a new event must go in at its age. Both languages are stored side by side;
    // the reason of the ban stays German in the English text because it is quoted from the ban
    // entry.
    const std::vector<E> events = {
        {7200, "connection", "Verbunden mit dem Server", "Connected to the server"},
        {6900, "join", "Einar kommt", "Einar joins"},
        {6600, "join", "Lena kommt", "Lena joins"},
        {6000, "rights", "Admin-Liste zurückgesetzt: Malte hatte Stufe 0", "Admin list set back: Malte had level 0"},
        {5400, "protect", "Basis von Greta geschützt: 3 Zombies entfernt", "Greta's base protected: 3 zombies removed"},
        {4800, "intruder", "Tilo in der Basis von Greta (ohne Freigabe)", "Tilo in Greta's base (not shared)"},
        {4200, "ghost", "Joris ohne Ping seit 10 Minuten", "Joris without ping for 10 minutes"},
        {3900, "kick", "Joris gekickt (Geist)", "Joris kicked (ghost)"},
        {3600, "claim", "Einar teilt seine Basis mit Lena", "Einar shares his base with Lena"},
        {3000, "ban", "Griefer42 gesperrt: Basis von Lena zerlegt", "Griefer42 banned: Basis von Lena zerlegt"},
        {2400, "error", "Web-API antwortet nicht (Zeitüberschreitung)", "Web API does not answer (time-out)"},
        {2390, "connection", "Wieder verbunden", "Connected again"},
        {1800, "note", "Blutmond heute Nacht – Zombie-Schutz pausiert", "Blood moon tonight – zombie protection paused"},
        {1200, "settings", "Einstellungen geändert von QUENDO", "Settings changed by QUENDO"},
        {600, "webhook", "Discord-Meldung verschickt", "Discord message sent"},
    };
    for (auto& e : events)
      a["events"].push_back({{"zeit", stampAgo(e.ago)}, {"art", e.kind}, {"de", e.de}, {"en", e.en}});
  }
}

}  // namespace zdl::sim
