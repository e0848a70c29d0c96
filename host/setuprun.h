#pragma once
#include <string>
#include <vector>

namespace zdl {
// The installer's mode: "--setup [--lang de|en]…" stores the language and
// asks the caller to end the process. False when the mode does not apply.
bool setupRun(const std::vector<std::string>& args);
}
