#pragma once
// Shared helpers of the host tests: a fresh base folder per test.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base.h"

namespace zdl::test {

// A new empty folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zdl-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// A base folder for one test: setBase to a fresh temporary folder.
class BaseDir : public TempDir {
 public:
  BaseDir() { setBase(path()); }
};

inline std::string slurp(const std::string& p) {
  auto r = readFile(p);
  return r ? *r : std::string("<missing>");
}

}  // namespace zdl::test
