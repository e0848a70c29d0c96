// Every throw records its trace before the stack unwinds: this program's
// __cxa_throw stands in front of the C++ library's.
#include "crashtrace.h"

#include <dlfcn.h>

#include <typeinfo>

// AddressSanitizer intercepts __cxa_throw itself (it must unpoison the stack
// being unwound); replacing it there would bypass that, so sanitized builds
// keep the plain throw and the bridge falls back to the catch's trace.
#if defined(__SANITIZE_ADDRESS__)
#define ZDL_THROW_HOOK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZDL_THROW_HOOK 0
#endif
#endif
#ifndef ZDL_THROW_HOOK
#define ZDL_THROW_HOOK 1
#endif

#if ZDL_THROW_HOOK
// Deliberately without <cxxabi.h>, whose declaration this one replaces.
extern "C" {
using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));
[[noreturn]] void __cxa_throw(void* obj, std::type_info* type, void (*dest)(void*)) {
  static CxaThrow real = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  zdl::recordThrowTrace();
  real(obj, type, dest);
  __builtin_unreachable();
}
}
#endif
