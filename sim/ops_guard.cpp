// The guard plugin of Valheim servers as the service reaches it: its data
// read at once (players online, roles, admins, bans, lists, log), one of its
// files written, and kick, ban or unban handed over as a command that the
// plugin carries out a few seconds later. The clock plays the plugin: it
// reports its status every few seconds while the server runs, guests come
// and go, and handed-over commands take effect.
#include <algorithm>
#include <set>

#include "areas.h"

namespace zdl::sim {
namespace {

constexpr int kReportEvery = 5;   // seconds between the plugin's status reports
constexpr int kActionDelay = 3;   // seconds until the plugin carries out a command
constexpr int kComeBack = 60;     // seconds until a kicked regular joins again
constexpr size_t kLogMax = 400;   // lines the plugin's log keeps
constexpr size_t kMaxName = 64;
constexpr size_t kMaxReason = 200;
constexpr size_t kMaxListText = 64 * 1024;
constexpr size_t kMaxEntries = 500;

const std::vector<std::string> kListFiles = {"greylist.txt", "mod-blacklist.txt", "item-blacklist.txt",
                                             "nur-server.txt", "nur-admins.txt"};

// A SteamID as the plugin takes it: 15 to 20 decimal digits.
bool steamId(const std::string& s) {
  if (s.size() < 15 || s.size() > 20) return false;
  return std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

Json arr(const Json& g, const char* key) {
  auto it = g.find(key);
  return it != g.end() && it->is_array() ? *it : Json::array();
}

bool inPersons(const Json& persons, const std::string& id) {
  for (auto& p : persons)
    if (p.is_object() && p.value("id", "") == id) return true;
  return false;
}

std::string nameOf(const Json& g, const std::string& id) {
  auto it = g.find("names");
  if (it != g.end() && it->is_object() && it->contains(id) && (*it)[id].is_string()) return (*it)[id];
  return "";
}

void logLine(World& w, Json& g, const std::string& text) {
  Json& log = g["log"];
  if (!log.is_array()) log = Json::array();
  log.push_back("[" + localTime(nowSec()) + "] " + text);
  if (log.size() > kLogMax) log.erase(log.begin(), log.begin() + (log.size() - kLogMax));
  w.dirty = true;
}

// The guard data of the server the call names: nullptr when the plugin is not
// there (no guard on the server, or it has not yet made its folder).
Json* installed(Ctx& c) {
  if (!c.srv->value("guard", false)) return nullptr;
  Json& g = c.w.area("guard", c.srv->value("id", ""));
  return g.value("installed", false) ? &g : nullptr;
}

Json statusOf(const Json& g) {
  Json players = Json::array();
  Json admins = arr(g, "admins");
  Json roles = arr(g, "roles");
  for (auto& idj : arr(g, "online")) {
    std::string id = idj.is_string() ? idj.get<std::string>() : "";
    Json mine = Json::array();
    for (auto& r : roles)
      if (r.is_object() && inPersons(arr(r, "spieler"), id)) mine.push_back(r.value("name", ""));
    players.push_back({{"id", id}, {"name", nameOf(g, id)}, {"admin", inPersons(admins, id)}, {"roles", mine}});
  }
  return {{"version", g.value("version", "")}, {"players", players}};
}

Json statusAge(const Json& g) { return std::max(0LL, nowSec() - g.value("reportAt", 0LL)); }

Reply gsGuardLoad(Ctx& c, const Json&) {
  if (!c.srv->value("guard", false)) return refuse("guard.missing");
  const Json& g = c.w.area("guard", c.srv->value("id", ""));
  bool canEdit = c.w.may(*c.me, *c.srv, "do.guard"), canKick = c.w.may(*c.me, *c.srv, "do.kick");
  if (!g.value("installed", false))
    return okReply({{"installed", false}, {"canEdit", canEdit}, {"canKick", canKick}});
  // The plugin has never reported: no status.
  bool reported = g.value("reportAt", 0LL) > 0;
  std::string log;
  for (auto& l : arr(g, "log")) log += l.get<std::string>() + "\n";
  return okReply({{"installed", true},
                  {"canEdit", canEdit},
                  {"canKick", canKick},
                  {"status", reported ? statusOf(g) : Json(nullptr)},
                  {"statusAge", reported ? statusAge(g) : Json(0)},
                  {"webhook", g.value("webhook", false)},
                  {"names", g.value("names", Json::object())},
                  {"roles", arr(g, "roles")},
                  {"admins", arr(g, "admins")},
                  {"bans", arr(g, "bans")},
                  {"lists", g.value("lists", Json::object())},
                  {"log", log}});
}

Reply gsGuardStatus(Ctx& c, const Json&) {
  Json* g = installed(c);
  if (!g) return refuse("guard.missing");
  if (g->value("reportAt", 0LL) <= 0) return okReply({{"status", nullptr}, {"statusAge", 0}});
  return okReply({{"status", statusOf(*g)}, {"statusAge", statusAge(*g)}});
}

// A text the plugin's files can hold on one line: no line breaks or other
// control characters, not too long; an entry of a role's lists holds no
// comma either, as those lists are comma-separated in the file.
bool entryText(const Json& v, size_t max, bool allowEmpty, bool listEntry = false) {
  if (!v.is_string()) return false;
  std::string s = v;
  if ((!allowEmpty && trim(s).empty()) || codePoints(s) > max || hasControl(s)) return false;
  return !listEntry || s.find(',') == std::string::npos;
}

// A person list as the plugin stores it, or null when malformed.
Json persons(const Json& in) {
  if (!in.is_array() || in.size() > kMaxEntries) return nullptr;
  Json out = Json::array();
  for (auto& p : in) {
    if (!p.is_object() || !p.contains("id") || !p["id"].is_string() || !steamId(p["id"])) return nullptr;
    Json name = p.value("name", Json(""));
    if (!entryText(name, kMaxName, true)) return nullptr;
    if (!inPersons(out, p["id"])) out.push_back({{"id", p["id"]}, {"name", trim(name.get<std::string>())}});
  }
  return out;
}

Json names(const Json& in) {
  if (in.is_null()) return Json::array();
  if (!in.is_array() || in.size() > kMaxEntries) return nullptr;
  Json out = Json::array();
  for (auto& n : in) {
    if (!entryText(n, kMaxName, false, true)) return nullptr;
    out.push_back(trim(n.get<std::string>()));
  }
  return out;
}

// Whoever is online and no longer holds what they held is kicked once, as
// the plugin does when it takes over a changed file.
void kickLosers(World& w, Json& g, const std::set<std::string>& before, const std::set<std::string>& after,
                const char* why) {
  Json online = Json::array();
  for (auto& idj : arr(g, "online")) {
    std::string id = idj;
    if (before.count(id) && !after.count(id)) {
      logLine(w, g, nameOf(g, id) + " (" + id + ") gekickt: " + why);
      continue;
    }
    online.push_back(idj);
  }
  g["online"] = online;
}

std::set<std::string> ids(const Json& persons) {
  std::set<std::string> out;
  for (auto& p : persons)
    if (p.is_object()) out.insert(p.value("id", ""));
  return out;
}

Reply gsGuardSave(Ctx& c, const Json& params) {
  Json* gp = installed(c);
  if (!gp) return refuse("guard.missing");
  Json& g = *gp;
  std::string what = str(params, "what");
  std::string who = c.me->value("name", "");
  std::string srvId = c.srv->value("id", "");
  if (what == "roles") {
    const Json& in = params.contains("roles") ? params["roles"] : Json();
    if (!in.is_array() || in.size() > 100) return refuse("bad.request");
    Json roles = Json::array();
    std::set<std::string> seen;
    for (auto& r : in) {
      if (!r.is_object() || !entryText(r.value("name", Json()), kMaxName, false)) return refuse("bad.request");
      std::string name = trim(r["name"].get<std::string>());
      if (!seen.insert(name).second) return refuse("bad.request");
      Json role = {{"name", name}};
      for (const char* k : {"befehle", "auto", "bg", "rechte"}) {
        Json list = names(r.value(k, Json()));
        if (list.is_null()) return refuse("bad.request");
        role[k] = list;
      }
      Json sp = persons(r.value("spieler", Json::array()));
      if (sp.is_null()) return refuse("bad.request");
      role["spieler"] = sp;
      roles.push_back(role);
    }
    // Who held a role before and holds none of it now: per role.
    std::set<std::string> lost;
    for (auto& old : arr(g, "roles")) {
      std::set<std::string> still;
      for (auto& r : roles)
        if (r["name"] == old.value("name", "")) still = ids(r["spieler"]);
      for (auto& id : ids(arr(old, "spieler")))
        if (!still.count(id)) lost.insert(id);
    }
    g["roles"] = roles;
    logLine(c.w, g, "rollen.txt neu geladen (" + std::to_string(roles.size()) + " Rollen)");
    kickLosers(c.w, g, lost, {}, "Rolle verloren");
    c.w.audit(who, "Wardmoss: Rollen gespeichert", "Wardmoss: roles saved", srvId);
  } else if (what == "admins") {
    Json admins = persons(params.contains("admins") ? params["admins"] : Json());
    if (admins.is_null()) return refuse("bad.request");
    std::set<std::string> before = ids(arr(g, "admins"));
    g["admins"] = admins;
    logLine(c.w, g, "admins.txt neu geladen (" + std::to_string(admins.size()) + " Admins)");
    kickLosers(c.w, g, before, ids(admins), "Admin-Platz verloren");
    c.w.audit(who, "Wardmoss: Admins gespeichert", "Wardmoss: admins saved", srvId);
  } else if (what == "list") {
    std::string name = str(params, "name");
    if (std::find(kListFiles.begin(), kListFiles.end(), name) == kListFiles.end()) return refuse("bad.request");
    if (!params.contains("text") || !params["text"].is_string()) return refuse("bad.request");
    std::string text = params["text"];
    if (text.size() > kMaxListText) return refuse("bad.request");
    for (unsigned char ch : text)
      if (ch < 0x20 && ch != '\n' && ch != '\r' && ch != '\t') return refuse("bad.request");
    g["lists"][name] = text;
    logLine(c.w, g, name + " neu geladen");
    c.w.audit(who, "Wardmoss: " + name + " gespeichert", "Wardmoss: " + name + " saved", srvId);
  } else {
    return refuse("bad.request");
  }
  c.w.dirty = true;
  return okReply();
}

Reply gsGuardAction(Ctx& c, const Json& params) {
  Json* gp = installed(c);
  if (!gp) return refuse("guard.missing");
  Json& g = *gp;
  std::string cmd = str(params, "cmd"), target = str(params, "target");
  if ((cmd != "kick" && cmd != "ban" && cmd != "unban") || !steamId(target)) return refuse("guard.action");
  if (params.contains("reason") && !params["reason"].is_string()) return refuse("bad.request");
  std::string reason = trim(str(params, "reason"));
  if (codePoints(reason) > kMaxReason || hasControl(reason)) return refuse("bad.request");
  if (cmd != "unban" && inPersons(arr(g, "admins"), target)) return refuse("guard.admin");
  std::string name = nameOf(g, target);
  std::string by = c.me->value("name", "");
  g["pending"].push_back({{"due", nowSec() + kActionDelay}, {"cmd", cmd}, {"target", target}, {"reason", reason},
                          {"by", by}});
  c.w.dirty = true;
  c.w.audit(by, "Wardmoss: " + cmd + " " + target, "Wardmoss: " + cmd + " " + target, c.srv->value("id", ""));
  std::string sent = cmd + " " + (name.empty() ? target : name + " (" + target + ")");
  if (!reason.empty()) sent += " – " + reason;
  return okReply({{"sent", sent}});
}

// The plugin carries out one handed-over command.
void carryOut(World& w, Json& g, const Json& p) {
  std::string cmd = p.value("cmd", ""), id = p.value("target", ""), reason = p.value("reason", "");
  std::string name = nameOf(g, id);
  std::string who = (name.empty() ? "?" : name) + " (" + id + ")";
  std::string why = reason.empty() ? "" : ": " + reason;
  auto offline = [&] {
    Json online = Json::array();
    for (auto& o : arr(g, "online"))
      if (o != id) online.push_back(o);
    g["online"] = online;
  };
  if (cmd == "kick") {
    offline();
    g["away"][id] = nowSec() + kComeBack;
    logLine(w, g, who + " gekickt von " + p.value("by", "") + why);
  } else if (cmd == "ban") {
    offline();
    g["bans"].push_back({{"date", localTime(nowSec())}, {"name", name}, {"id", id}, {"reason", reason}});
    logLine(w, g, who + " gesperrt von " + p.value("by", "") + why);
  } else if (cmd == "unban") {
    Json bans = Json::array();
    for (auto& b : arr(g, "bans"))
      if (b.value("id", "") != id) bans.push_back(b);
    g["bans"] = bans;
    logLine(w, g, who + " entsperrt von " + p.value("by", ""));
  }
}

// Regulars kicked a while ago join again; guests come and go: one joins
// now and then, one of those online leaves.
void churn(World& w, Json& g, long long now) {
  std::set<std::string> banned = ids(arr(g, "bans"));
  Json online = arr(g, "online");
  if (g.contains("away") && g["away"].is_object()) {
    Json away = Json::object();
    for (auto& [id, at] : g["away"].items()) {
      bool on = std::find(online.begin(), online.end(), Json(id)) != online.end();
      if (!at.is_number() || at.get<long long>() > now) away[id] = at;
      else if (!on && !banned.count(id)) {
        online.push_back(id);
        logLine(w, g, nameOf(g, id) + " (" + id + ") verbunden");
      }
    }
    g["away"] = away;
    g["online"] = online;
  }
  if (w.pick(40) != 0) return;
  std::vector<Json> in, out;
  for (auto& p : arr(g, "people")) {
    if (p.value("stay", false)) continue;
    std::string id = p.value("id", "");
    bool on = std::find(online.begin(), online.end(), Json(id)) != online.end();
    if (on) in.push_back(p);
    else if (!banned.count(id)) out.push_back(p);
  }
  bool join = !out.empty() && (in.empty() || w.pick(2) == 0);
  if (join) {
    const Json& p = out[w.pick((int)out.size())];
    std::string id = p["id"];
    online.push_back(id);
    g["names"][id] = p["name"];
    logLine(w, g, p["name"].get<std::string>() + " (" + id + ") verbunden");
  } else if (!in.empty()) {
    const Json& p = in[w.pick((int)in.size())];
    Json left = Json::array();
    for (auto& o : online)
      if (o != p["id"]) left.push_back(o);
    online = left;
    logLine(w, g, p["name"].get<std::string>() + " (" + p["id"].get<std::string>() + ") getrennt");
  }
  g["online"] = online;
}

}  // namespace

void addGuardOps(OpTable& t) {
  t["gs.guard.load"] = Op(gsGuardLoad).server().any({"do.kick", "do.guard"});
  t["gs.guard.status"] = Op(gsGuardStatus).server().any({"do.kick", "do.guard"});
  t["gs.guard.save"] = Op(gsGuardSave).server().all({"do.guard"});
  t["gs.guard.action"] = Op(gsGuardAction).server().all({"do.kick"});
}

void tickGuard(World& w, long long now) {
  if (!w.data.contains("areas") || !w.data["areas"].contains("guard")) return;
  for (auto& [id, g] : w.data["areas"]["guard"].items()) {
    const Json* s = w.server(id);
    if (!s || !g.value("installed", false)) continue;
    if (!isRunning(*s)) {
      // Nobody plays on a stopped server, and the plugin reports nothing:
      // the age of its last report grows.
      if (!arr(g, "online").empty()) {
        g["online"] = Json::array();
        w.dirty = true;
      }
      continue;
    }
    if (now - g.value("reportAt", 0LL) >= kReportEvery) g["reportAt"] = now;
    Json keep = Json::array();
    for (auto& p : arr(g, "pending")) {
      if (p.value("due", 0LL) <= now) carryOut(w, g, p);
      else keep.push_back(p);
    }
    if (keep.size() != arr(g, "pending").size()) {
      g["pending"] = keep;
      w.dirty = true;
    }
    churn(w, g, now);
  }
}

}  // namespace zdl::sim
