// Desktop services on Linux that need no toolkit.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base.h"

#include "platform/desktop.h"

namespace zdl::platform {

std::string executablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, size_t(n));
}

bool systemIsGerman() {
  // The first of LC_ALL, LC_MESSAGES, LANG that is set decides; its language
  // part is what stands before "_", "." or "@".
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string s(v);
    return s.substr(0, s.find_first_of("_.@")) == "de";
  }
  return false;
}

bool haveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

std::string downloadsDir() {
  const char* h = std::getenv("HOME");
  if (!h || !*h) return "";
  const std::string home = h;
  const char* x = std::getenv("XDG_CONFIG_HOME");
  const std::string config = x && *x == '/' ? std::string(x) : home + "/.config";
  // user-dirs.dirs holds lines like XDG_DOWNLOAD_DIR="$HOME/Downloads"; a
  // value of the home folder itself means the folder is switched off.
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOWNLOAD_DIR=\"";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    size_t end = line.find('"', key.size());
    if (end == std::string::npos) break;
    std::string v = line.substr(key.size(), end - key.size());
    if (v.compare(0, 5, "$HOME") == 0) v = home + v.substr(5);
    while (v.size() > 1 && v.back() == '/') v.pop_back();
    if (v.empty() || v[0] != '/' || v == home) break;
    return v;
  }
  return home + "/Downloads";
}

namespace {
// Closes every descriptor from `from` up, but `keep`. Runs in a child between
// fork and exec, so only system calls.
void closeFrom(int from, int keep) {
  auto closeRange = [](unsigned lo, unsigned hi) {
    if (lo > hi) return;
    if (::close_range(lo, hi, 0) == 0) return;
    long max = ::sysconf(_SC_OPEN_MAX);
    for (long fd = lo; fd <= (max > 0 ? max : 1024) && fd <= long(hi); ++fd) ::close(int(fd));
  };
  closeRange(unsigned(from), unsigned(keep - 1));
  closeRange(unsigned(keep + 1), ~0u);
}
}  // namespace

Status restart(const std::string& exe) {
  const auto [args, env] = restartArgs();
  const size_t slash = exe.find_last_of('/');
  if (slash == std::string::npos) return fail(exe + ": " + sysError(ENOENT));
  const std::string dir = slash == 0 ? "/" : exe.substr(0, slash);
  // The shell waits while this program quits, then replaces itself with the
  // new one. The path travels as $0, never inside the script's text.
  // Everything is prepared before the fork: the child only makes system calls.
  std::vector<const char*> argv = {"sh", "-c", "sleep 3; exec \"$0\" \"$@\"", exe.c_str()};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  std::vector<const char*> envp;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const auto& x : env) {
      size_t eq = x.find('=');
      if (std::string_view(*e).substr(0, eq + 1) == std::string_view(x).substr(0, eq + 1)) replaced = true;
    }
    if (!replaced) envp.push_back(*e);
  }
  for (const auto& x : env) envp.push_back(x.c_str());
  envp.push_back(nullptr);
  int report[2];  // carries errno when the shell could not be started
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(sysError(errno));
  pid_t child = ::fork();
  if (child < 0) {
    int e = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(sysError(e));
  }
  if (child == 0) {
    // A session of its own and a second fork: the shell is adopted by init,
    // so it neither waits for this program nor ends with it.
    ::setsid();
    pid_t grand = ::fork();
    if (grand != 0) ::_exit(grand < 0 ? 1 : 0);
    int err = 0;
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0 && devnull != 0) ::dup2(devnull, 0);
    // This program's sockets and files must not live on in the new one.
    closeFrom(3, report[1]);
    if (::chdir(dir.c_str()) != 0) err = errno;
    else {
      ::execve("/bin/sh", const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp.data()));
      err = errno;
    }
    ssize_t n = ::write(report[1], &err, sizeof err);
    (void)n;
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (n == ssize_t(sizeof err)) return fail(dir + ": " + sysError(err));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return fail(sysError(EAGAIN));
  return {};
}

}  // namespace zdl::platform
