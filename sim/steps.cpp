// The building blocks of jobs that the areas share: progress lines, output,
// changes to the job's server, and the server's own start, stop and backup.
#include "ops.h"

namespace zdl::sim {

// The line is built now and captured by value, because the step runs long after the arguments are
// gone. Empty words leave no trailing space: "PROGRESS 40 gsprep".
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

Step act(double delay, std::function<void(World&, Json&, Job&)> fn) {
  return {delay, [fn](World& w, Job& j) {
            // Looked up when the step runs, not when the list is built, as the server may be
            // deleted in between. In that case fn is skipped and the job ends with an error in
            // both languages.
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

// A server that is still starting counts as running; crashing, stopped and vm-off do not.
bool isRunning(const Json& s) {
  std::string st = s.value("state", "");
  return st == "running" || st == "starting";
}

void markStarting(World& w, Json& s, Job&) {
  s["state"] = "starting";
  s["sim"]["startedAt"] = nowSec();
  s["sim"].erase("live");
  auto lines = gameStartLines(s);
  // Leaves out the last line, which startSteps adds once the server runs. Writing i + 1 < size
  // also copes with an empty list, where size - 1 would wrap around.
  for (size_t i = 0; i + 1 < lines.size(); i++) w.conAdd(s["id"], lines[i]);
}

std::vector<Step> startSteps(const Json& srv, const std::string& step, int from, int to) {
  std::vector<Step> v;
  // Decided from the state at the time the list is built.
  if (srv.value("state", "") == "vm-off") {
    v.push_back(progress(0.2, from, "gsprep", "Server-Rechner starten"));
    v.push_back(say(0, "NOTE Der Server-Rechner wird eingeschaltet"));
    v.push_back(act(2.0, [](World&, Json& s, Job&) { s["state"] = "stopped"; }));
  }
  // Integer shares of the range: from 20 to 100 reports 30, 60, 84 and finally 100.
  int span = to - from;
  v.push_back(progress(0.2, from + span / 8, step, "Starting"));
  v.push_back(act(0, markStarting));
  v.push_back(progress(1.2, from + span / 2, step, "Starting"));
  v.push_back(progress(1.2, from + span * 4 / 5, step, "Starting"));
  v.push_back(act(1.0, [](World& w, Json& s, Job&) {
    s["state"] = "running";
    s["errors"] = Json::array();
    // A negative player count is left alone; a missing one counts as 0 and gets a picked value.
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
  // The stop lines reach the console first; the state turns to stopped only in the later step.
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

std::vector<Step> backupSteps(const Json& srv, int pct) {
  std::vector<Step> v;
  // With backups off the list is empty, so callers can append it without asking.
  if (!srv.value("backup", Json::object()).value("on", false)) return v;
  v.push_back(progress(0.2, pct, "gsbackup", "Backup"));
  v.push_back(act(1.0, [](World& w, Json& s, Job& j) {
    s["lastBackup"] = localTime(nowSec());
    const Json& b = s["backup"];
    std::string what;
    // Joins the parts that are switched on, such as "mods, saves".
    for (const char* k : {"mods", "config", "saves"})
      if (b.value(k, false)) what += std::string(what.empty() ? "" : ", ") + k;
    w.jobLine(j, "NOTE Sicherung angelegt (" + what + "), " + std::to_string(b.value("keep", 5)) + " werden behalten");
  }));
  return v;
}

bool backupWouldFail(const Json& s) {
  return s.value("backup", Json::object()).value("on", false) && s["sim"].value("backupFails", false);
}

}  // namespace zdl::sim
