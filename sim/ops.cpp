/*
 * Turns one command and its JSON input into one line of JSON. runCommand parses the name, finds
 * its entry in a table built from all areas on first use, then holds the world's lock while it
 * checks the gate, calls admit and runs the handler. Base64 is decoded before that lock and
 * encoded after it, in envelope. A reply that finishes later is waited for without the lock and
 * replaced by what its after function returns.
 */
#include "ops.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "areas.h"
#include "base64.h"
#include "sim.h"

namespace zdl::sim {

// An entry without a handler, one that declares server rights but no server
// or rights on an operation open to anyone, and a name two areas both claim
// are faults of the program: the first command stops on them.
static void check(const std::string& name, const Op& op) {
  bool serverRights = !op.needAll.empty() || !op.needAny.empty() || !op.needBy.key.empty();
  if (!op.fn) throw std::logic_error("operation " + name + " has no handler");
  if (serverRights && !op.onServer)
    throw std::logic_error("operation " + name + " needs server rights but names no server");
  if ((op.onServer || serverRights || !op.needCommunity.empty() || op.managerOnly) && op.gate != Gate::Member)
    throw std::logic_error("operation " + name + " checks rights but is open to anyone");
}

static const OpTable& table() {
  // Initialised once, even when several threads arrive together. If check throws, the table stays
  // unbuilt and the next call tries again and throws again.
  static const OpTable t = [] {
    OpTable all;
    for (const Area& a : areas()) {
      // Each area fills an empty table of its own. In a shared one, an assignment by name would
      // silently replace another area's entry before emplace could notice the clash.
      OpTable part;
      a.addOps(part);
      for (auto& [name, op] : part) {
        check(name, op);
        if (!all.emplace(name, op).second)
          throw std::logic_error("operation " + name + " claimed twice (area " + a.name + ")");
      }
    }
    return all;
  }();
  return t;
}

bool knowsOperation(const std::string& op) { return table().count(op) > 0; }

static std::string envelope(const Reply& r) {
  if (r.ok && !r.rawKey.empty()) {
    // As the dump below would write it, members in order: the bytes' member
    // sorts before the others a piece carries ("data" before "next", "size").
    Json rest = r.data.is_object() ? r.data : Json::object();
    // The bytes are written by hand below, so a member of the same name must go or the object
    // would carry it twice.
    rest.erase(r.rawKey);
    const std::string more = rest.dump();
    const std::string b64 = base64Encode(r.raw);
    std::string out;
    out.reserve(b64.size() + more.size() + r.rawKey.size() + 32);
    out += "{\"data\":{\"";
    out += r.rawKey;  // a name of ours, nothing to escape
    out += "\":\"";
    out += b64;
    out += '"';
    // An empty object dumps as two characters and adds nothing; otherwise the outer braces are cut
    // off, so {"size":5} is appended as ,"size":5.
    if (more.size() > 2) out.append(",").append(more, 1, more.size() - 2);
    out += "},\"ok\":true}\n";
    return out;
  }
  Json out = {{"ok", r.ok}};
  if (!r.ok && !r.error.empty()) out["error"] = r.error;
  if (r.ok && !r.data.is_null()) out["data"] = r.data;
  return out.dump() + "\n";
}

// "op" or "op v=VERSION"; nothing else.
static bool parseCommand(const std::string& command, std::string& op, std::string& version, bool& versioned) {
  size_t sp = command.find(' ');
  op = command.substr(0, sp);
  versioned = sp != std::string::npos;
  if (versioned) {
    std::string rest = command.substr(sp + 1);
    // "gs.cmd v=1.2" gives version 1.2; a trailing space, a bare "v=" or a second space makes the
    // whole command invalid.
    if (rest.rfind("v=", 0) != 0 || rest.size() < 3 || rest.find(' ') != std::string::npos) return false;
    version = rest.substr(2);
  }
  if (op.empty() || op.size() > 64 || !(op[0] >= 'a' && op[0] <= 'z')) return false;
  return std::all_of(op.begin(), op.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'; });
}

std::string runCommand(World& w, const Caller& caller0, const std::string& command, const std::string& input,
                       bool refuseVersion) {
  std::string op, version;
  bool versioned = false;
  if (!parseCommand(command, op, version, versioned)) return envelope(refuse("bad.request"));
  if (versioned && refuseVersion) return envelope(refuse("bad.request"));
  // A copy, because the version comes from the command and not from the connection. Ctx refers to
  // it, so it has to outlive the handler's call.
  Caller caller = caller0;
  caller.version = version;

  Json params;
  // Blank input is allowed and leaves params null, which str reads as having no members.
  if (input.find_first_not_of(" \t\r\n") != std::string::npos) {
    try {
      params = Json::parse(input);
    } catch (const std::exception&) {
      return envelope(refuse("bad.request"));
    }
  }

  auto it = table().find(op);
  if (it == table().end()) return envelope(refuse("bad.request"));
  std::optional<std::string> bytesIn;
  if (const auto& key = it->second.bytesKey; !key.empty() && params.is_object() && params.contains(key) &&
                                             params[key].is_string())
    bytesIn = base64Decode(params[key].get_ref<const std::string&>());
  Reply r;
  {
    // One lock spans lookup, checks and handler: me points into the world's data, and the rights
    // must still hold when the handler acts on them.
    std::lock_guard lk(w.mu);
    Json* me = w.member(caller.fingerprint);
    std::string state = me ? me->value("state", "") : "";
    bool open = op.rfind("client.", 0) == 0 || it->second.gate == Gate::Anyone;
    if (!open && state != "active") return envelope(refuse("pt.not_approved"));
    if (me && state == "active") {
      long long t = nowSec();
      // Written at most once a minute per member, so a client that polls does not mark the world
      // as changed on each call.
      if (t - me->value("lastSeen", 0LL) >= 60) {
        (*me)["lastSeen"] = t;
        w.dirty = true;
      }
    }
    // A record in any state but active or pending is passed on as nullptr, just like an unknown
    // key.
    Ctx c{w, caller, state == "active" || state == "pending" ? me : nullptr};
    c.bytesIn = std::move(bytesIn);
    try {
      if (std::string code = admit(it->second, c, params); !code.empty()) return envelope(refuse(code));
      r = it->second.fn(c, params);
    } catch (const Json::exception&) {
      // A parameter of the wrong type deep inside a handler.
      r = refuse("bad.request");
    }
  }
  // The lock is taken only after the sleep, so others can change the world meanwhile; after gets
  // the world anew instead of relying on old pointers. A reply may chain further waits, and the
  // loop ends at one without after.
  while (r.after) {
    std::this_thread::sleep_for(std::chrono::milliseconds(r.afterMs));
    std::lock_guard lk(w.mu);
    auto next = r.after(w);
    r = std::move(next);
  }
  return envelope(r);
}

std::string admit(const Op& op, Ctx& c, const Json& params) {
  c.srv = nullptr;
  if (op.onServer) {
    Json* s = c.w.server(str(params, "id"));
    // A server that does not exist and one the caller may not see get the same code, so the answer
    // does not reveal which it was.
    if (!s || !c.me || !c.w.sees(*c.me, *s)) return "gs.unknown";
    c.srv = s;
  }
  const std::vector<std::string>* byRights = nullptr;
  if (!op.needBy.key.empty()) {
    std::string asked = str(params, op.needBy.key.c_str());
    for (auto& [value, rights] : op.needBy.values)
      if (value == asked) byRights = &rights;
    if (!byRights) return "bad.request";
  }
  if (c.srv) {
    // c.me is not null here, since c.srv is set only after that was checked.
    auto perms = c.w.serverPerms(*c.me, *c.srv);
    for (auto& p : op.needAll)
      if (!hasPerm(perms, p)) return "agent.denied";
    if (!op.needAny.empty() &&
        std::none_of(op.needAny.begin(), op.needAny.end(), [&](auto& p) { return hasPerm(perms, p); }))
      return "agent.denied";
    if (byRights)
      for (auto& p : *byRights)
        if (!hasPerm(perms, p)) return "agent.denied";
  }
  if (op.managerOnly && !(c.me && c.me->value("manager", false))) return "agent.denied";
  if (!op.needCommunity.empty()) {
    // Without a member record the list is empty, so any community right the entry asks for is
    // denied.
    auto perms = c.me ? c.w.communityPerms(*c.me) : std::vector<std::string>{};
    for (auto& p : op.needCommunity)
      if (!hasPerm(perms, p)) return "agent.denied";
  }
  return "";
}

std::string str(const Json& params, const char* key) {
  if (!params.is_object()) return "";
  auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : "";
}

bool hasPerm(const std::vector<std::string>& perms, const std::string& p) {
  return std::find(perms.begin(), perms.end(), p) != perms.end();
}

size_t codePoints(const std::string& s) {
  // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 continue a character: "ä"
  // has two bytes and counts as one.
  return std::count_if(s.begin(), s.end(), [](char c) { return ((unsigned char)c & 0xC0) != 0x80; });
}

bool hasControl(const std::string& s) {
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
  // pass for control characters.
  return std::any_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

void auditChange(Ctx& c, const std::string& what, const std::string& whatEn, const std::string& game) {
  c.w.audit(c.me ? c.me->value("name", "") : "", what, whatEn, game);
}

}  // namespace zdl::sim
