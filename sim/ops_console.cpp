// Consoles: recent output with an opaque cursor, commands to the game, the
// server-owned filter list, and the server's longer log; and what running
// games print by themselves.
#include <algorithm>

#include "areas.h"

namespace zdl::sim {
namespace {

constexpr size_t kFirstLines = 200;  // a first poll gets the recent output
constexpr size_t kMaxLines = 500;    // per answer; the rest comes with the next poll
constexpr size_t kMaxCommand = 1000;

std::string cursorOf(const Console& c, long long n) { return c.boot + "." + std::to_string(n); }

Reply gsConsole(Ctx& c, const Json& params) {
  Json* s = c.srv;
  Console& con = c.w.console(s->value("id", ""));
  std::string cursor = str(params, "cursor");
  long long from = -1;
  size_t dot = cursor.find('.');
  if (dot != std::string::npos && cursor.substr(0, dot) == con.boot) {
    try {
      size_t used = 0;
      long long n = std::stoll(cursor.substr(dot + 1), &used);
      if (used == cursor.size() - dot - 1 && n >= 0 && n <= con.end()) from = std::max(n, con.base);
    } catch (const std::exception&) {
    }
  }
  // No cursor, or one this console never handed out: start with the recent output.
  if (from < 0) from = std::max(con.base, con.end() - (long long)kFirstLines);
  long long to = std::min(con.end(), from + (long long)kMaxLines);
  Json lines = Json::array();
  for (long long i = from; i < to; i++) lines.push_back(con.lines[i - con.base]);
  return okReply({{"cursor", cursorOf(con, to)}, {"lines", lines}, {"filter", s->value("conFilter", Json::array())}});
}

Reply gsCmd(Ctx& c, const Json& params) {
  Json* s = c.srv;
  if (!s->value("console", false)) return refuse("gs.no_console");
  std::string command = trim(str(params, "command"));
  if (command.empty() || command.size() > kMaxCommand || hasControl(command)) return refuse("gs.cmd_bad");
  std::string state = s->value("state", "");
  if (state != "running") return refuse("gs.not_running");
  std::string id = s->value("id", "");
  std::string who = c.me->value("name", "");
  c.w.conAdd(id, "Executing command '" + command + "' by " + who);
  CmdAnswer a = gameCommand(c.w, *s, command);
  for (auto& l : a.console) c.w.conAdd(id, l);
  if (!a.known) c.w.conAdd(id, a.reply);
  c.w.audit(who, "Konsolenbefehl: " + command, "Console command: " + command, id);
  return okReply({{"reply", a.reply}});
}

Reply gsFilterSet(Ctx& c, const Json& params) {
  Json* s = c.srv;
  if (!params.contains("filter") || !params["filter"].is_array()) return refuse("bad.request");
  const Json& list = params["filter"];
  if (list.size() > 200) return refuse("gs.filter");
  Json stored = Json::array();
  for (auto& f : list) {
    if (!f.is_string()) return refuse("bad.request");
    std::string text = f.get<std::string>();
    size_t n = codePoints(text);
    if (n < 2 || n > 300 || hasControl(text)) return refuse("gs.filter");
    if (std::find(stored.begin(), stored.end(), f) == stored.end()) stored.push_back(f);
  }
  (*s)["conFilter"] = stored;
  c.w.dirty = true;
  auditChange(c, "Konsolenfilter geändert", "Changed the console filter", s->value("id", ""));
  return okReply({{"filter", stored}});
}

// The server's log: everything the console still holds.
Reply gsLog(Ctx& c, const Json& params) {
  Json* s = c.srv;
  Console& con = c.w.console(s->value("id", ""));
  return okReply({{"lines", Json(std::vector<std::string>(con.lines.begin(), con.lines.end()))}});
}

}  // namespace

void addConsoleOps(OpTable& t) {
  t["gs.console"] = Op(gsConsole).server().all({"see.console"});
  t["gs.cmd"] = Op(gsCmd).server().all({"see.console", "do.command"});
  t["gs.filter.set"] = Op(gsFilterSet).server().all({"see.console"});
  t["gs.log"] = Op(gsLog).server().all({"see.console"});
}

// Consoles are not kept across a restart: they start with what a running
// server printed lately, or how a crashing one ended.
void resumeConsole(World& w) {
  for (auto& s : w.data["servers"]) {
    std::string id = s.value("id", ""), state = s.value("state", "");
    if (state == "running") {
      for (auto& l : gameStartLines(s)) w.conAdd(id, l);
      for (int i = 0; i < 120; i++)
        if (auto l = gameChatter(w, s); !l.empty()) w.conAdd(id, l);
    } else if (state == "crashing" || state == "failed") {
      for (auto& l : gameStartLines(s)) w.conAdd(id, l);
      for (auto& l : gameCrashLines(s)) w.conAdd(id, l);
    }
  }
}

void tickConsole(World& w, long long) {
  for (auto& s : w.data["servers"]) {
    if (s.value("state", "") != "running" || w.pick(3) == 0) continue;
    std::string line = gameChatter(w, s);
    if (!line.empty()) w.conAdd(s.value("id", ""), line);
  }
}

}  // namespace zdl::sim
