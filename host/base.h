#pragma once
// The base folder, the data folder below it, and the atomic file write.
#include <cstddef>
#include <string>
#include <string_view>
#include <initializer_list>

#include "result.h"

namespace zdl {

// The base folder for an executable at `exe`: ZDL_BASE when it names an
// existing folder; the parent of an "App" folder (any case) that holds the
// executable's version folder; else the executable's own folder.
std::string rootFor(const std::string& exe);
void setBase(const std::string& dir);
const std::string& baseDir();

// base/data/parts…
std::string dataDir(std::initializer_list<std::string_view> parts = {});

// Creates `dir` with all missing parents; new folders get `mode`.
Status makeDirs(const std::string& dir, unsigned mode = 0700);

// Writes path + ".tmp" (mode 0600), then renames it over path. A failed
// rename leaves the sibling behind and the old file untouched.
Status writeFileAtomic(const std::string& path, std::string_view bytes);

// Writes all of `bytes` to `fd`, flushes them to disk and closes `fd`:
// 0, or the errno of the first step that failed (the fd is closed anyway).
int writeSyncClose(int fd, std::string_view bytes);

// The whole file, or a failure with the system's text. A file longer than
// `maxBytes` fails without more than that being read.
Result<std::string> readFile(const std::string& path, size_t maxBytes = static_cast<size_t>(-1));

// The system's text for errno, in the form the member sees.
std::string sysError(int err);

}  // namespace zdl
