#include "setuprun.h"

#include "i18n.h"

namespace zdl {

bool setupRun(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "--setup") return false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--lang" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      // Errors are not reported: an installer has nobody to show them to.
      if (v == "de" || v == "en") (void)setLang(v);
    }
  }
  return true;
}

}  // namespace zdl
