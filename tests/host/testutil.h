#pragma once
// Shared helpers of the host tests: a fresh base folder per test.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <fstream>
#include <string>

#include "base.h"
#include "platform/os.h"

namespace zdl::test {

// A new empty folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    // A new name until one is free: creating the folder is what claims it.
    std::random_device rd;
    for (;;) {
      char name[32];
      std::snprintf(name, sizeof name, "zdl-test-%08x", unsigned(rd()));
      const auto p = std::filesystem::temp_directory_path() / name;
      std::error_code ec;
      if (std::filesystem::create_directory(p, ec)) {
        path_ = os::utf8Of(p);
        break;
      }
      if (ec) throw std::filesystem::filesystem_error("temporary folder", p, ec);
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(os::pathOf(path_), std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(os::pathOf(path_), ec);
  }
  const std::string& path() const { return path_; }
  // rel's parts joined with the system's separator.
  std::string operator/(const std::string& rel) const {
    return os::utf8Of((os::pathOf(path_) / os::pathOf(rel)).make_preferred());
  }

 private:
  std::string path_;
};

// A base folder for one test: setBase to a fresh temporary folder.
class BaseDir : public TempDir {
 public:
  BaseDir() { setBase(path()); }
};

// Sets (or with nullptr removes) an environment variable of this process.
inline void setEnv(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
#else
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
#endif
}

inline std::string slurp(const std::string& p) {
  auto r = readFile(p);
  return r ? *r : std::string("<missing>");
}

}  // namespace zdl::test
