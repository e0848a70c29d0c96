// The demo community itself: its name, roles, members in every state of
// admission, and a few days of its activity log.
#include "areas.h"
#include "sshkey.h"

namespace zdl::sim {

// Builds the small starting community as JSON arrays and stores them in the world's data,
// replacing what those keys held. Members point to roles by id and to servers by id, so the role
// table and the server ids used here have to agree. Every time is counted back from one reading of
// the clock, which keeps the story equally recent whenever it is seeded. Fingerprints are drawn
// anew on each run.
void seedAccess(World& w) {
  long long now = nowSec();
  // Members whose keys exist only in the story: a fingerprint of random bytes.
  auto fp = [] { return fingerprint(randomBytes(32)); };
  auto person = [&](const char* id, const char* name, const char* state, bool manager, const char* role,
                    std::vector<std::string> srv, const char* by, int joinedDaysAgo, long long seenAgo) {
    // The manager flag also sets "appoint". A negative seenAgo is stored as lastSeen 0 rather than
    // as a time in the future, as for Tom, who is still pending and passes -1.
    Json mm = {{"id", id}, {"name", name}, {"fingerprint", fp()}, {"key", ""}, {"state", state},
               {"manager", manager}, {"appoint", manager}, {"role", role}, {"servers", srv},
               {"invitedBy", by}, {"joined", now - joinedDaysAgo * 86400LL},
               {"lastSeen", seenAgo < 0 ? 0 : now - seenAgo}};
    return mm;
  };
  // The order matters to growMembers, which picks inviters from the first four entries. Those are
  // all active, so a pending or blocked member must not move up among them.
  Json members = Json::array({
      person("m-mara", "Mara", "active", true, "", {}, "QUENDO", 412, 3600),
      person("m-jonas", "Jonas", "active", false, "r-admin", {"valheim-main", "sdtd-horde", "sdtd-test", "mc-create", "enshrouded"},
             "Mara", 400, 7200),
      person("m-lea", "Lea", "active", false, "r-mod", {"sdtd-horde", "sdtd-test"}, "Mara", 210, 86400 * 2),
      person("m-ben", "Ben", "active", false, "r-player", {"valheim-main"}, "Jonas", 120, 86400 * 9),
      person("m-tom", "Tom", "pending", false, "r-builder", {"mc-create"}, "Jonas", 1, -1),
      person("m-kai", "Kai", "blocked", false, "r-player", {"valheim-main"}, "Mara", 90, 86400 * 40),
  });

  Json roles = Json::array({
      {{"id", "r-admin"}, {"name", "Admin"},
       {"perms", {"see.live", "see.players", "see.errors", "see.console", "see.settings", "see.secrets", "see.audit",
                  "do.start", "do.stop", "do.restart", "do.command", "do.update", "do.settings", "team", "see.map",
                  "do.kick", "do.guard", "see.files", "do.files", "do.mods"}}},
      {{"id", "r-mod"}, {"name", "Moderator"},
       {"perms", {"see.live", "see.players", "see.errors", "see.console", "see.settings", "do.start", "do.stop",
                  "do.restart", "do.command", "see.map", "do.kick"}}},
      {{"id", "r-builder"}, {"name", "Bauteam"},
       {"perms", {"see.live", "see.players", "see.console", "see.settings", "do.start", "do.stop", "do.restart",
                  "do.settings", "see.files", "do.files", "do.mods"}}},
      {{"id", "r-player"}, {"name", "Spieler"}, {"perms", {"see.live", "see.players", "do.start", "see.map"}}},
  });

  Json log = Json::array();
  // Entries are appended as they come, without sorting, so the calls below run from the oldest to
  // the newest. Tom's invitation, at 86400 + 5000 seconds ago, thus stands before its redemption
  // at 86400.
  auto entry = [&](long long ago, const char* who, const char* what, const char* whatEn, const char* game) {
    log.push_back({{"t", now - ago}, {"who", who}, {"what", what}, {"whatEn", whatEn}, {"game", game}});
  };
  entry(86400 * 3, "Jonas", "Einstellungen geändert: BloodMoonFrequency", "Changed settings: BloodMoonFrequency", "sdtd-horde");
  entry(86400 * 2, "Lea", "Server neu gestartet", "Restarted the server", "sdtd-horde");
  entry(86400 * 1 + 5000, "Mara", "Tom eingeladen", "Invited Tom", "");
  entry(86400 * 1, "Tom", "Einladung eingelöst", "Redeemed the invitation", "");
  entry(7200, "Jonas", "Spiel aktualisiert", "Updated the game", "valheim-main");
  w.data["community"] = {{"name", "Nordlicht"}, {"appoint", true}};
  w.data["roles"] = roles;
  w.data["members"] = members;
  w.data["invites"] = Json::array();
  w.data["log"] = log;
}

}  // namespace zdl::sim
