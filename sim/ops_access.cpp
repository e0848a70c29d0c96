// Access: redeeming invitations, the waiting state, the member record and
// the activity logs; and the operator's auto-approval.
#include <algorithm>

#include "areas.h"

namespace zdl::sim {
namespace {

// Turns an invitation code into a pending member record and reports on members and the log. ptJoin
// uses up the invitation and stores the caller's fingerprint; tickAccess can later make the record
// active, which opens the operations with the member gate. They all work on the JSON in World, and
// the handlers rely on runCommand for the lock and for c.me and c.srv.
constexpr long long kSlowWindow = 600;      // wrong codes are counted over 10 minutes

std::string communityName(World& w) { return w.data["community"].value("name", ""); }

Reply ptJoin(Ctx& c, const Json& params) {
  World& w = c.w;
  std::string code = str(params, "code");
  if (code.empty()) return refuse("bad.request");
  long long now = nowSec();
  // Counted per address, so changing the key does not reset it. Times are appended in order, which
  // is why dropping from the front is enough: an entry 599 seconds old stays, one of 600 goes.
  auto& wrong = w.wrongCodes[c.caller.address];
  while (!wrong.empty() && now - wrong.front() >= kSlowWindow) wrong.pop_front();
  // While slowed down, no code is looked at, right or wrong.
  if ((int)wrong.size() >= w.wrongCodeLimit) return refuse("pt.slow");
  // Comes before the code is looked up, so a known key neither uses up an invitation nor adds a
  // wrong attempt.
  if (w.member(c.caller.fingerprint)) return refuse("pt.key_known");

  std::string hash = sha256Hex(code);
  // Points into the invites array, so nothing may be added to that array before the entry is
  // marked as used.
  Json* inv = nullptr;
  for (auto& i : w.data["invites"])
    if (i.value("codeHash", "") == hash) inv = &i;
  // Unknown, used and expired codes get the same answer and all count as wrong. An invitation is
  // already expired in the second it names, and one without a time counts as expired.
  if (!inv || inv->value("used", false) || inv->value("expires", 0LL) <= now) {
    wrong.push_back(now);
    return refuse("pt.code");
  }
  (*inv)["used"] = true;
  // Rights come from the invitation alone, not from params. The record starts as pending, and
  // joined is the time tickAccess measures the wait from.
  Json m = {{"id", w.newId("m-")},
            {"name", inv->value("name", "")},
            {"fingerprint", c.caller.fingerprint},
            {"key", c.caller.key},
            {"state", "pending"},
            {"manager", inv->value("manager", false)},
            {"appoint", inv->value("manager", false)},
            {"role", inv->value("role", "")},
            {"servers", inv->value("servers", Json::array())},
            {"invitedBy", inv->value("by", "")},
            {"joined", now},
            {"lastSeen", now}};
  w.data["members"].push_back(m);
  // Logged under the new record's name directly: c.me is still null during this call, so
  // auditChange would leave the name empty.
  w.audit(m["name"], "Einladung eingelöst", "Redeemed the invitation");
  return okReply({{"name", m["name"]}, {"community", communityName(w)}, {"fingerprint", c.caller.fingerprint},
                  {"state", "pending"}});
}

Reply ptStatus(Ctx& c, const Json&) {
  // Looks the record up itself because c.me is null for states other than active and pending; this
  // way such a state is still reported.
  Json* m = c.w.member(c.caller.fingerprint);
  if (!m) return okReply({{"state", "unknown"}});
  return okReply({{"state", m->value("state", "")}, {"name", m->value("name", "")},
                  {"community", communityName(c.w)}, {"fingerprint", m->value("fingerprint", "")}});
}

Json openInvites(World& w) {
  Json out = Json::array();
  long long now = nowSec();
  // The same limits as in ptJoin, so each invitation listed can still be redeemed. The code's hash
  // is left out of the answer.
  for (auto& i : w.data["invites"])
    if (!i.value("used", false) && i.value("expires", 0LL) > now)
      out.push_back({{"id", i["id"]}, {"name", i["name"]}, {"manager", i["manager"]}, {"role", i["role"]},
                     {"by", i["by"]}, {"expires", i["expires"]}});
  return out;
}

Reply ptMe(Ctx& c, const Json&) {
  World& w = c.w;
  const Json& me = *c.me;
  auto perms = w.communityPerms(me);
  bool manager = me.value("manager", false);
  std::string roleName = manager ? "Verwalter" : "";
  // For a manager the fixed title wins, even if the record also names a role.
  if (const Json* r = w.role(me.value("role", ""))) roleName = manager ? roleName : r->value("name", "");
  Json team = Json::array();
  if (hasPerm(perms, "team")) {
    for (auto& m : w.data["members"]) {
      long long seen = m.value("lastSeen", 0LL);
      // A manager's servers are worked out by memberServers, while others show the list stored in
      // their record. A lastSeen of 0 becomes an empty text instead of a date in 1970.
      team.push_back({{"id", m["id"]}, {"name", m["name"]}, {"invitedBy", m.value("invitedBy", "")},
                      {"manager", m.value("manager", false)}, {"role", m.value("role", "")},
                      {"servers", m.value("manager", false) ? Json(w.memberServers(m)) : m.value("servers", Json::array())},
                      {"state", m["state"]}, {"lastSeen", seen ? localTime(seen) : ""}});
    }
  }
  Json games = Json::array();
  // Lists all servers by id and label, whatever the caller's rights; the "servers" member below
  // says which are the caller's.
  for (auto& s : w.data["servers"]) games.push_back({{"id", s["id"]}, {"label", s.value("label", "")}});
  return okReply({{"id", me["id"]},
                  {"name", me["name"]},
                  {"community", communityName(w)},
                  {"manager", manager},
                  {"appoint", manager && me.value("appoint", false) && w.data["community"].value("appoint", false)},
                  {"role", roleName},
                  {"perms", perms},
                  {"team", team},
                  {"invites", hasPerm(perms, "team") ? openInvites(w) : Json::array()},
                  {"roles", w.data["roles"]},
                  {"games", games},
                  {"servers", w.memberServers(me)},
                  {"allPerms", allPerms()}});
}

Json logEntry(const Json& e, bool withGame) {
  Json out = {{"time", localTime(e.value("t", 0LL))}, {"who", e.value("who", "")}, {"what", e.value("what", "")},
              {"whatEn", e.value("whatEn", "")}};
  if (withGame) out["game"] = e.value("game", "");
  return out;
}

Reply ptLog(Ctx& c, const Json&) {
  World& w = c.w;
  auto mine = w.memberServers(*c.me);
  Json out = Json::array();
  for (auto& e : w.data["log"]) {
    std::string game = e.value("game", "");
    // hasPerm serves here as a plain search in a list of server ids. Entries without a server
    // concern the whole community and pass for everyone who may read the log.
    if (game.empty() || hasPerm(mine, game)) out.push_back(logEntry(e, true));
  }
  return okReply(out);
}

Reply gsAudit(Ctx& c, const Json& params) {
  // Not null, because the table entry declares server() and admit has then set it.
  Json* s = c.srv;
  Json out = Json::array();
  for (auto& e : c.w.data["log"])
    if (e.value("game", "") == s->value("id", "")) out.push_back(logEntry(e, false));
  return okReply(out);
}

}  // namespace

void addAccessOps(OpTable& t) {
  // Open to anyone, since a caller who is joining or waiting has no active record and would be
  // stopped at the member gate.
  t["pt.join"] = Op(ptJoin).anyone();
  t["pt.status"] = Op(ptStatus).anyone();
  t["pt.me"] = Op(ptMe);
  t["pt.log"] = Op(ptLog).community({"see.audit"});
  t["gs.audit"] = Op(gsAudit).server().all({"see.audit"});
}

// The operator approves new keys by themselves after a while (--auto-approve).
void tickAccess(World& w, long long t) {
  // A negative value switches approval off, while 0 approves at the next tick. With 30, a member
  // who joined at 100 is approved from 130 on.
  if (w.autoApproveSeconds < 0) return;
  for (auto& m : w.data["members"])
    if (m.value("state", "") == "pending" && !m.value("key", "").empty() &&
        t - m.value("joined", t) >= w.autoApproveSeconds) {
      m["state"] = "active";
      w.audit("QUENDO", m.value("name", "") + " freigegeben", "Approved " + m.value("name", ""));
    }
}

}  // namespace zdl::sim
