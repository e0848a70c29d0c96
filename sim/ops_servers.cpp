// Game servers: the list, start/stop/restart/update as jobs, settings, the
// join gate, the backup record, the label, and following jobs; and the
// clock of the servers: live figures, players coming and going, crash loops.
#include <algorithm>
#include <cmath>

#include "areas.h"

namespace zdl::sim {
namespace {

const std::string kSecret = "••••••";

// ---------------------------------------------------------------- operations

Reply gsList(Ctx& c, const Json&) {
  // Starts as an empty array, so an account that may see no server gets [] and not null.
  Json out = Json::array();
  for (auto& s : c.w.data["servers"])
    if (c.w.sees(*c.me, s)) out.push_back(c.w.present(s, *c.me));
  return okReply(out);
}

// Starting a server whose game ends right away: the service watches the start
// and answers gs.crashed once it ended; the reasons stand in the record's errors.
struct AwaitCrash {
  std::string job;
  Clock::time_point deadline;
  Reply operator()(World& w) const {
    auto it = w.jobs.find(job);
    if (it == w.jobs.end() || it->second.done || Clock::now() >= deadline) return refuse("gs.crashed");
    Reply r;
    r.afterMs = 250;
    // Hands on a copy of itself with the same deadline, so the polls, 250 ms apart, cannot push
    // the end further out.
    r.after = *this;
    return r;
  }
};

// Runs the start as a job, so its progress and lines are kept like those of other starts, but
// answers through AwaitCrash in place of jobReply: the caller hears a refusal once the job has
// ended.
Reply crashingStart(Ctx& c, Json& s) {
  std::vector<Step> steps;
  steps.push_back(progress(0.2, 15, "gsstart", "Starting"));
  steps.push_back(act(0, markStarting));
  steps.push_back(progress(1.2, 50, "gsstart", "Starting"));
  // The last step does the crash. It captures nothing and works on the record and job it is
  // handed, so it stays valid after crashingStart has returned. Setting done with an error text
  // ends the job here; live goes because an ended game has no figures.
  steps.push_back(act(1.5, [](World& w, Json& s, Job& j) {
    for (auto& l : gameCrashLines(s)) w.conAdd(s["id"], l);
    s["state"] = "failed";
    s["errors"] = gameCrashCause(s);
    s["restarts"] = s.value("restarts", 0) + 1;
    s["sim"].erase("live");
    j.error = "Der Spielserver ist gleich nach dem Start beendet worden";
    j.errorEn = "The game server ended right after its start";
    j.done = true;
  }));
  std::string job = c.w.startJob(s["id"], "start", c.me->value("name", ""), std::move(steps));
  Reply r;
  r.afterMs = 250;
  r.after = AwaitCrash{job, Clock::now() + std::chrono::seconds(10)};
  return r;
}

// Turns the action into a list of steps. Only stop, and start on a running server, have branches
// of their own; the rest goes to the last one, where running decides between stop plus start and a
// plain start. So restart on a stopped server just starts it.
Reply gsAction(Ctx& c, const Json& params) {
  Json* s = c.srv;
  std::string action = str(params, "action");
  std::string id = s->value("id", "");
  if (c.w.busy(id)) return refuse("vm.busy");
  std::string who = c.me->value("name", "");
  bool running = isRunning(*s);
  std::vector<Step> steps;
  if (action == "stop") {
    if (!running) {
      steps.push_back(say(0, "NOTE Der Server läuft nicht"));
      steps.push_back(progress(0, 100, "gsstop", "Stopping"));
    } else {
      steps = stopSteps("gsstop", 10, 100);
    }
    c.w.audit(who, "Server gestoppt", "Stopped the server", id);
  } else if (running && action == "start") {
    steps.push_back(say(0, "NOTE Der Server läuft schon"));
    steps.push_back(progress(0, 100, "gsstart", "Starting"));
  } else {
    // A non-empty cause means the start will fail. A running game is then set to stopped at once,
    // with its stop lines in the console, and crashingStart does the rest, so no stop steps are
    // needed.
    if (!gameCrashCause(*s).empty()) {
      c.w.audit(who, "Server gestartet", "Started the server", id);
      if (running) {
        for (auto& l : gameStopLines(*s)) c.w.conAdd(id, l);
        (*s)["state"] = "stopped";
      }
      return crashingStart(c, *s);
    }
    if (running) {
      steps = stopSteps("gsrestart", 5, 40);
      append(steps, startSteps(*s, "gsrestart", 45, 100));
      c.w.audit(who, "Server neu gestartet", "Restarted the server", id);
    } else {
      steps = startSteps(*s, "gsstart", 5, 100);
      c.w.audit(who, "Server gestartet", "Started the server", id);
    }
  }
  return jobReply(c.w.startJob(id, action, who, std::move(steps)));
}

// Builds the whole update as one job: wait for a turn, switch the machine on if needed, back up,
// stop, download, verify, start. The percentages given to the steps rise in that order, so a step
// put in between needs a number between its neighbours.
Reply gsUpdate(Ctx& c, const Json& params) {
  Json* s = c.srv;
  std::string id = s->value("id", "");
  if (c.w.busy(id)) return refuse("vm.busy");
  if (backupWouldFail(*s)) return refuse("backup.failed");
  // Read once, before the stop steps go in, and used at both ends: a game that was not running is
  // neither stopped nor started by the update.
  bool wasRunning = isRunning(*s);
  std::vector<Step> steps;
  // One installation at a time across the machine: later ones wait their turn.
  steps.push_back({0.1, [announced = false](World& w, Job& j) mutable {
                     // Only jobs past their first step count as installing. Jobs still waiting
                     // here have next at 0, so two waiting updates do not block each other.
                     // Returning false keeps the job at this step; announced lives on in the
                     // lambda between calls, so the queue line is written once.
                     for (auto& [jid, other] : w.jobs)
                       if (jid != j.id && other.kind == "update" && !other.done && other.next > 0) {
                         if (!announced) w.jobLine(j, "PROGRESS 0 gsqueue Waiting for another installation");
                         announced = true;
                         return false;
                       }
                     return true;
                   }});
  if (s->value("state", "") == "vm-off") {
    // The game lives on the server machine: it is switched on for the update.
    steps.push_back(progress(0.2, 1, "gsprep", "Server-Rechner starten"));
    steps.push_back(say(0, "NOTE Der Server-Rechner wird eingeschaltet"));
    steps.push_back(act(2.0, [](World&, Json& s, Job&) { s["state"] = "stopped"; }));
  }
  append(steps, backupSteps(*s, 2));
  if (wasRunning) append(steps, stopSteps("gsstop", 4, 8));
  steps.push_back(progress(0.3, 9, "gssteam", "SteamCMD"));
  steps.push_back(say(0, "Redirecting stderr to '/home/steam/Steam/logs/stderr.txt'"));
  steps.push_back(say(0.3, "Update state (0x3) reconfiguring, progress: 0.00 (0 / 0)"));
  long long total = 1200000000LL + (long long)(c.w.uniform(0, 8e8));
  // Read while the steps are built, but cleared only by the failing step itself, so the update
  // after the failed one goes through.
  bool failOnce = (*s)["sim"].value("updateFailsOnce", false);
  for (int pct = 10; pct <= 80; pct += 10) {
    steps.push_back(progress(0.5, pct, "gsdl", "Download"));
    char buf[160];
    // Maps 10 to 80 onto 0 to 1: pct 10 gives 0.00, pct 40 gives 30 / 70, shown as 42.86, and pct
    // 80 gives 100.00.
    double f = (pct - 10) / 70.0;
    snprintf(buf, sizeof buf, "Update state (0x61) downloading, progress: %.2f (%lld / %lld)", f * 100,
             (long long)(total * f), total);
    steps.push_back(say(0, buf));
    if (failOnce && pct == 40) {
      steps.push_back(act(0.4, [](World& w, Json& s, Job& j) {
        w.jobLine(j, "ERROR Error! App '2278520' state is 0x602 after update job.");
        s["sim"]["updateFailsOnce"] = false;
        j.error = "Der Download ist abgebrochen (SteamCMD 0x602) – bitte noch einmal versuchen";
        j.errorEn = "The download broke off (SteamCMD 0x602) – please try again";
        j.done = true;
      }));
      break;
    }
  }
  if (!failOnce) {
    steps.push_back(progress(0.4, 86, "gsver", "Verifying"));
    steps.push_back(say(0.4, "Success! App fully installed."));
    steps.push_back(progress(0.2, 90, "gsprep", "Preparing"));
    steps.push_back(act(0.4, [](World&, Json& s, Job&) {
      if (s["sim"].contains("nextVersion")) {
        s["version"] = s["sim"]["nextVersion"];
        s["sim"].erase("nextVersion");
      }
      s["updated"] = localDate(nowSec());
    }));
    if (wasRunning) append(steps, startSteps(*s, "gsstart", 91, 100));
    else steps.push_back(progress(0, 100, "gsprep", "Preparing"));
  }
  c.w.audit(c.me->value("name", ""), "Spiel aktualisiert", "Updated the game", id);
  return jobReply(c.w.startJob(id, "update", c.me->value("name", ""), std::move(steps)));
}

// Whether `value` fits the definition; lists and numbers as the template declares them.
bool fits(const Json& def, const std::string& value) {
  std::string kind = def.value("kind", "");
  if (hasControl(value) || codePoints(value) > 1000) return false;
  if (kind == "bool") return value == "1" || value == "0";
  if (kind == "choice") {
    // An empty choice passes only if the definition names no default or an empty one; the choices
    // are not looked at for it.
    if (value.empty()) return !def.contains("default") || def["default"] == "";
    for (auto& c : def.value("choices", Json::array()))
      if (c == value) return true;
    return false;
  }
  if (kind == "number") {
    if (value.empty()) return false;
    char* end = nullptr;
    double d = strtod(value.c_str(), &end);
    // The whole text must have been read: 12abc stops at the a and fails. inf and 1e400 do parse,
    // but to a value that is not finite, so they fail as well.
    return *end == '\0' && std::isfinite(d);
  }
  if (kind == "list") {
    if (value.empty()) return true;
    size_t start = 0;
    // Takes the list item by item. "a,b" gives a, then b, and passes; "a,,b" and "a," have an
    // empty item and "a, b" has one with a space in front, so these fail.
    while (true) {
      size_t comma = value.find(',', start);
      std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (trim(item).empty() || item != trim(item)) return false;
      if (comma == std::string::npos) return true;
      start = comma + 1;
    }
  }
  return true;
}

// Checks the whole request first and collects the real changes; only then is anything stored. One
// bad key or value therefore refuses all of them. A stopped server takes the changes at once, a
// running one through a job with a restart.
Reply gsSet(Ctx& c, const Json& params) {
  Json* s = c.srv;
  if (!params.contains("settings") || !params["settings"].is_object()) return refuse("bad.request");
  std::string id = s->value("id", "");
  if (c.w.busy(id)) return refuse("vm.busy");
  Json changes = Json::object();
  for (auto& [key, val] : params["settings"].items()) {
    if (!val.is_string()) return refuse("bad.request");
    const Json* def = nullptr;
    for (auto& d : (*s)["defs"])
      if (d.value("key", "") == key) def = &d;
    if (!def) return refuse("gs.setting");
    if (!def->value("editable", false)) return refuse("agent.denied");
    std::string v = val.get<std::string>();
    // A withheld value sent back unchanged keeps the stored secret.
    if (def->value("kind", "") == "password" && v == kSecret) continue;
    if (!fits(*def, v)) return refuse("gs.setting");
    if ((*s)["settings"].value(key, "") != v) changes[key] = v;
  }
  // No change means no backup, no audit entry and above all no restart.
  if (changes.empty()) return okReply();
  if (backupWouldFail(*s)) return refuse("backup.failed");
  std::string keys;
  // Only the keys go into the audit, not the values, as a password may be among them.
  for (auto& [k, v] : changes.items()) keys += (keys.empty() ? "" : ", ") + k;
  std::string who = c.me->value("name", "");
  c.w.audit(who, "Einstellungen geändert: " + keys, "Changed settings: " + keys, id);
  // Holds changes by value, because the job calls it after gsSet has returned. With a job the note
  // goes to the job's lines, without one to the console.
  auto apply = [changes](World& w, Json& s, Job* j) {
    for (auto& [k, v] : changes.items()) s["settings"][k] = v;
    std::string line = "NOTE Einstellungen übernommen: ";
    bool first = true;
    for (auto& [k, v] : changes.items()) {
      line += (first ? "" : ", ") + k;
      first = false;
    }
    if (j) w.jobLine(*j, line);
    else w.conAdd(s["id"], line);
  };
  if (!isRunning(*s)) {
    if ((*s)["backup"].value("on", false)) (*s)["lastBackup"] = localTime(nowSec());
    apply(c.w, *s, nullptr);
    c.w.dirty = true;
    return okReply();
  }
  // The order matters: the backup comes first so that it holds the old values, and the restart
  // last so that the game starts with the new ones.
  std::vector<Step> steps = backupSteps(*s, 3);
  steps.push_back(progress(0.2, 8, "gsprep", "Preparing"));
  steps.push_back(act(0.3, [apply](World& w, Json& s, Job& j) { apply(w, s, &j); }));
  append(steps, stopSteps("gsrestart", 10, 40));
  append(steps, startSteps(*s, "gsrestart", 45, 100));
  return jobReply(c.w.startJob(id, "settings", who, std::move(steps)));
}

Reply gsDoorSet(Ctx& c, const Json& params) {
  Json* s = c.srv;
  // Only a real boolean counts; the text "true" or the number 1 is refused. The flag is then set
  // at once, without a job.
  if (!params.contains("on") || !params["on"].is_boolean()) return refuse("bad.request");
  bool on = params["on"];
  (*s)["wltOnly"] = on;
  c.w.audit(c.me->value("name", ""), on ? "Beitritt nur über Wendlet" : "Beitritt für alle offen",
            on ? "Join only through Wendlet" : "Join open for everyone", s->value("id", ""));
  return okReply();
}

// The record is replaced as a whole: a switch left out of the request becomes false and does not
// keep its old value, and keep must be sent each time.
Reply gsBackupSet(Ctx& c, const Json& params) {
  Json* s = c.srv;
  const Json& b = params.is_object() && params.contains("backup") ? params["backup"] : Json();
  if (!b.is_object()) return refuse("bad.request");
  // Has to run before value() reads the switches below, since value() throws when a key holds
  // another type.
  for (const char* k : {"on", "mods", "config", "saves"})
    if (b.contains(k) && !b[k].is_boolean()) return refuse("bad.request");
  if (!b.contains("keep") || !b["keep"].is_number_integer() || b["keep"] < 1 || b["keep"] > 20)
    return refuse("bad.request");
  Json rec = {{"on", b.value("on", false)},
              {"mods", b.value("mods", false) && s->value("modsOn", false)},
              {"config", b.value("config", false)},
              {"saves", b.value("saves", false)},
              {"keep", b["keep"]}};
  (*s)["backup"] = rec;
  c.w.audit(c.me->value("name", ""), "Sicherung eingestellt", "Changed the backup settings", s->value("id", ""));
  return okReply();
}

Reply gsLabel(Ctx& c, const Json& params) {
  Json* s = c.srv;
  std::string label = trim(str(params, "label"));
  // Counts after the trim and in code points: "ü" is one, though two bytes, and " a " is one and
  // too short.
  size_t n = codePoints(label);
  if (n < 2 || n > 40 || hasControl(label)) return refuse("bad.request");
  std::string old = s->value("label", "");
  (*s)["label"] = label;
  c.w.audit(c.me->value("name", ""), "Umbenannt: " + old + " → " + label, "Renamed: " + old + " → " + label,
            s->value("id", ""));
  return okReply();
}

Reply job(Ctx& c, const Json& params) {
  if (!params.is_string()) return refuse("bad.request");
  auto it = c.w.jobs.find(params.get<std::string>());
  if (it == c.w.jobs.end()) return refuse("job.unknown");
  const Job& j = it->second;
  Json* s = c.w.server(j.server);
  // A job on a server the account may not see gets the same answer as a job that does not exist,
  // so the reply does not tell the two apart.
  if (!s || !c.w.sees(*c.me, *s)) return refuse("job.unknown");
  Json out = {{"done", j.done}, {"ok", j.done && j.ok}, {"error", j.error}, {"lines", j.lines}};
  if (!j.errorEn.empty()) out["errorEn"] = j.errorEn;
  return okReply(out);
}

}  // namespace

// Handlers that read c.srv do so without a null check and are registered with server(). gsList and
// job do without it and ask sees themselves.
void addServerOps(OpTable& t) {
  t["gs.list"] = Op(gsList);
  t["gs.action"] = Op(gsAction).server().by(
      "action", {{"start", {"do.start"}}, {"stop", {"do.stop"}}, {"restart", {"do.restart"}}});
  t["gs.update"] = Op(gsUpdate).server().all({"do.update"});
  t["gs.set"] = Op(gsSet).server().all({"see.settings", "do.settings"});
  t["gs.door.set"] = Op(gsDoorSet).server().all({"do.settings"});
  // The backup record is the manager's alone, whatever the role grants.
  t["gs.backup.set"] = Op(gsBackupSet).server().manager();
  t["gs.label"] = Op(gsLabel).server().all({"do.settings"});
  t["job"] = Op(job);
}

// Jobs do not survive a restart: what was under way ends where it stood.
void resumeServers(World& w) {
  for (auto& s : w.data["servers"]) {
    // tickServers calls value() and erase() on sim, which throw on anything but an object.
    if (!s["sim"].is_object()) s["sim"] = Json::object();
    // No job is left to finish the start, so it is settled here: running, or failed if the game
    // has a crash cause.
    if (s["state"] == "starting") s["state"] = gameCrashCause(s).empty() ? "running" : "failed";
    if (s["state"] == "running" && !s["sim"].contains("startedAt"))
      s["sim"]["startedAt"] = nowSec() - 3600 * 5 - w.pick(3600 * 40);
  }
}

void tickServers(World& w, long long t) {
  for (auto& s : w.data["servers"]) {
    std::string state = s.value("state", "");
    Json& sim = s["sim"];
    std::string id = s.value("id", "");
    if (state == "running" || state == "starting") {
      double lo = sim["cpu"].is_array() ? sim["cpu"][0].get<double>() : 10;
      double hi = sim["cpu"].is_array() ? sim["cpu"][1].get<double>() : 50;
      double mlo = sim["mem"].is_array() ? sim["mem"][0].get<double>() : 2;
      double mhi = sim["mem"].is_array() ? sim["mem"][1].get<double>() : 4;
      Json live = sim.value("live", Json::object());
      double cpu = live.value("cpu", (lo + hi) / 2);
      double memGiB = live.value("memUsed", 0.0) / 1073741824.0;
      if (state == "starting") {
        cpu = std::min(99.0, hi + w.uniform(0, 15));
        memGiB = std::max(0.4, memGiB) + w.uniform(0.2, 0.6);
      } else {
        // A random step plus a pull of a tenth of the way back to the middle. With the default
        // range 10 to 50, a cpu of 50 is pulled by (30 - 50) * 0.1 = -2, and the result is held
        // between 6 and 55.
        cpu = std::clamp(cpu + w.uniform(-6, 6) + ((lo + hi) / 2 - cpu) * 0.1, lo * 0.6, std::min(99.0, hi * 1.1));
        if (memGiB < mlo) memGiB = mlo;
        memGiB = std::clamp(memGiB + w.uniform(-0.08, 0.1), mlo, mhi);
      }
      double cpus = s.value("cpus", 2.0);
      double memMax = s.value("memoryMb", 4096) * 1048576.0;
      live["cpu"] = std::round(cpu * 10) / 10;
      live["cpuCores"] = std::round(cpu / 100 * cpus * 100) / 100;
      live["cpus"] = s.value("cpus", 2);
      live["memUsed"] = (long long)std::min(memGiB * 1073741824.0, memMax);
      live["memMax"] = (long long)memMax;
      live["since"] = t - sim.value("startedAt", t);
      sim["live"] = live;
      // Changes by one player in about one tick of twenty, within 0 and maxPlayers; a negative
      // figure is left alone.
      int players = sim.value("players", 0);
      // A steady server keeps its figure (tests that need the same players online).
      if (state == "running" && players >= 0 && !sim.value("steady", false) && w.pick(20) == 0) {
        int maxP = s.value("maxPlayers", 10);
        sim["players"] = std::clamp(players + (w.pick(2) ? 1 : -1), 0, maxP);
      }
    } else {
      sim.erase("live");
    }
    // A server in a crash loop: the watchdog starts it again now and then.
    if (state == "crashing" && !w.busy(id) && t - sim.value("lastCrash", 0LL) >= 30) {
      // At least 30 seconds lie between two rounds; without a lastCrash the first comes at once.
      // The state stays crashing, so the rounds go on until something else changes it.
      sim["lastCrash"] = t;
      s["restarts"] = s.value("restarts", 0) + 1;
      for (auto& l : gameStartLines(s)) w.conAdd(id, l);
      for (auto& l : gameCrashLines(s)) w.conAdd(id, l);
      w.dirty = true;
    }
  }
}

}  // namespace zdl::sim
