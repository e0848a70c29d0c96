#pragma once
// The community the simulated service keeps: members, roles, invitations,
// game servers with their settings, consoles and jobs, the activity log, and
// the areas' own data per server. One mutex guards it all; operations and the
// clock tick take it in turn.
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "json.h"
#include "result.h"

namespace zdl::sim {

using Clock = std::chrono::steady_clock;

// The activity log keeps this many entries, the oldest going first.
inline constexpr size_t kLogKept = 10000;

long long nowSec();                          // seconds since 1970
std::string localTime(long long epoch);      // "dd.mm.yyyy hh:mm"
std::string localDate(long long epoch);      // "dd.mm.yyyy"
std::string randomText(size_t n, const char* alphabet);  // n symbols from alphabet, secure random
std::string randomBytes(size_t n);
std::string sha256Hex(const std::string& bytes);

// Permission names in the order the roles dialog shows them.
const std::vector<std::string>& allPerms();
bool isServerPerm(const std::string& perm);  // every one but "team"

struct World;
struct Job;
struct Published;  // publish.h: the client build offered for the self-update

// One step of a job: runs `delay` seconds after the previous one; returning
// false means "not yet" and the step is tried again at the next tick.
struct Step {
  double delay;
  std::function<bool(World&, Job&)> run;
};

struct Job {
  std::string id, server, kind, by;
  std::vector<std::string> lines;
  bool done = false, ok = false;
  std::string error, errorEn;
  std::vector<Step> steps;
  size_t next = 0;
  Clock::time_point due;
  Clock::time_point ended;
};

// Recent console output of one server. The cursor handed out is boot + "." +
// the number of the next line; a cursor of another boot starts over.
struct Console {
  std::string boot;
  long long base = 0;  // number of lines[0]
  std::deque<std::string> lines;
  long long end() const { return base + (long long)lines.size(); }
};

struct World {
  std::mutex mu;
  std::string dir;
  // What is persisted: community, roles, members, invites, servers, log, and
  // "areas": per area, per server id, what the area keeps for that server.
  Json data;
  std::map<std::string, Job> jobs;
  std::map<std::string, Console> consoles;
  std::map<std::string, std::deque<long long>> wrongCodes;  // by remote address
  std::mt19937 rng{std::random_device{}()};
  bool dirty = false;
  int autoApproveSeconds = -1;
  int wrongCodeLimit = 5;
  bool big = false;  // seed the big community (growBig) instead of the demo's size
  Clock::time_point lastLive = Clock::now();
  std::shared_ptr<Published> published;  // guarded by its own mutex, not by mu

  // Loads dir/state.json, or seeds the demo community when there is none.
  Status load(const std::string& stateDir);
  Status save();  // writes at once; for callers that hold the state alone
  // The state text to write when something changed since the last one, else
  // "". Taken under `mu`; written with writeState() after releasing it, so
  // no command waits for the disk.
  std::string snapshot(long long* seq);
  Status writeState(const std::string& text, long long seq);
  std::mutex fileMu;
  long long snapSeq = 0, writtenSeq = 0;

  // ---- lookups (nullptr when absent) ----
  Json* member(const std::string& who);  // by fingerprint (with or without "SHA256:") or id
  Json* server(const std::string& id);

  // What `area` keeps for one server, made empty on first use. It lives beside
  // the server record, never on it: the record is what gs.list shows (through
  // an allow-list), this is what the area's own operations hand out under
  // their own rights. Persisted with the rest; set `dirty` after changing it.
  Json& area(const std::string& area, const std::string& serverId);
  // Removes the server with everything kept for it: its area data and console.
  bool dropServer(const std::string& id);
  const Json* role(const std::string& id) const;
  std::string memberState(const std::string& fingerprint);

  // ---- rights ----
  std::vector<std::string> communityPerms(const Json& m) const;
  std::vector<std::string> serverPerms(const Json& m, const Json& srv) const;
  bool sees(const Json& m, const Json& srv) const;
  bool may(const Json& m, const Json& srv, const std::string& perm) const;
  std::vector<std::string> memberServers(const Json& m) const;

  // The server record as this member may see it: the record's fields the
  // page reads (and nothing else), trimmed by the member's rights.
  Json present(const Json& srv, const Json& m) const;

  // ---- console, jobs, log ----
  void conAdd(const std::string& id, const std::string& line);
  Console& console(const std::string& id);
  // Starts a job on the server (marks it busy); returns the job id.
  std::string startJob(const std::string& serverId, const std::string& kind, const std::string& by,
                       std::vector<Step> steps);
  void jobLine(Job& j, const std::string& line);  // progress to the job, output also to the console
  bool busy(const std::string& serverId) const;
  void audit(const std::string& who, const std::string& what, const std::string& whatEn,
             const std::string& game = "");

  // ---- invitations ----
  // Makes an invitation record; returns the code (kept only as a hash).
  std::string newInvite(const std::string& name, bool manager, const std::string& role,
                        const std::vector<std::string>& servers, const std::string& by, long long expires);

  // The clock: jobs at every call; once a second each area's ticker.
  void tick();

  std::string newId(const char* prefix);
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
};

// What each game prints and answers (games.cpp).
// One line of everyday console output of a running server; "" for none this time.
std::string gameChatter(World& w, Json& srv);
// What the game answers to a console command; first the lines for the console.
struct CmdAnswer {
  bool known = true;
  std::string reply;
  std::vector<std::string> console;
};
CmdAnswer gameCommand(World& w, Json& srv, const std::string& command);
std::vector<std::string> gameStartLines(const Json& srv);
std::vector<std::string> gameStopLines(const Json& srv);
std::vector<std::string> gameCrashLines(const Json& srv);
// Why the server ends right after its start; empty when it starts fine.
std::vector<std::string> gameCrashCause(const Json& srv);

}  // namespace zdl::sim
