// The starter's error message on Windows: the system's message box.
#include <string>

#include "platform/desktop.h"

namespace zdl::starter {

void showError(const std::string& title, const std::string& text) { platform::messageBox(title, text); }

}  // namespace zdl::starter
