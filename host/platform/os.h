#pragma once
// What the operating system does differently, in one place: files and
// folders by UTF-8 path, replacing a file, the link's wake-up handle and its
// silence, local time, stack traces and the executables' names. One
// implementation per system: posix/os_posix.cpp and win/os_win.cpp. Failures
// come back as errno values (the Windows side translates its own codes), so
// callers branch the same way everywhere.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace zdl::os {

// The executables' file names: "Zandrel" / "Zandrel-App", with ".exe" on Windows.
extern const char* const kStarterName;
extern const char* const kAppExeName;

// A path from UTF-8 text and back; never through the system's narrow code page.
std::filesystem::path pathOf(const std::string& utf8);
std::string utf8Of(const std::filesystem::path& p);

// ---- files --------------------------------------------------------------------
// Always binary and never inherited by child processes.
enum class Open {
  Read,
  Truncate,   // write; created when missing, emptied when present
  Exclusive,  // write; fails with EEXIST when present
  Append,     // write at the end; created when missing
};
// A descriptor, or -1 with errno set. `mode` applies where the system has modes.
int openFile(const std::string& path, Open how, unsigned mode = 0600);
// As read(2) / write(2): the count, or -1 with errno set.
long long readFd(int fd, void* buf, std::size_t n);
long long writeFd(int fd, const void* buf, std::size_t n);
// Flushes the file's data to the disk: 0 or errno.
int syncFd(int fd);
int closeFd(int fd);

// As rename(2), also where the system would refuse an existing target (the
// target of a file is replaced, written through): 0, or -1 with errno set.
int rename(const char* from, const char* to);
// Renames only when `to` is free: 0, EEXIST when taken, else errno.
int renameNoReplace(const std::string& from, const std::string& to);
// 0 or errno.
int removeFile(const std::string& path);
int makeDir(const std::string& path, unsigned mode);
// True unless nothing at all is there (a dangling link counts as something).
bool exists(const std::string& path);
bool isDir(const std::string& path);
bool isFile(const std::string& path);
// What tells one version of a file from another without reading it: the
// file's identity, size and times as one text; "" when it cannot be looked at.
std::string fileStamp(const std::string& path);
// The path with links resolved, or "" with errno set.
std::string realPath(const std::string& path);
// Whether a path names a folder from the root (a drive or share on Windows).
bool isAbsolute(const std::string& path);

// ---- processes ----------------------------------------------------------------
// The program's arguments after its name, as UTF-8 (on Windows from the wide
// command line: argv holds them in the system's code page).
std::vector<std::string> arguments(int argc, char** argv);
// Runs `exe` with `args` in the folder `dir` in place of this program (the
// starter's last step): POSIX replaces the process, Windows starts it and
// ends this one. Returns only on failure, with errno.
int runInstead(const std::string& exe, const std::vector<std::string>& args, const std::string& dir);

// ---- time and text ------------------------------------------------------------
std::tm localTime(std::time_t t);
// The system's text for an errno value.
std::string errorText(int err);

// ---- the link -----------------------------------------------------------------
// A handle the link's poll watches beside its socket, so another thread can
// wake it: an eventfd, or on Windows a loopback datagram socket that sends to
// itself. `fd()` is what the poll takes (libssh's socket_t).
class Wake {
 public:
  Wake();
  ~Wake();
  Wake(const Wake&) = delete;
  Wake& operator=(const Wake&) = delete;
  bool ok() const;
  std::intptr_t fd() const;
  void signal() const;  // any thread
  void drain() const;   // the poll's thread, when it saw the handle ready
 private:
  std::intptr_t h_ = -1, peer_ = -1;
};
// The poll event of a readable handle, as the system's poll spells it.
extern const short kPollIn;
// Ends a socket's traffic both ways at once, so a thread blocked on it returns.
void shutdownSocket(std::intptr_t sock);
// Milliseconds since the peer last sent anything on the socket as the kernel
// counts it; -1 where the system does not say (the link then counts itself).
long socketSilentMs(std::intptr_t sock);

// ---- crash traces -------------------------------------------------------------
// The calling thread's stack, up to `max` return addresses; the depth.
int captureStack(void** frames, int max);
// One line per frame, "\r\n" between them, with names where the system has them.
std::string describeStack(void* const* frames, int depth);

}  // namespace zdl::os
