// The team area of the simulated service in process: every refusal of the
// team's operations, what a member may hand on, blocking and removing that
// really shut the member out, the roles, and the activity log that every
// change writes to.
#ifdef ZDL_HAVE_SIM
#include <gtest/gtest.h>

#include <functional>

#include "sim_world.h"

namespace zdl::test {
namespace {

// Checks the team operations of the simulated service in process: callers with different rights
// send pt.* requests, and the tests compare the answer codes, the stored members, roles and
// invitations, and the log. The helpers read or edit the world's data directly, which sets up
// states such as a community that may not appoint, without going through the operations under
// test. Within a test all calls share one SimWorld, so the order of the steps matters. Members are
// found by id or by the caller's fingerprint.
std::string idOf(SimWorld& sw, const sim::Caller& c) { return sw.w.member(c.fingerprint)->value("id", ""); }

// Returns a copy, so a snapshot taken before some calls stays as it was and can be compared
// afterwards.
Json rolesNow(SimWorld& sw) { return sw.w.data["roles"]; }

// A manager who may appoint managers (in the demo community, which may).
sim::Caller appointer(SimWorld& sw) {
  // The member's flag is only half of the permission. Once the community's own "appoint" is false,
  // the same caller gets pt.no_appoint.
  auto c = sw.manager();
  (*sw.w.member(c.fingerprint))["appoint"] = true;
  return c;
}

// The members without what every call changes (when they were last seen).
Json membersNow(SimWorld& sw) {
  // A copy, so erasing lastSeen below does not touch the world.
  Json out = sw.w.data["members"];
  for (auto& m : out) m.erase("lastSeen");
  return out;
}

// The demo's roles as pt.roles.save takes them, with a change applied.
Json rolesWith(SimWorld& sw, const std::function<void(Json&)>& edit) {
  // The edit works on a freshly built list; the world's roles change only if the result is sent
  // and accepted. pt.roles.save takes the complete list, so a role left out of it is a role to
  // delete.
  Json roles = Json::array();
  for (auto& r : sw.w.data["roles"]) roles.push_back({{"id", r["id"]}, {"name", r["name"]}, {"perms", r["perms"]}});
  edit(roles);
  return {{"roles", roles}};
}

TEST(SimTeam, RefusalsOfTheTeamOperations) {
  SimWorld sw;
  auto boss = appointer(sw);
  // A team member with the rights of a moderator plus "team", on two servers.
  auto lead = sw.member({"see.live", "see.console", "do.start", "team"}, {"sdtd-horde", "sdtd-test"});
  // Lacks "team", so its invitation fails on the right itself although role and server are valid.
  auto plain = sw.member({"see.live"}, {"sdtd-horde"});
  // A role whose single right the lead also holds. Cases that use it cannot fail because of the
  // role's rights, which leaves the server or the target as the reason.
  sw.w.data["roles"].push_back({{"id", "r-small"}, {"name", "Klein"}, {"perms", {"see.live"}}});
  const std::string leadId = idOf(sw, lead);
  const std::vector<std::string> horde = {"sdtd-horde"};
  struct Case {
    const char* what;
    // Points to the callers above, which live as long as the table.
    sim::Caller* who;
    std::string op;
    Json params;
    std::string want;
  };
  // Each row breaks one rule and keeps the rest valid where it can. For the lead, r-small with
  // valheim-main goes too far by the server, and r-admin with sdtd-horde by the role, both giving
  // pt.more_than_own. The rolesWith lists are built together with the table, before the first case
  // runs, so they all start from the seeded roles plus r-small.
  std::vector<Case> cases = {
      {"a name of one character", &boss, "pt.invite", {{"name", "X"}, {"manager", true}}, "pt.name"},
      {"a name with markup", &boss, "pt.invite", {{"name", "<b>Eve</b>"}, {"manager", true}}, "pt.name"},
      {"a name of 41 characters", &boss, "pt.invite", {{"name", std::string(41, 'a')}, {"manager", true}}, "pt.name"},
      {"an unknown role", &boss, "pt.invite", {{"name", "Eve"}, {"manager", false}, {"role", "r-none"}, {"servers", horde}}, "pt.role"},
      {"no server", &boss, "pt.invite", {{"name", "Eve"}, {"manager", false}, {"role", "r-small"}, {"servers", Json::array()}}, "pt.no_server"},
      {"a server of no one", &boss, "pt.invite", {{"name", "Eve"}, {"manager", false}, {"role", "r-small"}, {"servers", {"nope"}}}, "pt.server"},
      {"a server the inviter lacks", &lead, "pt.invite", {{"name", "Eve"}, {"manager", false}, {"role", "r-small"}, {"servers", {"valheim-main"}}}, "pt.more_than_own"},
      {"a role with more rights", &lead, "pt.invite", {{"name", "Eve"}, {"manager", false}, {"role", "r-admin"}, {"servers", horde}}, "pt.more_than_own"},
      {"a manager by a non-manager", &lead, "pt.invite", {{"name", "Eve"}, {"manager", true}}, "pt.no_appoint"},
      {"no team right", &plain, "pt.invite", {{"name", "Eve"}, {"manager", false}, {"role", "r-small"}, {"servers", horde}}, "agent.denied"},
      {"withdraw what is not there", &boss, "pt.invite.delete", {{"id", "inv-none"}}, "pt.unknown"},
      {"rights of no one", &boss, "pt.member.set", {{"id", "m-none"}, {"manager", false}, {"role", "r-small"}, {"servers", horde}}, "pt.unknown"},
      {"one's own rights", &lead, "pt.member.set", {{"id", leadId}, {"manager", false}, {"role", "r-small"}, {"servers", horde}}, "pt.self"},
      {"blocking oneself", &lead, "pt.member.block", {{"id", leadId}, {"blocked", true}}, "pt.self"},
      {"removing oneself", &lead, "pt.member.delete", {{"id", leadId}}, "pt.self"},
      {"a manager changed by a non-manager", &lead, "pt.member.block", {{"id", "m-mara"}, {"blocked", true}}, "pt.more_than_own"},
      {"a manager removed by a non-manager", &lead, "pt.member.delete", {{"id", "m-mara"}}, "pt.more_than_own"},
      {"making a manager without appointing", &lead, "pt.member.set", {{"id", "m-lea"}, {"manager", true}, {"role", "r-mod"}, {"servers", horde}}, "pt.no_appoint"},
      {"a server given that the editor lacks", &lead, "pt.member.set", {{"id", "m-lea"}, {"manager", false}, {"role", "r-small"}, {"servers", {"sdtd-horde", "valheim-main"}}}, "pt.more_than_own"},
      {"a role with more rights than the editor", &lead, "pt.member.set", {{"id", "m-lea"}, {"manager", false}, {"role", "r-admin"}, {"servers", horde}}, "pt.more_than_own"},
      {"a role that does not exist", &boss, "pt.member.set", {{"id", "m-lea"}, {"manager", false}, {"role", "r-none"}, {"servers", horde}}, "pt.role"},
      {"no server left", &boss, "pt.member.set", {{"id", "m-lea"}, {"manager", false}, {"role", "r-mod"}, {"servers", Json::array()}}, "pt.no_server"},
      {"a server of no one in the rights", &boss, "pt.member.set", {{"id", "m-lea"}, {"manager", false}, {"role", "r-mod"}, {"servers", {"nope"}}}, "pt.server"},
      {"blocked without a flag", &boss, "pt.member.block", {{"id", "m-lea"}}, "bad.request"},
      {"roles by a non-manager", &lead, "pt.roles.save", rolesWith(sw, [](Json&) {}), "agent.denied"},
      {"a role still held", &boss, "pt.roles.save", rolesWith(sw, [](Json& r) { r.erase(r.begin() + 3); }), "pt.role_used"},
      {"a role without a name", &boss, "pt.roles.save", rolesWith(sw, [](Json& r) { r.push_back({{"id", "rnew"}, {"name", ""}, {"perms", Json::array()}}); }), "pt.name"},
      {"a role with an unknown right", &boss, "pt.roles.save", rolesWith(sw, [](Json& r) { r.push_back({{"id", "rnew"}, {"name", "Gast"}, {"perms", {"do.everything"}}}); }), "pt.role"},
      {"two roles of one id", &boss, "pt.roles.save", rolesWith(sw, [](Json& r) { r.push_back({{"id", "r-mod"}, {"name", "Gast"}, {"perms", Json::array()}}); }), "pt.role"},
      {"too many roles", &boss, "pt.roles.save", rolesWith(sw, [](Json& r) {
         // Ids and names all differ, so the refusal comes from the number of roles and not from a
         // duplicate.
         for (int i = 0; i < 30; i++) r.push_back({{"id", "rx" + std::to_string(i)}, {"name", "Rolle " + std::to_string(i)}, {"perms", Json::array()}});
       }), "pt.too_many"},
  };
  // Taken after the setup, since the callers and r-small added above belong to the expected state.
  const Json rolesBefore = rolesNow(sw);
  const Json membersBefore = membersNow(sw);
  for (auto& c : cases) EXPECT_EQ(sw.outcome(*c.who, c.op, c.params), c.want) << c.what;
  // A refusal changes nothing.
  EXPECT_EQ(rolesNow(sw), rolesBefore);
  // membersNow leaves out lastSeen; otherwise the calls alone would make the two lists differ.
  EXPECT_EQ(membersNow(sw), membersBefore);
  // The limit check below also needs this: its 20 invitations are the only open ones.
  EXPECT_TRUE(sw.w.data["invites"].empty());

  // Too many open invitations; a community that may not appoint; a blocked community.
  for (int i = 0; i < 20; i++)
    ASSERT_EQ(sw.outcome(boss, "pt.invite", {{"name", "Gast " + std::to_string(i)}, {"manager", true}}), "ok");
  // The first 20 are accepted and the 21st is refused.
  EXPECT_EQ(sw.outcome(boss, "pt.invite", {{"name", "Gast X"}, {"manager", true}}), "pt.too_many");
  // The caller's own appoint flag stays set, so the refusal that follows comes from the
  // community's setting.
  sw.w.data["community"]["appoint"] = false;
  EXPECT_EQ(sw.outcome(boss, "pt.member.set", {{"id", "m-lea"}, {"manager", true}, {"role", "r-mod"}, {"servers", horde}}),
            "pt.no_appoint");
  // Set directly in the data. The 20 invitations are still open, so the pt.invite row also shows
  // that pt.blocked is answered ahead of pt.too_many.
  sw.w.data["community"]["blocked"] = true;
  for (auto& [op, params] : std::vector<std::pair<std::string, Json>>{
           {"pt.invite", {{"name", "Eve"}, {"manager", false}, {"role", "r-small"}, {"servers", horde}}},
           {"pt.invite.delete", {{"id", sw.w.data["invites"][0]["id"]}}},
           {"pt.member.block", {{"id", "m-lea"}, {"blocked", true}}},
           {"pt.member.delete", {{"id", "m-lea"}}},
           {"pt.member.set", {{"id", "m-lea"}, {"manager", false}, {"role", "r-mod"}, {"servers", horde}}},
           {"pt.roles.save", rolesWith(sw, [](Json&) {})}})
    EXPECT_EQ(sw.outcome(boss, op, params), "pt.blocked") << op;
}

TEST(SimTeam, AnEditorChangesOnlyWhatTheyCanSee) {
  SimWorld sw;
  // The rights are this many so that handing on r-mod is not what gets refused; the server list is
  // what this test is about.
  auto lead = sw.member({"see.live", "see.players", "see.console", "see.settings", "do.start", "do.stop", "do.restart",
                         "do.command", "see.map", "do.kick", "team"},
                        {"sdtd-horde"});
  // Lea has sdtd-horde and sdtd-test; the editor sees only sdtd-horde. The
  // page sends sdtd-test back untouched, and the service keeps it.
  EXPECT_EQ(sw.outcome(lead, "pt.member.set",
                       {{"id", "m-lea"}, {"manager", false}, {"role", "r-mod"}, {"servers", {"sdtd-horde", "sdtd-test"}}}),
            "ok");
  // The editor may name sdtd-test without having it because Lea already had it. Adding a server
  // that neither has is refused, as the valheim-main row in the refusals test shows.
  EXPECT_EQ(sw.w.member("m-lea")->at("servers"), Json({"sdtd-horde", "sdtd-test"}));
  // Taking away what the editor has works.
  EXPECT_EQ(sw.outcome(lead, "pt.member.set", {{"id", "m-lea"}, {"manager", false}, {"role", "r-mod"}, {"servers", {"sdtd-test"}}}),
            "ok");
  // sdtd-horde was left out of the request and is one the editor has, so it is taken away.
  EXPECT_EQ(sw.w.member("m-lea")->at("servers"), Json({"sdtd-test"}));
  // A role that is gone since stays when it is sent back as it was; it is
  // not valid to choose anew.
  (*sw.w.member("m-lea"))["role"] = "r-gone";
  EXPECT_EQ(sw.outcome(lead, "pt.member.set", {{"id", "m-lea"}, {"manager", false}, {"role", "r-gone"}, {"servers", {"sdtd-test", "sdtd-horde"}}}),
            "ok");
  // The request changed the servers while the role came back as it was. Asking for a missing role
  // that the member does not hold gives pt.role instead.
  EXPECT_EQ(sw.w.member("m-lea")->value("role", ""), "r-gone");

  // A manager keeps being one when the flag comes back unchanged; a manager
  // with appointing makes and unmakes managers.
  auto boss = appointer(sw);
  ASSERT_EQ(sw.outcome(boss, "pt.member.set", {{"id", "m-ben"}, {"manager", true}, {"role", "r-player"}, {"servers", {"valheim-main"}}}), "ok");
  EXPECT_TRUE(sw.w.member("m-ben")->value("manager", false));
  // From here on only an unchanged manager flag gets through, because any change to it needs the
  // right to appoint.
  sw.w.data["community"]["appoint"] = false;
  // Ben is already a manager, so sending true again is no appointment and passes.
  EXPECT_EQ(sw.outcome(boss, "pt.member.set", {{"id", "m-ben"}, {"manager", true}, {"role", "r-player"}, {"servers", {"valheim-main"}}}), "ok");
  EXPECT_TRUE(sw.w.member("m-ben")->value("manager", false));
  // Going from true to false is a change, so taking the role of manager away needs the same
  // permission as giving it.
  EXPECT_EQ(sw.outcome(boss, "pt.member.set", {{"id", "m-ben"}, {"manager", false}, {"role", "r-player"}, {"servers", {"valheim-main"}}}),
            "pt.no_appoint");
}

TEST(SimTeam, BlockingAndRemovingShutTheMemberOut) {
  SimWorld sw;
  // An ordinary manager is enough here, since nobody is made a manager.
  auto boss = sw.manager();
  auto lea = sw.member({"see.live"}, {"sdtd-horde"});
  const std::string id = idOf(sw, lea);
  // Shows that the member gets in beforehand, so the later refusals come from the block and the
  // removal.
  ASSERT_EQ(sw.outcome(lea, "gs.list"), "ok");

  ASSERT_EQ(sw.outcome(boss, "pt.member.block", {{"id", id}, {"blocked", true}}), "ok");
  EXPECT_EQ(sw.outcome(lea, "gs.list"), "pt.not_approved");
  // gs.list gives pt.not_approved for a blocked and for a removed member alike; pt.status still
  // answers both and tells them apart as "blocked" and "unknown".
  EXPECT_EQ(sw.call(lea, "pt.status")["data"]["state"], "blocked");
  ASSERT_EQ(sw.outcome(boss, "pt.member.block", {{"id", id}, {"blocked", false}}), "ok");
  EXPECT_EQ(sw.outcome(lea, "gs.list"), "ok");

  // A member still waiting for approval does not get in by block and unblock.
  ASSERT_EQ(sw.outcome(boss, "pt.member.block", {{"id", "m-tom"}, {"blocked", true}}), "ok");
  ASSERT_EQ(sw.outcome(boss, "pt.member.block", {{"id", "m-tom"}, {"blocked", false}}), "ok");
  // Unblocking brings back the state from before the block. If it set every member to approved,
  // this would be a way around the approval.
  EXPECT_EQ(sw.w.member("m-tom")->value("state", ""), "pending");

  ASSERT_EQ(sw.outcome(boss, "pt.member.delete", {{"id", id}}), "ok");
  // The id was copied out earlier, because the record it came from no longer exists.
  EXPECT_EQ(sw.w.member(id), nullptr);
  EXPECT_EQ(sw.outcome(lea, "gs.list"), "pt.not_approved");
  EXPECT_EQ(sw.call(lea, "pt.status")["data"]["state"], "unknown");
  EXPECT_EQ(sw.outcome(boss, "pt.member.delete", {{"id", id}}), "pt.unknown");
}

TEST(SimTeam, AnInvitationJoinsWithItsRoleAndServersAndCanBeWithdrawn) {
  SimWorld sw;
  auto boss = appointer(sw);
  // The blanks around the name and the server named twice are there on purpose: the invitation
  // must read "Eve", and the member who joins must have sdtd-horde once.
  Json r = sw.call(boss, "pt.invite",
                   {{"name", "  Eve  "}, {"manager", false}, {"role", "r-mod"}, {"servers", {"sdtd-horde", "sdtd-horde"}}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  std::string code = r["data"]["code"];
  EXPECT_GT(r["data"]["expires"].get<long long>(), sim::nowSec());
  Json me = sw.call(boss, "pt.me")["data"];
  ASSERT_EQ(me["invites"].size(), 1u);
  EXPECT_EQ(me["invites"][0]["name"], "Eve");
  EXPECT_EQ(me["invites"][0]["role"], "r-mod");

  // Built by hand and not with sw.member, which would already enter a member; joining is for a
  // fingerprint the world does not know yet.
  sim::Caller eve;
  eve.fingerprint = "SHA256:eve";
  eve.address = "127.0.0.9";
  ASSERT_EQ(sw.outcome(eve, "pt.join", {{"code", code}}), "ok");
  // The join created the record under the caller's fingerprint, with name, role and servers taken
  // from the invitation.
  Json* m = sw.w.member("SHA256:eve");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->value("name", ""), "Eve");
  EXPECT_EQ(m->value("role", ""), "r-mod");
  EXPECT_EQ(m->at("servers"), Json({"sdtd-horde"}));
  EXPECT_TRUE(sw.call(boss, "pt.me")["data"]["invites"].empty());  // used

  // Withdrawn, the code no longer works.
  std::string code2 = sw.call(boss, "pt.invite", {{"name", "Finn"}, {"manager", true}})["data"]["code"];
  // Withdrawing goes by the invitation's id and joining by its code. Index 0 is Finn's, because
  // Eve's invitation was used up.
  std::string invId = sw.call(boss, "pt.me")["data"]["invites"][0]["id"];
  ASSERT_EQ(sw.outcome(boss, "pt.invite.delete", {{"id", invId}}), "ok");
  EXPECT_EQ(sw.outcome(boss, "pt.invite.delete", {{"id", invId}}), "pt.unknown");
  sim::Caller finn;
  finn.fingerprint = "SHA256:finn";
  EXPECT_EQ(sw.outcome(finn, "pt.join", {{"code", code2}}), "pt.code");
}

TEST(SimTeam, RolesAreAddedRenamedAndDeleted) {
  SimWorld sw;
  auto boss = sw.manager();
  // Nobody has "Bauteam" once Tom has another role.
  (*sw.w.member("m-tom"))["role"] = "r-player";
  // The order of the edits matters for the indexes: Moderator is renamed at 1, Bauteam is erased
  // at 2, and the new role goes to the end. Four roles minus one plus one leaves four, with Gast
  // at index 3.
  Json params = rolesWith(sw, [](Json& r) {
    r[1]["name"] = "Mods";
    r.erase(r.begin() + 2);
    // The blanks around the name and the repeated right must be gone from what the service stores.
    r.push_back({{"id", "rgast"}, {"name", " Gast "}, {"perms", {"see.live", "see.live", "see.players"}}});
  });
  ASSERT_EQ(sw.outcome(boss, "pt.roles.save", params), "ok");
  Json roles = sw.call(boss, "pt.me")["data"]["roles"];
  ASSERT_EQ(roles.size(), 4u);
  EXPECT_EQ(roles[1]["name"], "Mods");
  // Compares the whole object, so the id must also be kept as it was sent.
  EXPECT_EQ(roles[3], Json({{"id", "rgast"}, {"name", "Gast"}, {"perms", {"see.live", "see.players"}}}));
  EXPECT_EQ(sw.w.role("r-builder"), nullptr);
  const Json& last = sw.w.data["log"].back();
  // One save writes one entry that covers all three changes. The role at index 1 kept its id,
  // which makes its new name a rename instead of a deletion and an addition.
  EXPECT_EQ(last["whatEn"], "Changed the roles – added: Gast; renamed: Moderator → Mods; deleted: Bauteam");
}

TEST(SimTeam, EveryChangeIsLoggedWithWhoDidIt) {
  SimWorld sw;
  auto boss = appointer(sw);
  const std::string name = sw.w.member(boss.fingerprint)->value("name", "");
  struct Case {
    std::string op;
    Json params;
    // Left empty, the text is not compared; the other fields still are.
    std::string whatEn;
    std::string game;
  };
  // The rows run in order: Ben is blocked, unblocked, and only then given other rights. The last
  // two concern a server, so their entries carry its id in "game".
  std::vector<Case> cases = {
      {"pt.invite", {{"name", "Eve"}, {"manager", true}}, "Invited Eve", ""},
      {"pt.member.block", {{"id", "m-ben"}, {"blocked", true}}, "Blocked Ben", ""},
      {"pt.member.block", {{"id", "m-ben"}, {"blocked", false}}, "Unblocked Ben", ""},
      {"pt.member.set", {{"id", "m-ben"}, {"manager", false}, {"role", "r-mod"}, {"servers", {"valheim-main"}}}, "Changed the rights of Ben", ""},
      {"pt.member.delete", {{"id", "m-kai"}}, "Removed Kai", ""},
      {"gs.filter.set", {{"id", "sdtd-horde"}, {"filter", {"Spam"}}}, "Changed the console filter", "sdtd-horde"},
      {"gs.label", {{"id", "palworld"}, {"label", "Pals"}}, "", "palworld"},
  };
  for (auto& c : cases) {
    ASSERT_EQ(sw.outcome(boss, c.op, c.params), "ok") << c.op;
    // Read right after the call, so the newest entry must be the one this operation wrote.
    const Json& e = sw.w.data["log"].back();
    EXPECT_EQ(e["who"], name) << c.op;
    if (!c.whatEn.empty()) {
      EXPECT_EQ(e["whatEn"], c.whatEn) << c.op;
    }
    // Entries about the community hold an empty "game"; the key is present in them too.
    EXPECT_EQ(e["game"], c.game) << c.op;
  }
  // The community log lists them in the order made (the page turns it
  // round); a server's log holds its own entries only, without the server.
  Json log = sw.call(boss, "pt.log")["data"];
  // Entries from before this test's changes may come first. The check also keeps the subtraction
  // below from wrapping around.
  ASSERT_GE(log.size(), cases.size());
  // The first of the seven entries made here: in a log of 10 it would be at index 3. "what" holds
  // the German text next to the English "whatEn".
  EXPECT_EQ(log[log.size() - cases.size()]["what"], "Eve eingeladen");
  EXPECT_EQ(log.back()["game"], "palworld");
  Json audit = sw.call(boss, "gs.audit", {{"id", "sdtd-horde"}})["data"];
  ASSERT_FALSE(audit.empty());
  // The label of palworld was changed later, yet it does not show up in the log of sdtd-horde.
  EXPECT_EQ(audit.back()["whatEn"], "Changed the console filter");
  for (auto& e : audit) EXPECT_FALSE(e.contains("game"));
}

}  // namespace
}  // namespace zdl::test
#endif
