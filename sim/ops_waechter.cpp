// The watchdog of 7 Days to Die servers: it watches the players through the
// game's web API, keeps the ban list, the admin list and the command levels,
// protects bases together with the claim plugin, and logs what it sees. Its
// data lives in the area "waechter" per server (seed_waechter.cpp).
#include <algorithm>
#include <cmath>
#include <regex>

#include "areas.h"

namespace zdl::sim {
namespace {

// The log is trimmed to this length from its front, so the oldest entries go first.
constexpr size_t kMaxEvents = 300;
// The limits for reasons, messages and names count code points, not bytes, so an umlaut counts
// once.
constexpr size_t kMaxReason = 200;
constexpr size_t kMaxSay = 300;
constexpr size_t kMaxName = 100;
// As long as this time runs, gate refuses the watchdog's calls with "wd.token".
constexpr int kTokenSeconds = 8;  // setting up web API access after a start
constexpr int kLoadedRadius = 128;  // blocks around an online player the game keeps loaded

// Accepts "EOS_" with exactly 32 hex digits or "Steam_" with exactly 17 digits. regex_match
// compares the whole text, so nothing may stand before or after the id. The pattern is static
// because building a regex is costly.
bool validId(const std::string& id) {
  static const std::regex re("^(EOS_[0-9a-fA-F]{32}|Steam_[0-9]{17})$");
  return std::regex_match(id, re);
}

// Hands out the server's area by reference: what a handler changes through it is changed in the
// world, not in a copy.
Json& data(World& w, const Json& srv) { return w.area("waechter", srv.value("id", "")); }

// The name for the activity log, or an empty text when the call has no member behind it.
std::string who(Ctx& c) { return c.me ? c.me->value("name", "") : ""; }

// Appends one entry in both languages with the current time. Entries are kept oldest first, and
// gsWdEvents turns them round for the page.
void event(Json& a, const std::string& kind, const std::string& de, const std::string& en) {
  // An area that has no log yet, or holds something else under this key, starts with an empty
  // list.
  Json& ev = a["events"];
  if (!ev.is_array()) ev = Json::array();
  ev.push_back({{"zeit", wdTime(nowSec())}, {"art", kind}, {"de", de}, {"en", en}});
  while (ev.size() > kMaxEvents) ev.erase(ev.begin());
}

// Whether the watchdog answers for this server at all, and when not, why.
std::string gate(Ctx& c) {
  // The order counts: a server of another game gets "wd.none" before anything is read from the
  // watchdog's area. An empty text means go on, and the handlers call this before they do anything
  // else.
  Json& s = *c.srv;
  if (s["sim"].value("game", "") != "sdtd") return "wd.none";
  if (!s.value("waechter", false)) return "wd.noapi";
  Json& a = data(c.w, s);
  if (a.value("tokenUntil", 0LL) > nowSec()) return "wd.token";
  return "";
}

// The pointer leads into the players list itself, so it holds only as long as nothing is added to
// or removed from that list. An unknown key gives nullptr.
Json* playerByKey(Json& a, const std::string& key) {
  for (auto& p : a["players"])
    if (p.value("key", "") == key) return &p;
  return nullptr;
}

// The ids a player is known by, none, one or two. Empty ones are left out, so a player without an
// id can never match a ban or admin entry whose id is empty as well.
std::vector<std::string> idsOf(const Json& p) {
  std::vector<std::string> out;
  for (const char* k : {"eos", "plattform"})
    if (!p.value(k, "").empty()) out.push_back(p.value(k, ""));
  return out;
}

// The admin entry holding any of these ids.
Json* adminFor(Json& a, const std::vector<std::string>& ids) {
  // One common id is enough: an entry listing two ids is found by either of them. The first entry
  // that matches wins.
  for (auto& e : a["admins"])
    for (auto& id : e.value("ids", Json::array()))
      if (std::find(ids.begin(), ids.end(), id.get<std::string>()) != ids.end()) return &e;
  return nullptr;
}

// The area is const here, so "players" must exist already: a const lookup cannot create it.
// resumeWaechter and tickWaechter check for the list before they get here.
int onlineCount(const Json& a) {
  int n = 0;
  for (auto& p : a["players"]) n += p.value("online", false) ? 1 : 0;
  return n;
}

// Takes away what only a present player has. Without an eid, a later kick with the old number
// finds nobody. The caller writes the event, since leaving, being kicked and being banned read
// differently.
void goOffline(Json& p) {
  p["online"] = false;
  p["zuletzt"] = wdTime(nowSec());
  p.erase("eid");
  p.erase("ping");
  p.erase("geist");
}

// Compares both of the player's ids with each ban, so a ban on either one keeps them out.
bool banned(const Json& a, const Json& p) {
  auto ids = idsOf(p);
  for (auto& b : a["bans"])
    if (std::find(ids.begin(), ids.end(), b.value("id", "")) != ids.end()) return true;
  return false;
}

// Players come and go as the server's player figure says: newcomers are the
// longest-known players who are not banned, the last to come leaves first.
void syncPlayers(World& w, Json& srv, Json& a) {
  // A server that is not running has a target of 0, which sends everybody off.
  bool running = srv.value("state", "") == "running";
  // A negative figure must become 0: with a target of -1 the loop below would go on for ever, as 0
  // online is still more than -1 and nobody is left to send away.
  int target = running ? std::max(0, srv["sim"].value("players", 0)) : 0;
  Json& ps = a["players"];
  while (onlineCount(a) > target) {
    // Searches from the back while joining searches from the front, so those at the head of the
    // list stay longest. With players 1 to 4 online and a target of 3, player 4 leaves.
    for (auto it = ps.rbegin(); it != ps.rend(); ++it)
      if (it->value("online", false)) {
        goOffline(*it);
        event(a, "leave", it->value("name", "") + " geht", it->value("name", "") + " leaves");
        break;
      }
  }
  while (onlineCount(a) < target) {
    // The list's size stands for "nobody found" and also ends the search at the first match.
    size_t next = ps.size();
    for (size_t i = 0; i < ps.size() && next == ps.size(); i++)
      if (!ps[i].value("online", false) && !banned(a, ps[i])) next = i;
    // Everyone left is banned or online already. The figure stays unreached, and without this
    // break the loop would not end.
    if (next == ps.size()) break;
    Json& p = ps[next];
    p["online"] = true;
    // The number comes from the place in the list, so no two players online share one: the first
    // gets 171, the fifth 175.
    p["eid"] = 171 + (int)next;
    p["ping"] = 25 + w.pick(60);
    event(a, "join", p.value("name", "") + " kommt", p.value("name", "") + " joins");
  }
}

Reply gsWdStatus(Ctx& c, const Json&) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  Json& s = *c.srv;
  Json& a = data(c.w, s);
  // The count is 0 as soon as the server is down, even if the next tick has yet to mark the
  // players as offline.
  bool running = s.value("state", "") == "running";
  Json st = {{"canKick", c.w.may(*c.me, s, "do.kick")},
             {"canSee", c.w.may(*c.me, s, "see.map")},
             {"canEdit", c.w.may(*c.me, s, "do.guard")},
             {"config", a.value("config", Json::object())},
             {"verbunden", running},
             {"online", running ? onlineCount(a) : 0},
             {"letzte", a.value("lastContact", "")},
             {"fehler", running ? "" : "Web-API nicht erreichbar (Server " + s.value("state", "") + ")"},
             {"teilfehler", a.value("partial", Json::array())}};
  return okReply(st);
}

Reply gsWdPlayers(Ctx& c, const Json&) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  Json& a = data(c.w, *c.srv);
  Json out = Json::array();
  for (auto& p : a["players"]) {
    // Works on a copy, so the level goes into the reply and not into the stored player. A player
    // without an admin entry gets no level added.
    Json q = p;
    if (Json* ad = adminFor(a, idsOf(p))) q["stufe"] = (*ad)["stufe"];
    out.push_back(q);
  }
  return okReply({{"spieler", out}});
}

// Reads the reason for a kick or a ban. An empty one is fine; ok turns false when it is too long
// or holds control characters, and the caller must check it before using the text.
std::string reasonOf(const Json& params, bool* ok) {
  std::string r = trim(str(params, "grund"));
  *ok = codePoints(r) <= kMaxReason && !hasControl(r);
  return r;
}

Reply gsWdKick(Ctx& c, const Json& params) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  if (!params.contains("eid") || !params["eid"].is_number_integer()) return refuse("bad.request");
  bool ok;
  std::string reason = reasonOf(params, &ok);
  if (!ok) return refuse("bad.request");
  if (c.srv->value("state", "") != "running") return refuse("gs.not_running");
  Json& a = data(c.w, *c.srv);
  long long eid = params["eid"].get<long long>();
  for (auto& p : a["players"]) {
    // Somebody offline has no eid; the default of -1 and the online check keep them from being
    // matched.
    if (!p.value("online", false) || p.value("eid", -1LL) != eid) continue;
    std::string name = p.value("name", "");
    // Marking the player offline comes first, so the count taken next is already one lower. That
    // count must go back into the server's figure: with 5 online and a figure still at 5, the next
    // syncPlayers would fill the free place at once, perhaps with the player just kicked.
    goOffline(p);
    (*c.srv)["sim"]["players"] = onlineCount(a);
    c.w.conAdd(c.srv->value("id", ""), "INF Kicking player: " + name + (reason.empty() ? "" : " (" + reason + ")"));
    event(a, "kick", name + " gekickt" + (reason.empty() ? "" : ": " + reason),
          name + " kicked" + (reason.empty() ? "" : ": " + reason));
    c.w.audit(who(c), "Wächter: " + name + " gekickt", "Watchdog: kicked " + name, c.srv->value("id", ""));
    return okReply();
  }
  // Gone already: what the member wanted has happened.
  return okReply();
}

// "2026-12-31T20:00" from the page's date field, or "" for ever.
bool untilOf(const Json& params, std::string* out) {
  std::string b = trim(str(params, "bis"));
  // A date alone is enough, and the time may come with or without seconds. "2026-12-31T20:00" is
  // stored as "2026-12-31 20:00".
  static const std::regex re("^[0-9]{4}-[0-9]{2}-[0-9]{2}([T ][0-9]{2}:[0-9]{2}(:[0-9]{2})?)?$");
  if (!b.empty() && !std::regex_match(b, re)) return false;
  std::replace(b.begin(), b.end(), 'T', ' ');
  *out = b;
  return true;
}

Reply gsWdBan(Ctx& c, const Json& params) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  // The id need not belong to a known player, so somebody who never joined can be banned too.
  std::string id = trim(str(params, "banId"));
  if (!validId(id)) return refuse("wd.badid");
  std::string name = trim(str(params, "name")), until;
  bool ok;
  std::string reason = reasonOf(params, &ok);
  if (!ok || codePoints(name) > kMaxName || hasControl(name) || !untilOf(params, &until)) return refuse("bad.request");
  Json& a = data(c.w, *c.srv);
  Json& bans = a["bans"];
  // A new ban replaces an older one for the same id, so each id has one entry with the latest
  // reason and end. Stepping i back after an erase keeps the entry that moved up from being
  // skipped; at 0 the unsigned i wraps round and i++ brings it back to 0.
  for (size_t i = 0; i < bans.size(); i++)
    if (bans[i].value("id", "") == id) bans.erase(bans.begin() + (long)i--);
  bans.push_back({{"name", name}, {"id", id}, {"bis", until}, {"grund", reason}});
  // A banned player who is online leaves at once, and the server's figure is lowered as for a
  // kick. The ban is in the list already, so syncPlayers will not pick them again.
  for (auto& p : a["players"]) {
    auto ids = idsOf(p);
    if (std::find(ids.begin(), ids.end(), id) != ids.end() && p.value("online", false)) {
      goOffline(p);
      (*c.srv)["sim"]["players"] = onlineCount(a);
    }
  }
  std::string shown = name.empty() ? id : name;
  event(a, "ban", shown + " gesperrt" + (reason.empty() ? "" : ": " + reason),
        shown + " banned" + (reason.empty() ? "" : ": " + reason));
  c.w.audit(who(c), "Wächter: " + shown + " gesperrt", "Watchdog: banned " + shown, c.srv->value("id", ""));
  return okReply();
}

Reply gsWdSay(Ctx& c, const Json& params) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  std::string text = trim(str(params, "text"));
  if (text.empty() || codePoints(text) > kMaxSay || hasControl(text)) return refuse("bad.request");
  if (c.srv->value("state", "") != "running") return refuse("gs.not_running");
  Json& a = data(c.w, *c.srv);
  // The message appears in the console as a chat line from entity -1, the sender that is no
  // player.
  c.w.conAdd(c.srv->value("id", ""), "INF Chat (from '-non-player-', entity id '-1', to 'Global'): 'Server': " + text);
  event(a, "message", "An alle: " + text, "To all: " + text);
  c.w.audit(who(c), "Wächter: Nachricht an alle", "Watchdog: message to all", c.srv->value("id", ""));
  return okReply();
}

Reply gsWdBans(Ctx& c, const Json&) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  return okReply({{"eintraege", data(c.w, *c.srv).value("bans", Json::array())}});
}

Reply gsWdUnban(Ctx& c, const Json& params) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  // Any text but an empty one will do here, unlike in gsWdBan, so an entry whose id has another
  // form can still be lifted.
  std::string id = trim(str(params, "banId"));
  if (id.empty()) return refuse("bad.request");
  Json& a = data(c.w, *c.srv);
  Json& bans = a["bans"];
  for (size_t i = 0; i < bans.size(); i++) {
    if (bans[i].value("id", "") != id) continue;
    // The name is read before the entry is erased, for the event and the log.
    std::string shown = bans[i].value("name", "").empty() ? id : bans[i].value("name", "");
    bans.erase(bans.begin() + (long)i);
    event(a, "unban", shown + " entsperrt", shown + " unbanned");
    c.w.audit(who(c), "Wächter: " + shown + " entsperrt", "Watchdog: unbanned " + shown, c.srv->value("id", ""));
    // One entry is enough, as gsWdBan keeps a single one per id. An id that is not banned gets the
    // same good reply, but no event and no log entry.
    break;
  }
  return okReply();
}

Reply gsWdEvents(Ctx& c, const Json&) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  // A copy is reversed; the stored list must stay oldest first, because event trims it at the
  // front.
  Json ev = data(c.w, *c.srv).value("events", Json::array());
  std::reverse(ev.begin(), ev.end());  // newest first
  return okReply({{"ereignisse", ev}});
}

// ---- bases ----

bool everyoneOffline(Json& a, const Json& b) {
  // The owner and everyone the base is shared with must be away. A key that belongs to no known
  // player counts as offline.
  Json* owner = playerByKey(a, b.value("key", ""));
  if (owner && owner->value("online", false)) return false;
  for (auto& e : b.value("erlaubt", Json::array())) {
    Json* p = playerByKey(a, e.value("key", ""));
    if (p && p->value("online", false)) return false;
  }
  return true;
}

Reply gsWdBases(Ctx& c, const Json&) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  Json& a = data(c.w, *c.srv);
  const Json& cfg = a["config"];
  // Without settings nothing is guarded: a missing "off" leaves the watchdog on, but a missing
  // "schutz" means no protection.
  bool guarding = !cfg.value("off", false) && cfg.value("schutz", false);
  Json out = Json::array();
  for (auto& b : a["bases"]) {
    Json* owner = playerByKey(a, b.value("key", ""));
    bool online = owner && owner->value("online", false);
    Json r = b;
    // An owner who is not in the players list is shown by their key.
    r["name"] = owner ? owner->value("name", "") : b.value("key", "");
    r["online"] = online;
    // This can be false although the owner is offline, namely when someone they share the base
    // with is playing.
    r["geschuetzt"] = guarding && everyoneOffline(a, b);
    // A claim does not run out while its owner plays.
    if (online) {
      // One -1 for each claim block, in place of the stored times: three blocks give [-1, -1, -1].
      // Only the reply is changed, so the stored times show again once the owner leaves.
      Json ab = Json::array();
      for (size_t i = 0; i < b.value("keystones", Json::array()).size(); i++) ab.push_back(-1);
      r["ablauf"] = ab;
    }
    out.push_back(r);
  }
  long long now = nowSec();
  // The time is cut down to the full minute: second 125 becomes 120.
  return okReply({{"basen", out}, {"claimgroesse", a.value("claimSize", 41)}, {"stand", wdTime(now - now % 60)},
                  {"plotmark", a.value("plotmark", true)}});
}

Reply gsWdClaim(Ctx& c, const Json& params) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  Json& a = data(c.w, *c.srv);
  if (!a.value("plotmark", true)) return refuse("wd.noclaim");
  std::string ownerKey = str(params, "besitzer"), otherKey = str(params, "spieler");
  // A base cannot be shared with its own owner.
  if (!params.contains("an") || !params["an"].is_boolean() || ownerKey == otherKey) return refuse("bad.request");
  bool on = params["an"].get<bool>();
  Json* base = nullptr;
  for (auto& b : a["bases"])
    if (b.value("key", "") == ownerKey) base = &b;
  Json* other = playerByKey(a, otherKey);
  Json* owner = playerByKey(a, ownerKey);
  if (!base || !other || !owner) return refuse("bad.request");
  // A base never shared before gets its list here, after all checks, so a refused call leaves it
  // untouched.
  Json& shares = (*base)["erlaubt"];
  if (!shares.is_array()) shares = Json::array();
  auto it = std::find_if(shares.begin(), shares.end(), [&](const Json& e) { return e.value("key", "") == otherKey; });
  std::string on_ = owner->value("name", ""), ot = other->value("name", "");
  // Sharing twice adds no second entry, and ending a share that is not there does nothing. Events
  // are written only for a real change, while the activity log gets an entry each time.
  if (on && it == shares.end()) {
    shares.push_back({{"key", otherKey}, {"name", ot}});
    event(a, "claim", on_ + " teilt die Basis mit " + ot, on_ + " shares the base with " + ot);
  } else if (!on && it != shares.end()) {
    shares.erase(it);
    event(a, "claim", on_ + " teilt die Basis nicht mehr mit " + ot, on_ + " no longer shares the base with " + ot);
  }
  c.w.audit(who(c), "Wächter: Freigabe " + on_ + " → " + ot + (on ? " an" : " aus"),
            "Watchdog: share " + on_ + " → " + ot + (on ? " on" : " off"), c.srv->value("id", ""));
  return okReply();
}

bool olderThan(const std::string& version, int major, int minor) {
  int ma = 0, mi = 0;
  // Parts are compared as numbers, so "1.10" is newer than 1.2. A plain "1" is read as 1.0 and is
  // older than 1.2, and a text that does not start with a number, even an empty one, counts as
  // old.
  if (std::sscanf(version.c_str(), "%d.%d", &ma, &mi) < 1) return true;
  return ma < major || (ma == major && mi < minor);
}

Reply gsWdLpDelete(Ctx& c, const Json& params) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  Json& a = data(c.w, *c.srv);
  if (!a.value("plotmark", true)) return refuse("wd.noclaim");
  if (olderThan(a.value("plotmarkVersion", ""), 1, 2)) return refuse("wd.lp_old");
  // A missing position becomes null and is refused by the next check.
  const Json& pos = params.contains("pos") ? params["pos"] : Json();
  if (!pos.is_object()) return refuse("bad.request");
  for (const char* k : {"x", "y", "z"})
    if (!pos.contains(k) || !pos[k].is_number_integer()) return refuse("bad.request");
  long long x = pos["x"], y = pos["y"], z = pos["z"];
  Json& bases = a["bases"];
  for (size_t bi = 0; bi < bases.size(); bi++) {
    Json& ks = bases[bi]["keystones"];
    for (size_t i = 0; i < ks.size(); i++) {
      if (ks[i].value("x", 0LL) != x || ks[i].value("y", 0LL) != y || ks[i].value("z", 0LL) != z) continue;
      // The block must lie in a part of the map the game has loaded. Distance is taken on x and z
      // apart, which makes a square, and height does not matter: for a block at x 100, a player at
      // x 228 is just near enough, one at 229 is not.
      bool loaded = false;
      for (auto& p : a["players"])
        if (p.value("online", false) && p.contains("pos") &&
            std::abs(p["pos"].value("x", 0LL) - x) <= kLoadedRadius && std::abs(p["pos"].value("z", 0LL) - z) <= kLoadedRadius)
          loaded = true;
      if (!loaded) return refuse("wd.lp_unloaded");
      ks.erase(ks.begin() + (long)i);
      // Entry i here belongs to claim block i, so both go together; otherwise the later blocks
      // would show their neighbour's time. The list may be shorter than the blocks, hence the size
      // check.
      Json& ab = bases[bi]["ablauf"];
      if (ab.is_array() && i < ab.size()) ab.erase(ab.begin() + (long)i);
      // The owner's name must be read before the base may be erased below.
      Json* owner = playerByKey(a, bases[bi].value("key", ""));
      std::string name = owner ? owner->value("name", "") : "?";
      std::string at = std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z);
      // A base without claim blocks is gone. From here on ks and ab may refer to an erased entry
      // and must not be used; the return further down also ends both loops, whose positions no
      // longer fit.
      if (ks.empty()) bases.erase(bases.begin() + (long)bi);
      event(a, "claim", "Gebietsschutzblock von " + name + " bei " + at + " entfernt",
            "Land claim block of " + name + " at " + at + " removed");
      c.w.audit(who(c), "Wächter: Gebietsschutzblock von " + name + " entfernt",
                "Watchdog: removed a land claim block of " + name, c.srv->value("id", ""));
      return okReply();
    }
  }
  return refuse("wd.lp_none");
}

// ---- administration ----

Reply gsWdAdmins(Ctx& c, const Json&) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  return okReply({{"admins", data(c.w, *c.srv).value("admins", Json::array())}});
}

Reply gsWdAdmin(Ctx& c, const Json& params) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  if (!params.contains("ids") || !params["ids"].is_array() || params["ids"].empty()) return refuse("bad.request");
  std::vector<std::string> ids;
  for (auto& i : params["ids"]) {
    // One bad id refuses the whole call, so an entry never gets only part of the ids sent.
    if (!i.is_string() || !validId(i.get<std::string>())) return refuse("wd.badid");
    ids.push_back(i.get<std::string>());
  }
  // A level that is missing or null means: take this person off the list.
  const Json& lv = params.contains("stufe") ? params["stufe"] : Json();
  if (!lv.is_null() && (!lv.is_number_integer() || lv.get<int>() < 0 || lv.get<int>() > 1000)) return refuse("bad.request");
  std::string name = trim(str(params, "name"));
  if (codePoints(name) > kMaxName || hasControl(name)) return refuse("bad.request");
  Json& a = data(c.w, *c.srv);
  Json& admins = a["admins"];
  Json* e = adminFor(a, ids);
  std::string shown = name.empty() ? ids[0] : name;
  if (lv.is_null()) {
    if (e) {
      // The stored name is preferred and copied now, because the entry is erased next. The
      // distance from the first element gives the position, as the entries lie in one block of
      // memory.
      shown = e->value("name", shown);
      admins.erase(admins.begin() + (e - &admins[0]));
    }
    event(a, "rights", shown + " von der Admin-Liste genommen", shown + " taken off the admin list");
  } else {
    // For somebody already listed only the level changes; the name and ids sent are not taken
    // over.
    if (e) {
      (*e)["stufe"] = lv;
    } else {
      // Ties a new entry to the player who has one of the ids. If nobody does, the key is made
      // from the first id, so "Steam_" and its digits become "a-Steam_" and the same digits.
      std::string key;
      for (auto& p : a["players"]) {
        auto pi = idsOf(p);
        for (auto& i : ids)
          if (std::find(pi.begin(), pi.end(), i) != pi.end()) key = p.value("key", "");
      }
      admins.push_back({{"key", key.empty() ? "a-" + ids[0] : key}, {"name", name}, {"ids", ids}, {"stufe", lv}});
    }
    event(a, "rights", shown + " hat Stufe " + std::to_string(lv.get<int>()),
          shown + " has level " + std::to_string(lv.get<int>()));
  }
  c.w.audit(who(c), "Wächter: Admin-Liste geändert (" + shown + ")", "Watchdog: admin list changed (" + shown + ")",
            c.srv->value("id", ""));
  return okReply();
}

Reply gsWdCommands(Ctx& c, const Json&) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  return okReply({{"befehle", data(c.w, *c.srv).value("commands", Json::array())}});
}

Reply gsWdCommandSet(Ctx& c, const Json& params) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  if (!params.contains("befehle") || !params["befehle"].is_object() || params["befehle"].empty())
    return refuse("bad.request");
  Json& a = data(c.w, *c.srv);
  Json& cmds = a["commands"];
  // Every change is checked before any is made.
  for (auto& [name, lv] : params["befehle"].items()) {
    if (!lv.is_number_integer() || lv.get<int>() < 0 || lv.get<int>() > 1000) return refuse("bad.request");
    // A command that is not in the list refuses the whole call, so this can change levels but not
    // add commands.
    if (std::none_of(cmds.begin(), cmds.end(), [&](const Json& e) { return e.value("befehl", "") == name; }))
      return refuse("bad.request");
  }
  for (auto& [name, lv] : params["befehle"].items())
    for (auto& e : cmds)
      if (e.value("befehl", "") == name) e["stufe"] = lv;
  // Counts the commands sent, including those that already had that level.
  event(a, "rights", std::to_string(params["befehle"].size()) + " Befehlsstufen geändert",
        std::to_string(params["befehle"].size()) + " command levels changed");
  c.w.audit(who(c), "Wächter: Befehlsstufen geändert", "Watchdog: command levels changed", c.srv->value("id", ""));
  return okReply();
}

// The settings as sent, held within what the watchdog can do: numbers out of
// range are brought into it, a missing number keeps the stored one, fields
// the watchdog does not know are kept as they come.
Reply gsWdConfig(Ctx& c, const Json& params) {
  if (auto r = gate(c); !r.empty()) return refuse(r);
  if (!params.contains("config") || !params["config"].is_object()) return refuse("bad.request");
  const Json& in = params["config"];
  if (in.dump().size() > 8192) return refuse("bad.request");
  Json& a = data(c.w, *c.srv);
  // A copy is built up while the stored settings stay as they were, because number below still
  // reads the old values from there.
  Json cfg = a.value("config", Json::object());
  // A known field is replaced only by a value of the same type, so a text cannot take the place of
  // a switch.
  for (auto& [k, v] : in.items())
    if (!cfg.contains(k) || cfg[k].type() == v.type()) cfg[k] = v;
  // These four are always true or false afterwards; one that is absent or of another type is
  // switched off.
  for (const char* b : {"off", "schutz", "geister", "geisterKick"})
    if (!cfg[b].is_boolean()) cfg[b] = false;
  // Takes the number sent, else the stored one, else the default, and then clamps it. It reads the
  // input rather than cfg because the loop above drops a 300.0 sent for a stored 300, their types
  // being different. For "schutzNach", 12.6 becomes 13 and 5 becomes 10.
  auto number = [&](const char* k, int lo, int hi, int dflt) {
    const Json& v = in.contains(k) ? in[k] : Json();
    Json old = a["config"].value(k, Json(dflt));
    int n = v.is_number() ? (int)std::lround(v.get<double>()) : (old.is_number() ? old.get<int>() : dflt);
    cfg[k] = std::clamp(n, lo, hi);
  };
  number("schutzNach", 10, 3600, 300);
  number("geisterNach", 30, 3600, 600);
  // Only a whole number counts as sent; a 2.5 keeps the stored value. The result is held between
  // -1 and 1, so 7 becomes 1.
  int aus = in.contains("ausnahmeBis") && in["ausnahmeBis"].is_number_integer() ? in["ausnahmeBis"].get<int>()
                                                                                   : a["config"].value("ausnahmeBis", 0);
  cfg["ausnahmeBis"] = std::clamp(aus, -1, 1);
  a["config"] = cfg;
  event(a, "settings", "Einstellungen geändert von " + who(c), "Settings changed by " + who(c));
  c.w.audit(who(c), "Wächter: Einstellungen geändert", "Watchdog: settings changed", c.srv->value("id", ""));
  return okReply({{"config", cfg}});
}

}  // namespace

void addWaechterOps(OpTable& t) {
  // The handlers use c.srv without checking it, so each of these operations needs server(). The
  // status is open to holders of any one of the three rights, since it tells the page which of
  // them the member has.
  t["gs.wd.status"] = Op(gsWdStatus).server().any({"do.kick", "do.guard", "see.map"});
  t["gs.wd.players"] = Op(gsWdPlayers).server().any({"do.kick", "do.guard"});
  t["gs.wd.kick"] = Op(gsWdKick).server().all({"do.kick"});
  t["gs.wd.ban"] = Op(gsWdBan).server().all({"do.kick"});
  t["gs.wd.say"] = Op(gsWdSay).server().all({"do.kick"});
  t["gs.wd.bans"] = Op(gsWdBans).server().all({"do.kick"});
  t["gs.wd.unban"] = Op(gsWdUnban).server().all({"do.kick"});
  t["gs.wd.events"] = Op(gsWdEvents).server().all({"do.kick"});
  t["gs.wd.bases"] = Op(gsWdBases).server().all({"see.map"});
  // Changing a base takes both rights, seeing the map and guarding, while looking at the bases
  // takes only the first.
  t["gs.wd.claim"] = Op(gsWdClaim).server().all({"see.map", "do.guard"});
  t["gs.wd.lpdelete"] = Op(gsWdLpDelete).server().all({"see.map", "do.guard"});
  t["gs.wd.admins"] = Op(gsWdAdmins).server().all({"do.guard"});
  t["gs.wd.admin"] = Op(gsWdAdmin).server().all({"do.guard"});
  t["gs.wd.commands"] = Op(gsWdCommands).server().all({"do.guard"});
  t["gs.wd.commandset"] = Op(gsWdCommandSet).server().all({"do.guard"});
  t["gs.wd.config"] = Op(gsWdConfig).server().all({"do.guard"});
}

void resumeWaechter(World& w) {
  seedWaechter(w);  // a community kept from before the watchdog came
  for (auto& s : w.data["servers"]) {
    if (!s.value("waechter", false)) continue;
    Json& a = w.area("waechter", s.value("id", ""));
    if (!a["players"].is_array()) continue;
    // Everyone is sent off without an event, then syncPlayers lets them in afresh with new numbers
    // and pings and with no ghost mark left over.
    for (auto& p : a["players"])
      if (p.value("online", false)) goOffline(p);
    // Without this the first tick could take a server that was running all along for one just
    // started, and close the web API for the token time.
    a["wasRunning"] = s.value("state", "") == "running";
    syncPlayers(w, s, a);
    a["lastContact"] = wdTime(nowSec());
  }
}

void tickWaechter(World& w, long long now) {
  for (auto& s : w.data["servers"]) {
    if (!s.value("waechter", false) || s["sim"].value("game", "") != "sdtd") continue;
    Json& a = w.area("waechter", s.value("id", ""));
    if (!a["players"].is_array()) continue;
    bool running = s.value("state", "") == "running";
    // Fresh access to the web API after every start.
    if (running && !a.value("wasRunning", false)) {
      // With a start at second 1000 this is 1008: gate refuses up to 1007 and answers again from
      // 1008.
      a["tokenUntil"] = now + kTokenSeconds;
      event(a, "connection", "Verbunden mit dem Server", "Connected to the server");
    } else if (!running && a.value("wasRunning", false)) {
      event(a, "connection", "Verbindung verloren (Server " + s.value("state", "") + ")",
            "Connection lost (server " + s.value("state", "") + ")");
    }
    // Stored only after the comparison above, so a start or a stop is reported once.
    a["wasRunning"] = running;
    // Must come before the check for a stopped server, as this call is also what sends the players
    // off when it goes down.
    syncPlayers(w, s, a);
    if (!running) continue;
    a["lastContact"] = wdTime(now);
    // Counts offline players too, so the special parts below belong to fixed places in the list,
    // whoever is online.
    int i = 0;
    for (auto& p : a["players"]) {
      i++;
      if (!p.value("online", false)) continue;
      Json& pos = p["pos"];
      // A little wandering; the ghost stands still without a ping.
      if (i == 7) {
        // The ghost skips the rest of the loop: the clamp at its end would lift a ping of 0 to 12.
        p["geist"] = "geist";
        p["ping"] = 0;
        continue;
      }
      // This player keeps their position but, unlike the ghost, still has a changing ping.
      if (i == 5) {
        p["geist"] = "reglos seit 40 s";
      } else {
        pos["x"] = pos.value("x", 0) + w.pick(5) - 2;
        pos["z"] = pos.value("z", 0) + w.pick(5) - 2;
      }
      // The ping drifts from its last value instead of being drawn anew, and stays between 12 and
      // 180.
      p["ping"] = std::clamp(p.value("ping", 40) + w.pick(11) - 5, 12, 180);
    }
    if (w.pick(90) == 0)
      event(a, "protect", "Basis von Greta geschützt: " + std::to_string(1 + w.pick(4)) + " Zombies entfernt",
            "Greta's base protected: " + std::to_string(1 + w.pick(4)) + " zombies removed");
  }
}

}  // namespace zdl::sim
