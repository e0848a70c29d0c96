/*
 * Installs, replaces, ranks and clears away the program's versions on disk. New bytes are first
 * written in full under a temporary name beside their target and then renamed into place, so the
 * final name does not show a half-written file. What an interrupted run leaves under those
 * temporary names is removed by the start-up clean-up or by the next attempt. The order of verLess
 * decides both which old folders are cleaned away and which version counts as newest.
 */
#include "layout.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "base.h"
#include "i18n.h"
#include "platform/desktop.h"
#include "platform/os.h"
#include "version.h"

namespace zdl {
namespace fs = std::filesystem;

namespace layoutdetail {
int (*renameFn)(const char* from, const char* to) = &os::rename;
}  // namespace layoutdetail

namespace {

// The number a version part stands for, as its digits without leading zeros,
// so that parts of any length compare without overflow.
std::string partNumber(std::string_view part) {
  std::string d;
  for (char c : part)
    if (c >= '0' && c <= '9' && !(d.empty() && c == '0')) d += c;
  return d;
}

std::array<std::string, 3> versionNumbers(std::string_view v) {
  std::string s(v);
  // Guarantees three parts: "2.1" becomes "2.1.." and splits into "2", "1" and "". As an empty
  // part stands for zero, 2.1 equals 2.1.0.
  s += "..";
  std::array<std::string, 3> out;
  size_t start = 0;
  for (auto& n : out) {
    size_t dot = s.find('.', start);  // always found: s ends in ".."
    n = partNumber(std::string_view(s).substr(start, dot - start));
    start = dot + 1;
  }
  return out;
}

bool numberLess(const std::string& a, const std::string& b) {
  // Without leading zeros the longer number is the larger, so "9" comes before "10"; at equal
  // length the order of the text is the order of the numbers.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string join(const fs::path& dir, const std::string& name) { return os::utf8Of(dir / os::pathOf(name)); }

void removeTree(const fs::path& p) {
  // With an error code remove_all reports instead of throwing; the result is dropped, as this
  // removal is best effort.
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

Status writeExecutable(const std::string& path, std::string_view data) {
  os::removeFile(path);  // a leftover keeps its old mode under O_TRUNC
  int fd = os::openFile(path, os::Open::Truncate, 0755);
  if (fd < 0) return fail(path + ": " + sysError(errno));
  if (int e = writeSyncClose(fd, data)) {
    os::removeFile(path);  // a full disk must not leave half an executable behind
    return fail(path + ": " + sysError(e));
  }
  return {};
}

namespace {

Status renameOrFail(const std::string& from, const std::string& to) {
  if (layoutdetail::renameFn(from.c_str(), to.c_str()) != 0) return fail(to + ": " + sysError(errno));
  return {};
}

std::string hex(const unsigned char* d, unsigned n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (unsigned i = 0; i < n; ++i) {
    out += digits[d[i] >> 4];
    out += digits[d[i] & 15];
  }
  return out;
}

using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

}  // namespace

bool verLess(std::string_view a, std::string_view b) {
  auto x = versionNumbers(a), y = versionNumbers(b);
  // The first part that differs decides. Different texts can be equal here, such as "1.2" and
  // "1.2.0", so callers that need one fixed winner must break the tie themselves.
  for (size_t i = 0; i < 3; ++i)
    if (x[i] != y[i]) return numberLess(x[i], y[i]);
  return false;
}

bool versionNameOk(std::string_view name) {
  if (name.empty() || name.size() > 64 || name[0] == '.' || endsWith(name, ".part")) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
           c == '+' || c == '-';
  });
}

bool installedLayoutFor(const std::string& exe, const std::string& base) {
  if (exe.empty() || base.empty()) return false;
  // Links are resolved first, so the program is judged by the folder it really lies in; if that
  // yields nothing, the path as given is used.
  std::string resolved = os::realPath(exe);
  if (resolved.empty()) resolved = exe;
  fs::path versionDir = os::pathOf(resolved).parent_path();
  fs::path appDir = versionDir.parent_path();
  // For /x/App/1.2/Zandrel-App the version folder is /x/App/1.2 and its parent /x/App. At a file
  // system root the parent is the folder itself, which ends the test with no.
  if (versionDir.empty() || appDir == versionDir || lower(os::utf8Of(appDir.filename())) != "app") return false;
  return os::isFile(join(os::pathOf(base), kStarterName));
}

bool installedLayout() { return installedLayoutFor(platform::executablePath(), baseDir()); }

Status installVersion(const std::string& version, std::string_view data) {
  // Must come before the name becomes part of a path, since folders at that path are removed
  // below.
  if (!versionNameOk(version))
    return fail(L("ungültiger Versionsname „", "invalid version name “") + version + L("“", "”"));
  const fs::path app = os::pathOf(baseDir()) / kAppDirName;
  const std::string final = join(app, version);
  const std::string part = final + ".part";
  removeTree(os::pathOf(part));
  if (auto st = makeDirs(part, 0755); !st) return st;
  if (auto st = writeExecutable(join(os::pathOf(part), kAppExeName), data); !st) {
    removeTree(os::pathOf(part));
    return st;
  }
  // A rename can't replace a folder that has content, so the earlier one goes first. This waits
  // until the new copy is complete, so a failed write leaves the earlier install as it was.
  removeTree(os::pathOf(final));  // a reinstall of the same version
  return renameOrFail(part, final);
}

Status replaceStarter(std::string_view data) {
  const std::string s = join(os::pathOf(baseDir()), kStarterName);
  const std::string sNew = s + ".new";
  if (auto st = writeExecutable(sNew, data); !st) return st;
  // The starter may be missing, as it is before the first one has been put in place.
  return swapIn(s, sNew, true);
}

Status swapIn(const std::string& path, const std::string& fresh, bool mayBeMissing) {
  const std::string old = path + ".old";
  // Clears a leftover of an earlier swap. Otherwise, with no file at path, a failed second rename
  // would put that stale copy back as the current one.
  os::removeFile(old);
  if (layoutdetail::renameFn(path.c_str(), old.c_str()) != 0 && !(mayBeMissing && errno == ENOENT)) {
    // errno is saved at once, because the removal that follows may change it.
    int e = errno;
    os::removeFile(fresh);
    return fail(path + ": " + sysError(e));
  }
  // Between the two renames no file stands at path, so a failure here has to undo the first one.
  if (layoutdetail::renameFn(fresh.c_str(), path.c_str()) != 0) {
    int e = errno;
    // The result is ignored: if there was no file before, there is nothing to put back, and the
    // error reported is that of the failed swap.
    layoutdetail::renameFn(old.c_str(), path.c_str());
    return fail(path + ": " + sysError(e));
  }
  return {};
}

std::string sha256Hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  // The empty text means failure; a real sum has 64 digits, two for each of its 32 bytes.
  if (EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr) != 1) return "";
  return hex(md, n);
}

std::string fileSum(const std::string& path) {
  int fd = os::openFile(path, os::Open::Read);
  if (fd < 0) return "";
  MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // From here on errors only clear ok, so that the descriptor is closed in one place below.
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
  std::vector<char> buf(1 << 16);
  while (ok) {
    long long n = os::readFd(fd, buf.data(), buf.size());
    // A read broken off by a signal is repeated. A count of 0 is the end of the file and leaves ok
    // true, while any other error clears it.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = EVP_DigestUpdate(ctx.get(), buf.data(), size_t(n)) == 1;
  }
  os::closeFd(fd);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return "";
  return hex(md, len);
}

void cleanVersionsIn(const std::string& base, const std::string& running) {
  os::removeFile(join(os::pathOf(base), std::string(kStarterName) + ".old"));
  os::removeFile(join(os::pathOf(base), std::string(kStarterName) + ".new"));  // an interrupted replacement
  std::error_code ec;
  fs::directory_iterator it(os::pathOf(base) / kAppDirName, ec);
  if (ec) return;
  // Names are collected first and removed after the walk, since which one stays is known only once
  // all have been sorted.
  std::vector<std::string> older;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code dec;
    if (!it->is_directory(dec)) continue;  // files in App are left alone
    const std::string name = os::utf8Of(it->path().filename());
    if (endsWith(name, ".part")) removeTree(it->path());  // an interrupted install
    else if (name == running) continue;
    else if (verLess(name, running)) older.push_back(name);
  }
  // Newest first; equal versions in a fixed order so the same one survives.
  std::sort(older.begin(), older.end(), [](const std::string& a, const std::string& b) {
    // Equal versions fall back to the text in descending order, so "1.2.0" comes before "1.2" and
    // is the one kept.
    return verLess(b, a) || (!verLess(a, b) && a > b);
  });
  // Starts at 1 to spare the newest of the older ones: with 1.4 running and 1.1, 1.2 and 1.3
  // present, 1.3 stays and the other two go. Folders newer than the running version are never in
  // the list.
  for (size_t i = 1; i < older.size(); ++i) removeTree(os::pathOf(base) / kAppDirName / os::pathOf(older[i]));
}

void cleanVersions(const std::string& running) {
  if (installedLayout()) cleanVersionsIn(baseDir(), running);
}

void cleanOld() {
  if (std::string exe = platform::executablePath(); !exe.empty()) {
    os::removeFile(exe + ".old");
    os::removeFile(exe + ".new");  // written by an update that did not get to swap it in
  }
  // Does nothing in the single-file layout, where only the two removals above apply.
  cleanVersions(kVersion);
}

std::string newestVersion(const std::string& appDir) {
  std::error_code ec;
  fs::directory_iterator it(os::pathOf(appDir), ec);
  if (ec) return "";
  std::string best;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code dec;
    const std::string name = os::utf8Of(it->path().filename());
    if (!it->is_directory(dec) || endsWith(name, ".part")) continue;
    // A folder without the application file is no complete version and must not win.
    if (!os::isFile(join(it->path(), kAppExeName))) continue;
    // Ties are broken as in cleanVersionsIn, by the greater text, so the result does not depend on
    // the order in which the folder is read.
    if (best.empty() || verLess(best, name) || (!verLess(name, best) && name > best)) best = name;
  }
  return best;
}

}  // namespace zdl
