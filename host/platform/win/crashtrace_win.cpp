// Every throw records its trace before the stack unwinds. The linker wraps
// __cxa_throw (-Wl,--wrap=__cxa_throw), which also reaches the throws inside
// the statically linked C++ library.
#include <windows.h>

#include <algorithm>
#include <typeinfo>

#include "crashtrace.h"

namespace {
thread_local void* tTrace[64];
thread_local int tDepth = 0;
}  // namespace

extern "C" {
[[noreturn]] void __real___cxa_throw(void* obj, std::type_info* type, void (*dest)(void*));
[[noreturn]] void __wrap___cxa_throw(void* obj, std::type_info* type, void (*dest)(void*)) {
  tDepth = RtlCaptureStackBackTrace(1, 64, tTrace, nullptr);
  __real___cxa_throw(obj, type, dest);
}
}

namespace zdl {
int lastThrowTrace(void** frames, int max) {
  int n = std::min(tDepth, max);
  std::copy(tTrace, tTrace + n, frames);
  return n;
}
void clearThrowTrace() { tDepth = 0; }
}  // namespace zdl
