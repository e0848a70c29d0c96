// Configuration files of a server's mods (BepInEx/config): the list with
// the members' modes for players, the report after a mod update, one file
// with its settings and findings, earlier versions to compare with, saving
// a file back, and the probe run that makes the client mods' files.
//
// The files' texts are the truth: settings and findings are worked out from
// the text at every call, so a file saved with a fault shows that fault.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "areas.h"

namespace zdl::sim {
namespace {

constexpr size_t kMaxText = 1024 * 1024;  // what the editor may save, as the file browser
constexpr size_t kKeepVersions = 6;

std::string rstripCr(const std::string& s) {
  return !s.empty() && s.back() == '\r' ? s.substr(0, s.size() - 1) : s;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    size_t nl = text.find('\n', from);
    if (nl == std::string::npos) {
      out.push_back(text.substr(from));
      return out;
    }
    out.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
}

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

bool endsWithJson(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 5);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  return tail == ".json";
}

// Garbage rather than text: a NUL byte, or many control characters.
bool looksBinary(const std::string& text) {
  size_t ctl = 0;
  for (unsigned char c : text) {
    if (c == 0) return true;
    if (c < 32 && c != '\n' && c != '\r' && c != '\t') ctl++;
  }
  return ctl * 20 > text.size();
}

bool isNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end && *end == '\0';
}

// A value among the allowed ones; a flags setting (BepInEx writes them as
// "Fatal, Error") may hold several, separated by commas.
bool allowed(const std::vector<std::string>& choices, const std::string& value) {
  size_t from = 0;
  for (;;) {
    size_t comma = value.find(',', from);
    std::string one = trim(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (std::find(choices.begin(), choices.end(), one) == choices.end()) return false;
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

// What the service makes of one file's text: the settings when it is a
// key-and-value file, and the findings.
struct Judged {
  Json entries;  // null: not a key-and-value file
  Json issues = Json::array();
};

Json finding(const char* kind, int line, const std::string& key, const std::string& text) {
  Json f = {{"kind", kind}};
  if (line > 0) f["line"] = line;
  if (!key.empty()) f["key"] = key;
  if (!text.empty()) f["text"] = text;
  return f;
}

// A BepInEx file: "[Section]" lines, "## " explanations above a setting,
// "# Default value: …", "# Acceptable value range: From a to b" and
// "# Acceptable values: a, b" comments, then "Key = value". A blank line
// ends the comments that belong to the next setting.
Judged judgeKeyValue(const std::string& text) {
  Judged j;
  j.entries = Json::array();
  std::string section, desc, dflt, lo, hi;
  bool hasDefault = false, hasRange = false;
  std::vector<std::string> choices;
  auto reset = [&] {
    desc.clear();
    dflt.clear();
    hasDefault = hasRange = false;
    choices.clear();
  };
  std::map<std::string, int> firstLine;  // identity → line of its first occurrence
  auto lines = splitLines(text);
  for (size_t i = 0; i < lines.size(); i++) {
    int no = (int)i + 1;
    std::string l = trim(rstripCr(lines[i]));
    if (l.empty()) {
      reset();
      continue;
    }
    if (l.front() == '[' && l.back() == ']') {
      section = trim(l.substr(1, l.size() - 2));
      reset();
      continue;
    }
    if (startsWith(l, "##")) {
      desc += (desc.empty() ? "" : "\n") + trim(l.substr(2));
      continue;
    }
    if (l.front() == '#' || l.front() == ';') {
      std::string c = trim(l.substr(1));
      if (startsWith(c, "Default value:")) {
        dflt = trim(c.substr(14));
        hasDefault = true;
      } else if (startsWith(c, "Acceptable value range: From ")) {
        std::string r = c.substr(29);
        size_t to = r.find(" to ");
        if (to != std::string::npos) {
          lo = trim(r.substr(0, to));
          hi = trim(r.substr(to + 4));
          hasRange = true;
        }
      } else if (startsWith(c, "Acceptable values:")) {
        std::string v = c.substr(18);
        size_t from = 0;
        for (;;) {
          size_t comma = v.find(',', from);
          std::string one = trim(v.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
          if (!one.empty()) choices.push_back(one);
          if (comma == std::string::npos) break;
          from = comma + 1;
        }
      }
      continue;
    }
    size_t eq = l.find('=');
    if (eq == std::string::npos) {
      j.issues.push_back(finding("noeq", no, "", l));
      continue;
    }
    std::string key = trim(l.substr(0, eq)), value = trim(l.substr(eq + 1));
    Json e = {{"section", section}, {"key", key}, {"value", value}, {"line", no}, {"desc", desc}};
    if (hasDefault) e["default"] = dflt;
    bool orphan = desc.empty();
    if (orphan) e["orphan"] = true;
    j.entries.push_back(e);
    std::string id = section + "\n" + key;
    if (auto it = firstLine.find(id); it != firstLine.end())
      j.issues.push_back(finding("dup", no, key, std::to_string(it->second)));
    else
      firstLine[id] = no;
    if (orphan) j.issues.push_back(finding("orphan", no, key, value));
    double v = 0, a = 0, b = 0;
    if (hasRange && isNumber(lo, a) && isNumber(hi, b) && (!isNumber(value, v) || v < a || v > b))
      j.issues.push_back(finding("range", no, key, value));
    if (!choices.empty() && !allowed(choices, value)) j.issues.push_back(finding("choice", no, key, value));
    reset();
  }
  return j;
}

Judged judge(const std::string& name, const std::string& text) {
  Judged j;
  if (trim(text).empty()) {
    j.issues.push_back(finding("empty", 0, "", ""));
    return j;
  }
  if (looksBinary(text)) {
    j.issues.push_back(finding("binary", 0, "", ""));
    return j;
  }
  if (endsWithJson(name)) {
    try {
      Json parsed = Json::parse(text);
      (void)parsed;
    } catch (const std::exception& e) {
      std::string why = e.what();
      // "[json.exception.parse_error.101] parse error at line 7, …": the part a member reads.
      if (size_t at = why.find("] "); at != std::string::npos) why = why.substr(at + 2);
      j.issues.push_back(finding("json", 0, "", why));
    }
    return j;
  }
  return judgeKeyValue(text);
}

bool thunderstore(const Json& s) { return s.value("modsOn", false) && s.value("modKind", "") == "thunderstore"; }

Json* fileOf(Json& area, const std::string& name) {
  if (!area.contains("files")) return nullptr;
  for (auto& f : area["files"])
    if (f.value("name", "") == name) return &f;
  return nullptr;
}

Json& areaOf(Ctx& c) { return c.w.area("cfgs", c.srv->value("id", "")); }

// ---------------------------------------------------------------- operations

Reply gsCfgs(Ctx& c, const Json&) {
  if (!thunderstore(*c.srv)) return refuse("mods.none");
  Json& a = areaOf(c);
  Json rows = Json::array();
  // The probe makes client configurations only for a server with client mods.
  bool client = !c.srv->value("modsClient", Json::array()).empty();
  for (auto& f : a.value("files", Json::array())) {
    std::string name = f.value("name", ""), text = f.value("text", "");
    Json row = {{"name", name}, {"size", text.size()}, {"mode", f.value("mode", "")}, {"src", f.value("src", "server")}};
    if (f.value("new", false)) row["new"] = true;
    if (f.value("changed", false)) row["changed"] = true;
    if (size_t n = judge(name, text).issues.size()) row["issues"] = n;
    rows.push_back(row);
  }
  // The files come from the game server; when it cannot be asked, the last
  // known state is all there is.
  std::string error = a.value("fetchError", "");
  if (error.empty() && c.srv->value("state", "") == "vm-off")
    error = "BepInEx/config: the server machine is off (last state from " + a.value("fetched", "?") + ")";
  return okReply({{"cfgs", rows}, {"error", error}, {"baseTime", a.value("baseTime", "")}, {"client", client}});
}

Reply gsCfgMode(Ctx& c, const Json& params) {
  if (!thunderstore(*c.srv)) return refuse("mods.none");
  if (!params.contains("modes") || !params["modes"].is_object()) return refuse("bad.request");
  for (auto& [name, mode] : params["modes"].items())
    if (!mode.is_string() || (mode != "" && mode != "free" && mode != "server")) return refuse("bad.request");
  // Only the files named change: a member with an older list cannot undo
  // what another member set for the files left out. A file gone meanwhile
  // has no mode to keep.
  Json& a = areaOf(c);
  int changed = 0;
  for (auto& [name, mode] : params["modes"].items()) {
    Json* f = fileOf(a, name);
    if (!f || f->value("mode", "") == mode.get<std::string>()) continue;
    (*f)["mode"] = mode;
    changed++;
  }
  if (changed) {
    c.w.dirty = true;
    c.w.audit(c.me->value("name", ""), "Config-Modi geändert (" + std::to_string(changed) + ")",
              "Changed config modes (" + std::to_string(changed) + ")", c.srv->value("id", ""));
  }
  return okReply();
}

Reply gsCfgDone(Ctx& c, const Json&) {
  if (!thunderstore(*c.srv)) return refuse("mods.none");
  Json& a = areaOf(c);
  a["baseTime"] = "";
  if (a.contains("files"))
    for (auto& f : a["files"]) {
      f.erase("new");
      f.erase("changed");
    }
  c.w.dirty = true;
  c.w.audit(c.me->value("name", ""), "Config-Bericht geschlossen", "Closed the config report", c.srv->value("id", ""));
  return okReply();
}

Reply gsCfgFile(Ctx& c, const Json& params) {
  if (!thunderstore(*c.srv)) return refuse("mods.none");
  Json& a = areaOf(c);
  Json* f = fileOf(a, str(params, "name"));
  if (!f) return refuse("files.gone");
  std::string ver = str(params, "ver");
  std::string text;
  if (ver.empty()) {
    text = f->value("text", "");
  } else if (ver == "base") {
    if (!f->contains("base") || !(*f)["base"].is_string()) return refuse("files.gone");
    text = (*f)["base"].get<std::string>();
  } else {
    bool found = false;
    for (auto& h : f->value("history", Json::array()))
      if (h.value("ver", "") == ver) {
        text = h.value("text", "");
        found = true;
      }
    if (!found) return refuse("files.gone");
  }
  Judged j = judge(f->value("name", ""), text);
  Json history = Json::array();
  for (auto& h : f->value("history", Json::array())) history.push_back({{"ver", h["ver"]}, {"time", h["time"]}});
  std::string baseTime = f->contains("base") && (*f)["base"].is_string() ? f->value("baseTime", "") : "";
  return okReply({{"text", text}, {"entries", j.entries}, {"issues", j.issues}, {"baseTime", baseTime},
                  {"history", history}});
}

Reply gsCfgSave(Ctx& c, const Json& params) {
  if (!thunderstore(*c.srv)) return refuse("mods.none");
  if (!params.contains("text") || !params["text"].is_string()) return refuse("bad.request");
  std::string text = params["text"].get<std::string>();
  if (text.size() > kMaxText) return refuse("files.too_big");
  if (c.srv->value("state", "") == "vm-off") return refuse("files.vm_off");
  Json& a = areaOf(c);
  Json* f = fileOf(a, str(params, "name"));
  if (!f) return refuse("files.gone");
  // The version it replaces stays as an earlier one, newest first.
  Json& hist = (*f)["history"];
  if (!hist.is_array()) hist = Json::array();
  int n = a.value("verSeq", 0) + 1;
  a["verSeq"] = n;
  hist.insert(hist.begin(), Json{{"ver", "v" + std::to_string(n)}, {"time", localTime(nowSec())},
                                 {"text", f->value("text", "")}});
  while (hist.size() > kKeepVersions) hist.erase(hist.end() - 1);
  (*f)["text"] = text;
  c.w.dirty = true;
  std::string name = f->value("name", "");
  c.w.audit(c.me->value("name", ""), "Config gespeichert: " + name, "Saved config: " + name, c.srv->value("id", ""));
  return okReply();
}

// The client mods' files, as a probe run writes them. Every run writes
// them anew; a file a run makes for the first time is new.
void writeClientFiles(World& w, const std::string& serverId, const std::vector<std::pair<std::string, std::string>>& files) {
  Json& a = w.area("cfgs", serverId);
  for (auto& [name, text] : files) {
    Json* f = fileOf(a, name);
    if (!f) {
      a["files"].push_back({{"name", name}, {"src", "client"}, {"mode", ""}, {"text", text}, {"new", true}});
    } else if ((*f)["text"] != text) {
      (*f)["text"] = text;
      (*f)["changed"] = true;
    }
  }
  w.dirty = true;
}

Reply gsCfgProbe(Ctx& c, const Json&) {
  if (!thunderstore(*c.srv)) return refuse("mods.none");
  std::string id = c.srv->value("id", "");
  if (c.w.busy(id)) return refuse("vm.busy");
  if (c.srv->value("modsClient", Json::array()).empty()) return refuse("mods.none");
  std::vector<Step> steps;
  steps.push_back(progress(0.2, 5, "gscfgprobe", "Probe server"));
  steps.push_back(say(0, "NOTE Probe-Server startet mit den Client-Mods"));
  steps.push_back(progress(1.0, 35, "gscfgprobe", "Probe server"));
  steps.push_back(progress(1.0, 70, "gscfgprobe", "Probe server"));
  steps.push_back(act(0.6, [](World& w, Json& s, Job& j) {
    writeClientFiles(w, s.value("id", ""), clientProbeFiles());
    w.jobLine(j, "NOTE Client-Configs geschrieben");
  }));
  steps.push_back(progress(0, 100, "gscfgprobe", "Probe server"));
  std::string who = c.me->value("name", "");
  c.w.audit(who, "Client-Configs neu erzeugt", "Made the client configs again", id);
  return jobReply(c.w.startJob(id, "cfgprobe", who, std::move(steps)));
}

}  // namespace

Json cfgJudge(const std::string& name, const std::string& text) {
  Judged j = judge(name, text);
  return {{"entries", j.entries}, {"issues", j.issues}};
}

void addCfgsOps(OpTable& t) {
  t["gs.mods.cfgs"] = Op(gsCfgs).server().all({"do.mods"});
  t["gs.mods.cfgmode"] = Op(gsCfgMode).server().all({"do.mods"});
  t["gs.mods.cfgdone"] = Op(gsCfgDone).server().all({"do.mods"});
  t["gs.mods.cfgfile"] = Op(gsCfgFile).server().all({"do.mods"});
  t["gs.mods.cfgsave"] = Op(gsCfgSave).server().all({"do.mods"});
  t["gs.mods.cfgprobe"] = Op(gsCfgProbe).server().all({"do.mods"});
}

}  // namespace zdl::sim
