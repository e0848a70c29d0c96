#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/desktop.h"
#include "testutil.h"

namespace zdl {
namespace fs = std::filesystem;

// The restart starts the program again in its own folder, without arguments,
// in a process that does not inherit this one's open files.
TEST(Restart, StartsTheExecutableInItsFolderLater) {
  test::TempDir t;
  const std::string dir = t / "folder with blanks";
  fs::create_directories(dir);
  const std::string exe = dir + "/Zandrel";
  const std::string out = t / "ran.txt";
  {
    std::ofstream s(exe);
    s << "#!/bin/sh\n"
      << "{ echo \"$PWD\"; echo \"$#\"; ls /proc/$$/fd | tr '\\n' ' '; echo; } > '" << out << ".tmp'\n"
      << "mv '" << out << ".tmp' '" << out << "'\n";
  }
  fs::permissions(exe, fs::perms(0755));
  // Not close-on-exec, and at a number no shell uses for itself: must not
  // reach the new process.
  int opened = ::open(exe.c_str(), O_RDONLY);
  const int leak = 777;
  ASSERT_EQ(::dup2(opened, leak), leak);
  ::close(opened);

  ASSERT_TRUE(platform::restart(exe).ok());
  ::close(leak);
  for (int i = 0; i < 200 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(out);
  std::string cwd, argc, fds;
  std::getline(in, cwd);
  std::getline(in, argc);
  std::getline(in, fds);
  EXPECT_EQ(cwd, dir);
  EXPECT_EQ(argc, "0");
  std::istringstream fdList(fds);
  for (std::string fd; fdList >> fd;) EXPECT_NE(fd, std::to_string(leak)) << "inherited: " << fds;
}

TEST(Restart, FailsForAMissingFolder) {
  test::TempDir t;
  auto st = platform::restart(t / "gone/Zandrel");
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("gone"), std::string::npos) << st.error();
  EXPECT_FALSE(platform::restart("").ok());
}

}  // namespace zdl
