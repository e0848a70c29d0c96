#pragma once
// The two ways the program is laid out on disk, and the order of versions.
//
// Installed layout, below the base folder:
//   Zandrel                      the starter (Zandrel.exe on Windows, and so on) (Zandrel.new / Zandrel.old while it is replaced)
//   App/<version>/Zandrel-App    one folder per version (<version>.part while it is written)
//   data/                        shared by every version
// Single-file layout: the application is one executable anywhere; its updates
// are written next to it.
#include <string>
#include <string_view>

#include "platform/os.h"
#include "result.h"

namespace zdl {

// "Zandrel" and "Zandrel-App", with ".exe" on Windows.
using os::kStarterName;
using os::kAppExeName;
inline constexpr const char* kAppDirName = "App";

// True when a is an older version than b. Each text gets ".." appended and is
// split at "."; the first three parts are compared by the number their ASCII
// digits make (other characters are skipped: "3-rc1" reads 31, "" reads 0).
bool verLess(std::string_view a, std::string_view b);

// True when `name` may become a version folder: a single path component of
// letters, digits, ".", "_", "+" and "-", not starting with "." and not ending
// in ".part". Version texts come from the service, so they never reach a
// path unchecked.
bool versionNameOk(std::string_view name);

// The running executable lies in a version folder inside "App" (any case) and
// the starter exists in the base folder. Never fails: any error means "no".
bool installedLayout();
// The same test for a given executable path and base folder.
bool installedLayoutFor(const std::string& exe, const std::string& base);

// Writes `data` as App/<version>/Zandrel-App of the base folder, through
// App/<version>.part, replacing an earlier install of the same version.
// Returns the system's error text on failure.
Status installVersion(const std::string& version, std::string_view data);

// Puts new starter bytes in place as the base folder's Zandrel, keeping the
// previous one as Zandrel.old; a failed last step restores the previous one.
Status replaceStarter(std::string_view data);

// Writes a complete executable file (mode 0755 less the umask), flushed to
// disk; the system's error text on failure, and then no file is left.
Status writeExecutable(const std::string& path, std::string_view data);

// Moves the complete file `fresh` to `path`, keeping the file before as
// path + ".old" (a missing one is fine when `mayBeMissing`). When the first
// move fails, `fresh` is removed; when the second fails, the file before is
// put back. The system's error text on failure.
Status swapIn(const std::string& path, const std::string& fresh, bool mayBeMissing);

// Lower-case hexadecimal SHA-256 of the file; "" when it cannot be read.
std::string fileSum(const std::string& path);
// Lower-case hexadecimal SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes);

// Start-up clean-up: the single-file layout's "<exe>.old" and a half-written
// "<exe>.new", then cleanVersions for this program's version. Errors are ignored.
void cleanOld();
// In the installed layout: removes Zandrel.old and Zandrel.new, interrupted ".part" folders,
// and every version folder older than `running` but the newest of them.
void cleanVersions(const std::string& running);
// The clean-up of cleanVersions for an explicit base folder, without the
// installed-layout test.
void cleanVersionsIn(const std::string& base, const std::string& running);

// The newest complete version folder's name in `appDir` (a folder holding a
// regular Zandrel-App; ".part" folders never count); "" when there is none.
std::string newestVersion(const std::string& appDir);

namespace layoutdetail {
// The rename used by installVersion and replaceStarter; tests replace it to
// make one step fail.
extern int (*renameFn)(const char* from, const char* to);
}  // namespace layoutdetail

}  // namespace zdl
