// The team: invitations made by members, a member's rights, blocking and
// removing members, and the community's roles. Every change is one entry of
// the activity log. A member may hand on only what they have themselves: no
// server they do not have, no role with a right they lack, and only a manager
// whose community may appoint makes or unmakes managers.
#include <algorithm>

#include "areas.h"

namespace zdl::sim {
namespace {

constexpr long long kInviteTtl = 48 * 3600;  // invitations made by members
constexpr size_t kMaxOpenInvites = 20;
constexpr size_t kMaxRoles = 30;

// A name typed by a member (a new member's, a role's): 2 to 40 characters,
// none of " $ ` \ < > and no control characters.
bool validName(const std::string& name) {
  size_t n = codePoints(name);
  return n >= 2 && n <= 40 && !hasControl(name) && name.find_first_of("\"$`\\<>") == std::string::npos;
}

// A role id as the page makes them ("r" and a few letters or digits) or the
// seed has them ("r-admin").
bool validRoleId(const std::string& id) {
  return !id.empty() && id.size() <= 40 &&
         std::all_of(id.begin(), id.end(), [](char ch) {
           return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                  ch == '_';
         });
}

bool communityBlocked(World& w) { return w.data["community"].value("blocked", false); }

// Appointing managers: the caller is a manager allowed to, in a community allowed to.
bool mayAppoint(World& w, const Json& me) {
  return me.value("manager", false) && me.value("appoint", false) && w.data["community"].value("appoint", false);
}

Json* memberById(World& w, const std::string& id) {
  if (id.empty()) return nullptr;
  for (auto& m : w.data["members"])
    if (m.value("id", "") == id) return &m;
  return nullptr;
}

size_t openInviteCount(World& w) {
  long long now = nowSec();
  return std::count_if(w.data["invites"].begin(), w.data["invites"].end(), [&](const Json& i) {
    return !i.value("used", false) && i.value("expires", 0LL) > now;
  });
}

// The servers of params.servers, each once, in the order sent; the refusal
// when one is no server of the community or not a text.
std::string readServers(World& w, const Json& params, std::vector<std::string>& out) {
  if (!params.contains("servers") || !params["servers"].is_array()) return "pt.no_server";
  for (auto& s : params["servers"]) {
    if (!s.is_string() || !w.server(s.get<std::string>())) return "pt.server";
    if (!hasPerm(out, s.get<std::string>())) out.push_back(s.get<std::string>());
  }
  return "";
}

// A role with a right the caller lacks would hand that right on.
bool roleWithin(World& w, const Json& me, const Json& role) {
  auto mine = w.communityPerms(me);
  for (auto& p : role["perms"])
    if (!p.is_string() || !hasPerm(mine, p.get<std::string>())) return false;
  return true;
}

// The team entry another member acts on: it exists, is not the caller, and
// a manager is changed only by a manager.
std::string target(Ctx& c, const Json& params, Json*& m) {
  m = memberById(c.w, str(params, "id"));
  if (!m) return "pt.unknown";
  if (m->value("id", "") == c.me->value("id", "")) return "pt.self";
  if (m->value("manager", false) && !c.me->value("manager", false)) return "pt.more_than_own";
  return "";
}

Reply ptInvite(Ctx& c, const Json& params) {
  World& w = c.w;
  const Json& me = *c.me;
  if (!params.is_object()) return refuse("bad.request");
  if (communityBlocked(w)) return refuse("pt.blocked");
  std::string name = trim(str(params, "name"));
  if (!validName(name)) return refuse("pt.name");
  bool manager = params.value("manager", false);
  std::string roleId;
  std::vector<std::string> servers;
  if (manager) {
    if (!mayAppoint(w, me)) return refuse("pt.no_appoint");
  } else {
    roleId = str(params, "role");
    const Json* role = w.role(roleId);
    if (!role) return refuse("pt.role");
    if (std::string bad = readServers(w, params, servers); !bad.empty()) return refuse(bad);
    if (servers.empty()) return refuse("pt.no_server");
    auto own = w.memberServers(me);
    for (auto& s : servers)
      if (!hasPerm(own, s)) return refuse("pt.more_than_own");
    if (!roleWithin(w, me, *role)) return refuse("pt.more_than_own");
  }
  if (openInviteCount(w) >= kMaxOpenInvites) return refuse("pt.too_many");
  long long expires = nowSec() + kInviteTtl;
  std::string code = w.newInvite(name, manager, roleId, servers, me.value("name", ""), expires);
  auditChange(c, name + " eingeladen", "Invited " + name);
  return okReply({{"code", code}, {"expires", expires}});
}

Reply ptInviteDelete(Ctx& c, const Json& params) {
  World& w = c.w;
  if (communityBlocked(w)) return refuse("pt.blocked");
  std::string id = str(params, "id");
  long long now = nowSec();
  auto& list = w.data["invites"];
  auto it = std::find_if(list.begin(), list.end(), [&](const Json& i) {
    return !id.empty() && i.value("id", "") == id && !i.value("used", false) && i.value("expires", 0LL) > now;
  });
  if (it == list.end()) return refuse("pt.unknown");
  std::string name = it->value("name", "");
  list.erase(it);
  w.dirty = true;
  auditChange(c, "Einladung für " + name + " zurückgezogen", "Withdrew the invitation for " + name);
  return okReply();
}

Reply ptMemberSet(Ctx& c, const Json& params) {
  World& w = c.w;
  const Json& me = *c.me;
  if (!params.is_object() || !params.contains("manager") || !params["manager"].is_boolean())
    return refuse("bad.request");
  if (communityBlocked(w)) return refuse("pt.blocked");
  Json* m = nullptr;
  if (std::string bad = target(c, params, m); !bad.empty()) return refuse(bad);
  bool was = m->value("manager", false), manager = params["manager"];
  if (manager != was && !mayAppoint(w, me)) return refuse("pt.no_appoint");
  std::string roleId = str(params, "role");
  std::string oldRole = m->value("role", "");
  std::vector<std::string> servers;
  std::string badServers = readServers(w, params, servers);
  if (manager) {
    // Rights a manager holds anyway: what came along is kept for a later
    // demotion when it is sound, and otherwise the old values stay.
    if (w.role(roleId)) (*m)["role"] = roleId;
    if (badServers.empty() && !servers.empty()) (*m)["servers"] = servers;
  } else {
    // A role left as it was stays, even one that is gone since; a new one
    // must exist and hold no right the caller lacks.
    if (roleId != oldRole || was) {
      const Json* role = w.role(roleId);
      if (!role) return refuse("pt.role");
      if (!roleWithin(w, me, *role)) return refuse("pt.more_than_own");
    }
    if (!badServers.empty()) return refuse(badServers);
    if (servers.empty()) return refuse("pt.no_server");
    // Only servers added are given: those the member had stay theirs even
    // when the caller does not have them.
    std::vector<std::string> had;
    if (!was && (*m)["servers"].is_array())
      for (auto& s : (*m)["servers"])
        if (s.is_string()) had.push_back(s.get<std::string>());
    auto own = w.memberServers(me);
    for (auto& s : servers)
      if (!hasPerm(had, s) && !hasPerm(own, s)) return refuse("pt.more_than_own");
    (*m)["role"] = roleId;
    (*m)["servers"] = servers;
  }
  (*m)["manager"] = manager;
  if (manager != was) (*m)["appoint"] = manager;
  w.dirty = true;
  std::string name = m->value("name", "");
  auditChange(c, "Rechte von " + name + " geändert", "Changed the rights of " + name);
  return okReply();
}

Reply ptMemberBlock(Ctx& c, const Json& params) {
  World& w = c.w;
  if (!params.is_object() || !params.contains("blocked") || !params["blocked"].is_boolean())
    return refuse("bad.request");
  if (communityBlocked(w)) return refuse("pt.blocked");
  Json* m = nullptr;
  if (std::string bad = target(c, params, m); !bad.empty()) return refuse(bad);
  bool block = params["blocked"];
  std::string state = m->value("state", "");
  std::string name = m->value("name", "");
  if (block && state != "blocked") {
    // Unblocking gives back the state before: a member still waiting for the
    // operator's approval does not get in by being blocked and unblocked.
    (*m)["unblockTo"] = state;
    (*m)["state"] = "blocked";
  } else if (!block && state == "blocked") {
    std::string back = m->value("unblockTo", "active");
    (*m)["state"] = back == "pending" ? "pending" : "active";
    m->erase("unblockTo");
  }
  w.dirty = true;
  if (block) auditChange(c, name + " gesperrt", "Blocked " + name);
  else auditChange(c, name + " entsperrt", "Unblocked " + name);
  return okReply();
}

Reply ptMemberDelete(Ctx& c, const Json& params) {
  World& w = c.w;
  if (communityBlocked(w)) return refuse("pt.blocked");
  Json* m = nullptr;
  if (std::string bad = target(c, params, m); !bad.empty()) return refuse(bad);
  std::string id = m->value("id", ""), name = m->value("name", "");
  // The caller's record moves when one before it goes: their name is taken first.
  std::string who = c.me->value("name", "");
  auto& list = w.data["members"];
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Json& x) { return x.value("id", "") == id; }),
             list.end());
  c.me = nullptr;
  w.audit(who, name + " entfernt", "Removed " + name);
  return okReply();
}

// "Admin, Gast" from a list of names.
std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

Reply ptRolesSave(Ctx& c, const Json& params) {
  World& w = c.w;
  if (!params.is_object() || !params.contains("roles") || !params["roles"].is_array()) return refuse("bad.request");
  if (communityBlocked(w)) return refuse("pt.blocked");
  const Json& sent = params["roles"];
  if (sent.size() > kMaxRoles) return refuse("pt.too_many");
  Json roles = Json::array();
  std::vector<std::string> ids;
  for (auto& r : sent) {
    if (!r.is_object()) return refuse("pt.role");
    std::string id = str(r, "id");
    if (!validRoleId(id) || hasPerm(ids, id)) return refuse("pt.role");
    std::string name = trim(str(r, "name"));
    if (!validName(name)) return refuse("pt.name");
    if (!r.contains("perms") || !r["perms"].is_array()) return refuse("pt.role");
    std::vector<std::string> perms;
    for (auto& p : r["perms"]) {
      if (!p.is_string() || !hasPerm(allPerms(), p.get<std::string>())) return refuse("pt.role");
      if (!hasPerm(perms, p.get<std::string>())) perms.push_back(p.get<std::string>());
    }
    ids.push_back(id);
    roles.push_back({{"id", id}, {"name", name}, {"perms", perms}});
  }
  // A role someone still has, or an open invitation is for, stays.
  long long now = nowSec();
  for (auto& m : w.data["members"])
    if (!m.value("manager", false) && w.role(m.value("role", "")) && !hasPerm(ids, m.value("role", "")))
      return refuse("pt.role_used");
  for (auto& i : w.data["invites"])
    if (!i.value("used", false) && i.value("expires", 0LL) > now && !i.value("manager", false) &&
        w.role(i.value("role", "")) && !hasPerm(ids, i.value("role", "")))
      return refuse("pt.role_used");

  std::vector<std::string> added, renamed, changed, gone;
  for (auto& r : roles) {
    const Json* old = w.role(r["id"]);
    std::string name = r["name"];
    if (!old) {
      added.push_back(name);
      continue;
    }
    if (old->value("name", "") != name) renamed.push_back(old->value("name", "") + " → " + name);
    else if ((*old)["perms"] != r["perms"]) changed.push_back(name);
  }
  for (auto& r : w.data["roles"])
    if (!hasPerm(ids, r.value("id", ""))) gone.push_back(r.value("name", ""));
  w.data["roles"] = roles;
  w.dirty = true;
  std::string de, en;
  auto part = [&](const std::vector<std::string>& names, const char* d, const char* e) {
    if (names.empty()) return;
    de += std::string(de.empty() ? "" : "; ") + d + joined(names);
    en += std::string(en.empty() ? "" : "; ") + e + joined(names);
  };
  part(added, "neu: ", "added: ");
  part(renamed, "umbenannt: ", "renamed: ");
  part(changed, "Rechte geändert: ", "rights changed: ");
  part(gone, "gelöscht: ", "deleted: ");
  auditChange(c, "Rollen geändert" + (de.empty() ? "" : " – " + de), "Changed the roles" + (en.empty() ? "" : " – " + en));
  return okReply();
}

}  // namespace

void addTeamOps(OpTable& t) {
  t["pt.invite"] = Op(ptInvite).community({"team"});
  t["pt.invite.delete"] = Op(ptInviteDelete).community({"team"});
  t["pt.member.set"] = Op(ptMemberSet).community({"team"});
  t["pt.member.block"] = Op(ptMemberBlock).community({"team"});
  t["pt.member.delete"] = Op(ptMemberDelete).community({"team"});
  t["pt.roles.save"] = Op(ptRolesSave).manager();
}

}  // namespace zdl::sim
