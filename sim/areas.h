#pragma once
// The service is built by areas, one per screen of the client: each has its
// operations (ops_AREA.cpp), the demo community's data for it
// (seed_AREA.cpp) and what changes in it over time (its ticker, beside its
// operations). A new area adds its files, its block of declarations below
// and its line in areas.cpp.
//
// Data an area keeps per server lives beside the server record, in
// World::area(name, serverId) — never on the record, which gs.list shows.
#include <string>
#include <utility>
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

// ---- access: redeeming invitations, the waiting state, the member record, the activity logs
void addAccessOps(OpTable& t);
void seedAccess(World& w);  // the community, its roles, members and log
void tickAccess(World& w, long long now);  // auto-approval

// ---- team: invitations, a member's rights, blocking, removing, the roles
void addTeamOps(OpTable& t);

// ---- servers: the list, actions and updates as jobs, settings, backup, label
void addServerOps(OpTable& t);
void seedServers(World& w);  // the game servers with their templates
void resumeServers(World& w);
void tickServers(World& w, long long now);  // live figures, players, crash loops

// ---- console: output with a cursor, commands, the filter, the log
void addConsoleOps(OpTable& t);
void resumeConsole(World& w);  // what a running server printed lately
void tickConsole(World& w, long long now);  // everyday chatter

// ---- configuration files of a server's mods: list, modes, report, one file, probe
void addCfgsOps(OpTable& t);
void seedCfgs(World& w);  // the Valheim server's BepInEx folder after a mod update
// The files a probe run of the client mods writes: name and text.
std::vector<std::pair<std::string, std::string>> clientProbeFiles();
// What the service makes of a file's text: {entries (null for no
// key-and-value file), issues}.
Json cfgJudge(const std::string& name, const std::string& text);
// ---- guard: the guard plugin's players, roles, admins, bans, lists and log
void addGuardOps(OpTable& t);
void seedGuard(World& w);  // the Valheim server's plugin data
void tickGuard(World& w, long long now);  // status reports, guests, handed-over commands
// ---- files: a folder tree per server, browsing, editing, uploads and downloads
void addFilesOps(OpTable& t);
void seedFiles(World& w);  // each game's configuration files, logs, saves, archives
void tickFiles(World& w, long long now);  // running servers write to their log
namespace files {
std::string genBytes(long long from, long long n);  // the bytes of a file made on demand
}
// ---- mods: folder mods, the recipe and its catalogue, applying as a job, the mod pack
void addModsOps(OpTable& t);
void seedMods(World& w);    // the folder mods, the recipe and both servers' packs
void resumeMods(World& w);  // the recipe servers make their mod lists anew

// ---- client updates: client.info, client.get
void addClientOps(OpTable& t);

// ---- waechter: the watchdog of 7 Days to Die servers (players, bans, log, bases, admins, commands)
void addWaechterOps(OpTable& t);
void seedWaechter(World& w);
void resumeWaechter(World& w);  // who is online by the server's player figure
void tickWaechter(World& w, long long now);  // players come and go and wander, fresh web API access after a start
std::string wdTime(long long epoch);  // "2026-01-31 18:04:05", local time, as the watchdog writes times
// ---- shop: modules, shop items with their release, orders, in-game names
void addShopOps(OpTable& t);
void seedShop(World& w);  // modules applied, items in every state, orders, names
// The shop team's operator commands ("shop release …"); a = the command's words.
std::string shopCommand(World& w, const std::vector<std::string>& a);
// ---- map: Kartolo's files, world and fog pictures, detail tiles, the player map's share record
void addMapOps(OpTable& t);
void seedMap(World& w);  // Nordwacht's world and the smaller one of Horde Night

void tickMap(World& w, long long now);  // players and vehicles move, players explore, the day goes on

// The demo community grown to a busy one's size (zandrel-sim --big), after
// every area has seeded.
void growBig(World& w);

}  // namespace zdl::sim
