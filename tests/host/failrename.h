#pragma once
// Makes the layout's rename of one chosen file fail while it lives, as a busy
// file or a vanished permission would.
#include <cerrno>
#include <cstdio>
#include <string>

#include "layout.h"

namespace zdl::test {

struct FailRenameOf {
  static inline std::string source;
  static int rename(const char* from, const char* to) {
    if (source == from) {
      errno = EACCES;
      return -1;
    }
    return ::rename(from, to);
  }
  explicit FailRenameOf(std::string s) {
    source = std::move(s);
    layoutdetail::renameFn = &FailRenameOf::rename;
  }
  ~FailRenameOf() { layoutdetail::renameFn = &::rename; }
};

}  // namespace zdl::test
