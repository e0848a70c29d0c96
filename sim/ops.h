#pragma once
// The operations of the simulated service: one table from operation name to
// handler, filled area by area (areas.cpp lists the areas). Each entry
// declares who may run it — the gate, the server it works on, the rights it
// needs — and the runner checks that once, before the handler sees the call.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  // Bytes carried as base64 in data[rawKey] ("": none). They are encoded
  // when the envelope is written, after the world's lock is let go: a file's
  // piece is large, and other calls need not wait for its encoding.
  std::string rawKey;
  std::string raw;
};

inline Reply okReply(Json data = nullptr) {
  Reply r;
  r.data = std::move(data);
  return r;
}
// data with these bytes in data[key], as base64.
inline Reply okBytes(Json data, std::string key, std::string bytes) {
  Reply r = okReply(std::move(data));
  r.rawKey = std::move(key);
  r.raw = std::move(bytes);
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
  Json* me;             // the caller's member record; nullptr for an unknown key
  Json* srv = nullptr;  // the server named by params.id, for operations on a server
  // params[Op::bytesKey] decoded from base64 before the world's lock was
  // taken; nullopt when it is absent, not a text or not base64.
  std::optional<std::string> bytesIn = std::nullopt;
};

using OpFn = Reply (*)(Ctx&, const Json& params);

// Rights that depend on what is asked: params[key] must be one of the listed
// values (anything else is a bad request), and the caller needs that value's
// server rights ("start" needs do.start, …).
struct RightsBy {
  std::string key;  // "": none
  std::vector<std::pair<std::string, std::vector<std::string>>> values;
};

// One operation and what it needs, declared where the area fills the table:
//   t["gs.cmd"] = Op(gsCmd).server().all({"see.console", "do.command"});
// The runner checks in this order, each with its own refusal: the gate
// (pt.not_approved), the server (gs.unknown), the asked value (bad.request),
// then the rights (agent.denied). What is left to the handler — a busy
// server, the parameters, rights that depend on the data — stays there.
struct Op {
  Gate gate = Gate::Member;
  OpFn fn = nullptr;
  bool onServer = false;                   // params.id names a server the caller sees
  std::vector<std::string> needAll;        // server rights, every one of them
  std::vector<std::string> needAny;        // server rights, at least one of them (when not empty)
  RightsBy needBy;                         // server rights by the value asked for
  std::vector<std::string> needCommunity;  // community rights, every one ("team", "see.audit")
  bool managerOnly = false;                // only a manager of the community
  std::string bytesKey;                    // a base64 member the runner decodes for Ctx::bytesIn

  explicit Op(OpFn f = nullptr) : fn(f) {}
  // Open to any key that got in, also one that is not a member yet.
  Op& anyone() { gate = Gate::Anyone; return *this; }
  // Works on the server params.id names; the handler gets it as Ctx::srv.
  Op& server() { onServer = true; return *this; }
  Op& all(std::vector<std::string> perms) { needAll = std::move(perms); return *this; }
  Op& any(std::vector<std::string> perms) { needAny = std::move(perms); return *this; }
  Op& by(std::string key, std::vector<std::pair<std::string, std::vector<std::string>>> values) {
    needBy = {std::move(key), std::move(values)};
    return *this;
  }
  Op& community(std::vector<std::string> perms) { needCommunity = std::move(perms); return *this; }
  Op& manager() { managerOnly = true; return *this; }
  // params[key] is base64 bytes, decoded outside the world's lock.
  Op& bytes(std::string key) { bytesKey = std::move(key); return *this; }
};
using OpTable = std::map<std::string, Op>;

// The checks an entry declares, for this caller and these parameters: the
// refusal code, or "" when the call may go ahead (Ctx::srv is then set for
// an operation on a server). runCommand applies it to every call.
std::string admit(const Op& op, Ctx& c, const Json& params);

// Runs one exec request and answers the text for standard output: the reply
// envelope {ok, error, data}. Takes the world's lock itself.
std::string runCommand(World& w, const Caller& caller, const std::string& command, const std::string& input,
                       bool refuseVersion);

// ---- helpers shared by the areas ----
std::string str(const Json& params, const char* key);  // the member when it is a text, else ""
bool hasPerm(const std::vector<std::string>& perms, const std::string& p);
size_t codePoints(const std::string& s);
bool hasControl(const std::string& s);
std::string trim(const std::string& s);
// The activity log's entry for a change the caller made: who (the caller's
// name), what in German and English, and the server concerned ("" for the
// community as a whole). Every operation that changes something calls it, so
// the logs show real history.
void auditChange(Ctx& c, const std::string& what, const std::string& whatEn, const std::string& game = "");

// ---- building blocks of jobs (steps.cpp) ----
// "PROGRESS pct step words" after `delay` seconds.
Step progress(double delay, int pct, const std::string& step, const std::string& words);
// A line of output (a note, an error, the game's words) after `delay` seconds.
Step say(double delay, const std::string& text);
// A change to the job's server after `delay` seconds; a server that vanished ends the job.
Step act(double delay, std::function<void(World&, Json&, Job&)> fn);
void append(std::vector<Step>& to, std::vector<Step> more);
bool isRunning(const Json& srv);  // "running" or "starting"
// The server's start (switching its machine on first when it is off) and
// stop, reported as `step` from percent `from` to `to`.
std::vector<Step> startSteps(const Json& srv, const std::string& step, int from, int to);
std::vector<Step> stopSteps(const std::string& step, int from, int to);
// The game begins to start: state "starting", its first console lines.
void markStarting(World& w, Json& srv, Job& j);
// The backup before a change, when the server's backup record asks for one.
std::vector<Step> backupSteps(const Json& srv, int pct);
bool backupWouldFail(const Json& srv);
inline Reply jobReply(const std::string& id) { return okReply({{"job", id}}); }

}  // namespace zdl::sim
