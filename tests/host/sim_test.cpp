// The simulated management service over real SSH: admission, the reply
// envelope, invitations, approval, jobs, consoles, refusals and fault switches.
#ifdef ZDL_HAVE_SIM
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>

#include "invitation.h"
#include "sim.h"
#include "sim_client.h"
#include "testutil.h"

namespace zdl::test {
namespace {

using sim::InviteOptions;
using sim::Sim;

// Starts a Sim on a state folder in a temporary directory and talks to it through SSH connections,
// comparing the JSON replies. Member requests travel over a connection, while operator steps such
// as approving or blocking go straight to the sim object, so both act on the same service state. A
// key usually goes from connection to invitation to join to approval, and the helpers build on one
// another in that order. Tests that need other options reset sim before calling start again, which
// goes back to the same state folder.
class SimTest : public ::testing::Test {
 protected:
  // Declared before sim so that it is destroyed after it: the service is gone before its folder is
  // removed.
  TempDir dir;
  std::unique_ptr<Sim> sim;

  void SetUp() override { start(); }

  // A fatal failure here ends only this helper. In SetUp it also keeps the test body from running.
  void start(sim::Options o = {}) {
    // Overrides whatever folder the caller set, so a second start within one test finds the state
    // and host key the first one left.
    o.stateDir = dir.path() + "/state";
    auto r = Sim::start(o);
    ASSERT_TRUE(r) << r.error();
    // Assigning destroys an earlier Sim only after the new one is up, which would put two services
    // on one folder. That is why tests reset sim first.
    sim = std::move(*r);
  }

  // A refused connection counts as a test failure and yields null, so tests that expect a refusal
  // call SshConn::open themselves.
  std::unique_ptr<SshConn> conn(const TestKey& k) {
    std::string err;
    auto c = SshConn::open(sim->port(), k, &err);
    EXPECT_TRUE(c) << err;
    return c;
  }

  // Joins with a fresh invitation; answers the fingerprint the service reported.
  std::string join(SshConn& c, InviteOptions io = {}) {
    // With default options the invitation is for a manager named Demo, which the approval test
    // relies on.
    auto inv = sim->invite(io);
    EXPECT_TRUE(inv) << inv.error();
    Json r = c.call("pt.join", {{"code", inv->code}});
    EXPECT_EQ(r["ok"], true) << r.dump();
    return r["data"].value("fingerprint", "");
  }

  // A connection of an approved member.
  std::unique_ptr<SshConn> member(const TestKey& k, InviteOptions io = {}) {
    // The fingerprint needed for the approval comes only from the join reply, so the order is
    // connect, join, approve. The same connection is then handed back with its new rights.
    auto c = conn(k);
    if (!c) return c;
    EXPECT_TRUE(sim->approve(join(*c, io)));
    return c;
  }

  // The job id is sent as a bare JSON string, not inside an object. An error reply has no data,
  // and indexing the missing field gives null, which is not equal to true, so a poll simply goes
  // on.
  static bool jobDone(SshConn& c, const Json& job) { return c.call("job", job)["data"]["done"] == true; }

  // Fetches the whole list on each call, so the result shows the state at that moment and only
  // what this member may see.
  static Json record(SshConn& c, const std::string& id) {
    Json list = c.call("gs.list")["data"];
    for (auto& s : list)
      if (s["id"] == id) return s;
    // Indexing this null gives null again, so a missing server fails the caller's comparison
    // instead of throwing.
    return nullptr;
  }
};

TEST_F(SimTest, InvitationParsesWithTheServiceDetails) {
  auto inv = sim->invite();
  ASSERT_TRUE(inv);
  // Parses the text a guest would receive and holds each field against the running service, so
  // address, port, host key and code must all survive the encoding.
  auto rec = parseInvitation(inv->text);
  ASSERT_TRUE(rec) << rec.error();
  EXPECT_EQ(rec->h, "127.0.0.1");
  EXPECT_EQ(rec->p, sim->port());
  EXPECT_EQ(rec->k, sim->hostKey());
  EXPECT_EQ(rec->c, inv->code);
}

// Who gets in, and for what.
TEST_F(SimTest, AdmissionFollowsTheMemberState) {
  TestKey pending, active, blocked, unknown;
  {
    // The connection closes with this block, but the membership stays with the service and is
    // found again by key.
    auto c = conn(pending);
    join(*c);
  }
  // Only the approval matters here; the returned connection is dropped at once.
  member(active);
  std::string blockedFp;
  {
    auto c = conn(blocked);
    blockedFp = join(*c);
  }
  ASSERT_TRUE(sim->block(blockedFp));

  std::string err;
  // A blocked key already fails in SSH authentication and never gets an envelope, whereas an
  // unknown key gets in and is refused per operation.
  EXPECT_FALSE(SshConn::open(sim->port(), blocked, &err));
  EXPECT_NE(err.find("auth"), std::string::npos) << err;

  // Unknown and pending keys may ask for client.info and pt.status but not for server data. The
  // pending key's pt.join carries no code, so it is refused for its form before membership
  // matters.
  struct Case {
    const TestKey* key;
    const char* op;
    std::string expect;  // "ok" or the error code
  } cases[] = {
      {&unknown, "gs.list", "pt.not_approved"}, {&unknown, "pt.me", "pt.not_approved"},
      {&unknown, "client.info", "ok"},          {&unknown, "pt.status", "ok"},
      {&pending, "gs.list", "pt.not_approved"}, {&pending, "pt.status", "ok"},
      {&pending, "client.info", "ok"},          {&pending, "pt.join", "bad.request"},
      {&active, "gs.list", "ok"},               {&active, "pt.me", "ok"},
  };
  for (auto& k : cases) {
    auto c = conn(*k.key);
    ASSERT_TRUE(c);
    Json r = c->call(k.op);
    // Folds the envelope into one word; the question mark stands for a failed reply without an
    // error code and matches no case.
    std::string got = r["ok"] == true ? "ok" : r.value("error", "?");
    EXPECT_EQ(got, k.expect) << k.op;
  }
  auto u = conn(unknown);
  // Compares the whole object, so an unknown key must learn its state and nothing more.
  EXPECT_EQ(u->call("pt.status")["data"], Json({{"state", "unknown"}}));
  EXPECT_EQ(conn(pending)->call("pt.status")["data"]["state"], "pending");
  EXPECT_EQ(u->call("client.info")["data"]["version"], "");
}

TEST_F(SimTest, EnvelopeAndCommandForm) {
  TestKey k;
  auto c = member(k);
  // The command is a lower-case operation name, optionally followed by one blank and v= with a
  // version; anything after that is refused, as is an empty version. Parameters come as JSON on
  // the input, where both nothing and null mean no parameters. Broken JSON is bad.request, while
  // well-formed JSON with an unknown id gets as far as gs.unknown.
  struct Case {
    const char* command;
    const char* input;
    const char* error;  // nullptr: ok
  } cases[] = {
      {"gs.list", "", nullptr},
      {"gs.list v=0.15.0", "null", nullptr},
      {"gs.nothing", "", "bad.request"},
      {"GS.LIST", "", "bad.request"},
      {"gs.list v=", "", "bad.request"},
      {"gs.list v=0.15.0 x", "", "bad.request"},
      {"gs.list; rm -rf /", "", "bad.request"},
      {"gs.console", "{not json", "bad.request"},
      {"gs.console", "{\"id\":\"nope\"}", "gs.unknown"},
  };
  for (auto& t : cases) {
    // Takes the command text and input as they are, so malformed ones reach the service.
    auto r = c->exec(t.command, t.input);
    ASSERT_TRUE(r.opened) << t.command;
    // The envelope ends with a newline, which the JSON parser skips as white space.
    ASSERT_EQ(r.out.back(), '\n');
    Json env = Json::parse(r.out);
    // A reply holds either data or error, never both, so each branch also checks that the other
    // field is absent.
    if (!t.error) {
      EXPECT_EQ(env["ok"], true) << t.command;
      EXPECT_FALSE(env.contains("error")) << t.command;
      EXPECT_TRUE(env["data"].is_array()) << t.command;
    } else {
      EXPECT_EQ(env["ok"], false) << t.command;
      EXPECT_EQ(env["error"], t.error) << t.command;
      EXPECT_FALSE(env.contains("data")) << t.command;
    }
  }
}

TEST_F(SimTest, JoinFingerprintIsWhatSshKeygenShows) {
  TestKey k;
  auto c = conn(k);
  std::string fp = join(*c);
  // Lets ssh-keygen compute the fingerprint from the public key, so the service is measured
  // against an independent result.
  std::string pub = dir / "key.pub";
  // The temporary stream is destroyed at the end of this statement, which writes the file out
  // before ssh-keygen reads it.
  std::ofstream(pub) << k.publicLine() << " test\n";
  FILE* p = popen(("ssh-keygen -l -E sha256 -f " + pub).c_str(), "r");
  ASSERT_TRUE(p);
  char buf[512] = "";
  ASSERT_TRUE(fgets(buf, sizeof buf, p));
  pclose(p);
  // "256 SHA256:… test (ED25519)"
  std::string line = buf;
  // With "256 " in front the fingerprint starts at index 4; cutting at the length of fp leaves out
  // the comment and key type.
  EXPECT_EQ(line.substr(line.find(' ') + 1, fp.size()), fp);
  EXPECT_EQ(sim->memberState(fp), "pending");
}

TEST_F(SimTest, InvitationCodesAreOneTimeAndExpire) {
  TestKey a, b, c1, d;
  // A negative lifetime puts the expiry before the creation, so no waiting is needed.
  auto expired = sim->invite({.ttlSeconds = -1});
  auto good = sim->invite();
  ASSERT_TRUE(expired && good);
  // The order of the rows matters: key a redeems the good code in the third, which makes it a
  // known key for the fourth and leaves the code used up for key b in the fifth.
  struct Case {
    const TestKey* key;
    std::string code;
    const char* expect;
  } cases[] = {
      {&a, "AAAAA-BBBBB-CCCCC-DDDDD", "pt.code"},  // never made
      {&a, expired->code, "pt.code"},
      {&a, good->code, "ok"},
      {&a, good->code, "pt.key_known"},  // a known key does not spend a code
      {&b, good->code, "pt.code"},       // used
      {&c1, "", "bad.request"},
  };
  for (auto& t : cases) {
    Json r = conn(*t.key)->call("pt.join", {{"code", t.code}});
    EXPECT_EQ(r["ok"] == true ? "ok" : r.value("error", "?"), t.expect) << t.code;
  }
  // Three pt.code refusals have happened by now, from two keys. A new key with a new code still
  // gets in.
  EXPECT_EQ(conn(d)->call("pt.join", {{"code", sim->invite()->code}})["ok"], true);
}

TEST_F(SimTest, RepeatedWrongCodesSlowDown) {
  sim.reset();
  // A low limit lets the test reach the slowdown with a few calls.
  start({.wrongCodeLimit = 3});
  TestKey k;
  auto c = conn(k);
  // The codes end in 2, 3 and 4, so they are three different wrong ones. All three still get the
  // plain pt.code; only the attempt after them meets the limit.
  for (int i = 0; i < 3; i++) EXPECT_EQ(c->call("pt.join", {{"code", "AAAAA-BBBBB-CCCCC-DDDD" + std::to_string(i + 2)}})["error"], "pt.code");
  // Now even the right code is not looked at.
  auto inv = sim->invite();
  EXPECT_EQ(c->call("pt.join", {{"code", inv->code}})["error"], "pt.slow");
}

TEST_F(SimTest, ApprovalAndBlockingTakeEffectAtOnce) {
  TestKey k;
  auto c = conn(k);
  std::string fp = join(*c);
  // The same connection is asked before and after the approval, so the rights must be looked up
  // per request and not fixed at login.
  EXPECT_EQ(c->call("pt.me")["error"], "pt.not_approved");
  ASSERT_TRUE(sim->approve(fp));
  Json me = c->call("pt.me");
  EXPECT_EQ(me["data"]["name"], "Demo");
  EXPECT_EQ(me["data"]["manager"], true);
  // Approving a fingerprint that never joined must fail and not create a member.
  EXPECT_FALSE(sim->approve("SHA256:nobody"));

  ASSERT_TRUE(sim->block(fp));
  // The open connection is cut and the key is refused from now on.
  EXPECT_TRUE(eventually([&] { return !c->exec("pt.me").opened; }));
  std::string err;
  EXPECT_FALSE(SshConn::open(sim->port(), k, &err));
}

TEST_F(SimTest, AutoApproval) {
  sim.reset();
  // Zero seconds means approval without a delay, not that it is switched off.
  start({.autoApproveSeconds = 0});
  TestKey k;
  auto c = conn(k);
  join(*c);
  // The test never approves the key itself. The change may come a moment after the join reply,
  // hence the polling.
  EXPECT_TRUE(eventually([&] { return c->call("pt.status")["data"]["state"] == "active"; }));
}

TEST_F(SimTest, StartRunsAsAJobWithProgress) {
  TestKey k;
  auto c = member(k);
  EXPECT_EQ(record(*c, "sdtd-test")["state"], "stopped");
  Json r = c->call("gs.action", {{"id", "sdtd-test"}, {"action", "start"}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  std::string job = r["data"]["job"];
  // Read right after the reply, while the job is still running; the refused stop below depends on
  // that too.
  EXPECT_EQ(record(*c, "sdtd-test")["busy"], true);
  EXPECT_EQ(c->call("gs.action", {{"id", "sdtd-test"}, {"action", "stop"}})["error"], "vm.busy");

  // Kept outside the lambda so that the reply that ended the polling can be examined afterwards.
  Json last;
  ASSERT_TRUE(eventually([&] {
    last = c->call("job", job)["data"];
    return last["done"] == true;
  }));
  EXPECT_EQ(last["ok"], true);
  // Starts below zero so that a first report of 0 percent passes.
  int prev = -1;
  for (auto& l : last["lines"]) {
    std::string line = l;
    // rfind with position 0 is a starts-with test; other job output is skipped.
    if (line.rfind("PROGRESS ", 0) != 0) continue;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex("PROGRESS (\\d+) gsstart( \\S+)*"))) << line;
    // The percentage may repeat but must not fall, so 10, 40, 40, 100 would pass and 10, 40, 30
    // would not.
    EXPECT_GE(std::stoi(m[1]), prev);
    prev = std::stoi(m[1]);
  }
  // If no progress line came at all, prev would still be -1, so this also proves that progress was
  // reported.
  EXPECT_EQ(prev, 100);
  Json rec = record(*c, "sdtd-test");
  EXPECT_EQ(rec["state"], "running");
  EXPECT_EQ(rec["busy"], false);
  EXPECT_TRUE(rec["live"].contains("cpu"));
  EXPECT_EQ(c->call("job", "job-none")["error"], "job.unknown");
}

TEST_F(SimTest, CrashAfterStartUntilTheSettingIsFixed) {
  TestKey k;
  auto c = member(k);
  Json r = c->call("gs.action", {{"id", "mc-create"}, {"action", "start"}});
  // A crash is answered directly as an error; there is no job to follow.
  EXPECT_EQ(r["error"], "gs.crashed");
  Json rec = record(*c, "mc-create");
  EXPECT_EQ(rec["state"], "failed");
  ASSERT_FALSE(rec["errors"].empty());
  // Searches the serialized list, so the text may stand in any entry and any field.
  EXPECT_NE(rec["errors"].dump().find("OutOfMemoryError"), std::string::npos);

  // A failed server still accepts settings, and the next start must go by the new value. Values
  // are sent as strings, even for numbers.
  EXPECT_EQ(c->call("gs.set", {{"id", "mc-create"}, {"settings", {{"view-distance", "12"}}}})["ok"], true);
  r = c->call("gs.action", {{"id", "mc-create"}, {"action", "start"}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_TRUE(eventually([&] { return record(*c, "mc-create")["state"] == "running"; }));
}

TEST_F(SimTest, ConsoleCursorDeliversEachLineOnce) {
  TestKey k;
  auto c = member(k);
  Json first = c->call("gs.console", {{"id", "sdtd-horde"}, {"cursor", ""}})["data"];
  ASSERT_FALSE(first["lines"].empty());
  EXPECT_EQ(first["filter"], Json({"INF [EOS]", "WRN Shader"}));
  // Marks the end of what was just delivered; the next request with it gets only later lines.
  std::string cursor = first["cursor"];

  // The surrounding blanks are trimmed before the command runs. The markup must come back
  // unchanged, since the service does not escape it.
  Json reply = c->call("gs.cmd", {{"id", "sdtd-horde"}, {"command", "  say <script>hi</script>  "}});
  EXPECT_EQ(reply["data"]["reply"], "Said: <script>hi</script>");
  Json next = c->call("gs.console", {{"id", "sdtd-horde"}, {"cursor", cursor}})["data"];
  std::string joined = next["lines"].dump();
  EXPECT_NE(joined.find("'Server': <script>hi</script>"), std::string::npos);
  // Compares whole lines: nothing from the first delivery may turn up again in the second.
  for (auto& l : first["lines"]) EXPECT_EQ(std::count(next["lines"].begin(), next["lines"].end(), l), 0) << l;

  // Continues from the second cursor, so the command delivered there must not appear a third time.
  Json again = c->call("gs.console", {{"id", "sdtd-horde"}, {"cursor", next["cursor"]}})["data"];
  EXPECT_EQ(again["lines"].dump().find("<script>hi"), std::string::npos);
  // A cursor this console never handed out starts over with the recent output.
  Json foreign = c->call("gs.console", {{"id", "sdtd-horde"}, {"cursor", "zzzz.5"}})["data"];
  EXPECT_NE(foreign["lines"].dump().find("<script>hi"), std::string::npos);
}

TEST_F(SimTest, CommandRefusals) {
  TestKey k;
  auto c = member(k);
  // A command that is blank once trimmed, holds a line break or has 1001 characters is refused on
  // a running server. The other rows fail because of the server: it has no console, is stopped or
  // does not exist.
  struct Case {
    const char* id;
    std::string command;
    const char* error;
  } cases[] = {
      {"valheim-main", "help", "gs.no_console"},
      {"sdtd-horde", "   ", "gs.cmd_bad"},
      {"sdtd-horde", "say a\nshutdown", "gs.cmd_bad"},
      {"sdtd-horde", std::string(1001, 'x'), "gs.cmd_bad"},
      {"sdtd-test", "help", "gs.not_running"},
      {"nope", "help", "gs.unknown"},
  };
  for (auto& t : cases)
    EXPECT_EQ(c->call("gs.cmd", {{"id", t.id}, {"command", t.command}})["error"], t.error) << t.id;
}

TEST_F(SimTest, FilterLimits) {
  TestKey k;
  auto c = member(k);
  std::string umlauts;
  // In UTF-8 each ä takes two bytes, so the text has 300 characters but 600 bytes.
  for (int i = 0; i < 300; i++) umlauts += "ä";
  // An entry needs 2 to 300 characters, and a list may have up to 200 entries. The limit counts
  // entries before duplicates are removed: 201 copies of one word are refused although one would
  // remain. The accepted list of 200 copies has to come last among the good ones, because the
  // check after the loop reads what it stored.
  struct Case {
    Json filter;
    const char* error;
  } cases[] = {
      {Json::array({"ok", umlauts}), nullptr},  // characters count, not bytes
      {Json::array({"x"}), "gs.filter"},
      {Json::array({umlauts + "ä"}), "gs.filter"},
      {Json(std::vector<std::string>(201, "spam")), "gs.filter"},
      {Json(std::vector<std::string>(200, "spam")), nullptr},
      {"ok", "bad.request"},
  };
  for (auto& t : cases) {
    Json r = c->call("gs.filter.set", {{"id", "sdtd-horde"}, {"filter", t.filter}});
    if (t.error) EXPECT_EQ(r["error"], t.error) << t.filter.dump().substr(0, 40);
    else EXPECT_EQ(r["ok"], true) << r.dump().substr(0, 80);
  }
  // Stored without duplicates; the console answers the server's list.
  EXPECT_EQ(c->call("gs.console", {{"id", "sdtd-horde"}, {"cursor", ""}})["data"]["filter"], Json({"spam"}));
}

TEST_F(SimTest, SettingsWithheldValidatedAndApplied) {
  TestKey boss, builder;
  auto b = member(boss);
  // No manager, and only two servers, so this member's rights come from the role while boss sees
  // everything for comparison.
  auto m = member(builder, {.name = "Bau", .manager = false, .role = "r-builder", .servers = {"valheim-main", "enshrouded"}});

  Json rec = record(*m, "valheim-main");
  EXPECT_EQ(rec["settings"]["password"], "••••••");  // no see.secrets
  EXPECT_EQ(record(*b, "valheim-main")["settings"]["password"], "Skaal-Met-77");
  // Starts as true so that a missing definition fails the check as well.
  bool maxEditable = true;
  for (auto& d : rec["defs"])
    if (d["key"] == "maxplayers") maxEditable = d["editable"];
  EXPECT_FALSE(maxEditable);

  // Unknown keys and values outside a setting's type or choices are gs.setting. A valid value for
  // a setting the role may not edit is agent.denied, and a number where a string belongs is
  // bad.request.
  struct Case {
    Json settings;
    const char* error;
  } cases[] = {
      {{{"nosuch", "1"}}, "gs.setting"},
      {{{"preset", "legendary"}}, "gs.setting"},
      {{{"public", "yes"}}, "gs.setting"},
      {{{"saveinterval", "often"}}, "gs.setting"},
      {{{"admins", "a,,b"}}, "gs.setting"},
      {{{"maxplayers", "64"}}, "agent.denied"},
      {{{"public", 1}}, "bad.request"},
  };
  for (auto& t : cases)
    EXPECT_EQ(m->call("gs.set", {{"id", "valheim-main"}, {"settings", t.settings}})["error"], t.error) << t.settings.dump();

  // The withheld value sent back keeps the secret; an untouched form changes nothing.
  Json r = m->call("gs.set", {{"id", "valheim-main"}, {"settings", {{"password", "••••••"}, {"public", "1"}}}});
  EXPECT_EQ(r["ok"], true);
  // No data means no job was started, so neither the placeholder nor the resent value counted as a
  // change.
  EXPECT_FALSE(r.contains("data"));
  EXPECT_EQ(record(*b, "valheim-main")["settings"]["password"], "Skaal-Met-77");

  // A running server applies changes as a restart job.
  r = m->call("gs.set", {{"id", "valheim-main"}, {"settings", {{"raids", "more"}, {"admins", "1,2"}}}});
  ASSERT_TRUE(r["data"].contains("job")) << r.dump();
  // The new value is read only once the job is done.
  EXPECT_TRUE(eventually([&] { return jobDone(*m, r["data"]["job"]); }));
  EXPECT_EQ(record(*b, "valheim-main")["settings"]["raids"], "more");

  // The backup before the change fails on this server: nothing changes.
  EXPECT_EQ(m->call("gs.set", {{"id", "enshrouded"}, {"settings", {{"name", "Neu"}}}})["error"], "backup.failed");
  // Read through the manager's connection, so the stored value is seen whatever the builder's
  // rights are.
  EXPECT_EQ(record(*b, "enshrouded")["settings"]["name"], "Embervale");
}

TEST_F(SimTest, RightsDifferPerMember) {
  TestKey k;
  auto c = member(k, {.name = "Spieler", .manager = false, .role = "r-player", .servers = {"valheim-main"}});
  Json list = c->call("gs.list")["data"];
  // Servers outside the invitation are left out of the list, not shown without rights.
  ASSERT_EQ(list.size(), 1u);
  // Array comparison includes the order, so the rights must come in exactly this sequence.
  EXPECT_EQ(list[0]["perms"], Json({"see.live", "see.players", "do.start", "see.map"}));
  EXPECT_TRUE(list[0]["defs"].empty());   // no see.settings
  EXPECT_FALSE(list[0].contains("errors"));  // no see.errors
  EXPECT_EQ(c->call("gs.action", {{"id", "valheim-main"}, {"action", "stop"}})["error"], "agent.denied");
  // A server the member was not given answers like one that does not exist, so the reply does not
  // reveal it.
  EXPECT_EQ(c->call("gs.action", {{"id", "sdtd-horde"}, {"action", "start"}})["error"], "gs.unknown");
  EXPECT_EQ(c->call("gs.console", {{"id", "valheim-main"}})["error"], "agent.denied");
  EXPECT_EQ(c->call("gs.backup.set", {{"id", "valheim-main"}, {"backup", {{"on", true}, {"keep", 3}}}})["error"],
            "agent.denied");
  Json me = c->call("pt.me")["data"];
  EXPECT_EQ(me["role"], "Spieler");
  EXPECT_TRUE(me["team"].empty());
  EXPECT_EQ(c->call("pt.invite", {{"name", "Freund"}, {"manager", false}, {"role", "r-player"}, {"servers", {"valheim-main"}}})["error"], "agent.denied");
}

TEST_F(SimTest, ManagerInvitesWithinOwnRights) {
  TestKey k, newcomer;
  auto c = member(k);
  // A name needs more than one character and no angle brackets. A member who is no manager needs a
  // known role and at least one server known to the inviter.
  struct Case {
    Json params;
    const char* error;
  } cases[] = {
      {{{"name", "x"}, {"manager", true}}, "pt.name"},
      {{{"name", "Bad<name>"}, {"manager", true}}, "pt.name"},
      {{{"name", "Finn"}, {"manager", false}, {"role", "r-none"}, {"servers", {"valheim-main"}}}, "pt.role"},
      {{{"name", "Finn"}, {"manager", false}, {"role", "r-player"}, {"servers", Json::array()}}, "pt.no_server"},
      {{{"name", "Finn"}, {"manager", false}, {"role", "r-player"}, {"servers", {"elsewhere"}}}, "pt.server"},
  };
  for (auto& t : cases) EXPECT_EQ(c->call("pt.invite", t.params)["error"], t.error) << t.params.dump();
  // The blanks around the name are trimmed, as the join reply below shows.
  Json r = c->call("pt.invite", {{"name", " Finn "}, {"manager", false}, {"role", "r-player"}, {"servers", {"valheim-main"}}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_GT(r["data"]["expires"].get<long long>(), (long long)time(nullptr));
  Json joined = conn(newcomer)->call("pt.join", {{"code", r["data"]["code"]}});
  EXPECT_EQ(joined["data"]["name"], "Finn");
  bool listed = false;
  Json team = c->call("pt.me")["data"]["team"];
  // Joining alone leaves the newcomer pending in the manager's team list until someone approves.
  for (auto& m : team) listed |= m["name"] == "Finn" && m["state"] == "pending";
  EXPECT_TRUE(listed);
}

TEST_F(SimTest, ManyChannelsOnOneConnection) {
  TestKey k;
  auto c = member(k);
  // Slows the answers so that many commands wait at the same time.
  sim->delayMs(50);
  std::vector<ssh_channel> chans;
  for (int i = 0; i < 64; i++) {
    ssh_channel ch = c->start("gs.cmd", Json({{"id", "sdtd-horde"}, {"command", "say n" + std::to_string(i)}}).dump());
    ASSERT_TRUE(ch) << i;
    chans.push_back(ch);
  }
  // Reads in the opposite order of sending: the reply for n63 is taken first while the others
  // wait, so replies must be matched to channels and not to arrival order.
  for (int i = 63; i >= 0; i--)
    EXPECT_EQ(Json::parse(c->finish(chans[i]))["data"]["reply"], "Said: n" + std::to_string(i));
  EXPECT_EQ(sim->connections(), 1);
}

// Replies far larger than the channel's window arrive whole.
TEST_F(SimTest, LargeRepliesArriveWhole) {
  TestKey k;
  auto c = member(k);
  // 300 commands with 900 characters each send 270,000 characters of padding into the log.
  std::string pad(900, 'x');
  std::vector<ssh_channel> chans;
  for (int i = 0; i < 300; i++) {
    chans.push_back(c->start("gs.cmd", Json({{"id", "sdtd-horde"}, {"command", "say " + std::to_string(i) + pad}}).dump()));
    ASSERT_TRUE(chans.back());
  }
  // Waiting for each reply ensures that all commands have run before the log is read.
  for (auto ch : chans) c->finish(ch);
  auto r = c->exec("gs.log", Json({{"id", "sdtd-horde"}}).dump());
  EXPECT_GT(r.out.size(), 500000u);
  Json lines = Json::parse(r.out)["data"]["lines"];
  // Each text starts with its own number, so lines do not collapse in the set and one lost line
  // would leave it below 300.
  std::set<std::string> said;
  for (auto& l : lines)
    if (l.get<std::string>().find("'Server': ") != std::string::npos) said.insert(l);
  EXPECT_EQ(said.size(), 300u);
}

TEST_F(SimTest, FaultSwitches) {
  TestKey k;
  auto c = member(k);

  // Each switch is turned off again before the next one, so that the effects do not mix.
  sim->refuseVersionSuffix(true);
  EXPECT_EQ(Json::parse(c->exec("gs.list v=0.15.0").out)["error"], "bad.request");
  EXPECT_EQ(Json::parse(c->exec("gs.list").out)["ok"], true);
  sim->refuseVersionSuffix(false);

  sim->emptyOutput(true);
  auto r = c->exec("gs.list");
  // The channel opens normally and only the output is missing, which a client must tell apart from
  // a refused channel.
  EXPECT_TRUE(r.opened);
  EXPECT_EQ(r.out, "");
  sim->emptyOutput(false);

  sim->garbageOutput(true);
  EXPECT_THROW((void)Json::parse(c->exec("gs.list").out), std::exception);
  sim->garbageOutput(false);
  EXPECT_EQ(c->call("gs.list")["ok"], true);  // the same connection still serves

  // One request is answered, then the connection is cut; zero turns the switch off again.
  sim->dropAfter(1);
  auto d = conn(k);
  EXPECT_EQ(d->call("pt.status")["ok"], true);
  EXPECT_TRUE(eventually([&] { return !d->exec("pt.status").opened; }));
  sim->dropAfter(0);

  sim->presentOtherHostKey(true);
  // The key is shown during the handshake, so each check needs a new connection.
  EXPECT_EQ(conn(k)->serverKey(), sim->otherHostKey());
  sim->presentOtherHostKey(false);
  EXPECT_EQ(conn(k)->serverKey(), sim->hostKey());
  EXPECT_NE(sim->hostKey(), sim->otherHostKey());

  sim->hangOnConnect(true);
  std::string err;
  // A service that stays silent must end in a failed open, not in an endless wait.
  EXPECT_FALSE(SshConn::open(sim->port(), k, &err, "127.0.0.1", 1));
  sim->hangOnConnect(false);

  sim->dropAll();
  EXPECT_TRUE(eventually([&] { return !c->exec("pt.status").opened; }));

  // Runs only where the host offers IPv6.
  if (sim->hasIPv6()) EXPECT_EQ(SshConn::open(sim->port(), k, &err, "::1")->call("pt.status")["ok"], true) << err;
  std::vector<std::string> commands;
  for (auto& s : sim->seen()) commands.push_back(s.command);
  // The service records commands as received, including the version suffix.
  EXPECT_NE(std::find(commands.begin(), commands.end(), "gs.list v=0.15.0"), commands.end());
}

TEST_F(SimTest, StateAndHostKeySurviveARestart) {
  TestKey k;
  std::string fp;
  {
    // The connection is closed before the service restarts, so only stored state can carry over.
    auto c = conn(k);
    fp = join(*c);
    sim->approve(fp);
    EXPECT_EQ(c->call("gs.filter.set", {{"id", "valheim-main"}, {"filter", {"Ticket"}}})["ok"], true);
  }
  std::string key = sim->hostKey();
  sim.reset();
  start();
  EXPECT_EQ(sim->hostKey(), key);
  auto c = conn(k);
  EXPECT_EQ(c->call("pt.status")["data"]["state"], "active");
  EXPECT_EQ(record(*c, "valheim-main")["conFilter"], Json({"Ticket"}));
  // The state file holds no invitation code in the clear.
  auto inv = sim->invite();
  // Stopped before the file is read, so nothing writes to it meanwhile.
  sim.reset();
  EXPECT_EQ(slurp(dir / "state/state.json").find(inv->code), std::string::npos);
  // The state written with that unused invitation must also load again.
  start();
}

TEST_F(SimTest, OperatorCommandsThroughTheStateFolder) {
  sim.reset();
  start({.watchControl = true});
  TestKey k;
  auto c = conn(k);
  std::string fp = join(*c);
  // The running service picks the command up from its state folder and sends an answer back
  // through it.
  auto out = sim::controlCommand(dir.path() + "/state", "approve " + fp);
  ASSERT_TRUE(out) << out.error();
  EXPECT_NE(out->find("active"), std::string::npos) << *out;
  EXPECT_EQ(c->call("pt.me")["ok"], true);
  sim.reset();
  // Without a running service the state file is changed directly.
  out = sim::controlCommand(dir.path() + "/state", "block " + fp);
  ASSERT_TRUE(out) << out.error();
  // The new service reads the changed file, so the block already holds at the first login.
  start();
  std::string err;
  EXPECT_FALSE(SshConn::open(sim->port(), k, &err));
}

}  // namespace
}  // namespace zdl::test
#endif
