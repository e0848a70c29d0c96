// Modules, the shop, orders and in-game names: the maker's module catalogue
// per game with its versions and applying the choice as a job; the server's
// shop items with the release by the shop team (an operator command); the
// players' orders with their status and refunds; and the names players gave
// in Wendlet. Everything per server lives in World::area("shop", id).
#include <algorithm>

#include "areas.h"

namespace zdl::sim {
namespace {

constexpr size_t kMaxName = 80, kMinName = 2, kMaxDesc = 1000;
// kMaxHours bounds an item's cooldown: 24 * 365 = 8760 hours, one year.
constexpr long long kMaxCoins = 1000000, kMaxHours = 24 * 365, kMaxStock = 1000000;

// ---------------------------------------------------------------- the maker's modules

Json verRec(const char* id, const char* name, const char* version, const char* side, bool connect, const char* desc,
            const char* descEn) {
  return {{"id", id}, {"name", name}, {"version", version}, {"side", side}, {"connect", connect},
          {"desc", desc}, {"descEn", descEn}};
}

// A module: its versions, the newest first.
struct Module {
  std::string id;
  // Must hold at least one entry: pluginsList reads versions[0] without a check and offers it as
  // the latest.
  std::vector<Json> versions;
};

// The modules the maker offers for a game (the record's "sim.game").
const std::vector<Module>& catalogue(const std::string& game) {
  // The maker's own module, offered for every game.
  static const Module joinlane = {
      "joinlane",
      {verRec("joinlane", "Joinlane", "1.3.0", "both", true, "Spieler treten aus Wendlet direkt bei, ohne Serverbrowser.",
              "Players join straight from Wendlet, without the server browser."),
       verRec("joinlane", "Joinlane", "1.2.0", "both", true, "Direkt beitreten aus Wendlet.", "Direct join from Wendlet.")}};
  // Built once, on the first call, and kept for the program's life, so callers may hold references
  // and iterators into it. joinlane is copied in, and so has to stand above.
  static const std::vector<Module> sdtd = {
      joinlane,
      {"wardmoss",
       {verRec("wardmoss", "Wardmoss", "2.4.1", "server", false,
               "Anticheat, Rollen und Admins; kicken und sperren aus Zandrel.",
               "Anti-cheat, roles and admins; kick and ban from Zandrel."),
        verRec("wardmoss", "Wardmoss", "2.3.0", "server", false, "Anticheat, Rollen und Admins.",
               "Anti-cheat, roles and admins."),
        verRec("wardmoss", "Wardmoss", "2.1.5", "server", false, "Anticheat.", "Anti-cheat.")}},
      {"kartolo",
       {verRec("kartolo", "Kartolo", "1.8.2", "server", false, "Schreibt die Karte der Welt für Zandrel und Wendlet.",
               "Writes the world map for Zandrel and Wendlet."),
        verRec("kartolo", "Kartolo", "1.7.0", "server", false, "Schreibt die Karte der Welt.",
               "Writes the world map.")}},
      {"plotmark",
       {verRec("plotmark", "Plotmark", "1.2.0", "server", false, "Gebietsschutz und Basen der Spieler.",
               "Land claims and the players' bases."),
        verRec("plotmark", "Plotmark", "1.1.0", "server", false, "Gebietsschutz.", "Land claims.")}},
      {"lanternpost",
       {verRec("lanternpost", "Lanternpost", "0.4.1", "client", false, "",
               "Shows the community's news in the game's main menu.")}},
  };
  static const std::vector<Module> valheim = {
      joinlane,
      {"runestone",
       {verRec("runestone", "Runestone", "0.9.2", "server", false,
               "Meldet Tode, Bosse und Besuche an Zandrel.", "Reports deaths, bosses and visits to Zandrel.")}},
      {"mistlight",
       {verRec("mistlight", "Mistlight", "1.0.4", "client", false, "Hellere Nächte im Nebel für alle Spieler.",
               "Brighter nights in the mist for every player."),
        verRec("mistlight", "Mistlight", "1.0.1", "client", false, "Hellere Nächte im Nebel.",
               "Brighter nights in the mist.")}},
  };
  // An unknown game gets this empty list and no error: pluginsList then offers nothing, and
  // pluginsApply refuses each module with plugin.gone.
  static const std::vector<Module> none;
  if (game == "sdtd") return sdtd;
  if (game == "valheim") return valheim;
  return none;
}

std::string gameOf(const Json& srv) {
  const Json& sim = srv.contains("sim") ? srv["sim"] : Json::object();
  return sim.is_object() ? sim.value("game", "") : "";
}

bool bepinexGame(const Json& srv) { return srv.value("modKind", "") == "thunderstore"; }

Json& shopData(World& w, const Json& srv) { return w.area("shop", srv.value("id", "")); }

// The area's list under key, made empty when missing.
Json& listOf(Json& a, const char* key) {
  // Replaces anything that is not a list, and so also the null that a[key] creates for a missing
  // key. The reference returned leads into the stored area, so what callers push or change there
  // is stored.
  if (!a[key].is_array()) a[key] = Json::array();
  return a[key];
}

// Gives the first match, or null. The pointer goes into the list itself, so adding to the list or
// erasing from it can make it invalid.
Json* findBy(Json& list, const char* key, const std::string& value) {
  for (auto& e : list)
    if (e.is_object() && e.value(key, "") == value) return &e;
  return nullptr;
}

// ---------------------------------------------------------------- modules

Reply pluginsList(Ctx& c, const Json&) {
  Json* s = c.srv;
  if (!s->value("modsOn", false)) return refuse("plugin.nomods");
  Json& st = shopData(c.w, *s)["plugins"];
  if (!st.is_object()) st = Json::object();
  const Json active = st.value("active", Json::object());
  Json list = Json::array();
  for (auto& m : catalogue(gameOf(*s))) {
    Json older = Json::array();
    // Starts at 1, since versions[0] is sent as the latest. For wardmoss that gives 2.4.1 as
    // latest, and 2.3.0 and 2.1.5 as older.
    for (size_t i = 1; i < m.versions.size(); i++) older.push_back(m.versions[i]);
    list.push_back({{"latest", m.versions[0]}, {"older", older}, {"active", active.value(m.id, "")}});
  }
  return okReply({{"plugins", list}, {"bepinex", st.value("bepinex", false)},
                  {"bepinexOn", st.value("bepinexOn", false)}, {"applied", st.value("applied", "")}});
}

// The choice sent is the whole choice: it replaces active, so a module left out is switched off
// and an empty object clears all. Each id and version is checked against this server's catalogue
// first, and one unknown entry refuses the request before anything is changed.
Reply pluginsApply(Ctx& c, const Json& params) {
  Json* s = c.srv;
  if (!s->value("modsOn", false)) return refuse("plugin.nomods");
  if (!params.contains("plugins") || !params["plugins"].is_object()) return refuse("bad.request");
  bool bep = bepinexGame(*s);
  if (params.contains("bepinex") && !params["bepinex"].is_boolean()) return refuse("bad.request");
  Json chosen = Json::object();
  for (auto it = params["plugins"].begin(); it != params["plugins"].end(); ++it) {
    if (!it.value().is_string()) return refuse("bad.request");
    std::string v = it.value().get<std::string>();
    const auto& cat = catalogue(gameOf(*s));
    auto m = std::find_if(cat.begin(), cat.end(), [&](const Module& x) { return x.id == it.key(); });
    if (m == cat.end()) return refuse("plugin.gone");
    if (std::none_of(m->versions.begin(), m->versions.end(), [&](const Json& r) { return r["version"] == v; }))
      return refuse("plugin.gone");
    chosen[it.key()] = v;
  }
  std::string id = s->value("id", "");
  if (c.w.busy(id)) return refuse("vm.busy");
  if (backupWouldFail(*s)) return refuse("backup.failed");
  Json& st = shopData(c.w, *s)["plugins"];
  if (!st.is_object()) st = Json::object();
  // BepInEx is a choice only where the game's mods run on it.
  bool wantBep = bep ? (params.contains("bepinex") ? params["bepinex"].get<bool>() : st.value("bepinex", false)) : false;
  std::string who = c.me->value("name", "");
  // Files are not swapped under a running game: it is stopped for the change
  // and started again afterwards.
  bool running = isRunning(*s);
  // The steps share one bar: backup at 5, stop 10 to 20, the module steps 25 to 85, start 90 to
  // 100. The backup comes first so that it holds the state before the change.
  std::vector<Step> steps = backupSteps(*s, 5);
  if (running) append(steps, stopSteps("gsstop", 10, 20));
  steps.push_back(progress(0.4, 25, "gsresolve", "Checking modules"));
  steps.push_back(say(0, "Module: " + (chosen.empty() ? std::string("-") : chosen.dump())));
  steps.push_back(progress(0.8, 55, "gsdlmods", "Loading modules"));
  steps.push_back(progress(0.8, 85, "gspkg", "Building the mod pack"));
  // Runs later inside the job, so it holds copies of the choice and looks the area up again by the
  // server's id, in place of keeping st. Because active changes only here, near the end, a list
  // asked for meanwhile still shows the old choice.
  steps.push_back(act(0.5, [chosen, wantBep, bep](World& w, Json& srv, Job&) {
    Json& p = w.area("shop", srv.value("id", ""))["plugins"];
    if (!p.is_object()) p = Json::object();
    p["active"] = chosen;
    if (bep) {
      p["bepinex"] = wantBep;
      // bepinex keeps the wish, bepinexOn what follows from it: one chosen module is enough to
      // turn it on. With the wish false and runestone chosen it is on; with the wish false and
      // nothing chosen it is off.
      p["bepinexOn"] = wantBep || !chosen.empty();
    }
    p["applied"] = localTime(nowSec());
    w.dirty = true;
  }));
  if (running) append(steps, startSteps(*s, "gsstart", 90, 100));
  else steps.push_back(progress(0.2, 100, "gspkg", "Done"));
  c.w.audit(who, "Module übernommen", "Applied the modules", id);
  return jobReply(c.w.startJob(id, "plugins", who, std::move(steps)));
}

// ---------------------------------------------------------------- shop

// A whole number within [lo, hi]; false for anything else (fractions, texts).
bool wholeIn(const Json& v, long long lo, long long hi, long long* out) {
  // 3.0 is held as a float and refused just like 3.5. The result is written only on success.
  if (!v.is_number_integer()) return false;
  long long n = v.get<long long>();
  if (n < lo || n > hi) return false;
  *out = n;
  return true;
}

// The service's checks of an item version: wrong types are a bad request,
// values out of range the member-facing shop.text.
std::string checkItem(const Json& d, Json* clean) {
  // Gives an empty text when all is well, else the code to refuse with. clean is filled only in
  // the good case and holds just the five known fields, so extra keys in the request are dropped.
  if (!d.is_object()) return "bad.request";
  for (const char* k : {"name", "desc"})
    if (d.contains(k) && !d[k].is_string()) return "bad.request";
  for (const char* k : {"price", "cooldown", "stock"})
    if (!d.contains(k) || !d[k].is_number()) return "bad.request";
  std::string name = trim(d.value("name", "")), desc = d.value("desc", "");
  size_t n = codePoints(name);
  if (n < kMinName || n > kMaxName || hasControl(name)) return "shop.text";
  // A description may have line breaks; other control characters it may not.
  std::string flat = desc;
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  if (codePoints(desc) > kMaxDesc || hasControl(flat)) return "shop.text";
  long long price, cooldown, stock;
  // A fraction such as 2.5 passed the type check above and ends here as shop.text. The price is at
  // least 1, the cooldown may be 0 and the stock may go down to -1.
  if (!wholeIn(d["price"], 1, kMaxCoins, &price) || !wholeIn(d["cooldown"], 0, kMaxHours, &cooldown) ||
      !wholeIn(d["stock"], -1, kMaxStock, &stock))
    return "shop.text";
  *clean = {{"name", name}, {"desc", desc}, {"price", price}, {"cooldown", cooldown}, {"stock", stock}};
  return "";
}

Reply shopList(Ctx& c, const Json&) {
  Json& items = listOf(shopData(c.w, *c.srv), "items");
  return okReply({{"items", items}});
}

// Writes to pending only: an item already released keeps its live version until shopCommand
// releases the new one. Clearing rejected matters too, because a release without an item named
// skips items that carry a refusal.
Reply shopSave(Ctx& c, const Json& params) {
  if (!params.contains("item") || !params["item"].is_string() || !params.contains("data")) return refuse("bad.request");
  Json clean;
  if (std::string bad = checkItem(params["data"], &clean); !bad.empty()) return refuse(bad);
  Json& items = listOf(shopData(c.w, *c.srv), "items");
  std::string id = params["item"].get<std::string>();
  Json* it = nullptr;
  if (id.empty()) {
    // Only new items meet the limit of 200; at 200 the existing ones can still be edited.
    if (items.size() >= 200) return refuse("shop.text");
    items.push_back({{"id", c.w.newId("it-")}, {"live", nullptr}, {"pending", nullptr}, {"rejected", ""},
                     {"off", false}, {"sold", 0}});
    // Taken after push_back, which may move the entries.
    it = &items.back();
  } else if (!(it = findBy(items, "id", id))) {
    return refuse("shop.gone");
  }
  (*it)["pending"] = clean;
  (*it)["rejected"] = "";
  c.w.audit(c.me->value("name", ""), "Shop-Artikel zur Freigabe geschickt: " + clean["name"].get<std::string>(),
            "Sent a shop item for release: " + clean["name"].get<std::string>(), c.srv->value("id", ""));
  c.w.dirty = true;
  return okReply();
}

// Takes an item off sale without touching its live version, so switching it on again needs no new
// release. shopCommand passes over such items when an order comes in.
Reply shopOff(Ctx& c, const Json& params) {
  if (!params.contains("off") || !params["off"].is_boolean()) return refuse("bad.request");
  Json* it = findBy(listOf(shopData(c.w, *c.srv), "items"), "id", str(params, "item"));
  if (!it) return refuse("shop.gone");
  // Only what players can see can be switched off.
  if (!(*it)["live"].is_object()) return refuse("bad.request");
  (*it)["off"] = params["off"].get<bool>();
  c.w.dirty = true;
  return okReply();
}

Reply shopDelete(Ctx& c, const Json& params) {
  Json& items = listOf(shopData(c.w, *c.srv), "items");
  std::string id = str(params, "item");
  auto it = std::find_if(items.begin(), items.end(), [&](const Json& e) { return e.value("id", "") == id; });
  // An entry without an id reads as empty and would match an empty id, so that is refused by
  // itself.
  if (id.empty() || it == items.end()) return refuse("shop.gone");
  // The name comes from the waiting version if there is one, else from the live one. It is copied
  // before erase, which destroys the entry v refers to.
  const Json& v = (*it)["pending"].is_object() ? (*it)["pending"] : (*it)["live"];
  std::string name = v.is_object() ? v.value("name", "") : "";
  items.erase(it);
  c.w.audit(c.me->value("name", ""), "Shop-Artikel gelöscht: " + name, "Deleted a shop item: " + name,
            c.srv->value("id", ""));
  c.w.dirty = true;
  return okReply();
}

// ---------------------------------------------------------------- orders

Reply ordersList(Ctx& c, const Json&) {
  return okReply({{"orders", listOf(shopData(c.w, *c.srv), "orders")}});
}

// Between open, done and notfound an order can go back and forth; refunded is the one status with
// no way out. by and updated show the last change.
Reply ordersSet(Ctx& c, const Json& params) {
  Json* o = findBy(listOf(shopData(c.w, *c.srv), "orders"), "id", str(params, "order"));
  if (!o) return refuse("shop.gone");
  // The coins went back to the player: the order is closed for good.
  if (o->value("status", "") == "refunded") return refuse("shop.refunded");
  std::string status = str(params, "status"), who = c.me->value("name", "");
  (*o)["status"] = status;
  (*o)["by"] = who;
  (*o)["updated"] = localTime(nowSec());
  if (status == "refunded")
    c.w.audit(who, "Bestellung erstattet: " + o->value("name", "") + " an " + o->value("ingame", ""),
              "Refunded an order: " + o->value("name", "") + " to " + o->value("ingame", ""), c.srv->value("id", ""));
  c.w.dirty = true;
  return okReply();
}

// ---------------------------------------------------------------- names

Reply namesList(Ctx& c, const Json&) {
  // The same pair of rights that gs.names.delete asks for in addShopOps; if one changes, so must
  // the other, or canDelete promises what the op refuses.
  bool may = c.w.may(*c.me, *c.srv, "do.orders") || c.w.may(*c.me, *c.srv, "do.kick");
  return okReply({{"names", listOf(shopData(c.w, *c.srv), "names")}, {"canDelete", may}});
}

Reply namesDelete(Ctx& c, const Json& params) {
  Json& names = listOf(shopData(c.w, *c.srv), "names");
  std::string account = str(params, "account");
  auto it = std::find_if(names.begin(), names.end(), [&](const Json& e) { return e.value("account", "") == account; });
  if (account.empty() || it == names.end()) return refuse("shop.gone");
  std::string ingame = it->value("ingame", "");
  names.erase(it);
  c.w.audit(c.me->value("name", ""), "Name im Spiel freigegeben: " + ingame, "Freed an in-game name: " + ingame,
            c.srv->value("id", ""));
  c.w.dirty = true;
  return okReply();
}

}  // namespace

// Every handler here reads c.srv without a null check, so each op is registered with server().
void addShopOps(OpTable& t) {
  t["gs.plugins.list"] = Op(pluginsList).server().all({"do.mods"});
  t["gs.plugins.apply"] = Op(pluginsApply).server().all({"do.mods"});
  t["gs.shop.list"] = Op(shopList).server().all({"do.shop"});
  t["gs.shop.save"] = Op(shopSave).server().all({"do.shop"});
  t["gs.shop.off"] = Op(shopOff).server().all({"do.shop"});
  t["gs.shop.delete"] = Op(shopDelete).server().all({"do.shop"});
  t["gs.orders.list"] = Op(ordersList).server().all({"do.orders"});
  // Every status, the refund included, is the orders right's business.
  t["gs.orders.set"] = Op(ordersSet).server().by(
      "status", {{"open", {"do.orders"}}, {"done", {"do.orders"}}, {"notfound", {"do.orders"}},
                 {"refunded", {"do.orders"}}});
  t["gs.names.list"] = Op(namesList).server().all({"see.players"});
  // see.players is needed in any case, plus at least one of the other two.
  t["gs.names.delete"] = Op(namesDelete).server().all({"see.players"}).any({"do.orders", "do.kick"});
}

// The shop team's side, as operator commands:
//   shop release ID [ITEM]        the waiting versions not refused (or the one item named) go live
//   shop reject ID ITEM REASON…   the waiting version is refused with a reason
//   shop order ID INGAME ITEM…    a player orders a released item
std::string shopCommand(World& w, const std::vector<std::string>& a) {
  // a[1] is the subcommand and a[2] the server's id; the check makes sure both exist before they
  // are read.
  if (a.size() < 3) return "usage: shop release ID [ITEM] | shop reject ID ITEM REASON… | shop order ID INGAME ITEM…\n";
  Json* s = w.server(a[2]);
  if (!s) return "no such server: " + a[2] + "\n";
  Json& items = listOf(w.area("shop", a[2]), "items");
  // Joins the words from an index on with single spaces, as item names and reasons may have
  // several words: with "shop order ID INGAME Iron Axe", rest(4) gives "Iron Axe".
  auto rest = [&](size_t from) {
    std::string t;
    for (size_t i = from; i < a.size(); i++) t += (t.empty() ? "" : " ") + a[i];
    return t;
  };
  if (a[1] == "release") {
    int n = 0;
    for (auto& it : items) {
      if (a.size() >= 4 && it.value("id", "") != a[3]) continue;
      if (!it["pending"].is_object()) continue;
      // What the team refused goes out only when it is named.
      if (a.size() < 4 && !it.value("rejected", "").empty()) continue;
      // Copied before pending is set to null; the null keeps the next release from taking and
      // counting the item again.
      it["live"] = it["pending"];
      it["pending"] = nullptr;
      it["rejected"] = "";
      n++;
    }
    w.dirty = true;
    return "released " + std::to_string(n) + " item(s) on " + a[2] + "\n";
  }
  if (a[1] == "reject" && a.size() >= 5) {
    Json* it = findBy(items, "id", a[3]);
    // A refused version stays in pending beside its reason, where a release that names the item
    // can still take it.
    if (!it || !(*it)["pending"].is_object()) return "nothing waits for release as " + a[3] + "\n";
    (*it)["rejected"] = rest(4);
    w.dirty = true;
    return "refused " + a[3] + "\n";
  }
  if (a[1] == "order" && a.size() >= 5) {
    std::string want = rest(4);
    for (auto& it : items) {
      const Json& live = it["live"];
      // The name is compared with the live version, so a waiting rename does not count yet. If two
      // items bear the same name, the first one not switched off takes the order.
      if (!live.is_object() || live.value("name", "") != want || it.value("off", false)) continue;
      // The order gets its own copy of name and price, so later changes to the item, or its
      // deletion, leave it as it was.
      std::string id = w.newId("o-");
      listOf(w.area("shop", a[2]), "orders")
          .push_back({{"id", id}, {"time", localTime(nowSec())}, {"ingame", a[3]}, {"player", a[3]}, {"name", want},
                      {"note", ""}, {"price", live.value("price", 0)}, {"status", "open"}, {"by", ""}, {"updated", ""}});
      it["sold"] = it.value("sold", 0) + 1;
      w.dirty = true;
      return "order " + id + "\n";
    }
    // Also the answer for an item that is switched off or still waiting for its first release.
    return "no released item named " + want + "\n";
  }
  return "unknown shop command – try help\n";
}

}  // namespace zdl::sim
