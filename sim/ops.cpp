#include "ops.h"

#include <algorithm>
#include <thread>

namespace zdl::sim {

static const OpTable& table() {
  static const OpTable t = [] {
    OpTable t;
    addAccessOps(t);
    addServerOps(t);
    addConsoleOps(t);
    return t;
  }();
  return t;
}

static std::string envelope(const Reply& r) {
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
  Caller caller = caller0;
  caller.version = version;

  Json params;
  if (input.find_first_not_of(" \t\r\n") != std::string::npos) {
    try {
      params = Json::parse(input);
    } catch (const std::exception&) {
      return envelope(refuse("bad.request"));
    }
  }

  auto it = table().find(op);
  if (it == table().end()) return envelope(refuse("bad.request"));
  Reply r;
  {
    std::lock_guard lk(w.mu);
    Json* me = w.member(caller.fingerprint);
    std::string state = me ? me->value("state", "") : "";
    bool open = op.rfind("client.", 0) == 0 || it->second.gate == Gate::Anyone;
    if (!open && state != "active") return envelope(refuse("pt.not_approved"));
    if (me && state == "active") {
      long long t = nowSec();
      if (t - me->value("lastSeen", 0LL) >= 60) {
        (*me)["lastSeen"] = t;
        w.dirty = true;
      }
    }
    Ctx c{w, caller, state == "active" || state == "pending" ? me : nullptr};
    try {
      r = it->second.fn(c, params);
    } catch (const Json::exception&) {
      // A parameter of the wrong type deep inside a handler.
      r = refuse("bad.request");
    }
  }
  while (r.after) {
    std::this_thread::sleep_for(std::chrono::milliseconds(r.afterMs));
    std::lock_guard lk(w.mu);
    auto next = r.after(w);
    r = std::move(next);
  }
  return envelope(r);
}

std::string str(const Json& params, const char* key) {
  if (!params.is_object()) return "";
  auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : "";
}

Json* serverFor(Ctx& c, const Json& params, Reply* err) {
  Json* s = c.w.server(str(params, "id"));
  if (!s || !c.me || !c.w.sees(*c.me, *s)) {
    *err = refuse("gs.unknown");
    return nullptr;
  }
  return s;
}

bool hasPerm(const std::vector<std::string>& perms, const std::string& p) {
  return std::find(perms.begin(), perms.end(), p) != perms.end();
}

size_t codePoints(const std::string& s) {
  return std::count_if(s.begin(), s.end(), [](char c) { return ((unsigned char)c & 0xC0) != 0x80; });
}

bool hasControl(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

}  // namespace zdl::sim
