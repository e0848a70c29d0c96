// The big community: the sizes a busy community has, reachable through the
// operations the page uses, the same on every run, and in a state that loads
// again.
#include <set>

#include "sim_world.h"

namespace zdl::test {
namespace {

size_t countWhere(const Json& a, const char* key, const Json& value) {
  size_t n = 0;
  for (auto& e : a) n += e.value(key, Json()) == value ? 1 : 0;
  return n;
}

TEST(SimBig, EveryListHasTheSizeOfABusyCommunity) {
  SimWorld s(true);
  auto boss = s.manager();
  Json servers = s.call(boss, "gs.list")["data"];
  EXPECT_EQ(servers.size(), 40u);
  std::set<std::string> ids, labels;
  for (auto& srv : servers) {
    ids.insert(srv.value("id", ""));
    labels.insert(srv.value("label", ""));
  }
  EXPECT_EQ(ids.size(), 40u);
  EXPECT_EQ(labels.size(), 40u);

  // 500 members plus the one this test added, each name once.
  std::set<std::string> names;
  for (auto& m : s.w.data["members"]) names.insert(m.value("name", ""));
  EXPECT_EQ(s.w.data["members"].size(), 501u);
  EXPECT_EQ(names.size(), 501u);

  Json log = s.call(boss, "pt.log")["data"];
  EXPECT_GE(log.size(), 5000u);
  EXPECT_GE(countWhere(log, "game", ""), 100u);

  Json orders = s.call(boss, "gs.orders.list", {{"id", "sdtd-horde"}})["data"]["orders"];
  EXPECT_GE(orders.size(), 2000u);
  EXPECT_GE(countWhere(orders, "status", "open"), 5u);
  EXPECT_EQ(s.w.area("shop", "sdtd-horde")["items"].size(), 300u);

  Json guard = s.call(boss, "gs.guard.status", {{"id", "valheim-main"}})["data"];
  EXPECT_EQ(guard["status"]["players"].size(), 100u);
  EXPECT_GE(s.w.area("guard", "valheim-main")["bans"].size(), 400u);
  EXPECT_EQ(s.w.area("map", "valheim-main")["players"].size(), 100u);

  Json wd = s.call(boss, "gs.wd.players", {{"id", "sdtd-horde"}})["data"]["spieler"];
  EXPECT_EQ(wd.size(), 250u);
  EXPECT_EQ(s.call(boss, "gs.wd.bans", {{"id", "sdtd-horde"}})["data"]["eintraege"].size(), 400u);

  Json archive = s.call(boss, "gs.files.list", {{"id", "sdtd-horde"}, {"path", "logs/archive"}})["data"];
  EXPECT_FALSE(archive["entries"].empty());
  EXPECT_EQ(s.w.area("files", "sdtd-horde")["tree"]["kids"]["logs"]["kids"]["archive"]["kids"].size(), 20000u);

  // A copied server answers for its files (none yet) and its shop.
  EXPECT_EQ(s.outcome(boss, "gs.files.list", {{"id", "sdtd-horde-2"}, {"path", ""}}), "ok");
  EXPECT_EQ(s.outcome(boss, "gs.orders.list", {{"id", "sdtd-horde-2"}}), "ok");
}

TEST(SimBig, GrowsTheSameEveryTimeAndLoadsAgain) {
  SimWorld a(true), b(true);
  auto names = [](sim::World& w) {
    std::vector<std::string> out;
    for (auto& m : w.data["members"]) out.push_back(m.value("name", ""));
    return out;
  };
  EXPECT_EQ(names(a.w), names(b.w));
  ASSERT_TRUE(a.w.save());
  sim::World again;
  ASSERT_TRUE(again.load(a.dir.path()));
  EXPECT_EQ(names(again), names(a.w));
  EXPECT_EQ(again.data["log"].size(), a.w.data["log"].size());
}

}  // namespace
}  // namespace zdl::test
