// The big community (zandrel-sim --big): the demo community grown to the size
// of a busy one — 500 members, 40 servers, 100 players online on Nordwacht's
// map (and on the guard's and the watchdog's lists), two years of activity
// log, a shop of 300 items with 2,000 orders, 400 bans on each ban list and a
// folder of 20,000 files. It is grown from a fixed seed, so every run has the
// same members, names and entries.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>

#include "areas.h"
#include "map_world.h"
#include "sshkey.h"

namespace zdl::sim {
namespace {

// Enlarges an already seeded world in place, topping up its lists to fixed sizes and keeping most
// of what the demo put there. One Grower is handed from step to step and carries the random
// generator, the clock reading and the set of names in use. Servers are grown first, because
// members and log entries pick from the server ids, and members come before the log, which picks
// its authors from the active ones. As all steps draw from the same generator, an added, removed
// or moved draw changes everything generated after it.
const char* const kFirst[] = {"Ar", "Bo", "Ca", "Da", "El", "Fe", "Gu", "Ha", "Il", "Jo", "Ka", "Li", "Ma", "Ni",
                              "Ol", "Pe", "Ra", "Si", "Th", "Ul", "Ve", "Wi", "Ys", "Zo", "Ei", "Sv", "Br", "Kr"};
const char* const kMid[] = {"", "an", "el", "ri", "mo", "ta", "ve", "lu", "gri", "nor", "sa", "di"};
const char* const kLast[] = {"n", "a", "o", "ik", "da", "ra", "us", "in", "ja", "mir", "lf", "rd", "ke", "ta"};

struct Grower {
  // Keeps a reference only, so the world must outlive the Grower.
  explicit Grower(World& world) : w(world) {}
  World& w;
  std::mt19937 rng{20261216};
  // Read once, so that all ages in one run are measured from the same moment.
  long long now = nowSec();
  std::set<std::string> taken;

  // Gives 0 to n - 1, both included, so n must be at least 1. Callers that pass a list's size rely
  // on that list not being empty.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  template <class T, size_t N>
  const T& any(const T (&a)[N]) { return a[pick(int(N))]; }

  // A name nobody else has, from syllables; a number only when they run out.
  std::string name() {
    // The syllables allow 28 * 12 * 14 = 4704 combinations. After 21 taken tries a number from 10
    // to 99 is appended, and the loop goes on until the set accepts the name, which also reserves
    // it.
    for (int i = 0;; i++) {
      std::string n = std::string(any(kFirst)) + any(kMid) + any(kLast);
      if (i > 20) n += std::to_string(pick(90) + 10);
      if (taken.insert(n).second) return n;
    }
  }
  // Returned as text because leading zeros count: the ids built from it need a fixed length.
  std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += char('0' + pick(10));
    return s;
  }
  std::string hex(int n) {
    static const char* h = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; i++) s += h[pick(16)];
    return s;
  }
};

void growServers(Grower& g) {
  Json& servers = g.w.data["servers"];
  // A copy, because the loop below appends to servers, and iterating over an array while it grows
  // would invalidate the iterators. It also keeps copies from being copied again. At least one
  // server must be seeded, or the outer loop would never reach 40.
  const Json originals = servers;
  Json& areas = g.w.data["areas"];
  // Copies of the demo's servers under their own names; the areas that need
  // data of their own (map, guard, watchdog, mods) stay off on the copies.
  for (int n = 2; servers.size() < 40; n++) {
    for (const auto& o : originals) {
      if (servers.size() >= 40) break;
      Json s = o;
      // The round number sets the copies apart: "mc-create" becomes "mc-create-2" in the first
      // round, with a port 20 above the original's, then "mc-create-3" with a port 30 above.
      s["id"] = o.value("id", "") + "-" + std::to_string(n);
      s["label"] = o.value("label", "") + " " + std::to_string(n);
      s["port"] = o.value("port", 0) + n * 10;
      for (const char* k : {"map", "guard", "waechter", "modsOn"}) s[k] = false;
      // Repeated entries act as weights: three of the five are "running", so about 60 % of the
      // copies run.
      static const char* states[] = {"running", "running", "running", "stopped", "vm-off"};
      s["state"] = states[g.pick(5)];
      // The same settings files and shop as the original; the files start
      // empty (copies of every game's binaries would triple the state).
      for (const char* area : {"cfgs", "shop"})
        if (areas.contains(area) && areas[area].contains(o.value("id", "")))
          areas[area][s.value("id", "")] = areas[area][o.value("id", "")];
      servers.push_back(s);
    }
  }
  // Nordwacht and Horde Night are the crowded ones: a hundred players, kept.
  for (const char* id : {"valheim-main", "sdtd-horde"}) {
    if (Json* s = g.w.server(id)) {
      (*s)["maxPlayers"] = 120;
      (*s)["sim"]["players"] = 100;
      (*s)["sim"]["steady"] = true;
    }
  }
}

void growMembers(Grower& g) {
  Json& members = g.w.data["members"];
  // Reserves the demo members' names first, so that no generated member gets one of them.
  for (auto& m : members) g.taken.insert(m.value("name", ""));
  std::vector<std::string> ids;
  for (auto& s : g.w.data["servers"]) ids.push_back(s.value("id", ""));
  static const char* roles[] = {"r-player", "r-player", "r-player", "r-player", "r-builder", "r-mod", "r-admin"};
  // Counting starts at the present size, so with six demo members the first new id is "m-b006" and
  // the total still ends at 500.
  for (int i = members.size(); i < 500; i++) {
    int roll = g.pick(100);
    // Rolls 0 to 91 are active, 92 to 96 pending and 97 to 99 blocked: 92, 5 and 3 %.
    const char* state = roll < 92 ? "active" : roll < 97 ? "pending" : "blocked";
    std::vector<std::string> srv;
    // One to five draws, with repeats dropped, so a member may get fewer servers than drawn but
    // always at least one.
    for (int k = 1 + g.pick(5); k > 0; k--) {
      const std::string& id = ids[g.pick(int(ids.size()))];
      if (std::find(srv.begin(), srv.end(), id) == srv.end()) srv.push_back(id);
    }
    const long long joined = g.now - (1 + g.pick(730)) * 86400LL;
    char id[16];
    std::snprintf(id, sizeof id, "m-b%03d", i);
    // The inviter is one of the first four members, the demo's active ones. lastSeen falls between
    // joining and now, except for pending members, who get 0.
    members.push_back({{"id", id}, {"name", g.name()}, {"fingerprint", fingerprint(randomBytes(32))}, {"key", ""},
                       {"state", state}, {"manager", false}, {"appoint", false}, {"role", g.any(roles)},
                       {"servers", srv}, {"invitedBy", members[g.pick(4)].value("name", "")}, {"joined", joined},
                       {"lastSeen", std::string(state) == "pending" ? 0 : joined + g.pick(int(g.now - joined))}});
  }
}

void growLog(Grower& g) {
  struct What {
    const char *de, *en;
    // Tells whether the entry names a server; when false, "game" stays empty.
    bool server;
  };
  static const What whats[] = {
      {"Server gestartet", "Started the server", true},
      {"Server gestoppt", "Stopped the server", true},
      {"Server neu gestartet", "Restarted the server", true},
      {"Spiel aktualisiert", "Updated the game", true},
      {"Einstellungen geändert: Schwierigkeit", "Changed settings: difficulty", true},
      {"Mods übernommen", "Applied the mods", true},
      {"Datei gespeichert: serverconfig.xml", "Saved a file: serverconfig.xml", true},
      {"Sicherung angelegt", "Made a backup", true},
      {"Befehl gesendet: say Wartung um 20 Uhr", "Sent a command: say Wartung um 20 Uhr", true},
      {"Spieler gekickt", "Kicked a player", true},
      {"Einladung erstellt", "Made an invitation", false},
      {"Einladung eingelöst", "Redeemed the invitation", false},
      {"Rolle geändert", "Changed a role", false},
  };
  std::vector<std::string> who, servers;
  for (auto& m : g.w.data["members"])
    if (m.value("state", "") == "active") who.push_back(m.value("name", ""));
  for (auto& s : g.w.data["servers"]) servers.push_back(s.value("id", ""));
  std::vector<long long> times;
  // 730 * 86400 is 63,072,000, which still fits the int that pick takes. The oldest entry is thus
  // about two years old and the newest ten minutes.
  for (int i = 0; i < 5000; i++) times.push_back(g.now - 600 - g.pick(730 * 86400));
  std::sort(times.begin(), times.end());
  Json log = Json::array();
  for (long long t : times) {
    const What& e = g.any(whats);
    log.push_back({{"t", t}, {"who", who[g.pick(int(who.size()))]}, {"what", e.de}, {"whatEn", e.en},
                   {"game", e.server ? servers[g.pick(int(servers.size()))] : ""}});
  }
  // The demo's own entries among them, the log in the order of time.
  for (auto& e : g.w.data["log"]) log.push_back(e);
  // Being stable, the sort leaves entries with equal times as they were appended, generated ones
  // before the demo's.
  std::stable_sort(log.begin(), log.end(),
                   [](const Json& a, const Json& b) { return a.value("t", 0LL) < b.value("t", 0LL); });
  g.w.data["log"] = log;
}

void growShop(Grower& g) {
  Json& a = g.w.area("shop", "sdtd-horde");
  static const char* goods[] = {"Starterpaket", "Munitionskiste", "Medizinpaket", "Bauholz", "Stahlwerkzeug", "Saatgut",
                                "Benzinkanister", "Dynamit", "Militärrüstung", "Minibike", "Kochset", "Nachtsichtgerät"};
  static const char* sizes[] = {"klein", "mittel", "groß", "Deluxe", "Vorrat"};
  Json& items = a["items"];
  // Title and price of the items that can be ordered; the orders below draw from this list alone.
  std::vector<std::pair<std::string, int>> live;
  for (int i = int(items.size()); i < 300; i++) {
    const std::string title = std::string(g.any(goods)) + " (" + g.any(sizes) + ") " + std::to_string(i);
    const int price = 50 * (1 + g.pick(60));
    // Prices run from 50 to 3000 in steps of 50 and cooldowns from 0 to 168 in steps of 12. Two in
    // three items get stock -1, the others 1 to 40.
    Json ver = {{"name", title}, {"desc", "Wird an dein Bett geliefert."}, {"price", price},
                {"cooldown", 12 * g.pick(15)}, {"stock", g.pick(3) ? -1 : 1 + g.pick(40)}};
    const int roll = g.pick(20);
    char id[16];
    std::snprintf(id, sizeof id, "it-b%03d", i);
    // Exactly one of "live" and "pending" holds the version, the other is null. Rolls 0 to 14 are
    // live, 15 is live but switched off, 16 to 18 are pending, and 19 is pending with a rejection
    // text.
    Json it = {{"id", id}, {"live", roll < 16 ? ver : Json()}, {"pending", roll >= 16 ? ver : Json()},
               {"rejected", roll == 19 ? "Zu stark für den Server." : ""}, {"off", roll == 15},
               {"sold", roll < 16 ? g.pick(200) : 0}};
    if (roll < 15) live.emplace_back(title, price);
    items.push_back(it);
  }
  // The players who order, with their in-game names.
  std::vector<std::pair<std::string, std::string>> buyers;
  Json& names = a["names"];
  for (int i = 0; i < 300; i++) {
    const std::string ingame = g.name() + (g.pick(3) == 0 ? "_" + std::to_string(g.pick(99)) : "");
    // One buyer in eight has no player id. The others get the in-game name, "#" and four digits,
    // in lower case, so "Arano" could become "arano#0417".
    std::string player = g.pick(8) ? ingame + "#" + g.digits(4) : "";
    std::transform(player.begin(), player.end(), player.begin(), [](unsigned char c) { return std::tolower(c); });
    buyers.emplace_back(ingame, player);
    names.push_back({{"player", player}, {"ingame", ingame}, {"linked", g.pick(4) != 0}, {"account", "acc-" + g.hex(8)}});
  }
  static const char* staff[] = {"Mara", "Jonas", "Lea"};
  static const char* notes[] = {"", "", "", "Bitte an die Kiste am Nordtor", "Danke!", "Bin nur abends online",
                                "Für unser Clan-Lager"};
  Json& orders = a["orders"];
  std::vector<long long> times;
  for (int i = 0; i < 2000; i++) times.push_back(g.now - 120 - g.pick(365 * 86400));
  // Sorted before the ids are given out, so "o-b0001" is the oldest order and the numbers rise
  // with time.
  std::sort(times.begin(), times.end());
  int n = 0;
  for (long long t : times) {
    const auto& [title, price] = live[g.pick(int(live.size()))];
    const auto& [ingame, player] = buyers[g.pick(int(buyers.size()))];
    const bool recent = g.now - t < 3 * 86400;
    const int roll = g.pick(20);
    // Only orders younger than three days can be open, on rolls 0 to 11. For older ones those
    // rolls fall through to "done", making that 17 in 20 instead of 5 in 20.
    const char* status = recent && roll < 12 ? "open" : roll < 17 ? "done" : roll < 19 ? "notfound" : "refunded";
    const bool open = std::string(status) == "open";
    char id[16];
    std::snprintf(id, sizeof id, "o-b%04d", ++n);
    // An open order has nobody in "by" and nothing in "updated"; both are filled once it has been
    // dealt with.
    orders.push_back({{"id", id}, {"time", localTime(t)}, {"ingame", ingame}, {"player", player}, {"name", title},
                      {"note", g.any(notes)}, {"price", price}, {"status", status}, {"by", open ? "" : g.any(staff)},
                      {"updated", open ? "" : localTime(t + 600 + g.pick(86400))}});
  }
}

// Nordwacht: a hundred players on the map and in the guard's list, 400 bans.
void growNordwacht(Grower& g) {
  Json& m = g.w.area("map", "valheim-main");
  // Takes the geometry from the map's own data, so that the heights tested below belong to the
  // terrain this map describes.
  MapGeo geo;
  geo.seed = m.value("seed", 1u);
  geo.size = m.value("size", 1024);
  geo.radius = m.value("radius", 10500.0);
  geo.edge = m.value("edge", 10000.0);
  Json& guard = g.w.area("guard", "valheim-main");
  Json& players = m["players"];
  // Settlements the players gather around, and stragglers anywhere.
  const double hubs[][2] = {{800, 600}, {-3400, 2000}, {2400, -3100}, {5400, 1300}, {-1200, -4200}};
  while (players.size() < 100) {
    double x, z;
    for (int tries = 0;; tries++) {
      const auto& h = hubs[g.pick(5)];
      // One player in four is a straggler, placed anywhere in a square of 9000 to each side; the
      // rest land within 900 of a hub on each axis.
      const bool straggler = g.pick(4) == 0;
      x = straggler ? g.uniform(-9000, 9000) : h[0] + g.uniform(-900, 900);
      z = straggler ? g.uniform(-9000, 9000) : h[1] + g.uniform(-900, 900);
      const double ht = mapHeight(geo, x, z);
      // Accepts a point in the wanted height band and inside the edge. The distance test is needed
      // because a corner of the stragglers' square lies about 12,700 from the centre. After 52
      // tries the last point is taken as it is, so the loop always ends.
      if ((ht > 0.05 && ht < 0.45 && std::hypot(x, z) < geo.edge) || tries > 50) break;
    }
    const double maxHp = 100 + 10 * g.pick(8);
    players.push_back({{"name", g.name()}, {"x", std::round(x)}, {"z", std::round(z)}, {"public", g.pick(5) != 0},
                       {"dead", false}, {"pvp", g.pick(6) == 0}, {"inBed", false},
                       {"hp", std::round(maxHp * g.uniform(0.2, 1.0))}, {"maxHp", maxHp}, {"dir", 0.0}});
  }
  // The same hundred as the guard knows them, all staying online.
  Json online = Json::array();
  Json people = Json::array();
  // Each map player gets a 17-digit id that ties together the people list, the name table and the
  // online list. The names must match those on the map, so they are copied, not drawn.
  for (auto& p : players) {
    const std::string id = "7656119" + g.digits(10);
    const std::string nm = p.value("name", "");
    people.push_back({{"id", id}, {"name", nm}, {"stay", true}});
    guard["names"][id] = nm;
    online.push_back(id);
  }
  for (auto& p : guard["people"])
    if (!p.value("stay", false)) people.push_back(p);
  // People without "stay" were carried over behind the hundred, while earlier ones with it are
  // dropped. The list is replaced only now because the loop above still read the old one.
  guard["people"] = people;
  guard["online"] = online;
  static const char* reasons[] = {"Speedhack (Wardmoss: Bewegung zu schnell)", "Fremde Basis abgerissen",
                                  "Mod-Blacklist: CheatEngineLoader.dll", "Beleidigungen im Chat", "Item-Duplikation"};
  Json& bans = guard["bans"];
  for (int i = int(bans.size()); i < 400; i++) {
    std::string id = "7656119" + g.digits(10);
    bans.push_back({{"date", localTime(g.now - g.pick(700 * 86400))}, {"name", g.pick(6) ? g.name() : ""},
                    {"id", id}, {"reason", g.any(reasons)}});
  }
}

// Horde Night: the watchdog knows 250 players, a hundred of them online
// (its ticker brings them in), and 400 bans.
void growHordeNight(Grower& g) {
  Json& a = g.w.area("waechter", "sdtd-horde");
  Json& players = a["players"];
  for (int n = int(players.size()) + 1; players.size() < 250; n++) {
    // "erstmals" is at least 60 days back and "zuletzt" always less than 60, so nobody is last
    // seen before being first seen.
    Json p = {{"key", "p" + std::to_string(n)}, {"name", g.name()}, {"online", false}, {"level", 1 + g.pick(300)},
              {"zuletzt", wdTime(g.now - g.pick(60 * 86400))}, {"erstmals", wdTime(g.now - 86400LL * (60 + g.pick(600)))},
              {"pos", {{"x", g.pick(6000) - 3000}, {"y", 40 + g.pick(60)}, {"z", g.pick(6000) - 3000}}}};
    p["eos"] = "EOS_0002" + g.hex(28);
    // Two in three players also get a platform id; for the others the key is missing altogether,
    // not empty.
    if (g.pick(3)) p["plattform"] = "Steam_7656119" + g.digits(10);
    players.push_back(p);
  }
  Json& bans = a["bans"];
  for (int i = int(bans.size()); i < 400; i++) {
    const bool untilLater = g.pick(4) == 0;
    // One ban in four has an end time, 1 to 90 days ahead, cut to 16 characters to drop the
    // seconds: "YYYY-MM-DD HH:MM". The others leave "bis" empty.
    bans.push_back({{"name", g.pick(6) ? g.name() : ""},
                    {"id", g.pick(2) ? "EOS_0002" + g.hex(28) : "Steam_7656119" + g.digits(10)},
                    {"bis", untilLater ? wdTime(g.now + 86400LL * (1 + g.pick(90))).substr(0, 16) : ""},
                    {"grund", g.pick(2) ? "Griefing" : "Cheat-Client"}});
  }
}

// A folder of 20,000 files: the Horde Night's archive of old logs.
void growFiles(Grower& g) {
  Json& a = g.w.area("files", "sdtd-horde");
  Json& logs = a["tree"]["kids"]["logs"];
  // Looking up "logs" above creates a null entry when there is none, so the folder is set up here
  // before anything is put into it.
  if (!logs.is_object()) logs = {{"dir", true}, {"kids", Json::object()}, {"mtime", g.now}};
  Json archive = {{"dir", true}, {"kids", Json::object()}, {"mtime", g.now - 600}};
  for (int i = 0; i < 20000; i++) {
    // The files lie 50 minutes apart, which gives each its own stamp and so its own key; equal
    // names would overwrite each other. The 20,000 files reach back about 694 days.
    const long long t = g.now - 3600 - i * 3000LL;
    std::string stamp = wdTime(t);  // "YYYY-MM-DD HH:MM:SS"
    // Takes spaces and colons out of the file name: "YYYY-MM-DD HH:MM:SS" becomes
    // "YYYY-MM-DD_HH-MM-SS".
    std::replace(stamp.begin(), stamp.end(), ' ', '_');
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    archive["kids"]["output_log_" + stamp + ".txt"] = {{"gen", 20000 + g.pick(400000)}, {"mtime", t}};
  }
  logs["kids"]["archive"] = archive;
}

}  // namespace

// Expects the demo data to be in place already, since the steps extend its lists and look up its
// servers by id. The world is marked dirty once, after the last step.
void growBig(World& w) {
  Grower g(w);
  growServers(g);
  growMembers(g);
  growLog(g);
  growShop(g);
  growNordwacht(g);
  growHordeNight(g);
  growFiles(g);
  w.dirty = true;
}

}  // namespace zdl::sim
