#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "failrename.h"
#include "layout.h"
#include "testutil.h"

namespace zdl {
namespace fs = std::filesystem;

namespace {

void put(const std::string& path, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(fs::path(path).parent_path());
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  fs::permissions(path, mode);
}

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

using test::FailRenameOf;

// Files grow no larger than `bytes` while it lives, as on a full disk: a
// longer write fails with EFBIG (the signal is ignored meanwhile).
struct FileSizeLimit {
  rlimit before{};
  void (*handler)(int);
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before);
    handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{bytes, before.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
  }
};

}  // namespace

TEST(Layout, VersionOrder) {
  struct Case {
    const char *a, *b;
    bool less;
  } cases[] = {
      {"0.9.0", "0.15.0", true},    {"0.15.0", "0.9.0", false},
      {"1.2", "1.2.0", false},      {"1.2.0", "1.2", false},     // missing parts count as empty
      {"1.2.3.9", "1.2.3", false},  {"1.2.3", "1.2.3.9", false},  // only three parts count
      {"1.2.10", "1.2.3-rc1", true}, {"1.2.3-rc1", "1.2.10", false},  // 3-rc1 reads 31
      {"1.99.99", "2", true},       {"2", "1.99.99", false},
      {"v2", "1.9", false},         {"1.9", "v2", true},          // letters are skipped
      {"", "0.0.1", true},          {"", "", false},
      {"0.15.0", "0.15.0", false},  {"00.015.0", "0.15.0", false},  // leading zeros
      // longer than any machine integer: still compared as numbers
      {"0.99999999999999999999999", "0.100000000000000000000000", true},
      {"0.100000000000000000000000", "0.99999999999999999999999", false},
  };
  for (const auto& c : cases) EXPECT_EQ(verLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(Layout, VersionNamesThatMayBecomeFolders) {
  for (const char* ok : {"0.16.0", "1.2.3-rc1", "2024_1+build.7"}) EXPECT_TRUE(versionNameOk(ok)) << ok;
  for (const char* bad : {"", ".", "..", "../0.16.0", "0.16/../../x", "/tmp/x", ".hidden", "0.16.0.part",
                          "0.16 0", "0.16\n", "a\\b"})
    EXPECT_FALSE(versionNameOk(bad)) << bad;
}

TEST(Layout, InstalledLayoutNeedsAppParentAndStarter) {
  test::TempDir t;
  put(t / "inst/App/0.15.0/Zandrel-App", "app", fs::perms(0755));
  put(t / "inst/Zandrel", "starter", fs::perms(0755));
  put(t / "upper/APP/0.15.0/Zandrel-App", "app", fs::perms(0755));
  put(t / "upper/Zandrel", "starter", fs::perms(0755));
  put(t / "bare/App/0.15.0/Zandrel-App", "app", fs::perms(0755));  // no starter
  put(t / "flat/Zandrel-App", "app", fs::perms(0755));
  put(t / "flat/Zandrel", "starter", fs::perms(0755));
  fs::create_directories(t / "dirstarter/App/1/");
  put(t / "dirstarter/App/1/Zandrel-App", "app");
  fs::create_directories(t / "dirstarter/Zandrel");  // a folder, not the starter
  fs::create_directories(t / "links");
  fs::create_symlink(t / "inst/App/0.15.0/Zandrel-App", t / "links/zandrel");
  struct Case {
    std::string exe, base;
    bool want;
  } cases[] = {
      {t / "inst/App/0.15.0/Zandrel-App", t / "inst", true},
      {t / "upper/APP/0.15.0/Zandrel-App", t / "upper", true},  // "App" in any case
      {t / "bare/App/0.15.0/Zandrel-App", t / "bare", false},    // starter missing
      {t / "flat/Zandrel-App", t / "flat", false},                // directly in the base folder
      {t / "dirstarter/App/1/Zandrel-App", t / "dirstarter", false},
      {t / "links/zandrel", t / "inst", true},                    // links are resolved
      {"", t / "inst", false},
  };
  for (const auto& c : cases) EXPECT_EQ(installedLayoutFor(c.exe, c.base), c.want) << c.exe;
}

TEST(Layout, CleanUpKeepsRunningNewerAndNewestOlder) {
  test::TempDir t;
  for (const char* v : {"0.13.0", "0.14.0", "0.14.2", "0.15.0", "0.16.0", "0.16.0.part", ".part"})
    put(t / ("App/" + std::string(v) + "/Zandrel-App"), "x");
  put(t / "App/notes.part", "a file, not an install");
  put(t / "App/0.1.0", "a file named like a version");
  put(t / "Zandrel", "starter");
  put(t / "Zandrel.old", "previous starter");
  put(t / "Zandrel.new", "half a starter");  // a replacement that was cut short
  cleanVersionsIn(t.path(), "0.15.0");
  EXPECT_EQ(entries(t / "App"),
            (std::set<std::string>{"0.14.2", "0.15.0", "0.16.0", "notes.part", "0.1.0"}));
  EXPECT_FALSE(fs::exists(t / "Zandrel.old"));
  EXPECT_FALSE(fs::exists(t / "Zandrel.new"));
  EXPECT_TRUE(fs::exists(t / "Zandrel"));
}

TEST(Layout, CleanUpCases) {
  struct Case {
    std::vector<std::string> folders;
    std::string running;
    std::set<std::string> keep;
  } cases[] = {
      {{"0.14.0"}, "0.15.0", {"0.14.0"}},                           // the only older one stays
      {{"0.15.0", "0.16.0", "1.0"}, "0.15.0", {"0.15.0", "0.16.0", "1.0"}},
      {{"0.15", "0.15.0", "0.14.9"}, "0.15.0", {"0.15", "0.15.0", "0.14.9"}},  // equal to running: kept
      {{"0.9.0", "0.10.0", "0.15.0"}, "0.15.0", {"0.10.0", "0.15.0"}},       // numbers, not text order
      {{"0.16.0.part", "0.16.0"}, "0.16.0", {"0.16.0"}},
  };
  for (const auto& c : cases) {
    test::TempDir t;
    for (const auto& f : c.folders) fs::create_directories(t / ("App/" + f));
    cleanVersionsIn(t.path(), c.running);
    EXPECT_EQ(entries(t / "App"), c.keep) << "running " << c.running;
  }
  test::TempDir none;  // no App folder: nothing happens, nothing fails
  cleanVersionsIn(none.path(), "0.15.0");
  EXPECT_TRUE(entries(none.path()).empty());
}

TEST(Layout, InstallVersionWritesThroughPartAndReplaces) {
  test::BaseDir b;
  put(b / "App/0.16.0.part/junk", "left by an interrupted install");
  ASSERT_TRUE(installVersion("0.16.0", "first").ok());
  EXPECT_EQ(test::slurp(b / "App/0.16.0/Zandrel-App"), "first");
  EXPECT_FALSE(fs::exists(b / "App/0.16.0.part"));
  EXPECT_TRUE((fs::status(b / "App/0.16.0/Zandrel-App").permissions() & fs::perms::owner_exec) != fs::perms::none);

  put(b / "App/0.16.0/extra", "from the first install");
  ASSERT_TRUE(installVersion("0.16.0", "second").ok());  // a reinstall replaces the folder
  EXPECT_EQ(entries(b / "App/0.16.0"), std::set<std::string>{"Zandrel-App"});
  EXPECT_EQ(test::slurp(b / "App/0.16.0/Zandrel-App"), "second");
}

TEST(Layout, InstallVersionFailuresLeaveNothingUnderTheFinalName) {
  {  // the last rename fails: only the ".part" folder remains, for the next start to remove
    test::BaseDir b;
    FailRenameOf f(b / "App/0.16.0.part");
    auto st = installVersion("0.16.0", "bytes");
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().find(std::strerror(EACCES)), std::string::npos) << st.error();
    EXPECT_FALSE(fs::exists(b / "App/0.16.0"));
  }
  {  // "App" is a file: the folder cannot be made
    test::BaseDir b;
    put(b / "App", "not a folder");
    EXPECT_FALSE(installVersion("0.16.0", "bytes").ok());
    EXPECT_EQ(test::slurp(b / "App"), "not a folder");
  }
  {  // a version text that would leave "App" is refused before anything is written
    test::BaseDir b;
    fs::create_directories(b / "App");
    for (const char* v : {"../escaped", "..", "0.16.0.part", ""}) EXPECT_FALSE(installVersion(v, "bytes").ok()) << v;
    EXPECT_EQ(entries(b.path()), std::set<std::string>{"App"});
    EXPECT_TRUE(entries(b / "App").empty());
  }
}

TEST(Layout, ReplaceStarter) {
  {  // the usual case: the previous starter stays as ".old"
    test::BaseDir b;
    put(b / "Zandrel", "old starter", fs::perms(0755));
    ASSERT_TRUE(replaceStarter("new starter").ok());
    EXPECT_EQ(test::slurp(b / "Zandrel"), "new starter");
    EXPECT_EQ(test::slurp(b / "Zandrel.old"), "old starter");
    EXPECT_FALSE(fs::exists(b / "Zandrel.new"));
    EXPECT_TRUE((fs::status(b / "Zandrel").permissions() & fs::perms::owner_exec) != fs::perms::none);
  }
  {  // no starter yet
    test::BaseDir b;
    ASSERT_TRUE(replaceStarter("new starter").ok());
    EXPECT_EQ(test::slurp(b / "Zandrel"), "new starter");
  }
  {  // the new one cannot take the name: the previous starter is restored
    test::BaseDir b;
    put(b / "Zandrel", "old starter", fs::perms(0755));
    put(b / "Zandrel.old", "older starter");
    FailRenameOf f(b / "Zandrel.new");
    ASSERT_FALSE(replaceStarter("new starter").ok());
    EXPECT_EQ(test::slurp(b / "Zandrel"), "old starter");
  }
  {  // the disk fills while the new one is written: no half starter is left anywhere
    test::BaseDir b;
    put(b / "Zandrel", "old starter", fs::perms(0755));
    {
      FileSizeLimit full(4096);
      ASSERT_FALSE(replaceStarter(std::string(100000, 'x')).ok());
    }
    EXPECT_EQ(test::slurp(b / "Zandrel"), "old starter");
    EXPECT_EQ(entries(b.path()), std::set<std::string>{"Zandrel"});
  }
  {  // the previous one cannot be moved aside: it stays, the new bytes are removed
    test::BaseDir b;
    put(b / "Zandrel", "old starter", fs::perms(0755));
    FailRenameOf f(b / "Zandrel");
    ASSERT_FALSE(replaceStarter("new starter").ok());
    EXPECT_EQ(test::slurp(b / "Zandrel"), "old starter");
    EXPECT_FALSE(fs::exists(b / "Zandrel.new"));
  }
}

TEST(Layout, FileSum) {
  test::TempDir t;
  put(t / "abc", "abc");
  put(t / "empty", "");
  EXPECT_EQ(fileSum(t / "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(fileSum(t / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256Hex("abc"), fileSum(t / "abc"));
  EXPECT_EQ(fileSum(t / "missing"), "");
  EXPECT_EQ(fileSum(t.path()), "");  // a folder cannot be read as a file
}

TEST(Layout, NewestCompleteVersion) {
  test::TempDir t;
  for (const char* v : {"0.9.0", "0.15.0", "0.10.0"}) put(t / ("App/" + std::string(v) + "/Zandrel-App"), "x");
  put(t / "App/0.16.0.part/Zandrel-App", "x");  // being written
  fs::create_directories(t / "App/0.17.0");     // no application inside
  put(t / "App/9.9.9", "a file");
  EXPECT_EQ(newestVersion(t / "App"), "0.15.0");
  EXPECT_EQ(newestVersion(t / "missing"), "");
}

// The starter itself: a fake installation whose "applications" are shell
// scripts that report which version ran, where, and with which arguments.
TEST(Starter, StartsTheNewestCompleteVersion) {
  const std::string starter = std::string(ZDL_BINARY_DIR) + "/starter/Zandrel";
  ASSERT_TRUE(fs::exists(starter)) << starter;
  test::TempDir t;
  const std::string base = t / "Zandrel install";
  fs::create_directories(base);
  fs::copy_file(starter, base + "/Zandrel");
  const std::string script =
      "#!/bin/sh\n"
      "printf '%s|%s' \"$(basename \"$(dirname \"$0\")\")\" \"$PWD\"\n"
      "for a in \"$@\"; do printf '|%s' \"$a\"; done\n";
  for (const char* v : {"0.9.0", "0.15.0", "0.16.0.part"})
    put(base + "/App/" + v + "/Zandrel-App", script, fs::perms(0755));
  fs::create_directories(base + "/App/0.17.0");  // incomplete: no application

  auto run = [&](const std::string& args, int* status) {
    std::string cmd = "cd / && env -u DISPLAY -u WAYLAND_DISPLAY LANG=C '" + base + "/Zandrel' " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    *status = ::pclose(p);
    return out;
  };
  int status = 0;
  EXPECT_EQ(run("'a b' c ''", &status), "0.15.0|" + base + "|a b|c|");
  EXPECT_EQ(status, 0);

  fs::remove_all(base + "/App");
  fs::create_directories(base + "/App/0.16.0.part");
  std::string out = run("", &status);
  EXPECT_NE(out.find("No version of Zandrel is installed"), std::string::npos) << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

}  // namespace zdl
