// Every throw records its trace before the stack unwinds. The linker wraps
// __cxa_throw (-Wl,--wrap=__cxa_throw), which also reaches the throws inside
// the statically linked C++ library.
#include <typeinfo>

#include "crashtrace.h"

extern "C" {
[[noreturn]] void __real___cxa_throw(void* obj, std::type_info* type, void (*dest)(void*));
[[noreturn]] void __wrap___cxa_throw(void* obj, std::type_info* type, void (*dest)(void*)) {
  zdl::recordThrowTrace();
  __real___cxa_throw(obj, type, dest);
}
}
