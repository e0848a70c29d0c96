// The simulated service in process, area by area: what gs.list lets out, the
// per-server data of the areas, the rights the operation table declares, the
// clock of each area, and which of the page's operations it answers yet.
#ifdef ZDL_HAVE_SIM
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <set>

#include "app.h"
#include "sim.h"
#include "sim_world.h"

namespace zdl::test {
namespace {

std::vector<std::string> serverPerms() {
  std::vector<std::string> out;
  for (auto& p : sim::allPerms())
    if (sim::isServerPerm(p)) out.push_back(p);
  return out;
}

const Json* listed(const Json& list, const std::string& id) {
  for (auto& s : list)
    if (s["id"] == id) return &s;
  return nullptr;
}

// The fields of a server record the page reads: the service's record carries
// these and no others.
const std::set<std::string> kRecordFields = {
    "id",       "label",    "icon",       "color",      "recipeName", "recipeRev", "state",     "busy",
    "port",     "ports",    "perms",      "live",       "players",    "maxPlayers", "restarts", "errors",
    "memoryMb", "cpus",     "version",    "created",    "updated",    "modsOn",    "modKind",   "modsActive",
    "modsClient", "defs",   "settings",   "backup",     "lastBackup", "conFilter", "console",   "guard",
    "map",      "waechter", "wltOnly"};

TEST(SimAreas, ListLetsOutOnlyTheRecordFields) {
  SimWorld sw;
  // Data a pane keeps for the server, and a field on the record that no
  // allow-list knows: neither may ride along with the list.
  sw.w.area("guard", "valheim-main")["token"] = "pane-secret-1";
  (*sw.w.server("valheim-main"))["notes"] = "record-secret-2";
  auto boss = sw.manager();
  Json r = sw.call(boss, "gs.list");
  ASSERT_EQ(r["ok"], true) << r.dump();
  ASSERT_EQ(r["data"].size(), sw.w.data["servers"].size());
  for (auto& s : r["data"])
    for (auto& [key, value] : s.items()) EXPECT_TRUE(kRecordFields.count(key)) << s["id"] << " shows " << key;
  std::string text = r.dump();
  EXPECT_EQ(text.find("pane-secret-1"), std::string::npos);
  EXPECT_EQ(text.find("record-secret-2"), std::string::npos);
  // The simulation's own data stays in as well: the quirks of a game.
  EXPECT_EQ(text.find("updateFailsOnce"), std::string::npos);
  // What the page reads is all there for a manager of a running server.
  const Json* v = listed(r["data"], "valheim-main");
  ASSERT_TRUE(v);
  for (const char* k : {"id", "label", "state", "busy", "perms", "players", "defs", "settings", "backup", "conFilter"})
    EXPECT_TRUE(v->contains(k)) << k;
}

TEST(SimAreas, AreaDataLivesBesideTheRecordAndGoesWithTheServer) {
  SimWorld sw;
  const Json record = *sw.w.server("sdtd-horde");
  sw.w.area("map", "sdtd-horde")["pins"] = {"Basis", "Händler"};
  sw.w.area("map", "valheim-main")["pins"] = {"Altar"};
  sw.w.area("files", "sdtd-horde")["open"] = "serverconfig.xml";
  EXPECT_EQ(*sw.w.server("sdtd-horde"), record);
  EXPECT_EQ(sw.w.area("map", "sdtd-horde")["pins"].size(), 2u);  // the same data, not made anew
  EXPECT_TRUE(sw.w.area("map", "palworld").empty());             // made on first use
  sw.w.dirty = true;
  ASSERT_TRUE(sw.w.save());

  // Persisted with the state.
  {
    sim::World again;
    ASSERT_TRUE(again.load(sw.dir.path()));
    EXPECT_EQ(again.area("map", "sdtd-horde")["pins"], Json({"Basis", "Händler"}));
    EXPECT_EQ(again.area("files", "sdtd-horde")["open"], "serverconfig.xml");
  }

  // A removed server takes its data along, in every area; the others keep theirs.
  ASSERT_TRUE(sw.w.dropServer("sdtd-horde"));
  EXPECT_FALSE(sw.w.server("sdtd-horde"));
  EXPECT_FALSE(sw.w.data["areas"]["map"].contains("sdtd-horde"));
  EXPECT_FALSE(sw.w.data["areas"]["files"].contains("sdtd-horde"));
  EXPECT_EQ(sw.w.area("map", "valheim-main")["pins"], Json({"Altar"}));
  EXPECT_FALSE(sw.w.dropServer("sdtd-horde"));
  ASSERT_TRUE(sw.w.save());
  sim::World after;
  ASSERT_TRUE(after.load(sw.dir.path()));
  EXPECT_FALSE(after.data["areas"]["map"].contains("sdtd-horde"));
  EXPECT_EQ(after.area("map", "valheim-main")["pins"], Json({"Altar"}));
}

// A state file whose server was taken out by hand: its area data is dropped at load.
TEST(SimAreas, AreaDataOfAServerThatIsGoneIsDroppedAtLoad) {
  SimWorld sw;
  sw.w.area("map", "sdtd-test")["pins"] = {"x"};
  auto& list = sw.w.data["servers"];
  for (auto it = list.begin(); it != list.end(); ++it)
    if ((*it)["id"] == "sdtd-test") {
      list.erase(it);
      break;
    }
  sw.w.dirty = true;
  ASSERT_TRUE(sw.w.save());
  sim::World again;
  ASSERT_TRUE(again.load(sw.dir.path()));
  EXPECT_FALSE(again.data["areas"]["map"].contains("sdtd-test"));
}

// Each operation's refusal for a missing right, through the table's
// declarations; and that the right named is enough.
TEST(SimOps, RefusalsForMissingRights) {
  const std::vector<std::string> kAll = serverPerms();  // every right but "team"
  const Json backup = {{"on", true}, {"keep", 3}};
  struct Case {
    const char* op;
    Json params;
    std::vector<std::string> perms;
    const char* expect;
    bool manager = false;
  } cases[] = {
      {"gs.action", {{"id", "sdtd-test"}, {"action", "start"}}, {"do.start"}, "ok"},
      {"gs.action", {{"id", "valheim-main"}, {"action", "stop"}}, {"do.start", "do.restart"}, "agent.denied"},
      {"gs.action", {{"id", "valheim-main"}, {"action", "restart"}}, {"do.start", "do.stop"}, "agent.denied"},
      {"gs.action", {{"id", "valheim-main"}, {"action", "explode"}}, kAll, "bad.request"},
      {"gs.action", {{"id", "nope"}, {"action", "stop"}}, kAll, "gs.unknown"},
      {"gs.action", {{"id", "mc-create"}, {"action", "explode"}}, kAll, "gs.unknown"},  // not one of the member's
      {"gs.update", {{"id", "sdtd-test"}}, {"do.start", "do.settings"}, "agent.denied"},
      {"gs.update", {{"id", "sdtd-test"}}, {"do.update"}, "ok"},
      {"gs.set", {{"id", "valheim-main"}, {"settings", {{"public", "0"}}}}, {"see.settings"}, "agent.denied"},
      {"gs.set", {{"id", "valheim-main"}, {"settings", {{"public", "0"}}}}, {"do.settings"}, "agent.denied"},
      {"gs.set", {{"id", "valheim-main"}, {"settings", "public"}}, {"see.settings", "do.settings"}, "bad.request"},
      {"gs.door.set", {{"id", "valheim-main"}, {"on", true}}, {"see.settings"}, "agent.denied"},
      {"gs.door.set", {{"id", "valheim-main"}, {"on", true}}, {"do.settings"}, "ok"},
      {"gs.label", {{"id", "valheim-main"}, {"label", "Neu"}}, {"see.settings", "do.start"}, "agent.denied"},
      {"gs.console", {{"id", "valheim-main"}}, {"see.live", "do.command"}, "agent.denied"},
      {"gs.console", {{"id", "nope"}}, {"see.console"}, "gs.unknown"},
      {"gs.console", nullptr, {"see.console"}, "gs.unknown"},
      {"gs.console", {{"id", "sdtd-horde"}}, {"see.console"}, "ok"},
      {"gs.cmd", {{"id", "sdtd-horde"}, {"command", "help"}}, {"see.console"}, "agent.denied"},
      {"gs.cmd", {{"id", "sdtd-horde"}, {"command", "help"}}, {"do.command"}, "agent.denied"},
      {"gs.cmd", {{"id", "sdtd-horde"}, {"command", "help"}}, {"see.console", "do.command"}, "ok"},
      {"gs.filter.set", {{"id", "sdtd-horde"}, {"filter", Json::array()}}, {"do.command"}, "agent.denied"},
      {"gs.log", {{"id", "sdtd-horde"}}, {"see.live", "see.errors"}, "agent.denied"},
      {"gs.audit", {{"id", "sdtd-horde"}}, {"see.console"}, "agent.denied"},
      {"gs.audit", {{"id", "sdtd-horde"}}, {"see.audit"}, "ok"},
      // The backup record is the manager's, whatever the role holds.
      {"gs.backup.set", {{"id", "valheim-main"}, {"backup", backup}}, kAll, "agent.denied"},
      {"gs.backup.set", {{"id", "valheim-main"}, {"backup", backup}}, {}, "ok", true},
      {"gs.backup.set", {{"id", "nope"}, {"backup", backup}}, {}, "gs.unknown", true},
      {"pt.invite", {{"name", "Finn"}, {"manager", false}, {"role", "r-player"}, {"servers", {"valheim-main"}}}, kAll,
       "agent.denied"},
      {"pt.log", nullptr, {"see.live", "see.console"}, "agent.denied"},
      {"pt.log", nullptr, {"see.audit"}, "ok"},
      {"job", "job-none", kAll, "job.unknown"},
  };
  for (auto& t : cases) {
    SimWorld sw;
    auto who = t.manager ? sw.manager() : sw.member(t.perms, {"valheim-main", "sdtd-horde", "sdtd-test"});
    EXPECT_EQ(sw.outcome(who, t.op, t.params), t.expect) << t.op << " " << t.params.dump();
  }
}

// The checks a table entry can declare, on entries made for the test: the
// any-of list (as the watchdog's tab needs), the asked value, the manager
// and community rights, and the server handed to the handler.
TEST(SimOps, AdmitAppliesEachDeclaration) {
  auto none = +[](sim::Ctx&, const Json&) { return sim::okReply(); };
  const sim::Op watch = sim::Op(none).server().any({"do.kick", "do.guard", "see.map"});
  const sim::Op kick = sim::Op(none).server().all({"see.players"}).any({"do.kick", "do.guard"});
  const sim::Op act = sim::Op(none).server().by("what", {{"look", {}}, {"ban", {"do.kick", "do.guard"}}});
  const sim::Op team = sim::Op(none).community({"team"});
  const sim::Op boss = sim::Op(none).manager();
  const Json onHorde = {{"id", "sdtd-horde"}};
  struct Case {
    const sim::Op* op;
    Json params;
    std::vector<std::string> perms;
    const char* expect;  // "" admitted
  } cases[] = {
      {&watch, onHorde, {"see.map"}, ""},
      {&watch, onHorde, {"do.guard"}, ""},
      {&watch, onHorde, {"see.live", "do.start"}, "agent.denied"},
      {&watch, {{"id", "palworld"}}, {"see.map"}, "gs.unknown"},
      {&kick, onHorde, {"see.players", "do.guard"}, ""},
      {&kick, onHorde, {"do.kick", "do.guard"}, "agent.denied"},
      {&kick, onHorde, {"see.players"}, "agent.denied"},
      {&act, {{"id", "sdtd-horde"}, {"what", "look"}}, {}, ""},
      {&act, {{"id", "sdtd-horde"}, {"what", "ban"}}, {"do.kick"}, "agent.denied"},
      {&act, {{"id", "sdtd-horde"}, {"what", "ban"}}, {"do.kick", "do.guard"}, ""},
      {&act, {{"id", "sdtd-horde"}, {"what", "wipe"}}, serverPerms(), "bad.request"},
      {&act, {{"id", "sdtd-horde"}}, serverPerms(), "bad.request"},
      {&team, nullptr, serverPerms(), "agent.denied"},
      {&team, nullptr, {"team"}, ""},
      {&boss, nullptr, sim::allPerms(), "agent.denied"},
  };
  for (auto& t : cases) {
    SimWorld sw;
    auto who = sw.member(t.perms, {"valheim-main", "sdtd-horde"});
    sim::Ctx c{sw.w, who, sw.w.member(who.fingerprint)};
    EXPECT_EQ(sim::admit(*t.op, c, t.params), t.expect) << t.params.dump() << " with " << Json(t.perms).dump();
    if (!*t.expect && t.op->onServer) {
      ASSERT_TRUE(c.srv);
      EXPECT_EQ((*c.srv)["id"], t.params["id"]);
    }
  }
}

// Every area's ticker runs from the world's clock.
TEST(SimAreas, TheClockReachesEveryArea) {
  SimWorld sw;
  sw.w.autoApproveSeconds = 0;
  sw.w.data["members"].push_back({{"id", "m-new"}, {"name", "Neu"}, {"fingerprint", "SHA256:new"},
                                  {"key", "ssh-ed25519 AAAA"}, {"state", "pending"}, {"joined", sim::nowSec()}});
  Json& crashing = *sw.w.server("mc-create");
  int restarts = crashing.value("restarts", 0);
  long long horde = sw.w.console("sdtd-horde").end();
  sw.w.server("valheim-main")->at("sim").erase("live");
  // Chatter is random: a few seconds of the clock bring some.
  for (int i = 0; i < 20 && sw.w.console("sdtd-horde").end() == horde; i++) {
    sw.w.lastLive -= std::chrono::seconds(2);
    sw.w.tick();
  }
  EXPECT_GT(sw.w.console("sdtd-horde").end(), horde);              // console: chatter
  EXPECT_TRUE(sw.w.server("valheim-main")->at("sim").contains("live"));  // servers: live figures
  EXPECT_GT(crashing.value("restarts", 0), restarts);                // servers: the crash loop
  EXPECT_EQ(sw.w.member("m-new")->value("state", ""), "active");    // access: auto-approval
}

// Operations the page may call (and the host's own) that the service does
// not answer yet. Each pane's area takes its names off this list when it
// answers them; when the last pane is done the list is empty, and stays so.
// The test fails when the service answers a name still listed here (take it
// off) and when it lacks one that is not listed (an operation was lost, or
// the page's allow-list grew).
const std::set<std::string> kNotAnsweredYet = {};

TEST(SimOps, PageOperationsNotAnsweredYet) {
  // The host runs these itself; the page may not.
  const std::vector<std::string> hostOwn = {"pt.join", "pt.status", "client.info", "client.get", "gs.files.get"};
  std::vector<std::string> wanted = callOpNames();
  wanted.insert(wanted.end(), hostOwn.begin(), hostOwn.end());
  std::string missing;
  for (auto& op : wanted) {
    bool answered = sim::knowsOperation(op);
    bool listed = kNotAnsweredYet.count(op) > 0;
    if (answered) EXPECT_FALSE(listed) << op << " is answered now: take it off kNotAnsweredYet";
    else EXPECT_TRUE(listed) << "the service does not answer " << op;
    if (!answered) missing += (missing.empty() ? "" : " ") + op;
  }
  for (auto& op : kNotAnsweredYet)
    EXPECT_NE(std::find(wanted.begin(), wanted.end(), op), wanted.end()) << op << " is no operation of the client";
  if (!missing.empty()) std::cout << "[ sim ] not answered yet: " << missing << "\n";
}

}  // namespace
}  // namespace zdl::test
#endif
