#include "areas.h"

namespace zdl::sim {

const std::vector<Area>& areas() {
  // Servers resume before the console, which refills itself by their state.
  static const std::vector<Area> list = {
      {"access", addAccessOps, seedAccess, nullptr, tickAccess},
      {"servers", addServerOps, seedServers, resumeServers, tickServers},
      {"console", addConsoleOps, nullptr, resumeConsole, tickConsole},
      {"mods", addModsOps, seedMods, resumeMods, nullptr},
      {"client", addClientOps, nullptr, nullptr, nullptr},
  };
  return list;
}

}  // namespace zdl::sim
