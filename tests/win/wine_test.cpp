// The host as a Windows program against the native zandrel-sim, run under
// wine by tests/win/run.sh, which starts the service and hands over its
// invitation (ZDL_SIM_INVITE) and the folders to work in. The cases build on
// each other in the order written: join, unlock, calls, downloads, update.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "account.h"
#include "app.h"
#include "base.h"
#include "conn.h"
#include "files.h"
#include "i18n.h"
#include "layout.h"
#include "link_limits.h"
#include "platform/desktop.h"
#include "platform/os.h"
#include "update.h"

namespace fs = std::filesystem;
using namespace zdl;

namespace {

std::string env(const char* name) {
  const wchar_t* w = _wgetenv(os::pathOf(name).wstring().c_str());
  return w ? os::utf8Of(fs::path(w)) : "";
}

App* app() {
  static App* a = [] {
    // wine sets USERPROFILE for its own user: the test's home comes through
    // a variable of its own.
    _wputenv_s(L"USERPROFILE", os::pathOf(env("ZDL_TEST_HOME")).wstring().c_str());
    setBase(env("ZDL_TEST_BASE"));
    (void)setLang("en");
    return newApp(nullptr);
  }();
  return a;
}

std::string slurp(const std::string& path) {
  auto r = readFile(path);
  return r ? *r : "<missing>";
}

const char* const kPassword = "correct horse ünïcode";

}  // namespace

TEST(Wine, JoinCallLockAndUnlockAfterTwoWrites) {
  const std::string inv = env("ZDL_SIM_INVITE");
  ASSERT_FALSE(inv.empty()) << "run through tests/win/run.sh";
  auto rec = app()->join(inv, kPassword, kPassword);
  ASSERT_TRUE(rec) << rec.error();
  // account.json is in place, and as on Linux without a carriage return.
  const std::string account = slurp(dataDir({"account.json"}));
  EXPECT_EQ(account.find('\r'), std::string::npos);
  EXPECT_NE(account.find("\n  \""), std::string::npos) << account;

  // The operator approves at once: the list comes.
  Result<RawJson> list = fail("not asked");
  for (int i = 0; i < 50 && !list; ++i) {
    list = app()->call("gs.list", RawJson{"{}"});
    if (!list) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(list) << list.error();
  EXPECT_NE(list->text.find("\"valheim-main\""), std::string::npos) << list->text.substr(0, 300);

  // The settings and the account are written again over the files that are
  // there (a rename over an existing file).
  ASSERT_TRUE(setLang("de"));
  ASSERT_TRUE(setLang("en"));
  app()->lock();
  EXPECT_FALSE(app()->call("gs.list", RawJson{"{}"}));
  ASSERT_TRUE(app()->unlock(kPassword));
  const Account acc = loadAccount().account;
  ASSERT_TRUE(saveAccount(acc));
  ASSERT_TRUE(saveAccount(acc));
  EXPECT_FALSE(os::exists(dataDir({"account.json.tmp"})));
  app()->lock();
  EXPECT_FALSE(app()->unlock("wrong password"));
  ASSERT_TRUE(app()->unlock(kPassword));
  auto again = app()->call("gs.list", RawJson{"{}"});
  ASSERT_TRUE(again) << again.error();
}

// The link counts the service's silence itself on Windows (the kernel does
// not say): a connection that answers its keep-alives stays, a paused service
// fails the call in flight with the lost-connection message, and the next
// call after it runs again dials anew. run.sh pauses the service on request.
TEST(Wine, KeepAlivesFindAPausedService) {
  const std::string ctl = env("ZDL_TEST_CONTROL");
  if (ctl.empty()) GTEST_SKIP() << "run.sh pauses the service: ZDL_TEST_CONTROL";
  auto ask = [&](const char* what, const char* done) {
    std::ofstream(os::pathOf(ctl) / what) << "1";
    const std::string mark = os::utf8Of(os::pathOf(ctl) / done);
    for (int i = 0; i < 200 && !os::exists(mark); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(os::exists(mark)) << what;
    os::removeFile(mark);
  };
  const LinkLimits saved = linkLimits();
  LinkLimits l = saved;
  l.keepAliveEvery = std::chrono::milliseconds(500);
  l.keepAliveMisses = 2;
  setLinkLimits(l);
  const auto dead = l.keepAliveEvery * (1 + l.keepAliveMisses);
  app()->lock();  // the next call dials a connection under these limits
  ASSERT_TRUE(app()->unlock(kPassword));
  ASSERT_TRUE(app()->call("gs.list", RawJson{"{}"}));
  std::this_thread::sleep_for(dead * 2);
  auto idle = app()->call("gs.list", RawJson{"{}"});
  EXPECT_TRUE(idle) << "a connection that answers its keep-alives stays: " << idle.error();

  ask("pause", "paused");
  const auto t0 = std::chrono::steady_clock::now();
  auto lost = app()->call("gs.list", RawJson{"{}"});
  const auto took = std::chrono::steady_clock::now() - t0;
  ask("resume", "resumed");
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error(), "Lost the connection to the server");
  EXPECT_LT(took, dead * 3) << "the silence was noticed late";
  auto again = app()->call("gs.list", RawJson{"{}"});
  EXPECT_TRUE(again) << again.error();
  setLinkLimits(saved);
}

TEST(Wine, DownloadKeepsNamesOutsideAsciiAndNumbersTheSecond) {
  const std::string name = "jürgen ünïcode 😀.txt";
  Json put = {{"id", "valheim-main"}, {"path", name}, {"text", "grüße\n"}};
  auto wrote = app()->call("gs.files.write", RawJson{put.dump()});
  ASSERT_TRUE(wrote) << wrote.error();

  // USERPROFILE names the home folder; the root is Downloads\Zandrel in it.
  const std::string home = env("USERPROFILE");
  ASSERT_FALSE(home.empty());
  const std::string root = downloadRoot();
  EXPECT_EQ(root, os::utf8Of(os::pathOf(home) / "Downloads" / "Zandrel"));
  FileHost h = fileHost(nullptr);
  auto first = fileDownload(h, "valheim-main", name);
  ASSERT_TRUE(first) << first.error();
  auto second = fileDownload(h, "valheim-main", name);
  ASSERT_TRUE(second) << second.error();
  const fs::path dir = os::pathOf(root) / "valheim-main";
  EXPECT_EQ(*first, os::utf8Of(dir / os::pathOf(name)));
  EXPECT_EQ(*second, os::utf8Of(dir / os::pathOf("jürgen ünïcode 😀 (2).txt")));
  // The wide listing of the folder sees the names as they were sent.
  int seen = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = os::utf8Of(e.path().filename());
    seen += n == name || n == "jürgen ünïcode 😀 (2).txt";
  }
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(slurp(*second), "grüße\n");
}

TEST(Wine, PageInputNeverWritesOutsideTheDownloadFolder) {
  FileHost h = fileHost(nullptr);
  const fs::path dir = os::pathOf(h.root) / "valheim-main";
  // Windows' own path forms in a remote path all end up as one name in the
  // server's folder (or are refused by the service).
  for (const std::string remote : {"C:\\Windows\\win.ini", "..\\..\\escape.txt", "\\\\server\\share\\x.txt",
                                   "CON", "nul.txt", "trail. . ", "a/b\\..\\..\\c.txt"}) {
    const std::string name = saveName(remote);
    EXPECT_EQ(name.find_first_of("\\/:"), std::string::npos) << remote;
    auto free = freeName(os::utf8Of(dir), remote);
    ASSERT_TRUE(free) << remote;
    EXPECT_EQ(os::pathOf(*free).parent_path(), dir) << remote;
  }
  EXPECT_EQ(saveName("CON"), "_CON");
  EXPECT_EQ(saveName("nul.txt"), "_nul.txt");
  // Showing a file: only inside the download root, whatever the separators.
  static std::string shown;
  filesdetail::showFn = [](const std::string& f) -> Status {
    shown = f;
    return {};
  };
  EXPECT_TRUE(showFile(h.root, h.root + "\\valheim-main\\x.txt"));
  EXPECT_FALSE(showFile(h.root, h.root + "\\..\\..\\Windows\\x.txt"));
  EXPECT_FALSE(showFile(h.root, "C:\\Windows\\win.ini"));
  EXPECT_FALSE(showFile(h.root, "x.txt"));
  filesdetail::showFn = platform::showFile;
}

TEST(Wine, ClipboardTakesUnicodeText) {
  const std::string text = env("ZDL_CLIP_TEXT");
  if (text.empty()) GTEST_SKIP() << "run.sh reads the clipboard back: ZDL_CLIP_TEXT";
  ASSERT_TRUE(platform::clipboardWrite(text));
  // The X side reads it while this program still lives.
  std::this_thread::sleep_for(std::chrono::seconds(std::stoi(env("ZDL_CLIP_HOLD").empty() ? "0" : env("ZDL_CLIP_HOLD"))));
}

TEST(Wine, SelfUpdateInstallsBesideAndRestartsThroughTheStarter) {
  // The base folder is an installed layout as the setup program leaves it
  // (Zandrel.exe, App\0.15.0\Zandrel-App.exe), this program standing in for
  // the running version.
  const std::string layout = baseDir();
  if (!os::isFile(os::utf8Of(os::pathOf(layout) / kStarterName))) GTEST_SKIP() << "run.sh lays out the base folder";
  UpdateHost h = updateHost(nullptr);
  h.installed = [] { return true; };
  auto st = updateRun(h);
  ASSERT_TRUE(st) << st.error();
  const std::string next = env("ZDL_NEXT_VERSION");
  EXPECT_TRUE(os::isFile(os::utf8Of(os::pathOf(layout) / "App" / next / kAppExeName)));
  // cmd.exe waits about three seconds, then the starter starts the newest
  // version, which writes down that it ran.
  const std::string mark = os::utf8Of(os::pathOf(layout) / "started.txt");
  for (int i = 0; i < 150 && !os::isFile(mark); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(os::isFile(mark)) << "the new version did not start";
  const std::string started = slurp(mark);
  EXPECT_NE(started.find(os::utf8Of(os::pathOf("App") / next / kAppExeName)), std::string::npos) << started;
}
