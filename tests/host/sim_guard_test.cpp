// The guard plugin's area of the simulated service: what loading shows to
// whom, commands carried out only after the plugin's delay, the files that
// saving writes, and the refusals.
#ifdef ZDL_HAVE_SIM
#include <gtest/gtest.h>

#include "areas.h"
#include "sim_world.h"

namespace zdl::test {
namespace {

// Runs the simulated guard plugin in process and compares what callers are told with what the
// world then holds. Each test builds its own SimWorld, calls operations as a manager or as a
// member with chosen rights, and reads the guard area directly for the effect. Actions only queue
// a command, so the tests move time on with tickGuard before they expect a ban or kick. Saves take
// effect at once and need no tick. Within a test the sections build on the state left by the ones
// before, so their order matters.
const std::vector<std::string> kServers = {"valheim-main", "sdtd-horde", "mc-create"};
const std::string kPaul = "76561198034567890";  // online, role Moderator
const std::string kEinar = "76561198012345678";  // online, admin

// Searches the "online" array of valheim-main in the world itself, not in a reply, so the answer
// depends neither on rights nor on how old the plugin's report is.
bool online(sim::World& w, const std::string& id) {
  for (auto& o : w.area("guard", "valheim-main")["online"])
    if (o == id) return true;
  return false;
}

// Lets the clock run past the plugin's delay.
void later(sim::World& w) { sim::tickGuard(w, sim::nowSec() + 10); }

TEST(SimGuard, LoadShowsThePluginAndTheRightsOfTheCaller) {
  SimWorld sw;
  // The rights flags are compared only in rows that expect "ok"; in the refused rows they are
  // placeholders. Either do.kick or do.guard opens the area, and each of them sets just its own
  // flag.
  struct Case {
    std::vector<std::string> perms;
    const char* server;
    const char* expect;
    bool canEdit, canKick;
  } cases[] = {
      {{"do.kick", "do.guard"}, "valheim-main", "ok", true, true},
      {{"do.kick"}, "valheim-main", "ok", false, true},
      {{"do.guard"}, "valheim-main", "ok", true, false},
      {{"see.live", "see.players", "do.start"}, "valheim-main", "agent.denied", false, false},
      {{"do.kick", "do.guard"}, "mc-create", "guard.missing", false, false},  // no guard on the server
  };
  for (auto& t : cases) {
    auto who = sw.member(t.perms, kServers);
    Json r = sw.call(who, "gs.guard.load", {{"id", t.server}});
    // A refusal without an error code becomes "?", which matches no row and so fails the test
    // instead of passing unnoticed.
    std::string got = r["ok"] == true ? "ok" : r.value("error", "?");
    // This has to stop the test on a mismatch, because the lines below read "data", which belongs
    // to a successful reply.
    ASSERT_EQ(got, t.expect) << Json(t.perms).dump() << " on " << t.server;
    if (got != "ok") continue;
    EXPECT_EQ(r["data"]["canEdit"], t.canEdit);
    EXPECT_EQ(r["data"]["canKick"], t.canKick);
  }

  Json d = sw.call(sw.manager(), "gs.guard.load", {{"id", "valheim-main"}})["data"];
  EXPECT_EQ(d["installed"], true);
  EXPECT_TRUE(d["log"].is_string());
  EXPECT_NE(d["log"].get<std::string>().find("Wardmoss"), std::string::npos);
  // A running server's report is at most a few seconds old. The stopped server further down shows
  // the opposite, an age of 200 seconds or more.
  EXPECT_LE(d["statusAge"].get<long long>(), 5);
  // Both flags start false, so a player missing from the report fails the test just like one with
  // the wrong rights.
  bool sawAdmin = false, sawRole = false;
  for (auto& p : d["status"]["players"]) {
    if (p["id"] == kEinar) sawAdmin = p["admin"] == true;
    // The role holder must have exactly this one role and must not count as admin: the two kinds
    // of rights are reported apart.
    if (p["id"] == kPaul) sawRole = p["roles"] == Json({"Moderator"}) && p["admin"] == false;
  }
  EXPECT_TRUE(sawAdmin && sawRole) << d["status"].dump();
  for (const char* list : {"greylist.txt", "mod-blacklist.txt", "item-blacklist.txt", "nur-server.txt", "nur-admins.txt"})
    EXPECT_TRUE(d["lists"].contains(list)) << list;

  // The plugin switched on but without its folder yet: only that.
  Json horde = sw.call(sw.manager(), "gs.guard.load", {{"id", "sdtd-horde"}})["data"];
  // The call still succeeds when the plugin's folder is missing. "installed" carries the news, and
  // keys such as "roles" are left out rather than sent empty.
  EXPECT_EQ(horde["installed"], false);
  EXPECT_FALSE(horde.contains("roles"));
}

TEST(SimGuard, CommandsTakeEffectOnlyAfterThePluginsDelay) {
  SimWorld sw;
  auto boss = sw.manager();
  Json r = sw.call(boss, "gs.guard.action", {{"id", "valheim-main"}, {"cmd", "ban"}, {"target", kPaul}, {"reason", "Grief"}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  // The request named only the SteamID, so the service looked up the player's name for its
  // confirmation.
  EXPECT_NE(r["data"]["sent"].get<std::string>().find("Paul"), std::string::npos);
  // The count from before the plugin has acted is the baseline for the whole test: one more after
  // the ban, and the same number again after the unban and after the kick.
  size_t bans = sw.w.area("guard", "valheim-main")["bans"].size();

  // A tick at the present second is too early for the queued command, while later() ticks ten
  // seconds ahead and gets it carried out.
  sim::tickGuard(sw.w, sim::nowSec());  // not yet
  EXPECT_TRUE(online(sw.w, kPaul));
  EXPECT_EQ(sw.w.area("guard", "valheim-main")["bans"].size(), bans);

  later(sw.w);
  EXPECT_FALSE(online(sw.w, kPaul));
  Json d = sw.call(boss, "gs.guard.load", {{"id", "valheim-main"}})["data"];
  // The size must be right before back() is used below, since back() on an empty array is
  // undefined.
  ASSERT_EQ(d["bans"].size(), bans + 1);
  EXPECT_EQ(d["bans"].back()["id"], kPaul);
  EXPECT_EQ(d["bans"].back()["reason"], "Grief");
  EXPECT_EQ(d["bans"].back()["name"], "Paul");
  // The log line is matched on the name, the SteamID in brackets and the German word, so a change
  // to the plugin's wording shows up here.
  EXPECT_NE(d["log"].get<std::string>().find("Paul (" + kPaul + ") gesperrt"), std::string::npos);

  // Banned twice, unbanned once: both bans go.
  ASSERT_EQ(sw.outcome(boss, "gs.guard.action", {{"id", "valheim-main"}, {"cmd", "ban"}, {"target", kPaul}, {"reason", ""}}), "ok");
  later(sw.w);
  // The unban removes entries by SteamID and not just the newest one. With n bans at the start,
  // the two bans make n + 2 and this single command brings the list back to n.
  ASSERT_EQ(sw.outcome(boss, "gs.guard.action", {{"id", "valheim-main"}, {"cmd", "unban"}, {"target", kPaul}, {"reason", ""}}), "ok");
  later(sw.w);
  for (auto& b : sw.w.area("guard", "valheim-main")["bans"]) EXPECT_NE(b["id"], kPaul);

  // A kick takes the player offline and bans nobody; a while later the
  // player is back.
  const std::string lena = "76561198023456789";
  // The request has no "reason" at all, which is accepted just like the empty one above.
  ASSERT_EQ(sw.outcome(boss, "gs.guard.action", {{"id", "valheim-main"}, {"cmd", "kick"}, {"target", lena}}), "ok");
  EXPECT_TRUE(online(sw.w, lena));
  later(sw.w);
  EXPECT_FALSE(online(sw.w, lena));
  // Besides showing that a kick adds no ban, this confirms that the double ban above left no entry
  // behind.
  EXPECT_EQ(sw.w.area("guard", "valheim-main")["bans"].size(), bans);
  // Ten seconds were enough for the kick but not for the return; a tick two minutes ahead brings
  // the player back.
  sim::tickGuard(sw.w, sim::nowSec() + 120);
  EXPECT_TRUE(online(sw.w, lena));

  // A stopped server's plugin carries out nothing and reports nothing.
  (*sw.w.server("valheim-main"))["state"] = "stopped";
  // The last report is dated back by 200 seconds. Had the stopped plugin reported during the tick
  // below, the age would have fallen and the check on statusAge would fail.
  sw.w.area("guard", "valheim-main")["reportAt"] = sim::nowSec() - 200;
  // The service accepts the command although the server is stopped. It then waits in "pending",
  // where the tick leaves it.
  ASSERT_EQ(sw.outcome(boss, "gs.guard.action", {{"id", "valheim-main"}, {"cmd", "ban"}, {"target", lena}}), "ok");
  later(sw.w);
  // Exactly one command waits: those from the earlier sections left the queue when they were
  // carried out.
  EXPECT_EQ(sw.w.area("guard", "valheim-main")["pending"].size(), 1u);
  Json st = sw.call(boss, "gs.guard.status", {{"id", "valheim-main"}})["data"];
  // The age is only bounded from below, because real seconds may pass between setting reportAt and
  // this call.
  EXPECT_GE(st["statusAge"].get<long long>(), 200);
  EXPECT_TRUE(st["status"]["players"].empty());
}

TEST(SimGuard, SavingWritesOneFileOfThePlugin) {
  SimWorld sw;
  auto boss = sw.manager();
  // g refers into the world, so every save below shows through it without another load.
  Json& g = sw.w.area("guard", "valheim-main");
  // These are copies, not references. They keep the starting state, against which the untouched
  // parts are compared after each save.
  const Json roles = g["roles"], admins = g["admins"];

  // The text is stored as sent, with its line break, and only under the given list name; roles and
  // admins must stay as they were.
  ASSERT_EQ(sw.outcome(boss, "gs.guard.save", {{"id", "valheim-main"}, {"what", "list"}, {"name", "nur-admins.txt"}, {"text", "AdminTools.dll\n"}}), "ok");
  EXPECT_EQ(g["lists"]["nur-admins.txt"], "AdminTools.dll\n");
  EXPECT_EQ(g["roles"], roles);
  EXPECT_EQ(g["admins"], admins);

  // Roles: whoever loses a role while online is kicked once.
  Json newRoles = roles;
  newRoles[1]["spieler"] = Json::array();  // Paul out of Moderator
  newRoles.push_back({{"name", "Neu"}, {"befehle", {"fly"}}});  // missing lists count as empty
  // A save of roles replaces the whole list, so the test sends the old roles with one changed and
  // one added. Sending the new role alone would drop the others.
  ASSERT_EQ(sw.outcome(boss, "gs.guard.save", {{"id", "valheim-main"}, {"what", "roles"}, {"roles", newRoles}}), "ok");
  ASSERT_EQ(g["roles"].size(), roles.size() + 1);
  // The new role was sent without "rechte"; it is stored with an empty array, so readers find the
  // key in place.
  EXPECT_EQ(g["roles"].back()["rechte"], Json::array());
  // No tick lies between the save and this check: the kick comes with the save itself, unlike one
  // sent through gs.guard.action.
  EXPECT_FALSE(online(sw.w, kPaul));
  EXPECT_EQ(g["admins"], admins);

  // Admins: the list as sent, one entry per SteamID; a lost admin is kicked.
  Json two = {{{"id", "76561198045678901"}, {"name", "Mia"}}, {{"id", "76561198045678901"}, {"name", "Mia"}}};
  // The sent list holds one SteamID twice and leaves out the admin who is online. The duplicate
  // shrinks to one entry, and the omission costs that admin the rights and the connection.
  ASSERT_EQ(sw.outcome(boss, "gs.guard.save", {{"id", "valheim-main"}, {"what", "admins"}, {"admins", two}}), "ok");
  EXPECT_EQ(g["admins"], Json({{{"id", "76561198045678901"}, {"name", "Mia"}}}));
  EXPECT_FALSE(online(sw.w, kEinar));
}

// Each row differs from a valid request in one respect, and accepted rows stand next to the
// refused ones to mark the limit. For the SteamID, 15 digits pass while 14 and 21 do not. An admin
// can be neither kicked nor banned, yet an unban of the same SteamID is accepted.
TEST(SimGuard, Refusals) {
  // This role is valid as it stands, as the last row shows. Rows derived from it are therefore
  // refused for what they change, such as sending it twice under the same name.
  const Json role = {{"name", "R"}, {"befehle", {"fly"}}, {"spieler", {{{"id", kPaul}, {"name", "Paul"}}}}};
  // Works on a copy of the valid role and puts p in as its only player, so a refusal can only come
  // from p.
  auto withPerson = [&](Json p) { Json r = role; r["spieler"] = {p}; return Json::array({r}); };
  auto act = [](const char* cmd, const std::string& target) {
    return Json{{"id", "valheim-main"}, {"cmd", cmd}, {"target", target}, {"reason", ""}};
  };
  // "perms" gives the caller's rights for that row alone. Actions need do.kick and saves need
  // do.guard, so the denied rows hold the right of the other operation.
  struct Case {
    const char* op;
    Json params;
    std::vector<std::string> perms;
    const char* expect;
  } cases[] = {
      {"gs.guard.action", act("kick", kPaul), {"do.guard"}, "agent.denied"},
      {"gs.guard.action", act("kick", kPaul), {"do.kick"}, "ok"},
      {"gs.guard.action", act("mute", kPaul), {"do.kick"}, "guard.action"},
      {"gs.guard.action", act("kick", "12345678901234"), {"do.kick"}, "guard.action"},        // 14 digits
      {"gs.guard.action", act("kick", "123456789012345678901"), {"do.kick"}, "guard.action"},  // 21 digits
      {"gs.guard.action", act("ban", "Steam_" + kPaul), {"do.kick"}, "guard.action"},
      {"gs.guard.action", act("ban", "7656119803456789x"), {"do.kick"}, "guard.action"},
      {"gs.guard.action", act("ban", "123456789012345"), {"do.kick"}, "ok"},  // 15 digits
      {"gs.guard.action", act("kick", kEinar), {"do.kick"}, "guard.admin"},
      {"gs.guard.action", act("ban", kEinar), {"do.kick"}, "guard.admin"},
      {"gs.guard.action", act("unban", kEinar), {"do.kick"}, "ok"},
      {"gs.guard.action", {{"id", "valheim-main"}, {"cmd", "kick"}, {"target", kPaul}, {"reason", std::string(201, 'x')}},
       {"do.kick"}, "bad.request"},
      {"gs.guard.action", {{"id", "sdtd-horde"}, {"cmd", "kick"}, {"target", kPaul}}, {"do.kick"}, "guard.missing"},
      {"gs.guard.status", {{"id", "sdtd-horde"}}, {"do.kick"}, "guard.missing"},
      {"gs.guard.status", {{"id", "valheim-main"}}, {"see.players"}, "agent.denied"},
      {"gs.guard.save", {{"id", "valheim-main"}, {"what", "admins"}, {"admins", Json::array()}}, {"do.kick"}, "agent.denied"},
      {"gs.guard.save", {{"id", "sdtd-horde"}, {"what", "admins"}, {"admins", Json::array()}}, {"do.guard"}, "guard.missing"},
      {"gs.guard.save", {{"id", "valheim-main"}, {"what", "bans"}}, {"do.guard"}, "bad.request"},
      {"gs.guard.save", {{"id", "valheim-main"}, {"what", "list"}, {"name", "../admins.txt"}, {"text", ""}}, {"do.guard"}, "bad.request"},
      {"gs.guard.save", {{"id", "valheim-main"}, {"what", "list"}, {"name", "greylist.txt"}}, {"do.guard"}, "bad.request"},
      {"gs.guard.save", {{"id", "valheim-main"}, {"what", "admins"}, {"admins", {{{"id", "Steam_" + kPaul}}}}}, {"do.guard"}, "bad.request"},
      {"gs.guard.save", {{"id", "valheim-main"}, {"what", "roles"}, {"roles", withPerson({{"id", "123"}, {"name", "x"}})}}, {"do.guard"}, "bad.request"},
      {"gs.guard.save", {{"id", "valheim-main"}, {"what", "roles"}, {"roles", withPerson({{"id", kPaul}, {"name", "a\nb"}})}}, {"do.guard"}, "bad.request"},
      {"gs.guard.save", {{"id", "valheim-main"}, {"what", "roles"}, {"roles", {role, role}}}, {"do.guard"}, "bad.request"},
      {"gs.guard.save", {{"id", "valheim-main"}, {"what", "roles"}, {"roles", {{{"name", "R"}, {"befehle", {"fly,god"}}}}}}, {"do.guard"}, "bad.request"},
      {"gs.guard.save", {{"id", "valheim-main"}, {"what", "roles"}, {"roles", {{{"name", " "}}}}}, {"do.guard"}, "bad.request"},
      {"gs.guard.save", {{"id", "valheim-main"}, {"what", "roles"}, {"roles", {role}}}, {"do.guard"}, "ok"},
  };
  for (auto& t : cases) {
    // Each row gets a fresh world, because accepted rows queue commands or change roles and would
    // otherwise alter what later rows meet.
    SimWorld sw;
    auto who = sw.member(t.perms, kServers);
    EXPECT_EQ(sw.outcome(who, t.op, t.params), t.expect) << t.op << " " << t.params.dump();
  }
}

}  // namespace
}  // namespace zdl::test
#endif
