// Unlocking costs one bcrypt-pbkdf of 16 rounds. The floor is OpenSSH's own
// `ssh-keygen -y` opening the same key file in the same run (its process
// start included, which is small against the key derivation). Runs alternate
// so both see the same machine load; the best of each is compared.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "account.h"

using namespace zdl;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

bool sshKeygenOpens(const std::string& file, const std::string& pw) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execlp("ssh-keygen", "ssh-keygen", "-y", "-P", pw.c_str(), "-f", file.c_str(), (char*)nullptr);
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

}  // namespace

int main() {
  const std::string pw = "bench password";
  auto made = newKey(pw);
  if (!made) {
    std::fprintf(stderr, "newKey: %s\n", made.error().c_str());
    return 1;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "zdl-bench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) return 1;
  const std::string file = dir + "/key";
  {
    std::ofstream(file) << made->key;
  }
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  Account acc;
  acc.key = made->key;

  const int runs = 7;
  double ours = 1e9, theirs = 1e9;
  bool ok = true;
  for (int i = 0; i < runs && ok; ++i) {
    auto t0 = Clock::now();
    ok = sshKeygenOpens(file, pw);
    auto t1 = Clock::now();
    ok = ok && unlock(acc, pw).ok();
    auto t2 = Clock::now();
    theirs = std::min(theirs, seconds(t1 - t0));
    ours = std::min(ours, seconds(t2 - t1));
  }
  std::filesystem::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "unlock bench: a run failed to open the key\n");
    return 1;
  }
  const double ratio = ours / theirs;
  const double target = 1.10;
  std::printf("unlock (bcrypt-pbkdf, 16 rounds)  best of %d\n", runs);
  std::printf("  ssh-keygen -y (floor)  %8.1f ms\n", theirs * 1e3);
  std::printf("  unlock                 %8.1f ms\n", ours * 1e3);
  std::printf("  ratio                  %8.2fx   (target <= %.2fx) %s\n", ratio, target,
              ratio <= target ? "ok" : "OVER TARGET");
  return ratio <= target ? 0 : 1;
}
