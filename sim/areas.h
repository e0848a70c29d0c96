#pragma once
// The service is built by areas, one per screen of the client: each has its
// operations (ops_AREA.cpp), the demo community's data for it
// (seed_AREA.cpp) and what changes in it over time (its ticker, beside its
// operations). A new area adds its files, its block of declarations below
// and its line in areas.cpp.
//
// Data an area keeps per server lives beside the server record, in
// World::area(name, serverId) — never on the record, which gs.list shows.
#include <vector>

#include "ops.h"
#include "world.h"

namespace zdl::sim {

struct Area {
  const char* name;
  void (*addOps)(OpTable& t);  // its entries of the operation table
  // Adds the demo community's data of the area to a fresh state; nullptr: none.
  void (*seed)(World& w);
  // After the state is loaded or seeded: what does not survive a restart
  // (jobs under way, console output); nullptr: nothing.
  void (*resume)(World& w);
  // Once a second under the world's lock; `now` in seconds since 1970; nullptr: nothing.
  void (*tick)(World& w, long long now);
};

// Every area, in the order they seed, resume and tick.
const std::vector<Area>& areas();

// ---- access: invitations, the waiting state, the member record, the activity log
void addAccessOps(OpTable& t);
void seedAccess(World& w);  // the community, its roles, members and log
void tickAccess(World& w, long long now);  // auto-approval

// ---- servers: the list, actions and updates as jobs, settings, backup, label
void addServerOps(OpTable& t);
void seedServers(World& w);  // the game servers with their templates
void resumeServers(World& w);
void tickServers(World& w, long long now);  // live figures, players, crash loops

// ---- console: output with a cursor, commands, the filter, the log
void addConsoleOps(OpTable& t);
void resumeConsole(World& w);  // what a running server printed lately
void tickConsole(World& w, long long now);  // everyday chatter

// ---- mods: folder mods, the recipe and its catalogue, applying as a job, the mod pack
void addModsOps(OpTable& t);
void seedMods(World& w);    // the folder mods, the recipe and both servers' packs
void resumeMods(World& w);  // the recipe servers make their mod lists anew

// ---- client updates: client.info, client.get
void addClientOps(OpTable& t);

}  // namespace zdl::sim
