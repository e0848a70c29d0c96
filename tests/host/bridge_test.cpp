#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "app.h"
#include "i18n.h"
#include "invitation.h"
#include "page.h"
#include "bridge.h"
#include "testutil.h"

namespace zdl {
namespace fs = std::filesystem;

namespace {
CallOutcome run(const Binding& b, std::vector<std::string> args) { return callBinding(b.name, b, args); }
}  // namespace

TEST(Bridge, ArgumentDecoding) {
  std::string got;
  long long n = -1;
  auto b = bind("goTwo", [&](std::string s, long long i) {
    got = s;
    n = i;
    return Status{};
  });
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> err;
    std::string s;
    long long n;
  } cases[] = {
      {{R"("x")", "5"}, std::nullopt, "x", 5},
      {{R"("x")"}, std::nullopt, "x", 0},                    // missing keeps the empty value
      {{}, std::nullopt, "", 0},
      {{"null", "null"}, std::nullopt, "", 0},               // null leaves the empty value
      {{"", "3"}, std::nullopt, "", 3},                      // an empty raw text is not decoded
      {{R"("x")", "5", R"("extra")"}, std::nullopt, "x", 5}, // extra arguments are ignored
      {{"42"}, "goTwo: argument 1: cannot decode number into a text", "", 0},
      {{R"("x")", R"("5")"}, "goTwo: argument 2: cannot decode text into an integer", "", 0},
      {{R"("x")", "1.5"}, "goTwo: argument 2: cannot decode number 1.5 into an integer", "", 0},
      {{"[1]"}, "goTwo: argument 1: cannot decode array into a text", "", 0},
  };
  for (const auto& c : cases) {
    got = "unset";
    n = -1;
    auto out = run(b, c.args);
    EXPECT_EQ(out.err, c.err);
    if (!c.err) {
      EXPECT_EQ(got, c.s);
      EXPECT_EQ(n, c.n);
    } else {
      EXPECT_EQ(got, "unset") << "the function must not run";
    }
  }
}

TEST(Bridge, ResultConversion) {
  EXPECT_EQ(run(bind("a", [] {}), {}).value, "null");
  EXPECT_FALSE(run(bind("a", [] {}), {}).err);
  EXPECT_EQ(run(bind("b", [] { return Status(fail("nope")); }), {}).err, "nope");
  EXPECT_EQ(run(bind("c", [] { return Result<Json>(Json{{"k", 1}}); }), {}).value, R"({"k":1})");
  auto f = run(bind("d", [] { return Result<Json>(fail("bad")); }), {});
  EXPECT_EQ(f.err, "bad");
  EXPECT_EQ(f.value, "null");
  EXPECT_EQ(run(bind("e", [] { return RawJson{R"({"z":1.10})"}; }), {}).value, R"({"z":1.10})");
  EXPECT_EQ(run(bind("f", [] { return RawJson{}; }), {}).value, "null");
  EXPECT_EQ(run(bind("g", [](RawJson p) { return p; }), {R"([1, 2])"}).value, "[1, 2]");
}

TEST(Bridge, SendEscapesButKeepsValues) {
  std::string script = scriptCall("__goResolve", {"3", R"("")", "{\"v\": \"</script>\xe2\x80\xa8&\"}"});
  EXPECT_EQ(script, R"(__goResolve(3,"",{"v":"\u003c/script\u003e\u2028\u0026"}))");
  EXPECT_EQ(script.find("</script>"), std::string::npos);
}

TEST(Bridge, CrashRejectsOnlyItsCallAndLogsOneRecord) {
  test::BaseDir base;
  (void)setLang("en");
  auto boom = bind("goBoom", []() -> Status { throw std::runtime_error("deliberate failure"); });
  auto fine = bind("goFine", [] { return Json("ok"); });
  std::vector<std::thread> ts;
  std::vector<CallOutcome> outs(8);
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&, i] { outs[i] = i % 2 ? run(fine, {}) : run(boom, {}); });
  for (auto& t : ts) t.join();
  for (int i = 0; i < 8; ++i) {
    if (i % 2) {
      EXPECT_FALSE(outs[i].err);
      EXPECT_EQ(outs[i].value, "\"ok\"");
    } else {
      EXPECT_EQ(outs[i].err, "Internal error in goBoom – details in data/logs/crash.txt");
    }
  }
  std::string log = test::slurp(dataDir({"logs", "crash.txt"}));
  std::regex head(R"((^|\r\n)\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Zandrel 0\.15\.0  goBoom: deliberate failure\r\n)");
  auto n = std::distance(std::sregex_iterator(log.begin(), log.end(), head), std::sregex_iterator());
  EXPECT_EQ(n, 4);
#ifndef _WIN32  // Windows traces name modules and offsets, not functions
  EXPECT_NE(log.find("__cxa_throw"), std::string::npos) << "the trace is the one of the throw";
#else
  EXPECT_NE(log.find("zdl_win_tests.exe+0x"), std::string::npos) << log;
#endif
  (void)setLang("de");
  EXPECT_EQ(run(boom, {}).err, "Interner Fehler in goBoom – Details in data/logs/crash.txt");
  (void)setLang("en");
}

TEST(Bridge, ShimDefinesTheNamesInOrder) {
  std::string shim = rpcShim({"goState", "goLang"}, "window.__goCall");
  EXPECT_EQ(shim.rfind("<script>", 0), 0u);
  EXPECT_NE(shim.find(R"(["goState","goLang"])"), std::string::npos);
  EXPECT_EQ(shim.substr(shim.size() - 9), "</script>");
}

TEST(Page, AssemblyPutsTheBridgeDirectlyBehindTheFirstHead) {
  std::string t = "<html lang=\"{{LANG}}\"><head><title>{{VERSION}} {{BUILD}}</title></head>{{NONCE}}{{X}}<head>";
  std::string p = assemblePage(t, "<script>S</script>", "de", "n0");
  EXPECT_EQ(p, "<html lang=\"de\"><head><script>S</script><title>0.15.0 20261114-1428</title></head>n0{{X}}<head>");
  // One pass: a replacement that holds a placeholder is not replaced again.
  EXPECT_EQ(assemblePage("{{LANG}}", "", "{{VERSION}}", ""), "{{VERSION}}");
}

TEST(Page, TheEmbeddedDocument) {
  test::BaseDir base;
  for (const char* l : {"de", "en"}) {
    (void)setLang(l);
    std::string p = page({"goState", "goLang"}, "abc");
    std::string shim = rpcShim({"goState", "goLang"}, "window.__goCall", "abc");
    size_t at = p.find(shim);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(p.find(shim, at + 1), std::string::npos) << "exactly once";
    EXPECT_EQ(at, p.find("<head>") + 6);
    EXPECT_NE(p.find(std::string("<html lang=\"") + l + "\""), std::string::npos);
    EXPECT_EQ(p.find("{{"), std::string::npos);
    EXPECT_EQ(p.find("<script>"), std::string::npos) << "every script carries the nonce";
  }
  (void)setLang("en");
}

// The dispatcher, as the page drives it: resolves arrive through eval.
class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    app = newApp([this](const std::string& s) {
      std::lock_guard l(mu);
      scripts.push_back(s);
      cv.notify_all();
    });
  }
  std::vector<std::string> waitFor(size_t n) {
    std::unique_lock l(mu);
    cv.wait_for(l, std::chrono::seconds(10), [&] { return scripts.size() >= n; });
    return scripts;
  }
  test::BaseDir base;
  App* app = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> scripts;
};

TEST_F(Dispatcher, NamesInTableOrderAndUnknownCalls) {
  auto [dispatch, names] = app->rpcDispatcher();
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "goState");
  (void)setLang("en");
  const std::string invitation = invitationText(
      "zdl.example.net", 2222, "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFDmCYJa2Ch+qVzz7jcthF2ZcA1aSkk1G0j7Bu0z8hPh",
      "ABCDE-FGHJK-LMNPQ-RSTUV");
  dispatch("x", 1, {});
  dispatch("goLang", 2, {"42"});
  dispatch("goCall", 3, {"42", "null"});  // refused before the gate or the channel
  dispatch("goJoin", 4, {Json(invitation).dump()});  // both passwords stay empty
  auto s = waitFor(4);
  std::sort(s.begin(), s.end());
  EXPECT_EQ(s[0], R"(__goResolve(1,"unknown call: x",null))");
  EXPECT_EQ(s[1], R"(__goResolve(2,"goLang: argument 1: cannot decode number into a text",null))");
  EXPECT_EQ(s[2], R"(__goResolve(3,"goCall: argument 1: cannot decode number into a text",null))");
  EXPECT_EQ(s[3], R"(__goResolve(4,"The password needs at least 8 characters",null))");
  EXPECT_FALSE(fs::exists(dataDir({"account.json"})));
}

TEST_F(Dispatcher, GoLangStoresAndResolvesNull) {
  auto [dispatch, names] = app->rpcDispatcher();
  dispatch("goLang", 7, {R"("de")"});
  EXPECT_EQ(waitFor(1).at(0), R"(__goResolve(7,"",null))");
  EXPECT_EQ(test::slurp(dataDir({"settings.json"})), "{\n  \"lang\": \"de\"\n}");
  (void)setLang("en");
}

}  // namespace zdl
