/*
 * Keeps the simulated community in one JSON tree and moves it forward in time. load() fills the
 * tree from state.json or from the areas' seeds, the lookups hand out pointers into it, the rights
 * functions decide what a member gets to see, and tick() runs due jobs and the areas' tickers. A
 * change marks the world dirty; snapshot() turns a dirty tree into numbered text and writeState()
 * puts that on disk under its own lock. No function here locks `mu`, so holding it is up to the
 * caller.
 */
#include "world.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>

#include <openssl/rand.h>
#include <openssl/sha.h>

#include "areas.h"
#include "base.h"

namespace zdl::sim {

long long nowSec() { return (long long)time(nullptr); }

static std::string fmtTime(long long epoch, const char* fmt) {
  time_t t = (time_t)epoch;
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[64];
  strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}
std::string localTime(long long epoch) { return fmtTime(epoch, "%d.%m.%Y %H:%M"); }
std::string localDate(long long epoch) { return fmtTime(epoch, "%d.%m.%Y"); }

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  // A failure throws, so no caller goes on with a string of zero bytes.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), (int)n) != 1) throw std::runtime_error("no random source");
  return out;
}

std::string randomText(size_t n, const char* alphabet) {
  size_t k = strlen(alphabet);
  // With 36 symbols, 256 % 36 is 4 and the limit 252: bytes 252 to 255 are dropped, else the first
  // four symbols would have eight chances and the others seven. The alphabet needs 1 to 256
  // symbols; with more the limit is 0 and the loop never ends.
  size_t limit = 256 - 256 % k;  // rejection keeps every symbol equally likely
  std::string out;
  while (out.size() < n) {
    for (unsigned char b : randomBytes(n)) {
      if (b < limit && out.size() < n) out += alphabet[b % k];
    }
  }
  return out;
}

std::string sha256Hex(const std::string& bytes) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : md) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

const std::vector<std::string>& allPerms() {
  // communityPerms() walks this list, so its order is also the order of every result built there.
  static const std::vector<std::string> p = {
      "see.live",  "see.players", "see.errors", "see.console", "see.settings", "see.secrets",
      "see.audit", "do.start",    "do.stop",    "do.restart",  "do.command",   "do.update",
      "do.settings", "team",      "do.shop",    "do.orders",   "see.map",      "do.map",
      "do.kick",   "do.guard",    "see.files",  "do.files",    "do.mods"};
  return p;
}
bool isServerPerm(const std::string& perm) { return perm != "team"; }

// ---------------------------------------------------------------- persistence

Status World::load(const std::string& stateDir) {
  dir = stateDir;
  std::string path = dir + "/state.json";
  if (std::filesystem::exists(path)) {
    auto text = readFile(path);
    // A file that exists but can't be read or parsed ends the load; the demo is seeded only when
    // there is no file, so existing state is not replaced by it.
    if (!text) return fail(text.error());
    try {
      data = Json::parse(*text);
    } catch (const std::exception& e) {
      return fail(path + ": " + e.what());
    }
    // The object test comes first because indexing by name throws on other JSON types. A missing
    // list is created as null here and so fails the array test.
    if (!data.is_object() || !data["servers"].is_array() || !data["members"].is_array())
      return fail(path + ": not a state file of this service");
  } else {
    // The demo community, area by area.
    data = {{"version", 1}};
    for (auto& a : areas())
      if (a.seed) a.seed(*this);
    if (big) growBig(*this);
    dirty = true;
  }
  // Later code walks and appends to these lists without checking their type, whether they came
  // from a file or from the seeds.
  for (const char* k : {"roles", "members", "invites", "servers", "log"})
    if (!data[k].is_array()) data[k] = Json::array();
  if (!data["areas"].is_object()) data["areas"] = Json::object();
  // Area data of a server that is gone (a state file edited by hand) goes with it.
  for (auto& [name, perServer] : data["areas"].items()) {
    if (!perServer.is_object()) {
      perServer = Json::object();
      continue;
    }
    // erase() returns the entry after the removed one, so the iterator is advanced only past
    // entries that stay.
    for (auto it = perServer.begin(); it != perServer.end();)
      it = server(it.key()) ? std::next(it) : perServer.erase(it);
  }
  // Areas resume after the cleanup, so they find data only for servers that exist. One that sets
  // `dirty` gets its change written below.
  for (auto& a : areas())
    if (a.resume) a.resume(*this);
  return dirty ? save() : Status{};
}

Status World::save() {
  long long seq = 0;
  std::string text = snapshot(&seq);
  return writeState(text, seq);
}

std::string World::snapshot(long long* seq) {
  *seq = 0;
  if (!dirty) return "";
  // Cleared when the text is taken, not when it is written: a change made during the write sets it
  // again and gets a snapshot of its own.
  dirty = false;
  *seq = ++snapSeq;
  return data.dump(2) + "\n";
}

Status World::writeState(const std::string& text, long long seq) {
  if (text.empty()) return {};
  // Writers can arrive out of order. If snapshot 5 is written before 4, the call with 4 finds
  // writtenSeq at 5 and returns success without putting the older state back.
  std::lock_guard lk(fileMu);
  if (seq <= writtenSeq) return {};  // a newer state is on disk already
  writtenSeq = seq;
  return writeFileAtomic(dir + "/state.json", text);
}

// ---------------------------------------------------------------- lookups

Json* World::member(const std::string& who) {
  // A record without an id or fingerprint reads as "" below and would match an empty `who`.
  if (who.empty()) return nullptr;
  for (auto& m : data["members"]) {
    std::string fp = m.value("fingerprint", "");
    if (m.value("id", "") == who || fp == who || (fp.size() > 7 && fp.substr(7) == who)) return &m;
  }
  return nullptr;
}

// The pointer leads into the array itself, so adding or removing a server can leave it dangling;
// look it up again afterwards.
Json* World::server(const std::string& id) {
  for (auto& s : data["servers"])
    if (s.value("id", "") == id) return &s;
  return nullptr;
}

// Even a plain read creates the entry, for an unknown server id too; load() drops such leftovers.
Json& World::area(const std::string& name, const std::string& serverId) {
  Json& perServer = data["areas"][name];
  if (!perServer.is_object()) perServer = Json::object();
  Json& d = perServer[serverId];
  if (d.is_null()) d = Json::object();
  return d;
}

bool World::dropServer(const std::string& id) {
  auto& list = data["servers"];
  auto it = std::find_if(list.begin(), list.end(), [&](const Json& s) { return s.value("id", "") == id; });
  if (it == list.end()) return false;
  list.erase(it);
  if (data["areas"].is_object())
    for (auto& [name, perServer] : data["areas"].items())
      if (perServer.is_object()) perServer.erase(id);
  // A console made later under this id gets a new boot text, so old cursors start over.
  consoles.erase(id);
  dirty = true;
  return true;
}

// A const lookup can't add a missing "roles" list; load() has made sure there is one.
const Json* World::role(const std::string& id) const {
  for (auto& r : data["roles"])
    if (r.value("id", "") == id) return &r;
  return nullptr;
}

// An unknown member and a record without a state both give "".
std::string World::memberState(const std::string& fingerprint) {
  Json* m = member(fingerprint);
  return m ? m->value("state", "") : "";
}

// ---------------------------------------------------------------- rights

std::vector<std::string> World::communityPerms(const Json& m) const {
  // For a manager the role is not consulted. For others, walking allPerms() instead of the role's
  // own list drops unknown names and duplicates.
  if (m.value("manager", false)) return allPerms();
  std::vector<std::string> out;
  if (const Json* r = role(m.value("role", "")))
    for (auto& p : allPerms())
      if (std::find((*r)["perms"].begin(), (*r)["perms"].end(), p) != (*r)["perms"].end()) out.push_back(p);
  return out;
}

std::vector<std::string> World::memberServers(const Json& m) const {
  std::vector<std::string> out;
  // Going by the servers that exist keeps their order and leaves out ids in the member's list
  // whose server is gone.
  for (auto& s : data["servers"]) {
    std::string id = s.value("id", "");
    if (m.value("manager", false)) {
      out.push_back(id);
      continue;
    }
    if (m["servers"].is_array())
      for (auto& x : m["servers"])
        if (x == id) out.push_back(id);
  }
  return out;
}

bool World::sees(const Json& m, const Json& srv) const {
  auto list = memberServers(m);
  return std::find(list.begin(), list.end(), srv.value("id", "")) != list.end();
}

std::vector<std::string> World::serverPerms(const Json& m, const Json& srv) const {
  std::vector<std::string> out;
  // Role rights count only on servers the member sees. A role with see.live and team gives
  // see.live on an assigned server and nothing on another; may() and present() build on this.
  if (!sees(m, srv)) return out;
  for (auto& p : communityPerms(m))
    if (isServerPerm(p)) out.push_back(p);
  return out;
}

bool World::may(const Json& m, const Json& srv, const std::string& perm) const {
  auto p = serverPerms(m, srv);
  return std::find(p.begin(), p.end(), perm) != p.end();
}

// Finished jobs stay in the map for a while, hence the test of `done`.
bool World::busy(const std::string& serverId) const {
  for (auto& [id, j] : jobs)
    if (j.server == serverId && !j.done) return true;
  return false;
}

// The record's own fields that the page reads. The rest of the record's
// shown fields come from the world (busy, perms, live, players); anything
// else on it — the simulation's "sim", whatever a hand-edited state or a
// careless area put there — stays in the service.
static const std::vector<std::string> kShownFields = {
    "id",       "label",    "icon",    "color",      "recipeName", "recipeRev", "state",      "port",
    "ports",    "maxPlayers", "restarts", "errors",  "memoryMb",   "cpus",      "version",    "created",
    "updated",  "modsOn",   "modKind", "modsActive", "modsClient", "defs",      "settings",   "backup",
    "lastBackup", "conFilter", "console", "guard",    "map",        "waechter",  "wltOnly"};

Json World::present(const Json& srv, const Json& m) const {
  auto perms = serverPerms(m, srv);
  auto has = [&](const char* p) { return std::find(perms.begin(), perms.end(), p) != perms.end(); };
  Json r = Json::object();
  // Fields are copied, so the trimming and masking below never touch the stored record.
  for (auto it = srv.begin(); it != srv.end(); ++it)
    if (std::find(kShownFields.begin(), kShownFields.end(), it.key()) != kShownFields.end()) r[it.key()] = it.value();
  r["busy"] = busy(srv.value("id", ""));
  r["perms"] = perms;
  std::string state = srv.value("state", "unknown");
  bool running = state == "running" || state == "starting";
  const Json& sim = srv["sim"];
  if (running && has("see.live") && sim.contains("live")) r["live"] = sim["live"];
  // The player count needs no right, unlike the live figures; it is absent when the server is down
  // and 0 while it starts.
  if (running && sim.contains("players")) r["players"] = state == "starting" ? Json(0) : sim["players"];
  if (!has("see.errors")) {
    r.erase("errors");
    r.erase("restarts");
  }
  if (!has("see.console")) r.erase("conFilter");
  if (!has("see.settings")) {
    // Emptied rather than removed, so both fields keep their type for the reader.
    r["defs"] = Json::array();
    r["settings"] = Json::object();
  } else {
    bool secrets = has("see.secrets"), change = has("do.settings");
    for (auto& d : r["defs"]) {
      d["editable"] = d.value("editable", false) && change;
      std::string key = d.value("key", "");
      // Only a password that is set gets masked; an empty one stays empty, which shows that none
      // is set.
      if (d.value("kind", "") == "password" && !secrets && !r["settings"].value(key, "").empty())
        r["settings"][key] = "••••••";
    }
  }
  return r;
}

// ---------------------------------------------------------------- console, jobs, log

Console& World::console(const std::string& id) {
  auto& c = consoles[id];
  if (c.boot.empty()) c.boot = randomText(8, "0123456789abcdefghijklmnopqrstuvwxyz");
  return c;
}

void World::conAdd(const std::string& id, const std::string& line) {
  auto& c = console(id);
  c.lines.push_back(line);
  // base grows with each dropped line, so line numbers stay valid: after 2003 lines base is 3 and
  // end() is 2003.
  while (c.lines.size() > 2000) {
    c.lines.pop_front();
    c.base++;
  }
}

std::string World::newId(const char* prefix) {
  return std::string(prefix) + randomText(10, "0123456789abcdefghijklmnopqrstuvwxyz");
}

std::string World::startJob(const std::string& serverId, const std::string& kind, const std::string& by,
                            std::vector<Step> steps) {
  std::string id = newId("job-");
  // std::map leaves its entries in place on insertion, so a step may start another job while
  // tick() holds a reference to its own.
  Job& j = jobs[id];
  j.id = id;
  j.server = serverId;
  j.kind = kind;
  j.by = by;
  j.steps = std::move(steps);
  // A first delay of 1.5 is due in 1500 ms. A job without steps is due at once, and the next
  // tick() closes it.
  j.due = Clock::now() + std::chrono::milliseconds(j.steps.empty() ? 0 : (int)(j.steps[0].delay * 1000));
  return id;
}

void World::jobLine(Job& j, const std::string& line) {
  j.lines.push_back(line);
  if (line.rfind("PROGRESS ", 0) != 0) conAdd(j.server, line);
}

void World::audit(const std::string& who, const std::string& what, const std::string& whatEn,
                  const std::string& game) {
  data["log"].push_back({{"t", nowSec()}, {"who", who}, {"what", what}, {"whatEn", whatEn}, {"game", game}});
  while (data["log"].size() > kLogKept) data["log"].erase(data["log"].begin());
  dirty = true;
}

std::string World::newInvite(const std::string& name, bool manager, const std::string& roleId,
                             const std::vector<std::string>& servers, const std::string& by, long long expires) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ23456789";
  // Four groups of five symbols joined by dashes. The dashes are part of the hashed text, so a
  // code must be hashed in this same form to match.
  std::string code;
  for (int g = 0; g < 4; g++) code += (g ? "-" : "") + randomText(5, alphabet);
  // Only a hash of the code is kept: the state file does not hand out access.
  data["invites"].push_back({{"id", newId("inv-")}, {"codeHash", sha256Hex(code)}, {"name", name},
                             {"manager", manager}, {"role", manager ? "" : roleId}, {"servers", servers},
                             {"by", by}, {"expires", expires}, {"used", false}});
  dirty = true;
  return code;
}

// ---------------------------------------------------------------- the clock

void World::tick() {
  auto now = Clock::now();
  // Jobs: run every step that is due; a step that says "not yet" is retried.
  for (auto& [id, j] : jobs) {
    // `now` is read once per tick, so following steps with delay 0 run in the same pass.
    while (!j.done && j.next < j.steps.size() && j.due <= now) {
      if (!j.steps[j.next].run(*this, j)) {
        // Only this job waits, for at least 250 ms; the others go on.
        j.due = now + std::chrono::milliseconds(250);
        break;
      }
      dirty = true;
      if (++j.next < j.steps.size())
        j.due = now + std::chrono::milliseconds((int)(j.steps[j.next].delay * 1000));
    }
    // Running out of steps means success unless a step left an error text. A step that set `done`
    // itself keeps the `ok` it chose.
    if (!j.done && j.next >= j.steps.size()) {
      j.done = true;
      j.ok = j.error.empty();
    }
    if (j.done && j.ended == Clock::time_point{}) j.ended = now;
  }
  // Removal waits until the loop is over, since erasing the current entry would break it. The 15
  // minutes leave time to fetch the outcome.
  std::erase_if(jobs, [&](auto& kv) { return kv.second.done && now - kv.second.ended > std::chrono::minutes(15); });

  if (now - lastLive >= std::chrono::seconds(1)) {
    // Set to now, not moved on by one second: after a gap of five seconds the areas tick once, not
    // five times.
    lastLive = now;
    long long t = nowSec();
    for (auto& a : areas())
      if (a.tick) a.tick(*this, t);
  }
}

}  // namespace zdl::sim
