// Desktop services on Linux that need no toolkit.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/desktop.h"

namespace zdl::platform {

std::string executablePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return std::string(buf, size_t(n));
}

bool systemIsGerman() {
  // The first of LC_ALL, LC_MESSAGES, LANG that is set decides; its language
  // part is what stands before "_", "." or "@".
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string s(v);
    return s.substr(0, s.find_first_of("_.@")) == "de";
  }
  return false;
}

bool haveDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace zdl::platform
