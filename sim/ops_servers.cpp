// Game servers: the list, start/stop/restart/update as jobs, settings, the
// join gate, the backup record, the label, and following jobs.
#include <algorithm>
#include <cmath>

#include "ops.h"

namespace zdl::sim {
namespace {

const std::string kSecret = "••••••";

// ---------------------------------------------------------------- job steps

Step progress(double delay, int pct, const std::string& step, const std::string& words) {
  std::string line = "PROGRESS " + std::to_string(pct) + " " + step + (words.empty() ? "" : " " + words);
  return {delay, [line](World& w, Job& j) {
            w.jobLine(j, line);
            return true;
          }};
}

Step say(double delay, const std::string& text) {
  return {delay, [text](World& w, Job& j) {
            w.jobLine(j, text);
            return true;
          }};
}

// A step on the job's server; a server that vanished ends the job.
Step act(double delay, std::function<void(World&, Json&, Job&)> fn) {
  return {delay, [fn](World& w, Job& j) {
            Json* s = w.server(j.server);
            if (!s) {
              j.error = "Den Spielserver gibt es nicht mehr";
              j.errorEn = "The game server no longer exists";
              j.done = true;
              return true;
            }
            fn(w, *s, j);
            return true;
          }};
}

void append(std::vector<Step>& to, std::vector<Step> more) {
  for (auto& s : more) to.push_back(std::move(s));
}

bool isRunning(const Json& s) {
  std::string st = s.value("state", "");
  return st == "running" || st == "starting";
}

void markStarting(World& w, Json& s, Job&) {
  s["state"] = "starting";
  s["sim"]["startedAt"] = nowSec();
  s["sim"].erase("live");
  auto lines = gameStartLines(s);
  for (size_t i = 0; i + 1 < lines.size(); i++) w.conAdd(s["id"], lines[i]);
}

// Boots the server's machine when it is off, then starts the game.
std::vector<Step> startSteps(const Json& srv, const std::string& step, int from, int to) {
  std::vector<Step> v;
  if (srv.value("state", "") == "vm-off") {
    v.push_back(progress(0.2, from, "gsprep", "Server-Rechner starten"));
    v.push_back(say(0, "NOTE Der Server-Rechner wird eingeschaltet"));
    v.push_back(act(2.0, [](World&, Json& s, Job&) { s["state"] = "stopped"; }));
  }
  int span = to - from;
  v.push_back(progress(0.2, from + span / 8, step, "Starting"));
  v.push_back(act(0, markStarting));
  v.push_back(progress(1.2, from + span / 2, step, "Starting"));
  v.push_back(progress(1.2, from + span * 4 / 5, step, "Starting"));
  v.push_back(act(1.0, [](World& w, Json& s, Job&) {
    s["state"] = "running";
    s["errors"] = Json::array();
    if (s["sim"].value("players", 0) >= 0) s["sim"]["players"] = w.pick(3);
    auto lines = gameStartLines(s);
    if (!lines.empty()) w.conAdd(s["id"], lines.back());
  }));
  v.push_back(progress(0, to, step, "Starting"));
  return v;
}

std::vector<Step> stopSteps(const std::string& step, int from, int to) {
  std::vector<Step> v;
  v.push_back(progress(0.2, from, step, "Stopping"));
  v.push_back(act(0, [](World& w, Json& s, Job&) {
    for (auto& l : gameStopLines(s)) w.conAdd(s["id"], l);
  }));
  v.push_back(progress(1.2, (from + to) / 2, step, "Stopping"));
  v.push_back(act(1.0, [](World&, Json& s, Job&) {
    s["state"] = "stopped";
    s["sim"].erase("live");
  }));
  v.push_back(progress(0, to, step, "Stopping"));
  return v;
}

// The backup before a change, when the server's backup record asks for one.
std::vector<Step> backupSteps(const Json& srv, int pct) {
  std::vector<Step> v;
  if (!srv.value("backup", Json::object()).value("on", false)) return v;
  v.push_back(progress(0.2, pct, "gsbackup", "Backup"));
  v.push_back(act(1.0, [](World& w, Json& s, Job& j) {
    s["lastBackup"] = localTime(nowSec());
    const Json& b = s["backup"];
    std::string what;
    for (const char* k : {"mods", "config", "saves"})
      if (b.value(k, false)) what += std::string(what.empty() ? "" : ", ") + k;
    w.jobLine(j, "NOTE Sicherung angelegt (" + what + "), " + std::to_string(b.value("keep", 5)) + " werden behalten");
  }));
  return v;
}

bool backupWouldFail(const Json& s) {
  return s.value("backup", Json::object()).value("on", false) && s["sim"].value("backupFails", false);
}

Reply jobReply(const std::string& id) { return okReply({{"job", id}}); }

// ---------------------------------------------------------------- operations

Reply gsList(Ctx& c, const Json&) {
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
    r.after = *this;
    return r;
  }
};

Reply crashingStart(Ctx& c, Json& s) {
  std::vector<Step> steps;
  steps.push_back(progress(0.2, 15, "gsstart", "Starting"));
  steps.push_back(act(0, markStarting));
  steps.push_back(progress(1.2, 50, "gsstart", "Starting"));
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

Reply gsAction(Ctx& c, const Json& params) {
  Reply err;
  Json* s = serverFor(c, params, &err);
  if (!s) return err;
  std::string action = str(params, "action");
  if (action != "start" && action != "stop" && action != "restart") return refuse("bad.request");
  if (!c.w.may(*c.me, *s, "do." + action)) return refuse("agent.denied");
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

Reply gsUpdate(Ctx& c, const Json& params) {
  Reply err;
  Json* s = serverFor(c, params, &err);
  if (!s) return err;
  if (!c.w.may(*c.me, *s, "do.update")) return refuse("agent.denied");
  std::string id = s->value("id", "");
  if (c.w.busy(id)) return refuse("vm.busy");
  if (backupWouldFail(*s)) return refuse("backup.failed");
  bool wasRunning = isRunning(*s);
  std::vector<Step> steps;
  // One installation at a time across the machine: later ones wait their turn.
  steps.push_back({0.1, [announced = false](World& w, Job& j) mutable {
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
  bool failOnce = (*s)["sim"].value("updateFailsOnce", false);
  for (int pct = 10; pct <= 80; pct += 10) {
    steps.push_back(progress(0.5, pct, "gsdl", "Download"));
    char buf[160];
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
    if (value.empty()) return !def.contains("default") || def["default"] == "";
    for (auto& c : def.value("choices", Json::array()))
      if (c == value) return true;
    return false;
  }
  if (kind == "number") {
    if (value.empty()) return false;
    char* end = nullptr;
    double d = strtod(value.c_str(), &end);
    return *end == '\0' && std::isfinite(d);
  }
  if (kind == "list") {
    if (value.empty()) return true;
    size_t start = 0;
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

Reply gsSet(Ctx& c, const Json& params) {
  Reply err;
  Json* s = serverFor(c, params, &err);
  if (!s) return err;
  if (!c.w.may(*c.me, *s, "see.settings") || !c.w.may(*c.me, *s, "do.settings")) return refuse("agent.denied");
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
  if (changes.empty()) return okReply();
  if (backupWouldFail(*s)) return refuse("backup.failed");
  std::string keys;
  for (auto& [k, v] : changes.items()) keys += (keys.empty() ? "" : ", ") + k;
  std::string who = c.me->value("name", "");
  c.w.audit(who, "Einstellungen geändert: " + keys, "Changed settings: " + keys, id);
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
  std::vector<Step> steps = backupSteps(*s, 3);
  steps.push_back(progress(0.2, 8, "gsprep", "Preparing"));
  steps.push_back(act(0.3, [apply](World& w, Json& s, Job& j) { apply(w, s, &j); }));
  append(steps, stopSteps("gsrestart", 10, 40));
  append(steps, startSteps(*s, "gsrestart", 45, 100));
  return jobReply(c.w.startJob(id, "settings", who, std::move(steps)));
}

Reply gsDoorSet(Ctx& c, const Json& params) {
  Reply err;
  Json* s = serverFor(c, params, &err);
  if (!s) return err;
  if (!c.w.may(*c.me, *s, "do.settings")) return refuse("agent.denied");
  if (!params.contains("on") || !params["on"].is_boolean()) return refuse("bad.request");
  bool on = params["on"];
  (*s)["wltOnly"] = on;
  c.w.audit(c.me->value("name", ""), on ? "Beitritt nur über Wendlet" : "Beitritt für alle offen",
            on ? "Join only through Wendlet" : "Join open for everyone", s->value("id", ""));
  return okReply();
}

Reply gsBackupSet(Ctx& c, const Json& params) {
  Reply err;
  Json* s = serverFor(c, params, &err);
  if (!s) return err;
  if (!c.me->value("manager", false)) return refuse("agent.denied");
  const Json& b = params.is_object() && params.contains("backup") ? params["backup"] : Json();
  if (!b.is_object()) return refuse("bad.request");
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
  Reply err;
  Json* s = serverFor(c, params, &err);
  if (!s) return err;
  if (!c.w.may(*c.me, *s, "do.settings")) return refuse("agent.denied");
  std::string label = trim(str(params, "label"));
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
  if (!s || !c.w.sees(*c.me, *s)) return refuse("job.unknown");
  Json out = {{"done", j.done}, {"ok", j.done && j.ok}, {"error", j.error}, {"lines", j.lines}};
  if (!j.errorEn.empty()) out["errorEn"] = j.errorEn;
  return okReply(out);
}

}  // namespace

void addServerOps(OpTable& t) {
  t["gs.list"] = {Gate::Member, gsList};
  t["gs.action"] = {Gate::Member, gsAction};
  t["gs.update"] = {Gate::Member, gsUpdate};
  t["gs.set"] = {Gate::Member, gsSet};
  t["gs.door.set"] = {Gate::Member, gsDoorSet};
  t["gs.backup.set"] = {Gate::Member, gsBackupSet};
  t["gs.label"] = {Gate::Member, gsLabel};
  t["job"] = {Gate::Member, job};
}

}  // namespace zdl::sim
