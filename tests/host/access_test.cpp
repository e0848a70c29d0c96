// The access flows and the gate for the page's operations, over real SSH
// against the simulated service.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "account.h"
#include "app.h"
#include "conn.h"
#include "i18n.h"
#include "invitation.h"
#include "platform/desktop.h"
#include "testutil.h"

namespace zdl {

TEST(Gate, AllowListTakesWholeNamesOnly) {
  for (const char* op : {"gs.list", "gs.files.put", "gs.wd.lpdelete", "gs.pack.log.delete", "pt.invite", "pt.roles.save",
                         "job", "gs.label", "gs.log"})
    EXPECT_TRUE(callAllowed(op)) << op;
  for (const char* op : {"pt.join", "pt.status", "client.info", "client.get", "gs.files.get", "", "gs.list ",
                         " gs.list", "gs.listx", "xgs.list", "GS.LIST", "gs.list v=0.15.0", "gs.list;job", "gs.",
                         "jobs", "pt.invite.x"})
    EXPECT_FALSE(callAllowed(op)) << op;
}

TEST(Gate, ExpiryInLocalTime) {
  const char* old = std::getenv("TZ");
  std::string keep = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  EXPECT_EQ(localMinute(0), "01.01.1970 01:00");
  EXPECT_EQ(localMinute(1751379300), "01.07.2025 16:15");  // summer time
  EXPECT_EQ(localMinute(1767225540), "01.01.2026 00:59");  // the day turns with the zone
  if (old) setenv("TZ", keep.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

}  // namespace zdl

#ifdef ZDL_HAVE_SIM
#include "simlink.h"

namespace zdl {
namespace {
using test::SimLink;

const std::string kPw = "correct horse";
}  // namespace

TEST_F(SimLink, JoinFailuresLeaveNoAccountAndSendNothingBeforeTheDial) {
  auto inv = svc->invite();
  ASSERT_TRUE(inv);
  sim::InviteOptions gone;
  gone.ttlSeconds = 0;
  auto expired = svc->invite(gone);
  ASSERT_TRUE(expired);
  const std::string wrongCode = invitationText("127.0.0.1", svc->port(), svc->hostKey(), "ABCDE-FGHJK-LMNPQ-RSTUV");
  const std::string otherKey = invitationText("127.0.0.1", svc->port(), svc->otherHostKey(), inv->code);
  const std::string invalid =
      "This is not a valid invitation – please paste the whole text starting with “ZDL1-”";
  struct Case {
    std::string text, pw, pw2, want;
    bool traffic;
  } cases[] = {
      {"ZDL1-nonsense", kPw, kPw, invalid, false},
      {inv->text, "short", "short", "The password needs at least 8 characters", false},
      {inv->text, "password1", "password2", "The two passwords differ", false},
      {inv->text, kPw, kPw + " ", "The two passwords differ", false},
      {wrongCode, kPw, kPw, "Invitation code invalid, expired or already used", true},
      {expired->text, kPw, kPw, "Invitation code invalid, expired or already used", true},
      {otherKey, kPw, kPw,
       "ssh: handshake failed: The server shows a different key than in the invitation – connection stopped. Please "
       "tell QUENDO.",
       true},
  };
  for (const auto& c : cases) {
    const int conns = svc->connections();
    auto r = app->join(c.text, c.pw, c.pw2);
    ASSERT_FALSE(r) << c.want;
    EXPECT_EQ(r.error(), c.want);
    EXPECT_EQ(svc->connections() > conns, c.traffic) << c.want;
    EXPECT_FALSE(loadAccount().exists) << c.want;
    EXPECT_FALSE(unlocked()) << c.want;
  }
  // The one good invitation still works after all that.
  auto ok = app->join(inv->text, kPw, kPw);
  ASSERT_TRUE(ok) << ok.error();
  // A code is good once.
  ASSERT_TRUE(app->forget("DELETE"));
  auto again = app->join(inv->text, kPw, kPw);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Invitation code invalid, expired or already used");
}

TEST_F(SimLink, JoinOnAPcWithAnAccountFailsFirst) {
  joinFresh();
  const int conns = svc->connections();
  auto r = app->join("not even an invitation", "x", "y");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "There is an access here already");
  EXPECT_EQ(svc->connections(), conns);
}

TEST_F(SimLink, JoinLeavesTheMemberUnlockedAndWaiting) {
  Json rec = joinFresh();
  EXPECT_EQ(rec["state"], "pending");
  EXPECT_EQ(rec["name"], "Demo");
  ASSERT_EQ(rec.size(), 4u);

  Json st = app->state();
  EXPECT_EQ(st["account"], true);
  EXPECT_EQ(st["unlocked"], true);
  EXPECT_EQ(st["host"], "127.0.0.1");
  EXPECT_EQ(st["port"], svc->port());
  EXPECT_EQ(st["name"], "Demo");
  EXPECT_EQ(st["fingerprint"], rec["fingerprint"]);
  EXPECT_EQ(st["version"], "0.15.0");
  EXPECT_EQ(st["lang"], "en");
  EXPECT_FALSE(st.contains("key"));
  EXPECT_FALSE(st.contains("hostKey"));
  // The stored key is encrypted: the password is nowhere in the file.
  EXPECT_EQ(test::slurp(accountPath()).find(kPw), std::string::npos);

  auto s = app->status();
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ((*s)["state"], "pending");
  EXPECT_EQ((*s)["fingerprint"], rec["fingerprint"]);

  // Approved: the member record, with the name the service now knows.
  ASSERT_TRUE(svc->approve(rec["fingerprint"]));
  AccountFile f = loadAccount();
  f.account.name = "Old Name";
  ASSERT_TRUE(saveAccount(f.account));
  s = app->status();
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ((*s)["state"], "active");
  EXPECT_TRUE((*s)["perms"].is_array());
  EXPECT_EQ(loadAccount().account.name, (*s)["name"]);
  EXPECT_EQ(app->state()["name"], "Demo");
}

TEST_F(SimLink, UnlockLockAndWrongPasswords) {
  auto none = app->unlock(kPw);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "No access yet");

  std::string fp = joinFresh().value("fingerprint", "");
  ASSERT_TRUE(svc->approve(fp));
  app->lock();
  EXPECT_EQ(app->state()["unlocked"], false);
  auto r = app->call("gs.list", {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Locked – please enter your password");

  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 2; ++i) {
    auto w = app->unlock("wrong horse");
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), "Wrong password");
  }
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_FALSE(unlocked());

  ASSERT_TRUE(app->unlock(kPw));
  EXPECT_EQ(app->state()["unlocked"], true);
  r = app->call("gs.list", {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(svc->seen().back().fingerprint, fp);
}

TEST_F(SimLink, GateRefusesWithoutTrafficAndPassesParametersAndDataUnchanged) {
  joinApproved();
  ASSERT_TRUE(app->call("gs.list", {}));
  const int conns = svc->connections();
  const size_t n = seenCount();
  for (const char* op : {"pt.join", "client.info", "gs.files.get", "gs.list2", "xgs.list", "pt.status"}) {
    auto r = app->call(op, RawJson{R"({"code":"x"})"});
    ASSERT_FALSE(r) << op;
    EXPECT_EQ(r.error(), "Invalid request") << op;
  }
  EXPECT_EQ(seenCount(), n);
  EXPECT_EQ(svc->connections(), conns);

  // Absent and null parameters send nothing; others go as they came.
  struct Case {
    std::string params, input;
  } cases[] = {{"", ""}, {"null", ""}, {R"({"id" : "x",  "n":1.50})", R"({"id" : "x",  "n":1.50})"}};
  for (const auto& c : cases) {
    (void)app->call("gs.console", RawJson{c.params});
    EXPECT_EQ(svc->seen().back().input, c.input) << c.params;
  }
  auto list = app->call("gs.list", RawJson{"null"});
  ASSERT_TRUE(list);
  EXPECT_TRUE(Json::parse(list->text).is_array());
}

TEST_F(SimLink, InviteAnswersAWholeInvitationOfTheOwnService) {
  joinApproved();
  auto list = app->call("gs.list", {});
  ASSERT_TRUE(list) << list.error();
  Json p;
  p["name"] = "Neu";
  p["manager"] = false;
  p["role"] = "r-player";
  p["servers"] = {Json::parse(list->text)[0]["id"]};
  auto r = app->call("pt.invite", RawJson{p.dump()});
  ASSERT_TRUE(r) << r.error();
  Json j = Json::parse(r->text);
  ASSERT_EQ(j.size(), 2u) << r->text;
  auto inv = parseInvitation(j["invitation"].get<std::string>());
  ASSERT_TRUE(inv) << inv.error();
  Account a = loadAccount().account;
  EXPECT_EQ(inv->h, a.host);
  EXPECT_EQ(inv->p, a.port);
  EXPECT_EQ(inv->k, trimWhiteSpace(a.hostKey));
  EXPECT_TRUE(std::regex_match(j["until"].get<std::string>(), std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d)")));

  // The new member can redeem it.
  ASSERT_TRUE(app->forget("DELETE"));
  auto rec = app->join(j["invitation"].get<std::string>(), kPw, kPw);
  ASSERT_TRUE(rec) << rec.error();
  EXPECT_EQ((*rec)["name"], "Neu");
}

// What an interrupted run left half-written is removed when the program
// starts: the ".tmp" siblings of the account and the settings, and a fresh
// executable that an update wrote but did not get to swap in.
TEST(StartUp, HalfWrittenFilesOfAnInterruptedRunAreRemoved) {
  test::BaseDir base;
  const std::vector<std::string> left = {accountPath() + ".tmp", dataDir({"settings.json"}) + ".tmp",
                                         platform::executablePath() + ".new"};
  ASSERT_TRUE(makeDirs(dataDir({}), 0700));
  for (const auto& p : left) {
    std::ofstream(p) << "half";
    ASSERT_TRUE(std::filesystem::exists(p)) << p;
  }
  std::ofstream(dataDir({"settings.json"})) << "{\n  \"lang\": \"en\"\n}";
  newApp(nullptr);
  for (const auto& p : left) EXPECT_FALSE(std::filesystem::exists(p)) << p;
  EXPECT_EQ(lang(), "en") << "the settings themselves are read as before";
}

TEST_F(SimLink, ForgetTakesTheWordOfTheCurrentLanguageOnly) {
  struct Case {
    std::string lang, word;
    bool ok;
  } cases[] = {
      {"en", "delete", false}, {"en", "LÖSCHEN", false}, {"en", "DELETE!", false},
      {"de", "DELETE", false}, {"de", "löschen", false}, {"en", " \t DELETE \n", true},
      {"de", "LÖSCHEN", true},
  };
  for (const auto& c : cases) {
    if (!loadAccount().exists) {
      ASSERT_TRUE(setLang("en"));
      joinFresh();
    }
    ASSERT_TRUE(setLang(c.lang));
    std::ofstream(accountPath() + ".tmp") << "a half-written account";  // of an interrupted save
    auto r = app->forget(c.word);
    EXPECT_EQ(bool(r), c.ok) << c.lang << " '" << c.word << "'";
    if (!c.ok) {
      EXPECT_EQ(r.error(), L("Zum Entfernen bitte LÖSCHEN eintippen", "To remove, please type DELETE"));
      EXPECT_TRUE(unlocked());
      EXPECT_TRUE(loadAccount().exists);
    } else {
      EXPECT_FALSE(unlocked());
      EXPECT_FALSE(loadAccount().exists);
      EXPECT_FALSE(std::filesystem::exists(accountPath()));
      EXPECT_FALSE(std::filesystem::exists(accountPath() + ".tmp")) << "no copy of the key stays behind";
    }
  }
  // Forgetting an access that is already gone reports the system's error.
  ASSERT_TRUE(setLang("en"));
  auto r = app->forget("DELETE");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), sysError(ENOENT));
}

}  // namespace zdl
#endif
