#include "version.h"

// ZDL_VERSION comes from the build (its option of the same name). Keep this
// file to this one definition: a build under another version links its own
// copy of it in place of this one.
#ifndef ZDL_VERSION
#define ZDL_VERSION "0.15.0"
#endif

namespace zdl {
extern const char* const kVersion = ZDL_VERSION;
}  // namespace zdl
