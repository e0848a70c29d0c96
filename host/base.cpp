#include "base.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace zdl {
namespace fs = std::filesystem;

namespace {
std::string gBase;

bool isDir(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
}  // namespace

std::string rootFor(const std::string& exe) {
  if (const char* env = std::getenv("ZDL_BASE"); env && *env && isDir(env)) return env;
  fs::path d = fs::path(exe).parent_path();
  fs::path parent = d.parent_path();
  if (!d.empty() && d.has_parent_path() && d != parent && lower(parent.filename().string()) == "app")
    return parent.parent_path().string();
  return d.string();
}

void setBase(const std::string& dir) { gBase = dir; }
const std::string& baseDir() { return gBase; }

std::string dataDir(std::initializer_list<std::string_view> parts) {
  fs::path p = fs::path(gBase) / "data";
  for (auto part : parts) p /= fs::path(std::string(part));
  return p.string();
}

std::string sysError(int err) { return std::strerror(err); }

Status makeDirs(const std::string& dir, unsigned mode) {
  if (dir.empty()) return {};
  std::string cur;
  size_t i = 0;
  if (dir[0] == '/') { cur = "/"; i = 1; }
  while (i <= dir.size()) {
    size_t j = dir.find('/', i);
    if (j == std::string::npos) j = dir.size();
    if (j > i) {
      cur += dir.substr(i, j - i);
      if (::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST)
        return fail("mkdir " + cur + ": " + sysError(errno));
      if (!isDir(cur)) return fail("mkdir " + cur + ": " + sysError(ENOTDIR));
      cur += '/';
    }
    i = j + 1;
  }
  return {};
}

Status writeFileAtomic(const std::string& path, std::string_view bytes) {
  // Two writers of one file would share its ".tmp" sibling and one rename
  // would fail; the files written this way are small, so one lock serves all.
  static std::mutex mu;
  std::lock_guard lock(mu);
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("open " + tmp + ": " + sysError(errno));
  if (int e = writeSyncClose(fd, bytes)) return fail("write " + tmp + ": " + sysError(e));
  if (::rename(tmp.c_str(), path.c_str()) != 0)
    return fail("rename " + tmp + " " + path + ": " + sysError(errno));
  return {};
}

int writeSyncClose(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return e;
    }
    done += size_t(n);
  }
  int e = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  return e;
}

Result<std::string> readFile(const std::string& path, size_t maxBytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("open " + path + ": " + sysError(errno));
  std::string out;
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    size_t n = static_cast<size_t>(in.gcount());
    if (n > maxBytes - out.size())
      return fail("read " + path + ": larger than " + std::to_string(maxBytes) + " bytes");
    out.append(buf, n);
  }
  if (in.bad()) return fail("read " + path + ": " + sysError(errno));
  return out;
}

}  // namespace zdl
