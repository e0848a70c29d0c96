/*
 * Fixes where the program's data lives and does the low-level file work there. One process-wide
 * folder, recorded through setBase, anchors each path that dataDir builds, so it has to be set
 * before the first such path is asked for and before other threads read it, as nothing locks it.
 * Writes go to a sibling file that is flushed before it takes the real name; failures come back
 * with the path and the system's text.
 */
#include "base.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/os.h"

namespace zdl {
namespace fs = std::filesystem;

namespace {
std::string gBase;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

// For /opt/zdl/App/1.2/zdl, d is /opt/zdl/App/1.2 and its parent is named "App", so the answer is
// /opt/zdl. Without such a parent the answer is d itself.
std::string rootFor(const std::string& exe) {
  if (const char* env = std::getenv("ZDL_BASE"); env && *env && os::isDir(env)) return env;
  fs::path d = os::pathOf(exe).parent_path();
  fs::path parent = d.parent_path();
  if (!d.empty() && d.has_parent_path() && d != parent && lower(os::utf8Of(parent.filename())) == "app")
    return os::utf8Of(parent.parent_path());
  return os::utf8Of(d);
}

void setBase(const std::string& dir) { gBase = dir; }
const std::string& baseDir() { return gBase; }

// Only builds the path and creates nothing. Parts must be relative: appending an absolute one
// would replace everything before it.
std::string dataDir(std::initializer_list<std::string_view> parts) {
  fs::path p = os::pathOf(gBase) / "data";
  for (auto part : parts) p /= os::pathOf(std::string(part));
  return os::utf8Of(p);
}

std::string sysError(int err) { return os::errorText(err); }

Status makeDirs(const std::string& dir, unsigned mode) {
  if (dir.empty()) return {};
  // Each folder from the root down: the root itself (a drive, a share or
  // "/") is never made, and both separators count where the system has two.
  const fs::path whole = os::pathOf(dir);
  fs::path cur = whole.root_path();
  for (const auto& part : whole.relative_path()) {
    if (part.empty() || part == ".") continue;
    cur /= part;
    const std::string at = os::utf8Of(cur);
    if (os::isDir(at)) continue;
    // Another thread or process may create the folder after the check above, so EEXIST is no
    // failure here; the next check then rejects a plain file of that name.
    if (int e = os::makeDir(at, mode); e != 0 && e != EEXIST) return fail("mkdir " + at + ": " + sysError(e));
    if (!os::isDir(at)) return fail("mkdir " + at + ": " + sysError(ENOTDIR));
  }
  return {};
}

Status writeFileAtomic(const std::string& path, std::string_view bytes) {
  // Two writers of one file would share its ".tmp" sibling and one rename
  // would fail; the files written this way are small, so one lock serves all.
  static std::mutex mu;
  std::lock_guard lock(mu);
  const std::string tmp = path + ".tmp";
  int fd = os::openFile(tmp, os::Open::Truncate, 0600);
  if (fd < 0) return fail("open " + tmp + ": " + sysError(errno));
  // The bytes must be on disk before the rename, or a power cut could leave the real name on an
  // incomplete file.
  if (int e = writeSyncClose(fd, bytes)) return fail("write " + tmp + ": " + sysError(e));
  if (os::rename(tmp.c_str(), path.c_str()) != 0)
    return fail("rename " + tmp + " " + path + ": " + sysError(errno));
  return {};
}

int writeSyncClose(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    long long n = os::writeFd(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because closing may overwrite errno.
      int e = errno;
      os::closeFd(fd);
      return e;
    }
    done += size_t(n);
  }
  int e = os::syncFd(fd);
  // A failed close is reported only when the flush succeeded, so the first error wins.
  if (int c = os::closeFd(fd); c != 0 && e == 0) e = c;
  return e;
}

Result<std::string> readFile(const std::string& path, size_t maxBytes) {
  std::ifstream in(os::pathOf(path), std::ios::binary);
  if (!in) return fail("open " + path + ": " + sysError(errno));
  std::string out;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    size_t n = static_cast<size_t>(in.gcount());
    // out never grows past maxBytes, so this subtraction cannot wrap. The last, short block sets
    // the end-of-file state but is still counted and appended.
    if (n > maxBytes - out.size())
      return fail("read " + path + ": larger than " + std::to_string(maxBytes) + " bytes");
    out.append(buf, n);
  }
  if (in.bad()) return fail("read " + path + ": " + sysError(errno));
  return out;
}

}  // namespace zdl
