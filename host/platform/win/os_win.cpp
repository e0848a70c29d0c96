// The system seam on Windows: every path goes through the wide (UTF-16)
// functions, so names outside ASCII arrive as they were typed; the system's
// error codes are turned into errno values for the shared code.
#include "platform/os.h"
#include "platform/win/winutil.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cstring>
#include <vector>

namespace zdl::os {

const char* const kStarterName = "Zandrel.exe";
const char* const kAppExeName = "Zandrel-App.exe";

// The char8_t string tells the path constructor that the bytes are UTF-8; with plain char the
// encoding would be left to the library.
std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
std::string utf8Of(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

}  // namespace zdl::os

namespace zdl::win {

// Passing through a path changes only the encoding: slashes stay as typed, so this also serves
// texts that are no path, such as the command line in runInstead.
std::wstring wide(const std::string& utf8) { return os::pathOf(utf8).wstring(); }
std::string narrow(const std::wstring& w) { return os::utf8Of(std::filesystem::path(w)); }

// Several system codes share one errno, so a file that another process holds open (sharing
// violation) looks like a denied one: EACCES. A code not listed becomes EIO, even 0, so call this
// only after a failure.
int errnoOf(unsigned long e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return EINVAL;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    default: return EIO;
  }
}
// Call this straight after the failing call, since a later system call may overwrite the thread's
// last error.
int lastErrno() { return errnoOf(GetLastError()); }

// Builds one argument that the usual Windows command-line parsing reads back unchanged. An empty
// argument becomes "" in quotes, or it would vanish from the line.
std::string quoteArg(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  // Backslashes count only before a quote: those are doubled, and so are
  // the ones before the closing quote.
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Slashes before a quote are doubled and one more escapes the quote: \" (one slash) goes out
    // as three slashes and the quote. Before any other character they go out as counted.
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');
  return out + "\"";
}

}  // namespace zdl::win

namespace zdl::os {
using namespace win;

namespace {
DWORD attributes(const std::string& path) { return GetFileAttributesW(wide(path).c_str()); }

}  // namespace

// Returns a descriptor, or -1 with errno set. The last parameter, the mode, is not used here.
int openFile(const std::string& path, Open how, unsigned) {
  if (how == Open::Append) {
    // The C library's append seeks to the end and then writes, so two
    // writers at once overwrite each other; a handle that may only append
    // has the system put every write at the end.
    HANDLE h = CreateFileW(wide(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      // CreateFileW does not touch errno, so it is set by hand to match what _wopen does on
      // failure.
      errno = lastErrno();
      return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | _O_WRONLY);
    // On success the descriptor owns the handle and closeFd closes both; on failure the handle is
    // still ours to close.
    if (fd < 0) CloseHandle(h);
    return fd;
  }
  // Binary mode keeps the C library from translating line ends, and child processes do not inherit
  // the descriptor.
  int flags = _O_BINARY | _O_NOINHERIT;
  switch (how) {
    case Open::Read: flags |= _O_RDONLY; break;
    case Open::Truncate: flags |= _O_WRONLY | _O_CREAT | _O_TRUNC; break;
    case Open::Exclusive: flags |= _O_WRONLY | _O_CREAT | _O_EXCL; break;
    case Open::Append: break;
  }
  // Modes come down to the per-user profile's access rights here.
  return _wopen(wide(path).c_str(), flags, _S_IREAD | _S_IWRITE);
}

// _read takes an unsigned count and returns an int, so one call moves at most INT_MAX bytes. A
// short count is no error: a caller that needs all n bytes must loop.
long long readFd(int fd, void* buf, std::size_t n) {
  return _read(fd, buf, static_cast<unsigned>(std::min<std::size_t>(n, INT_MAX)));
}
long long writeFd(int fd, const void* buf, std::size_t n) {
  return _write(fd, buf, static_cast<unsigned>(std::min<std::size_t>(n, INT_MAX)));
}
int syncFd(int fd) { return _commit(fd) == 0 ? 0 : errno; }
int closeFd(int fd) { return _close(fd) == 0 ? 0 : errno; }

// Replaces an existing target and returns -1 with errno, unlike renameNoReplace, which returns the
// errno value itself. Copying is not allowed, so a move to another volume fails with EXDEV.
int rename(const char* from, const char* to) {
  if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  errno = lastErrno();
  return -1;
}

// Without the replace flag an existing target makes the move fail with EEXIST. The check and the
// move are one call, so no file can appear between them.
int renameNoReplace(const std::string& from, const std::string& to) {
  return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : lastErrno();
}

int removeFile(const std::string& path) { return DeleteFileW(wide(path).c_str()) ? 0 : lastErrno(); }

// Makes the last folder only: a missing parent gives ENOENT, an existing name EEXIST.
int makeDir(const std::string& path, unsigned) {
  return CreateDirectoryW(wide(path).c_str(), nullptr) ? 0 : lastErrno();
}

bool exists(const std::string& path) {
  if (attributes(path) != INVALID_FILE_ATTRIBUTES) return true;
  DWORD e = GetLastError();
  // Only a clear "not found" means absent; a path that cannot be examined, for instance for lack
  // of access, counts as existing.
  return e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND;
}
bool isDir(const std::string& path) {
  DWORD a = attributes(path);
  // The failure value has every bit set, so it must be ruled out before the directory bit is
  // tested.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool isFile(const std::string& path) {
  DWORD a = attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

namespace {
// A handle that only looks at the file (or folder), shared with everyone.
HANDLE lookAt(const std::string& path) {
  // Asking for no access rights is enough to query metadata, and backup semantics are required to
  // open a folder. Links are followed to their target.
  return CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}
}  // namespace

// Joins volume, file index, size, write time and creation time, so a file replaced under the same
// name normally gets another stamp. An empty result means the file could not be examined.
std::string fileStamp(const std::string& path) {
  HANDLE h = lookAt(path);
  if (h == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION i{};
  const bool ok = GetFileInformationByHandle(h, &i);
  CloseHandle(h);
  if (!ok) return "";
  std::string out;
  for (unsigned long v : {i.dwVolumeSerialNumber, i.nFileIndexHigh, i.nFileIndexLow, i.nFileSizeHigh, i.nFileSizeLow,
                          i.ftLastWriteTime.dwHighDateTime, i.ftLastWriteTime.dwLowDateTime,
                          i.ftCreationTime.dwHighDateTime, i.ftCreationTime.dwLowDateTime})
    out += std::to_string(v) + ' ';
  return out;
}

std::string realPath(const std::string& path) {
  HANDLE h = lookAt(path);
  if (h == INVALID_HANDLE_VALUE) {
    errno = lastErrno();
    return "";
  }
  std::vector<wchar_t> buf(MAX_PATH);
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // On success n leaves out the final NUL; when the buffer is too small it is the size needed, NUL
  // included. A path of 300 characters answers 301 to the first 260, and the second call gets 302.
  if (n >= buf.size()) {
    buf.resize(n + 1);
    n = GetFinalPathNameByHandleW(h, buf.data(), DWORD(buf.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  // Read before CloseHandle, which could overwrite it.
  const DWORD e = GetLastError();
  CloseHandle(h);
  if (n == 0 || n >= buf.size()) {
    errno = errnoOf(e);
    return "";
  }
  // The UNC form is tested first because it also starts with the shorter prefix: \\?\UNC\srv\x
  // loses eight characters and becomes \\srv\x, while \\?\C:\x loses four.
  std::wstring w(buf.data(), n);
  // The answer comes in the long form: "\\?\C:\…" or "\\?\UNC\server\…".
  if (w.rfind(L"\\\\?\\UNC\\", 0) == 0) w = L"\\\\" + w.substr(8);
  else if (w.rfind(L"\\\\?\\", 0) == 0) w = w.substr(4);
  return utf8Of(std::filesystem::path(w));
}

bool isAbsolute(const std::string& path) {
  auto sep = [](char c) { return c == '/' || c == '\\'; };
  // C:\x and C:/x pass. C:x and \x do not, as they depend on the current folder or drive. The cast
  // keeps UTF-8 bytes above 127 valid for isalpha.
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && sep(path[2]))
    return true;
  return path.size() >= 2 && sep(path[0]) && sep(path[1]);
}

std::vector<std::string> arguments(int argc, char** argv) {
  int n = 0;
  std::vector<std::string> out;
  // argv may have lost characters outside the code page, so the arguments are parsed again from
  // the UTF-16 command line; argv serves only if that fails. The program's name is left out either
  // way.
  if (LPWSTR* w = CommandLineToArgvW(GetCommandLineW(), &n)) {
    for (int i = 1; i < n; ++i) out.push_back(narrow(w[i]));
    LocalFree(w);
    return out;
  }
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : out;
}

// Returns only on failure, with an errno value; on success this process exits with 0 once the new
// one is started.
int runInstead(const std::string& exe, const std::vector<std::string>& args, const std::string& dir) {
  std::string line = quoteArg(exe);
  for (const auto& a : args) line += " " + quoteArg(a);
  // CreateProcessW may write into the command line, so it needs a buffer of its own that can be
  // changed.
  std::wstring cmd = wide(line);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(wide(exe).c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, wide(dir).c_str(), &si, &pi))
    return lastErrno();
  // Closing the handles does not end the new process; it only gives up our references.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::exit(0);
}

std::tm localTime(std::time_t t) {
  std::tm tm{};
  localtime_s(&tm, &t);
  return tm;
}

std::string errorText(int err) { return std::strerror(err); }

// ---- the link's wake-up: a loopback datagram socket connected to itself ----

Wake::Wake() {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return;
  SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    errno = EMFILE;
    return;
  }
  // The port stays 0, so bind picks a free one and getsockname reads it back; connecting to that
  // address makes send reach this same socket.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  // Without this, drain would block in recv once the queue is empty.
  u_long nonblocking = 1;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ioctlsocket(s, FIONBIO, &nonblocking) != 0) {
    closesocket(s);
    errno = EIO;
    return;
  }
  // Stored only after every step succeeded, so ok() never reports a half-made socket.
  h_ = static_cast<std::intptr_t>(s);
}
Wake::~Wake() {
  if (h_ != -1) closesocket(static_cast<SOCKET>(h_));
}
bool Wake::ok() const { return h_ != -1; }
std::intptr_t Wake::fd() const { return h_; }
void Wake::signal() const {
  // A full queue already holds a wake-up: a lost datagram loses nothing.
  char one = 1;
  send(static_cast<SOCKET>(h_), &one, 1, 0);
}
void Wake::drain() const {
  char buf[64];
  // Reads until recv finds nothing, so many signals collapse into one wake-up.
  while (recv(static_cast<SOCKET>(h_), buf, sizeof buf, 0) > 0) {
  }
}

const short kPollIn = POLLIN;

// Ends traffic both ways but leaves the handle open, for its owner to close.
void shutdownSocket(std::intptr_t sock) {
  if (sock != -1) shutdown(static_cast<SOCKET>(sock), SD_BOTH);
}

long socketSilentMs(std::intptr_t) { return -1; }

// ---- crash traces ---------------------------------------------------------------

int captureStack(void** frames, int max) { return RtlCaptureStackBackTrace(1, DWORD(max), frames, nullptr); }

std::string describeStack(void* const* frames, int depth) {
  // Without symbols in the executable, a frame is its module and offset:
  // enough to find it with the linker's map or addr2line on the build.
  std::string out;
  for (int i = 0; i < depth; ++i) {
    if (i) out += "\r\n";
    // An address in no module leaves this null and the name "?", so the offset printed is the
    // whole address.
    HMODULE mod = nullptr;
    char line[MAX_PATH + 64];
    wchar_t name[MAX_PATH] = L"?";
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(frames[i]), &mod))
      GetModuleFileNameW(mod, name, MAX_PATH);
    std::string file = utf8Of(std::filesystem::path(name).filename());
    std::snprintf(line, sizeof line, "%s+0x%llx [%p]", file.c_str(),
                  static_cast<unsigned long long>(static_cast<const char*>(frames[i]) - reinterpret_cast<const char*>(mod)),
                  frames[i]);
    out += line;
  }
  return out;
}

}  // namespace zdl::os
