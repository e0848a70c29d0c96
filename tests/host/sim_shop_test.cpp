// The simulated service's modules, shop, orders and in-game names: the
// service's checks of an item, the shop team's release, the refusals for
// members without the right, and applying modules as a job.
#ifdef ZDL_HAVE_SIM
#include <gtest/gtest.h>

#include <set>

#include "areas.h"
#include "sim_world.h"

namespace zdl::test {
namespace {

// Checks the simulated service's shop, orders, names and modules in process: a test makes callers
// with chosen rights and servers, sends operations through SimWorld, and compares the answer code
// or the data. The shop team's side runs through sim::shopCommand on the same world, so its
// releases and refusals show up in the next gs.shop.list. Applying modules answers with a job,
// which finishJob drives to its end by ticking the world. Every test has its own SimWorld, but the
// steps within a test share it, so later expectations rest on earlier calls.
const std::vector<std::string> kShop = {"do.shop"};
const std::vector<std::string> kAll = {"see.players", "do.shop", "do.orders", "do.mods", "do.kick"};

// Runs the job to its end without waiting for the steps' delays.
void finishJob(sim::World& w, const std::string& id) {
  // Each round makes the job's current step due and ticks once. The limit of 100 rounds keeps a
  // job that never finishes from hanging the test. The id is looked up with count first, because
  // indexing a map with a missing id would insert an empty job.
  for (int i = 0; i < 100 && w.jobs.count(id) && !w.jobs[id].done; i++) {
    w.jobs[id].due = sim::Clock::now();
    w.tick();
  }
  // A fatal assertion returns from this helper only; the calling test goes on to its own checks.
  ASSERT_TRUE(w.jobs.count(id) && w.jobs[id].done);
}

// Price, stock and waiting time are Json instead of numbers so that a case can send 2.5 or the
// text "5". The defaults are valid, so a case spells out just the field it is about.
Json item(const std::string& name, Json price, Json stock = -1, Json cooldown = 0, std::string desc = "") {
  return {{"name", name}, {"desc", desc}, {"price", price}, {"cooldown", cooldown}, {"stock", stock}};
}

TEST(SimShop, TheServiceChecksEveryItemItSaves) {
  SimWorld sw;
  auto who = sw.member(kShop, {"sdtd-horde"});
  struct Case {
    const char* what;
    // Null means that the request goes out without a "data" key.
    Json data;
    const char* expect;
  };
  // The rows sit on both sides of each limit: a name of 80 characters passes and 81 fails, stock 0
  // and the default -1 pass and -2 fails. Length counts characters, not bytes: 80 umlauts take 160
  // bytes in UTF-8 and still pass. A value outside the rules gives shop.text; text where a number
  // belongs, or no data at all, gives bad.request.
  const std::vector<Case> cases = {
      {"a plain item", item("Wasserflasche", 5), "ok"},
      {"limited stock, a waiting time", item("Kiste", 10, 0, 24), "ok"},
      {"80 characters", item(std::string(80, 'x'), 1), "ok"},
      {"80 umlauts are 80 characters", item([] { std::string s; for (int i = 0; i < 80; i++) s += "ä"; return s; }(), 1), "ok"},
      {"an empty name", item("", 5), "shop.text"},
      {"only blanks", item("   ", 5), "shop.text"},
      {"one character", item("X", 5), "shop.text"},
      {"81 characters", item(std::string(81, 'x'), 1), "shop.text"},
      {"a control character", item("Kis\x01te", 5), "shop.text"},
      {"a description of 1001 characters", item("Kiste", 5, -1, 0, std::string(1001, 'd')), "shop.text"},
      {"a price of 0", item("Kiste", 0), "shop.text"},
      {"a negative price", item("Kiste", -5), "shop.text"},
      {"a fractional price", item("Kiste", 2.5), "shop.text"},
      {"stock below -1", item("Kiste", 5, -2), "shop.text"},
      {"a negative waiting time", item("Kiste", 5, -1, -1), "shop.text"},
      {"a price as text", item("Kiste", "5"), "bad.request"},
      {"no item version", nullptr, "bad.request"},
  };
  for (auto& c : cases) {
    // An empty item id asks for a new item; an id that is set must exist, or the answer is
    // shop.gone.
    Json p = {{"id", "sdtd-horde"}, {"item", ""}};
    if (!c.data.is_null()) p["data"] = c.data;
    EXPECT_EQ(sw.outcome(who, "gs.shop.save", p), c.expect) << c.what;
  }
  // Only the accepted ones are in the shop, all waiting for the release.
  Json items = sw.call(who, "gs.shop.list", {{"id", "sdtd-horde"}})["data"]["items"];
  size_t waiting = 0;
  for (auto& it : items)
    if (it["live"].is_null() && it["pending"].is_object()) waiting++;
  // The seeded two are it-horde and it-godmode. A refused save that left something behind would
  // push the count above 6.
  EXPECT_EQ(waiting, 4u + 2u);  // four new ones and the two seeded ones never released
}

TEST(SimShop, AChangeWaitsForTheShopTeamWhoReleasesOrRefusesIt) {
  SimWorld sw;
  auto who = sw.member(kShop, {"sdtd-horde"});
  // Fetches the list anew on every call, so it shows the state after the latest command. The item
  // is returned as a copy that outlives the local list, and a missing item comes back as null,
  // which the check after deleting relies on.
  auto find = [&](const std::string& id) {
    Json items = sw.call(who, "gs.shop.list", {{"id", "sdtd-horde"}})["data"]["items"];
    for (auto& it : items)
      if (it["id"] == id) return it;
    return Json();
  };
  ASSERT_EQ(sw.outcome(who, "gs.shop.save", {{"id", "sdtd-horde"}, {"item", "it-starter"}, {"data", item("Starterpaket XL", 200)}}), "ok");
  Json it = find("it-starter");
  EXPECT_EQ(it["live"]["name"], "Starterpaket");  // players still see the released version
  EXPECT_EQ(it["pending"]["name"], "Starterpaket XL");

  // The words after the item id are joined with blanks to form the reason, here "Zu teuer".
  EXPECT_EQ(sim::shopCommand(sw.w, {"shop", "reject", "sdtd-horde", "it-starter", "Zu", "teuer"}), "refused it-starter\n");
  EXPECT_EQ(find("it-starter")["rejected"], "Zu teuer");
  // Sending it again clears the reason: it waits afresh.
  ASSERT_EQ(sw.outcome(who, "gs.shop.save", {{"id", "sdtd-horde"}, {"item", "it-starter"}, {"data", item("Starterpaket XL", 180)}}), "ok");
  EXPECT_EQ(find("it-starter")["rejected"], "");

  // Without an item id this releases what waits and is not refused. it-starter is included only
  // because saving it again cleared its reason.
  sim::shopCommand(sw.w, {"shop", "release", "sdtd-horde"});
  it = find("it-starter");
  EXPECT_EQ(it["live"]["name"], "Starterpaket XL");
  // 180 comes from the second save, which replaced the waiting version priced at 200.
  EXPECT_EQ(it["live"]["price"], 180);
  EXPECT_TRUE(it["pending"].is_null());
  EXPECT_TRUE(find("it-horde")["live"].is_object());  // the never released one is out too
  EXPECT_TRUE(find("it-godmode")["live"].is_null());  // a refused one only when named
  sim::shopCommand(sw.w, {"shop", "release", "sdtd-horde", "it-godmode"});
  EXPECT_EQ(find("it-godmode")["live"]["name"], "Unverwundbar (1 Nacht)");
  EXPECT_EQ(find("it-godmode")["rejected"], "");

  // Switching off and deleting; orders of a deleted item stay.
  EXPECT_EQ(sw.outcome(who, "gs.shop.off", {{"id", "sdtd-horde"}, {"item", "it-starter"}, {"off", true}}), "ok");
  EXPECT_EQ(find("it-starter")["off"], true);
  // Counted before the deletion, so the comparison below shows that no order went with the item.
  size_t orders = sw.w.area("shop", "sdtd-horde")["orders"].size();
  EXPECT_EQ(sw.outcome(who, "gs.shop.delete", {{"id", "sdtd-horde"}, {"item", "it-starter"}}), "ok");
  EXPECT_TRUE(find("it-starter").is_null());
  EXPECT_EQ(sw.w.area("shop", "sdtd-horde")["orders"].size(), orders);
}

TEST(SimShop, RefusalsForWhatIsGoneAndForMembersWithoutTheRight) {
  SimWorld sw;
  const std::vector<std::string> servers = {"sdtd-horde", "sdtd-test"};
  auto all = sw.member(kAll, servers);
  auto orders = sw.member({"do.orders", "see.players"}, servers);
  auto players = sw.member({"see.players"}, servers);
  auto kick = sw.member({"see.players", "do.kick"}, servers);
  const std::string h = "sdtd-horde";
  struct Case {
    const char* what;
    sim::Caller who;
    const char* op;
    Json params;
    const char* expect;
  };
  // The rows run in order on one world and some need an earlier one: o-1006 is refunded first and
  // then refuses to be opened again, and acc-brumm is freed by the do.kick caller before the row
  // that finds the name gone.
  const std::vector<Case> cases = {
      {"a status", orders, "gs.orders.set", {{"id", h}, {"order", "o-1005"}, {"status", "done"}}, "ok"},
      {"a status the service does not know", all, "gs.orders.set", {{"id", h}, {"order", "o-1005"}, {"status", "lost"}}, "bad.request"},
      {"an order that is gone", all, "gs.orders.set", {{"id", h}, {"order", "o-9"}, {"status", "done"}}, "shop.gone"},
      {"a refund, with the orders right alone", orders, "gs.orders.set", {{"id", h}, {"order", "o-1006"}, {"status", "refunded"}}, "ok"},
      {"a refunded order is closed", all, "gs.orders.set", {{"id", h}, {"order", "o-1006"}, {"status", "open"}}, "shop.refunded"},
      {"so is a seeded one", all, "gs.orders.set", {{"id", h}, {"order", "o-1004"}, {"status", "refunded"}}, "shop.refunded"},
      {"orders without the right", players, "gs.orders.list", {{"id", h}}, "agent.denied"},
      {"the shop without the right", orders, "gs.shop.list", {{"id", h}}, "agent.denied"},
      {"modules without the right", orders, "gs.plugins.list", {{"id", h}}, "agent.denied"},
      {"names with see.players", players, "gs.names.list", {{"id", h}}, "ok"},
      {"freeing a name without the right", players, "gs.names.delete", {{"id", h}, {"account", "acc-brumm"}}, "agent.denied"},
      {"freeing with do.kick", kick, "gs.names.delete", {{"id", h}, {"account", "acc-brumm"}}, "ok"},
      {"a name that is gone", all, "gs.names.delete", {{"id", h}, {"account", "acc-brumm"}}, "shop.gone"},
      {"an item that is gone", all, "gs.shop.delete", {{"id", h}, {"item", "it-none"}}, "shop.gone"},
      {"saving an item that is gone", all, "gs.shop.save", {{"id", h}, {"item", "it-none"}, {"data", item("Kiste", 5)}}, "shop.gone"},
      {"switching off what players never saw", all, "gs.shop.off", {{"id", h}, {"item", "it-horde"}, {"off", true}}, "bad.request"},
      {"modules without mod management", all, "gs.plugins.list", {{"id", "sdtd-test"}}, "plugin.nomods"},
      {"a module version that is gone", all, "gs.plugins.apply", {{"id", h}, {"plugins", {{"wardmoss", "0.1"}}}}, "plugin.gone"},
      {"a module that is gone", all, "gs.plugins.apply", {{"id", h}, {"plugins", {{"nothing", "1.0"}}}}, "plugin.gone"},
  };
  for (auto& c : cases) EXPECT_EQ(sw.outcome(c.who, c.op, c.params), c.expect) << c.what;

  // The page learns whether to offer freeing from the list.
  EXPECT_EQ(sw.call(players, "gs.names.list", {{"id", h}})["data"]["canDelete"], false);
  // acc-brumm is already freed here; the flag follows the caller's right, not that name.
  EXPECT_EQ(sw.call(kick, "gs.names.list", {{"id", h}})["data"]["canDelete"], true);
  // Who changed an order, and when.
  for (auto& o : sw.w.area("shop", h)["orders"])
    if (o["id"] == "o-1005") {
      // Set by the first row. The later attempt with the status "lost" was refused and must not
      // put its caller here.
      EXPECT_EQ(o["by"], sw.w.member(orders.fingerprint)->value("name", ""));
    }
}

TEST(SimShop, SeededOrdersHaveEveryStatus) {
  SimWorld sw;
  std::set<std::string> seen;
  for (auto& o : sw.w.area("shop", "sdtd-horde")["orders"]) seen.insert(o.value("status", ""));
  // Comparing whole sets fails on a missing status as well as on an unexpected one.
  EXPECT_EQ(seen, (std::set<std::string>{"open", "done", "notfound", "refunded"}));
}

TEST(SimShop, ModulesAreAppliedAsAJob) {
  SimWorld sw;
  auto who = sw.member({"do.mods"}, {"sdtd-horde", "valheim-main"});
  Json l = sw.call(who, "gs.plugins.list", {{"id", "sdtd-horde"}})["data"];
  ASSERT_TRUE(l["plugins"].is_array());
  // Points into l, so it must not be used after l is assigned again further down.
  const Json* ward = nullptr;
  for (auto& m : l["plugins"])
    if (m["latest"]["id"] == "wardmoss") ward = &m;
  ASSERT_TRUE(ward);
  EXPECT_EQ((*ward)["active"], "2.3.0");
  EXPECT_EQ((*ward)["latest"]["version"], "2.4.1");
  EXPECT_EQ((*ward)["older"].size(), 2u);

  // The plugins object maps a module id to the wanted version and describes the whole selection,
  // not an addition to it.
  Json r = sw.call(who, "gs.plugins.apply", {{"id", "valheim-main"}, {"plugins", {{"joinlane", "1.3.0"}}}, {"bepinex", true}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  std::string job = r["data"]["job"];
  // One change at a time on a server.
  EXPECT_EQ(sw.outcome(who, "gs.plugins.apply", {{"id", "valheim-main"}, {"plugins", Json::object()}}), "vm.busy");
  // The server stays busy until the job is done, so the results can only be read after this.
  finishJob(sw.w, job);
  EXPECT_TRUE(sw.w.jobs[job].ok) << sw.w.jobs[job].error;
  EXPECT_TRUE(sim::isRunning(*sw.w.server("valheim-main")));  // stopped for the change, started again
  l = sw.call(who, "gs.plugins.list", {{"id", "valheim-main"}})["data"];
  EXPECT_EQ(l["bepinex"], true);
  EXPECT_NE(l["applied"], "");
  // Modules that the request did not name end up with an empty active version.
  for (auto& m : l["plugins"]) EXPECT_EQ(m["active"], m["latest"]["id"] == "joinlane" ? "1.3.0" : "") << m.dump();

  // Switching every module off; BepInEx stays no choice where the game does not use it.
  r = sw.call(who, "gs.plugins.apply", {{"id", "sdtd-horde"}, {"plugins", Json::object()}, {"bepinex", true}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  finishJob(sw.w, r["data"]["job"]);
  l = sw.call(who, "gs.plugins.list", {{"id", "sdtd-horde"}})["data"];
  EXPECT_EQ(l["bepinex"], false);
  // This includes wardmoss, which was active as 2.3.0 at the start of the test.
  for (auto& m : l["plugins"]) EXPECT_EQ(m["active"], "");
}

}  // namespace
}  // namespace zdl::test
#endif
