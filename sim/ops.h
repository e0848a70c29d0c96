#pragma once
// The operations of the simulated service: one table from operation name to
// handler, filled area by area (ops_access.cpp, ops_servers.cpp,
// ops_console.cpp, …). A new area adds its file and one line in ops.cpp.
#include <functional>
#include <map>
#include <string>

#include "json.h"
#include "world.h"

namespace zdl::sim {

// Who runs the command: known from the SSH connection.
struct Caller {
  std::string fingerprint;  // "SHA256:…" of the authenticated key
  std::string key;          // the key as an authorized-keys line
  std::string address;      // the peer's address
  std::string version;      // the client's version from " v=…", "" when the command was bare
};

struct Reply {
  bool ok = true;
  std::string error;
  Json data;  // null: absent
  // An operation that finishes later: after afterMs the reply is after()'s,
  // computed under the world's lock. Meanwhile other commands run.
  int afterMs = 0;
  std::function<Reply(World&)> after;
};

inline Reply okReply(Json data = nullptr) {
  Reply r;
  r.data = std::move(data);
  return r;
}
inline Reply refuse(std::string code) {
  Reply r;
  r.ok = false;
  r.error = std::move(code);
  return r;
}

// Who may run an operation.
enum class Gate {
  Anyone,  // any key that got in (pt.join, pt.status, client.*)
  Member,  // an approved member
};

struct Ctx {
  World& w;
  const Caller& caller;
  Json* me;  // the caller's member record; nullptr for an unknown key
};

using OpFn = Reply (*)(Ctx&, const Json& params);
struct Op {
  Gate gate;
  OpFn fn;
};
using OpTable = std::map<std::string, Op>;

void addAccessOps(OpTable& t);
void addServerOps(OpTable& t);
void addConsoleOps(OpTable& t);

// Runs one exec request and answers the text for standard output: the reply
// envelope {ok, error, data}. Takes the world's lock itself.
std::string runCommand(World& w, const Caller& caller, const std::string& command, const std::string& input,
                       bool refuseVersion);

// ---- helpers shared by the areas ----
std::string str(const Json& params, const char* key);  // the member when it is a text, else ""
// The server named by params.id when this member sees it; else nullptr and *err set.
Json* serverFor(Ctx& c, const Json& params, Reply* err);
bool hasPerm(const std::vector<std::string>& perms, const std::string& p);
size_t codePoints(const std::string& s);
bool hasControl(const std::string& s);
std::string trim(const std::string& s);

}  // namespace zdl::sim
