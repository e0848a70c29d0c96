// The system seam on Linux (POSIX): paths are bytes, UTF-8 by convention.
#include "platform/os.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zdl::os {

// Wraps Linux system calls under two failure conventions: opening, reading, writing and plain
// renaming pass on -1 and leave the code in errno, while syncing, closing, removing and making
// folders return the code itself. Wake owns one eventfd, which signal raises and drain resets.
// Stack traces take two steps: captureStack stores bare addresses, and describeStack later turns
// them into text, which allocates memory.
const char* const kStarterName = "Zandrel";
const char* const kAppExeName = "Zandrel-App";

std::filesystem::path pathOf(const std::string& utf8) { return std::filesystem::path(utf8); }
std::string utf8Of(const std::filesystem::path& p) { return p.string(); }

int openFile(const std::string& path, Open how, unsigned mode) {
  // Set in the open itself, so a fork and exec on another thread cannot slip in between and
  // inherit the descriptor.
  int flags = O_CLOEXEC;
  switch (how) {
    case Open::Read: flags |= O_RDONLY; break;
    case Open::Truncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Open::Exclusive: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case Open::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
  }
  return ::open(path.c_str(), flags, mode);
}

long long readFd(int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); }
long long writeFd(int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); }
int syncFd(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }
int closeFd(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int rename(const char* from, const char* to) { return ::rename(from, to); }

int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only a missing feature leads to the fallback; EEXIST and other real failures return here.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a hard link never replaces either.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

int removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
int makeDir(const std::string& path, unsigned mode) { return ::mkdir(path.c_str(), mode) == 0 ? 0 : errno; }

bool exists(const std::string& path) {
  struct stat st {};
  // Only ENOENT counts as absent: a path that cannot be looked up, for instance with EACCES, is
  // reported as existing.
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}
bool isDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool isFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string fileStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  std::string out;
  // The change time moves even when a program sets the modification time back, and the nanoseconds
  // separate writes within one second.
  for (long long v : {(long long)st.st_dev, (long long)st.st_ino, (long long)st.st_size, (long long)st.st_mtim.tv_sec,
                      (long long)st.st_mtim.tv_nsec, (long long)st.st_ctim.tv_sec, (long long)st.st_ctim.tv_nsec})
    out += std::to_string(v) + ' ';
  return out;
}

std::string realPath(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return "";
  std::string out = r;
  std::free(r);
  return out;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::vector<std::string> arguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

int runInstead(const std::string& exe, const std::vector<std::string>& args, const std::string& dir) {
  // Comes before the exec, so a relative `exe` is resolved against `dir`; if the exec fails, the
  // working folder stays changed.
  if (::chdir(dir.c_str()) != 0) return errno;
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(exe.c_str(), argv.data());
  return errno;
}

std::tm localTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string errorText(int err) { return std::strerror(err); }

// Non-blocking, so a drain with nothing pending returns at once.
Wake::Wake() { h_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
Wake::~Wake() {
  if (h_ >= 0) ::close(int(h_));
}
bool Wake::ok() const { return h_ >= 0; }
std::intptr_t Wake::fd() const { return h_; }
void Wake::signal() const {
  // An eventfd adds up what is written: three signals before a drain leave 3, and one read returns
  // it and resets the counter to 0.
  uint64_t one = 1;
  ssize_t n = ::write(int(h_), &one, sizeof one);
  (void)n;
}
void Wake::drain() const {
  uint64_t v;  // one read takes the whole count
  ssize_t n = ::read(int(h_), &v, sizeof v);
  (void)n;
}

const short kPollIn = POLLIN;

void shutdownSocket(std::intptr_t sock) {
  // The descriptor stays open; its owner still has to close it.
  if (sock >= 0) ::shutdown(int(sock), SHUT_RDWR);
}

long socketSilentMs(std::intptr_t sock) {
  tcp_info ti{};
  socklen_t n = sizeof ti;
  if (sock < 0 || ::getsockopt(int(sock), IPPROTO_TCP, TCP_INFO, &ti, &n) != 0) return -1;
  return static_cast<long>(ti.tcpi_last_data_recv);
}

int captureStack(void** frames, int max) { return ::backtrace(frames, max); }

namespace {
// "binary(mangled+0x12) [0xaddr]" → "binary(demangled+0x12) [0xaddr]"
std::string demangleFrame(const char* line) {
  std::string s(line);
  // For "app(_Z3foov+0x12)", open is 3 and plus is 11, so the name between them becomes "foo()".
  // Searching from the bracket skips a plus sign in the binary's path.
  auto open = s.find('('), plus = s.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return s;
  std::string mangled = s.substr(open + 1, plus - open - 1);
  int status = 0;
  char* dem = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  // Names that are not mangled, such as main, fail here and the line stays as it was.
  if (status != 0 || !dem) return s;
  std::string out = s.substr(0, open + 1) + dem + s.substr(plus);
  std::free(dem);
  return out;
}
}  // namespace

std::string describeStack(void* const* frames, int depth) {
  std::string out;
  char** syms = ::backtrace_symbols(frames, depth);
  for (int i = 0; i < depth; ++i) {
    if (i) out += "\r\n";
    out += syms ? demangleFrame(syms[i]) : "?";
  }
  // The array and its strings are one allocation, so a single free suffices; it is null when the
  // lookup failed and each frame became "?".
  std::free(syms);
  return out;
}

}  // namespace zdl::os
