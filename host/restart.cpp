// What a restart passes on to the program it starts, set by the window
// backend that knows how this one runs.
#include <mutex>

#include "platform/desktop.h"

namespace zdl::platform {

namespace {
std::mutex mu;
RestartArgs& stored = *new RestartArgs;
}  // namespace

void setRestartArgs(std::vector<std::string> args, std::vector<std::string> env) {
  std::lock_guard lk(mu);
  stored = {std::move(args), std::move(env)};
}

RestartArgs restartArgs() {
  std::lock_guard lk(mu);
  return stored;
}

}  // namespace zdl::platform
