// The simulated watchdog: who may ask it what, what it refuses, and what
// its actions change.
#include <gtest/gtest.h>

#include "areas.h"
#include "sim_world.h"

namespace zdl::test {
namespace {

// Sends gs.wd operations to a SimWorld as callers with chosen rights and compares either the short
// outcome or the data of the reply. Each test builds its own world, so bans, levels and settings
// do not carry over. Where an operation cannot bring about a situation, the test writes to the
// stored watchdog area through s.w and then asks again. Tests that depend on who is online call
// resumeWaechter before their first request.
const char* kHorde = "sdtd-horde";

// Works on its own copy of the parameters and sets the id last, so an id passed in would be
// replaced.
Json withId(Json p = Json::object()) {
  p["id"] = kHorde;
  return p;
}

// Asks for the list anew each time, so a call after an action shows its effect. An unknown name
// gives null.
Json player(SimWorld& s, const sim::Caller& who, const std::string& name) {
  Json players = s.call(who, "gs.wd.players", withId())["data"]["spieler"];
  for (auto& p : players)
    if (p.value("name", "") == name) return p;
  return nullptr;
}

TEST(SimWaechter, RightsDecideTheFlagsAndTheOperations) {
  SimWorld s;
  // Each caller sees the server itself and differs in one further right, so a refusal can be
  // traced to that right.
  auto kicker = s.member({"see.servers", "do.kick"}, {kHorde});
  auto viewer = s.member({"see.servers", "see.map"}, {kHorde});
  auto none = s.member({"see.servers", "see.console"}, {kHorde});
  Json st = s.call(viewer, "gs.wd.status", withId())["data"];
  EXPECT_EQ(st["canKick"], false);
  EXPECT_EQ(st["canSee"], true);
  EXPECT_EQ(st["canEdit"], false);
  EXPECT_EQ(s.call(kicker, "gs.wd.status", withId())["data"]["canKick"], true);
  struct Case {
    sim::Caller who;
    const char* op;
    const char* want;
  };
  // The see.map right opens the bases but not the players, and do.kick opens the events but not
  // the bases. A caller with neither is refused even the status, although the server is visible to
  // it.
  for (auto& c : std::vector<Case>{{none, "gs.wd.status", "agent.denied"},
                                   {viewer, "gs.wd.players", "agent.denied"},
                                   {viewer, "gs.wd.bases", "ok"},
                                   {viewer, "gs.wd.bans", "agent.denied"},
                                   {kicker, "gs.wd.events", "ok"},
                                   {kicker, "gs.wd.bases", "agent.denied"},
                                   {kicker, "gs.wd.admins", "agent.denied"},
                                   {kicker, "gs.wd.config", "agent.denied"}})
    EXPECT_EQ(s.outcome(c.who, c.op, withId()), c.want) << c.op;
}

TEST(SimWaechter, RefusesWhereThereIsNoWatchdogOrItIsNotReady) {
  SimWorld s;
  auto m = s.manager();
  EXPECT_EQ(s.outcome(m, "gs.wd.status", {{"id", "valheim-main"}}), "wd.none");
  EXPECT_EQ(s.outcome(m, "gs.wd.status", {{"id", "sdtd-test"}}), "wd.noapi");
  // A time in the future makes the watchdog wait for its token; 60 seconds is long enough not to
  // run out during the test.
  s.w.area("waechter", kHorde)["tokenUntil"] = sim::nowSec() + 60;
  EXPECT_EQ(s.outcome(m, "gs.wd.status", withId()), "wd.token");
  // Zero lies in the past, so the same request succeeds at once.
  s.w.area("waechter", kHorde)["tokenUntil"] = 0;
  EXPECT_EQ(s.outcome(m, "gs.wd.status", withId()), "ok");
}

TEST(SimWaechter, SeededIdsAreWellFormedAndOnlinePlayersFollowTheServerFigure) {
  SimWorld s;
  sim::resumeWaechter(s.w);
  auto m = s.manager();
  int online = 0;
  Json players = s.call(m, "gs.wd.players", withId())["data"]["spieler"];
  for (auto& p : players) {
    // Uses gs.wd.admin as the judge of the ids: a malformed one would be answered with wd.badid.
    // Not every player has both kinds.
    for (const char* k : {"eos", "plattform"})
      if (p.contains(k)) { EXPECT_EQ(s.outcome(m, "gs.wd.admin", withId({{"ids", {p[k]}}, {"name", "x"}, {"stufe", 1000}})), "ok") << p[k]; }
    if (p.value("online", false)) {
      online++;
      // Players who are online must carry the eid that a kick needs.
      EXPECT_TRUE(p.contains("eid"));
    }
  }
  // The default of -1 can never equal a count, so a missing figure fails too.
  EXPECT_EQ(online, s.w.server(kHorde)->at("sim").value("players", -1));
}

TEST(SimWaechter, KickBanAndUnban) {
  SimWorld s;
  sim::resumeWaechter(s.w);
  auto m = s.manager();
  // Fetched before the kick, because the eid is needed for it and the eos id for the ban
  // afterwards.
  Json lena = player(s, m, "Lena");
  ASSERT_TRUE(lena.value("online", false));
  int before = s.w.server(kHorde)->at("sim").value("players", 0);
  EXPECT_EQ(s.outcome(m, "gs.wd.kick", withId({{"eid", lena["eid"]}, {"name", "Lena"}, {"grund", "AFK"}})), "ok");
  EXPECT_FALSE(player(s, m, "Lena").value("online", true));
  // The kick must also lower the server's own player figure, not just the flag in the list.
  EXPECT_EQ(s.w.server(kHorde)->at("sim").value("players", 0), before - 1);

  // A prefix with too few digits, a bare number without a prefix and a player key are all refused
  // as ban ids.
  for (const char* bad : {"EOS_123", "Steam_123", "76561198012345678", "p3", ""})
    EXPECT_EQ(s.outcome(m, "gs.wd.ban", withId({{"banId", bad}, {"name", "x"}})), "wd.badid") << bad;
  // The id is valid here, so the refusal comes from the end time, which must be a date and not a
  // word.
  EXPECT_EQ(s.outcome(m, "gs.wd.ban", withId({{"banId", lena["eos"]}, {"bis", "morgen"}})), "bad.request");
  EXPECT_EQ(s.outcome(m, "gs.wd.ban", withId({{"banId", lena["eos"]}, {"name", "Lena"}, {"grund", "Griefing"},
                                              {"bis", "2027-01-02T18:30"}})), "ok");
  Json bans = s.call(m, "gs.wd.bans", withId())["data"]["eintraege"];
  auto it = std::find_if(bans.begin(), bans.end(), [&](const Json& b) { return b["id"] == lena["eos"]; });
  ASSERT_NE(it, bans.end());
  // The T between date and time is stored as a blank.
  EXPECT_EQ((*it)["bis"], "2027-01-02 18:30");
  EXPECT_EQ((*it)["grund"], "Griefing");
  EXPECT_EQ(s.outcome(m, "gs.wd.unban", withId({{"banId", lena["eos"]}})), "ok");
  bans = s.call(m, "gs.wd.bans", withId())["data"]["eintraege"];
  EXPECT_EQ(std::count_if(bans.begin(), bans.end(), [&](const Json& b) { return b["id"] == lena["eos"]; }), 0);
  // Newest first, in both languages.
  Json ev = s.call(m, "gs.wd.events", withId())["data"]["ereignisse"];
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev[0]["art"], "unban");
  // The unban request carried only the id, so the name in the event was found by the service.
  EXPECT_EQ(ev[0]["en"], "Lena unbanned");
}

TEST(SimWaechter, LandClaimBlocksAndShares) {
  SimWorld s;
  sim::resumeWaechter(s.w);
  auto m = s.manager();
  Json bases = s.call(m, "gs.wd.bases", withId())["data"];
  EXPECT_EQ(bases["plotmark"], true);
  Json einar, greta;
  for (auto& b : bases["basen"]) {
    if (b["name"] == "Einar") einar = b;
    if (b["name"] == "Greta") greta = b;
  }
  // Both stay null if the loop finds no such base, so this stops the test before their fields are
  // read.
  ASSERT_TRUE(einar.is_object() && greta.is_object());
  EXPECT_EQ(einar["ablauf"][0], -1);  // the owner plays
  EXPECT_EQ(greta["ablauf"][1], 0);
  EXPECT_EQ(greta["geschuetzt"], true);
  // Near an online player the area is loaded; far from everyone it is not.
  EXPECT_EQ(s.outcome(m, "gs.wd.lpdelete", withId({{"pos", greta["keystones"][0]}})), "wd.lp_unloaded");
  // No block stands at this position, which is told apart from a block in an unloaded area.
  EXPECT_EQ(s.outcome(m, "gs.wd.lpdelete", withId({{"pos", {{"x", 1}, {"y", 2}, {"z", 3}}}})), "wd.lp_none");
  EXPECT_EQ(s.outcome(m, "gs.wd.lpdelete", withId({{"pos", einar["keystones"][0]}})), "ok");
  // The same position again: the block is gone, so the first deletion really took effect.
  EXPECT_EQ(s.outcome(m, "gs.wd.lpdelete", withId({{"pos", einar["keystones"][0]}})), "wd.lp_none");
  // Sets a version too old for deleting. The next request names a second block that still exists,
  // so wd.lp_none cannot be the reason.
  s.w.area("waechter", kHorde)["plotmarkVersion"] = "1.1.9";
  EXPECT_EQ(s.outcome(m, "gs.wd.lpdelete", withId({{"pos", einar["keystones"][1]}})), "wd.lp_old");

  EXPECT_EQ(s.outcome(m, "gs.wd.claim", withId({{"besitzer", "p1"}, {"spieler", "p3"}, {"an", true}})), "ok");
  // An owner cannot share with himself, and the other player must be known.
  EXPECT_EQ(s.outcome(m, "gs.wd.claim", withId({{"besitzer", "p1"}, {"spieler", "p1"}, {"an", true}})), "bad.request");
  EXPECT_EQ(s.outcome(m, "gs.wd.claim", withId({{"besitzer", "p1"}, {"spieler", "nobody"}, {"an", true}})), "bad.request");
  Json after = s.call(m, "gs.wd.bases", withId())["data"]["basen"];
  // One share was accepted and two were refused, so the list must hold exactly two names and no
  // trace of the refused ones.
  for (auto& b : after)
    if (b["key"] == "p1") { EXPECT_EQ(b["erlaubt"].size(), 2u); }
  // Without the plotmark even taking a share back is refused.
  s.w.area("waechter", kHorde)["plotmark"] = false;
  EXPECT_EQ(s.outcome(m, "gs.wd.claim", withId({{"besitzer", "p1"}, {"spieler", "p3"}, {"an", false}})), "wd.noclaim");
}

TEST(SimWaechter, AdminsCommandsAndSettings) {
  SimWorld s;
  auto m = s.manager();
  const std::string eos = "EOS_00024e5f6a7b8c9d0e1f2a3b4c5d6e7f";  // Runa
  EXPECT_EQ(s.outcome(m, "gs.wd.admin", withId({{"ids", {eos}}, {"name", "Runa"}, {"stufe", 1}})), "ok");
  EXPECT_EQ(player(s, m, "Runa")["stufe"], 1);
  // Level 0 is a level of its own; only null in the next request removes the entry.
  EXPECT_EQ(s.outcome(m, "gs.wd.admin", withId({{"ids", {eos}}, {"name", "Runa"}, {"stufe", 0}})), "ok");
  EXPECT_EQ(player(s, m, "Runa")["stufe"], 0);
  EXPECT_EQ(s.outcome(m, "gs.wd.admin", withId({{"ids", {eos}}, {"name", "Runa"}, {"stufe", nullptr}})), "ok");
  EXPECT_FALSE(player(s, m, "Runa").contains("stufe"));
  EXPECT_EQ(s.outcome(m, "gs.wd.admin", withId({{"ids", {"Runa"}}, {"stufe", 1}})), "wd.badid");
  // Levels end at 1000, which is accepted for the kick command below.
  EXPECT_EQ(s.outcome(m, "gs.wd.admin", withId({{"ids", {eos}}, {"stufe", 1001}})), "bad.request");

  // One bad change refuses them all.
  EXPECT_EQ(s.outcome(m, "gs.wd.commandset", withId({{"befehle", {{"say", 0}, {"nosuch", 1}}}})), "bad.request");
  // The command say was also in the refused request, so this time it is really set.
  EXPECT_EQ(s.outcome(m, "gs.wd.commandset", withId({{"befehle", {{"say", 0}, {"kick", 1000}}}})), "ok");
  Json cmds = s.call(m, "gs.wd.commands", withId())["data"]["befehle"];
  for (auto& c : cmds) {
    if (c["befehl"] == "say") { EXPECT_EQ(c["stufe"], 0); }
    if (c["befehl"] == "kick") { EXPECT_EQ(c["stufe"], 1000); }
  }

  // Starts from the complete stored settings, so fields the test does not touch are sent back as
  // they were.
  Json cfg = s.call(m, "gs.wd.status", withId())["data"]["config"];
  cfg["off"] = true;
  cfg["schutzNach"] = 5;       // below what the watchdog can do
  cfg["geisterNach"] = nullptr;  // no number: the stored one stays
  // The reply holds what was stored, not what was sent: 5 is raised to 10, and null leaves the 600
  // in place.
  Json stored = s.call(m, "gs.wd.config", withId({{"config", cfg}}))["data"]["config"];
  EXPECT_EQ(stored["off"], true);
  EXPECT_EQ(stored["schutzNach"], 10);
  EXPECT_EQ(stored["geisterNach"], 600);
  EXPECT_EQ(stored["webhook"], "");  // fields it keeps for others come back
  // A fresh status request must show the same settings, so the reply was not merely an echo.
  EXPECT_EQ(s.call(m, "gs.wd.status", withId())["data"]["config"], stored);
}

}  // namespace
}  // namespace zdl::test
