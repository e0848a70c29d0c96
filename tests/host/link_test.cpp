// The link under faults: a lock that overtakes calls and dials, dials shared
// by the calls that wait for them, keep-alives against a paused service
// (SIGSTOP), the per-call stall limit, and the size caps of replies and of
// the state files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "account.h"
#include "base.h"
#include "conn.h"
#include "i18n.h"
#include "link_limits.h"
#include "platform/desktop.h"
#include "testutil.h"

namespace zdl {
namespace {

using namespace std::chrono_literals;

bool soonExists(const std::string& path) {
  for (int i = 0; i < 400 && !std::filesystem::exists(path); ++i) std::this_thread::sleep_for(50ms);
  return std::filesystem::exists(path);
}

TEST(StateFiles, PastTheCapAreNotRead) {
  test::BaseDir base;
  ASSERT_TRUE(makeDirs(dataDir()));
  const std::string small = base / "small";
  std::ofstream(small) << "0123456789";
  EXPECT_TRUE(readFile(small, 10));
  auto r = readFile(small, 9);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("larger than 9 bytes"), std::string::npos) << r.error();

  // Well-formed but far too big: neither counts.
  const std::string pad(kMaxStateFileBytes, ' ');
  std::ofstream(dataDir({"settings.json"})) << "{\"lang\":\"de\"" << pad << "}";
  ASSERT_TRUE(setLang("en"));  // writes a small one…
  std::ofstream(dataDir({"settings.json"})) << "{\"lang\":\"de\"" << pad << "}";  // …replaced by a big one
  loadSettings();
  EXPECT_EQ(lang(), systemLang());
  std::ofstream(dataDir({"account.json"}))
      << R"({"host":"h","port":1,"hostKey":"k","key":"x","fingerprint":"f","name":"n","community":"c")" << pad
      << "}";
  EXPECT_FALSE(loadAccount().exists);
}

// The restart carries what the program was started with into the new one:
// the arguments on its command line, the token only in its environment.
TEST(Restart, CarriesTheArgumentsAndTheEnvironmentSet) {
  test::TempDir t;
  const std::string exe = t / "Zandrel", out = t / "ran.txt";
  {
    std::ofstream s(exe);
    s << "#!/bin/sh\n"
      << "{ echo \"$#:$*\"; echo \"$ZDL_BROWSER_TOKEN\"; } > '" << out << ".tmp'\n"
      << "mv '" << out << ".tmp' '" << out << "'\n";
  }
  std::filesystem::permissions(exe, std::filesystem::perms(0755));
  platform::setRestartArgs({"--browser", "--port", "4711"}, {"ZDL_BROWSER_TOKEN=0123abcd"});
  auto st = platform::restart(exe);
  platform::setRestartArgs({}, {});
  ASSERT_TRUE(st.ok()) << st.error();
  ASSERT_TRUE(soonExists(out));
  std::ifstream in(out);
  std::string args, token;
  std::getline(in, args);
  std::getline(in, token);
  EXPECT_EQ(args, "3:--browser --port 4711");
  EXPECT_EQ(token, "0123abcd");
}

}  // namespace
}  // namespace zdl

#ifdef ZDL_HAVE_SIM
#include "simlink.h"

namespace zdl {
namespace {

using test::kLocked;
using test::kLost;
using test::SimLink;

const std::string kPassword = "correct horse";

using Calls = std::vector<std::future<Result<RawJson>>>;

Calls post(int n, const std::string& op = "gs.list") {
  Calls f;
  for (int i = 0; i < n; ++i) f.push_back(std::async(std::launch::async, [op] { return call(op); }));
  return f;
}

// Waits (bounded) until `done` holds.
template <class F>
bool soon(F done, std::chrono::milliseconds within = 10s) {
  auto end = std::chrono::steady_clock::now() + within;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Every call settles within `within` with the message `want`.
void expectAll(Calls& f, const std::string& want, std::chrono::milliseconds within) {
  for (size_t i = 0; i < f.size(); ++i) {
    ASSERT_EQ(f[i].wait_for(within), std::future_status::ready) << "call " << i << " unsettled";
    auto r = f[i].get();
    ASSERT_FALSE(r) << "call " << i << " returned " << r->text;
    EXPECT_EQ(r.error(), want) << "call " << i;
  }
}

// Short limits, so that the faults show within a test's time.
class Limits : public SimLink {
 protected:
  void SetUp() override {
    SimLink::SetUp();
    saved = linkLimits();
  }
  void TearDown() override {
    SimLink::TearDown();
    setLinkLimits(saved);
  }
  void use(LinkLimits l) {
    setLinkLimits(l);
    disconnect();  // a connection keeps the limits it was made with
  }
  LinkLimits saved;
};

// Lock and forget end the calls in flight at once: none returns data, and
// the member's connection is gone, also when the service answers later.
TEST_F(Limits, LockAndForgetOvertakeCallsInFlight) {
  for (const char* how : {"lock", "forget"}) {
    SCOPED_TRACE(how);
    if (!loadAccount().exists) joinApproved();
    ASSERT_TRUE(call("gs.list"));
    const size_t n = seenCount();
    svc->delayMs(20000);
    auto f = post(4);
    ASSERT_TRUE(soon([&] { return seenCount() >= n + 4; })) << "the four calls reached the service";
    if (std::string(how) == "lock") app->lock();
    else ASSERT_TRUE(app->forget("DELETE"));
    expectAll(f, kLocked, 5s);  // well before the answers come
    EXPECT_TRUE(soon([&] { return svc->openConnections() == 0; })) << "the member's connection closed";
    svc->delayMs(0);
    if (std::string(how) == "lock") {
      ASSERT_TRUE(app->unlock(kPassword));
      auto r = call("gs.list");
      EXPECT_TRUE(r) << r.error();
    }
  }
}

// Calls that find no connection wait for one dial and share its outcome; a
// lock abandons the dial without waiting for it, and nothing dials later.
TEST_F(Limits, CallsShareOneDialThatLockAbandons) {
  LinkLimits l;
  l.dial = 2s;
  use(l);
  joinApproved();
  disconnect();
  svc->hangOnConnect(true);
  const int before = svc->connections();
  auto f = post(8);
  ASSERT_TRUE(soon([&] { return svc->connections() == before + 1; }));
  for (size_t i = 0; i < f.size(); ++i) {
    ASSERT_EQ(f[i].wait_for(l.dial * 3), std::future_status::ready) << "call " << i << " unsettled";
    auto r = f[i].get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("Server not reachable: ", 0), 0u) << r.error();
  }
  EXPECT_EQ(svc->connections(), before + 1) << "one dial for all eight";

  f = post(4);
  ASSERT_TRUE(soon([&] { return svc->connections() == before + 2; }));
  auto t0 = std::chrono::steady_clock::now();
  app->lock();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, l.dial) << "lock waited for the dial";
  expectAll(f, kLocked, l.dial / 2);
  svc->hangOnConnect(false);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(svc->connections(), before + 2) << "nothing dialled after the lock";
  ASSERT_TRUE(app->unlock(kPassword));
  auto r = call("gs.list");
  EXPECT_TRUE(r) << r.error();
}

// A command that never answers on a connection that is otherwise fine
// fails alone after the stall limit, in the member's language; the
// connection stays.
TEST_F(Limits, AStalledCallFailsAloneAndTheConnectionStays) {
  LinkLimits l;
  l.callIdle = 1s;
  use(l);
  joinApproved();
  ASSERT_TRUE(call("gs.list"));
  const int conns = svc->connections();
  svc->delayMs(4000);
  for (auto [code, want] : {std::pair{"en", "The server did not answer for 1 s – please try again"},
                            std::pair{"de", "Der Server hat 1 s lang nicht geantwortet – bitte noch einmal versuchen"}}) {
    ASSERT_TRUE(setLang(code));
    auto f = post(1);
    expectAll(f, want, l.callIdle * 3);
  }
  ASSERT_TRUE(setLang("en"));
  svc->delayMs(0);
  auto r = call("gs.list");
  EXPECT_TRUE(r) << r.error();
  EXPECT_EQ(svc->connections(), conns);
}

// A reply past the cap fails with its message; the connection goes on.
TEST_F(Limits, AReplyPastTheCapFailsAndTheConnectionGoesOn) {
  joinApproved();
  ASSERT_TRUE(call("gs.list"));
  const int conns = svc->connections();
  svc->rawOutput(std::string(kMaxReplyBytes + 1, 'x'));
  auto r = call("gs.list");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The server's answer is too big");
  svc->rawOutput("");
  r = call("gs.list");
  EXPECT_TRUE(r) << r.error();
  EXPECT_EQ(svc->connections(), conns);
}

// zandrel-sim as a process of its own, so that it can be paused (SIGSTOP)
// like a service whose machine hangs or whose network is gone without a
// reset.
class Paused : public Limits {
 protected:
  void SetUp() override {
    Limits::SetUp();
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 2);
      ::close(out[0]);
      ::execl(ZDL_BINARY_DIR "/zandrel-sim", "zandrel-sim", "--state", simState.path().c_str(), "--invite",
              "--auto-approve", "0", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* in = ::fdopen(out[0], "r");
    char line[4096];
    while (invitation.empty() && std::fgets(line, sizeof line, in)) {
      std::string s(line);
      if (s.rfind("ZDL1-", 0) == 0) invitation = s.substr(0, s.find_last_not_of("\r\n") + 1);
    }
    std::fclose(in);
    ASSERT_FALSE(invitation.empty()) << "zandrel-sim gave no invitation";
    auto rec = app->join(invitation, kPassword, kPassword);
    ASSERT_TRUE(rec) << rec.error();
    ASSERT_TRUE(soon([] { return bool(call("gs.list")); })) << "approved";
  }
  void TearDown() override {
    if (pid > 0) {
      ::kill(pid, SIGCONT);
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    Limits::TearDown();
  }
  void pause() { ASSERT_EQ(::kill(pid, SIGSTOP), 0); }
  void resume() { ASSERT_EQ(::kill(pid, SIGCONT), 0); }

  test::TempDir simState;
  pid_t pid = -1;
  std::string invitation;
};

// Keep-alives find a paused service: an idle connection closes, a call in
// flight fails with the lost-connection message, both within the limits;
// once the service runs again the next call dials anew.
TEST_F(Paused, KeepAlivesCloseASilentConnection) {
  LinkLimits l;
  l.keepAliveEvery = 500ms;
  l.keepAliveMisses = 2;
  use(l);
  const auto dead = l.keepAliveEvery * (1 + l.keepAliveMisses);
  ASSERT_TRUE(call("gs.list"));
  ASSERT_TRUE(connected());
  // A connection that answers its keep-alives stays, idle as it is.
  std::this_thread::sleep_for(dead * 2);
  EXPECT_TRUE(connected());

  pause();
  EXPECT_TRUE(soon([] { return !connected(); }, dead * 3)) << "the idle connection closed";
  resume();
  ASSERT_TRUE(call("gs.list"));

  pause();
  auto f = post(3);
  expectAll(f, kLost, dead * 3);
  resume();
  auto r = call("gs.list");
  EXPECT_TRUE(r) << r.error();
}

// A lock while the paused service holds calls and a dial: the lock returns
// at once, so do the calls, and nothing of the old key answers later.
TEST_F(Paused, LockDoesNotWaitForAPausedService) {
  ASSERT_TRUE(call("gs.list"));
  pause();
  auto inFlight = post(4);
  std::this_thread::sleep_for(200ms);
  auto t0 = std::chrono::steady_clock::now();
  app->lock();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, linkLimits().dial) << "lock waited";
  expectAll(inFlight, kLocked, 2s);

  // A dial under way (the paused service takes the TCP connection but does
  // not greet) is abandoned too.
  ASSERT_TRUE(app->unlock(kPassword));
  auto dialling = post(4);
  std::this_thread::sleep_for(300ms);
  t0 = std::chrono::steady_clock::now();
  app->lock();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, linkLimits().dial) << "lock waited for the dial";
  expectAll(dialling, kLocked, 2s);
  resume();
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(connected());
  ASSERT_TRUE(app->unlock(kPassword));
  auto r = call("gs.list");
  EXPECT_TRUE(r) << r.error();
}

}  // namespace
}  // namespace zdl
#endif
