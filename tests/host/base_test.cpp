#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "base.h"
#include "testutil.h"

namespace zdl {
namespace fs = std::filesystem;

TEST(Base, RootForFindsTheBaseFolder) {
  test::TempDir t;
  fs::create_directories(t / "inst/App/0.15.0");
  fs::create_directories(t / "inst/app/0.16.0");
  fs::create_directories(t / "plain");
  fs::create_directories(t / "env");
  struct Case {
    const char* env;  // nullptr: unset
    std::string exe, want;
  } cases[] = {
      {nullptr, t / "inst/App/0.15.0/Zandrel-App", t / "inst"},
      {nullptr, t / "inst/app/0.16.0/Zandrel-App", t / "inst"},  // "App" in any case
      {nullptr, t / "plain/Zandrel", t / "plain"},                // directly in the base folder
      {"/no/such/folder", t / "plain/Zandrel", t / "plain"},      // a missing ZDL_BASE is ignored
      {"", t / "plain/Zandrel", t / "plain"},
      {nullptr, t / "inst/App/Zandrel", t / "inst/App"},          // App itself is no version folder's parent
  };
  for (const auto& c : cases) {
    test::setEnv("ZDL_BASE", c.env);
    EXPECT_EQ(rootFor(c.exe), c.want) << c.exe << " env=" << (c.env ? c.env : "(unset)");
  }
  test::setEnv("ZDL_BASE", (t / "env").c_str());
  EXPECT_EQ(rootFor(t / "inst/App/0.15.0/Zandrel-App"), t / "env");
  test::setEnv("ZDL_BASE", nullptr);
}

TEST(Base, DataDirJoinsBelowTheBase) {
  setBase("/srv/z");
  EXPECT_EQ(dataDir(), "/srv/z/data");
  EXPECT_EQ(dataDir({"logs", "crash.txt"}), "/srv/z/data/logs/crash.txt");
}

TEST(Base, WriteFileAtomicReplacesWithMode0600) {
  test::TempDir t;
  const std::string p = t / "f.json";
  ASSERT_TRUE(writeFileAtomic(p, "one").ok());
  ASSERT_TRUE(writeFileAtomic(p, "two").ok());
  EXPECT_EQ(test::slurp(p), "two");
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(p + ".tmp"));
}

TEST(Base, FailedRenameLeavesTheOldFileUntouched) {
  test::TempDir t;
  // The target is a non-empty folder: the rename fails after the sibling was written.
  const std::string p = t / "target";
  fs::create_directories(p + "/inside");
  auto st = writeFileAtomic(p, "new");
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("rename"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(p + "/inside"));
  EXPECT_EQ(test::slurp(p + ".tmp"), "new");
}

TEST(Base, WriteFileAtomicFailsInAFolderThatCannotBeWritten) {
  test::TempDir t;
  // A file where the folder should be stops root as well.
  ASSERT_TRUE(writeFileAtomic(t / "file", "x").ok());
  auto st = writeFileAtomic(t / "file/x", "y");
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("Not a directory"), std::string::npos) << st.error();
#ifdef _WIN32
  return;  // folder modes are access rights there
#else
  if (::geteuid() == 0) return;  // root writes into read-only folders
#endif
  fs::permissions(t.path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(writeFileAtomic(t / "x", "y").ok());
}

TEST(Base, MakeDirsCreatesParentsWithMode0700) {
  test::TempDir t;
  ASSERT_TRUE(makeDirs(t / "a/b/c", 0700).ok());
  struct stat st {};
  ASSERT_EQ(::stat((t / "a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(makeDirs(t / "a/b/c", 0700).ok());  // existing is fine
  ASSERT_TRUE(writeFileAtomic(t / "file", "x").ok());
  EXPECT_FALSE(makeDirs(t / "file/sub", 0700).ok());
}

}  // namespace zdl
