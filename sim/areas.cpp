/*
 * Ties each area's name to its functions for operations, seeding, resuming and ticking. A nullptr
 * marks a step the area does not have, so callers must test those pointers before calling.
 */
#include "areas.h"

namespace zdl::sim {

// Built on the first call and shared afterwards; the returned reference stays good until the
// program exits.
const std::vector<Area>& areas() {
  // Servers resume before the console, which refills itself by their state.
  static const std::vector<Area> list = {
      {"access", addAccessOps, seedAccess, nullptr, tickAccess},
      {"servers", addServerOps, seedServers, resumeServers, tickServers},
      {"console", addConsoleOps, nullptr, resumeConsole, tickConsole},
      {"cfgs", addCfgsOps, seedCfgs, nullptr, nullptr},
      {"guard", addGuardOps, seedGuard, nullptr, tickGuard},
      {"mods", addModsOps, seedMods, resumeMods, nullptr},
      {"client", addClientOps, nullptr, nullptr, nullptr},
      {"waechter", addWaechterOps, seedWaechter, resumeWaechter, tickWaechter},
      {"shop", addShopOps, seedShop, nullptr, nullptr},
      {"files", addFilesOps, seedFiles, nullptr, tickFiles},
      {"map", addMapOps, seedMap, nullptr, tickMap},
      {"team", addTeamOps, nullptr, nullptr, nullptr},
  };
  return list;
}

}  // namespace zdl::sim
