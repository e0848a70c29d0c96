// The simulated service's configuration files: the list with its marks and
// report, the settings and findings it reads from a file's text, earlier
// versions, modes that merge, saving, the probe job, and the refusals.
#ifdef ZDL_HAVE_SIM
#include <gtest/gtest.h>

#include <set>

#include "areas.h"
#include "sim_world.h"

namespace zdl::test {
namespace {

// The tests send the configuration-file operations of one simulated server as callers with chosen
// rights, then compare the outcome code or the data of the reply. Each test builds its own
// SimWorld, so what one saves, closes or switches off cannot reach another. Requests get the
// server's id from params; row and entry then pick one file or one setting out of a reply.
// Findings are also checked without a request, by handing texts straight to cfgJudge, and
// finishJobs pushes a started job to its end.
const char* kSrv = "valheim-main";
const char* kQuick = "randyknapp.mods.equipmentandquickslots.cfg";

// The id is written last and replaces one already in extra, so a case for another server has to
// spell out its whole object instead of using this helper.
Json params(Json extra = Json::object()) {
  extra["id"] = kSrv;
  return extra;
}

// The result points into rows, so the reply must stay alive while it is used. A missing name gives
// nullptr, which one test expects for a file that must not be listed.
const Json* row(const Json& rows, const std::string& name) {
  for (auto& r : rows)
    if (r["name"] == name) return &r;
  return nullptr;
}

// Section and key must both match, because the same key may stand in two sections. With a
// duplicate the first one wins, and the pointer is good only as long as entries lives.
const Json* entry(const Json& entries, const std::string& section, const std::string& key) {
  for (auto& e : entries)
    if (e["section"] == section && e["key"] == key) return &e;
  return nullptr;
}

// Runs the server's jobs to their end without waiting for their delays.
void finishJobs(sim::World& w) {
  // The bound of 50 rounds turns a job that never ends into a failed expectation in the caller
  // instead of a hanging test.
  for (int i = 0; i < 50; i++) {
    bool open = false;
    for (auto& [id, j] : w.jobs) {
      // Set again in every round, so a delay that a job picks up during a tick is brought forward
      // too.
      j.due = sim::Clock::now() - std::chrono::seconds(1);
      open = open || !j.done;
    }
    // The flag was gathered before this round's tick, so the end of the last job is noticed one
    // round later.
    if (!open) return;
    w.tick();
  }
}

TEST(SimCfgs, RefusalsOfEveryOperation) {
  const std::vector<std::string> mods = {"do.mods"};
  // One request per row: a member holding perms sends op, and expect is the refusal code or "ok".
  // The text that is too big has 1024 * 1024 + 1 bytes, one more than 1 MiB. An unknown mode and a
  // list in place of a name-to-mode object both count as bad.request.
  struct Case {
    const char* op;
    Json params;
    std::vector<std::string> perms;
    const char* expect;
  } cases[] = {
      {"gs.mods.cfgs", params(), {"see.files", "see.settings"}, "agent.denied"},
      {"gs.mods.cfgs", params(), mods, "ok"},
      {"gs.mods.cfgs", {{"id", "sdtd-horde"}}, mods, "mods.none"},  // folder mods: no BepInEx
      {"gs.mods.cfgs", {{"id", "nope"}}, mods, "gs.unknown"},
      {"gs.mods.cfgfile", params({{"name", "nope.cfg"}}), mods, "files.gone"},
      {"gs.mods.cfgfile", params({{"name", kQuick}, {"ver", "v99"}}), mods, "files.gone"},
      {"gs.mods.cfgfile", params({{"name", "Azumatt.AzuCraftyBoxes.cfg"}, {"ver", "base"}}), mods, "files.gone"},
      {"gs.mods.cfgfile", params({{"name", kQuick}, {"ver", "base"}}), mods, "ok"},
      {"gs.mods.cfgfile", params({{"name", kQuick}}), {"see.files"}, "agent.denied"},
      {"gs.mods.cfgmode", params({{"modes", {{kQuick, "open"}}}}), mods, "bad.request"},
      {"gs.mods.cfgmode", params({{"modes", Json::array({kQuick})}}), mods, "bad.request"},
      {"gs.mods.cfgmode", params({{"modes", {{kQuick, "free"}}}}), {"do.files"}, "agent.denied"},
      {"gs.mods.cfgsave", params({{"name", kQuick}}), mods, "bad.request"},
      {"gs.mods.cfgsave", params({{"name", kQuick}, {"text", std::string(1024 * 1024 + 1, 'x')}}), mods,
       "files.too_big"},
      {"gs.mods.cfgsave", params({{"name", "nope.cfg"}, {"text", "a = 1\n"}}), mods, "files.gone"},
      {"gs.mods.cfgsave", {{"id", "sdtd-horde"}, {"name", kQuick}, {"text", "a = 1\n"}}, mods, "mods.none"},
      {"gs.mods.cfgdone", params(), {"see.live"}, "agent.denied"},
      {"gs.mods.cfgprobe", params(), {"see.live"}, "agent.denied"},
  };
  for (auto& t : cases) {
    // A fresh world for each row keeps one request from changing the answer to the next.
    SimWorld sw;
    auto who = sw.member(t.perms, {kSrv, "sdtd-horde"});
    // The cut at 200 characters keeps the row with more than 1 MiB of text from flooding the
    // failure message.
    EXPECT_EQ(sw.outcome(who, t.op, t.params), t.expect) << t.op << " " << t.params.dump().substr(0, 200);
  }
  // A probe while another job runs on the server, and saving while its machine is off.
  SimWorld sw;
  auto boss = sw.manager();
  ASSERT_EQ(sw.outcome(boss, "gs.mods.cfgprobe", params()), "ok");
  // Nothing has finished the first probe, so its job still holds the server.
  EXPECT_EQ(sw.outcome(boss, "gs.mods.cfgprobe", params()), "vm.busy");
  (*sw.w.server(kSrv))["state"] = "vm-off";
  // That probe is still open, yet a save must name the machine that is off and not the running
  // job.
  EXPECT_EQ(sw.outcome(boss, "gs.mods.cfgsave", params({{"name", kQuick}, {"text", "a = 1\n"}})), "files.vm_off");
}

TEST(SimCfgs, ListShowsMarksModesAndTheOpenReport) {
  SimWorld sw;
  auto who = sw.member({"do.mods"}, {kSrv});
  Json r = sw.call(who, "gs.mods.cfgs", params());
  ASSERT_EQ(r["ok"], true) << r.dump();
  // Both d and rows refer into r, so r has to outlive the comparison with the second reply at the
  // end.
  const Json& d = r["data"];
  EXPECT_EQ(d["error"], "");
  EXPECT_NE(d["baseTime"], "");
  EXPECT_EQ(d["client"], true);
  const Json& rows = d["cfgs"];
  struct Want {
    const char* name;
    const char* mode;
    bool changed, fresh;
    int issues;
    const char* src;
  } want[] = {
      {"BepInEx.cfg", "", false, false, 0, "server"},
      {"com.jotunn.jotunn.cfg", "free", false, false, 0, "server"},
      {kQuick, "", true, false, 3, "server"},  // out of range, not a choice, left behind
      {"Azumatt.AzuCraftyBoxes.cfg", "", false, true, 2, "server"},  // twice, no "="
      {"Smoothbrain.ServerCharacters.cfg", "server", false, false, 0, "server"},
      {"Smoothbrain.ServerCharacters.Whitelist.json", "server", false, false, 1, "server"},
      {"com.jotunn.keybinds.cfg", "", false, false, 1, "server"},
      {"randyknapp.slots.cache", "server", false, false, 1, "server"},
      {"Azumatt.HudTweaks.cfg", "free", false, false, 0, "client"},
  };
  for (auto& w : want) {
    const Json* x = row(rows, w.name);
    ASSERT_TRUE(x) << w.name;
    EXPECT_EQ((*x)["mode"], w.mode) << w.name;
    // A row may leave out its marks and its number of findings; the defaults make a missing mark
    // count as false and a missing number as zero.
    EXPECT_EQ(x->value("changed", false), w.changed) << w.name;
    EXPECT_EQ(x->value("new", false), w.fresh) << w.name;
    EXPECT_EQ(x->value("issues", 0), w.issues) << w.name;
    EXPECT_EQ((*x)["src"], w.src) << w.name;
    EXPECT_GE((*x)["size"].get<int>(), 0);
  }
  EXPECT_EQ((*row(rows, "com.jotunn.keybinds.cfg"))["size"], 0);
  // A machine that is off: the last known rows, and why they are old.
  (*sw.w.server(kSrv))["state"] = "vm-off";
  Json off = sw.call(who, "gs.mods.cfgs", params())["data"];
  EXPECT_NE(off["error"], "");
  // The rows come from the first reply, taken while the machine ran; the answer with an error must
  // still bring as many.
  EXPECT_EQ(off["cfgs"].size(), rows.size());
}

// Failing texts stand next to close neighbours that pass. With a range from 0 to 10, both 11 and
// "ten" are findings while 10 is not, so the upper bound is included. With the choices Off and On,
// "on" is a finding and "On" is not, even with a carriage return behind it.
TEST(SimCfgs, FindingsOfEveryKindFromTheFilesTexts) {
  // Each kind on its own, from the text as the service reads it.
  struct Case {
    const char* name;
    // The binary row gives the length 5 explicitly, because its text holds a zero byte after "QS"
    // and a plain literal would end there.
    std::string text;
    std::vector<std::string> kinds;
    bool entries;
  } cases[] = {
      {"a.cfg", "", {"empty"}, false},
      {"a.cfg", " \r\n\n", {"empty"}, false},
      {"a.cfg", std::string("QS\0\x01\x02", 5), {"binary"}, false},
      {"a.json", "{\"a\": [1, 2,]}", {"json"}, false},
      {"a.json", "{\"a\": [1, 2]}", {}, false},
      {"a.cfg", "[S]\n## x\nA = 1\nstray words\n", {"noeq"}, true},
      {"a.cfg", "[S]\n## x\nA = 1\n\n## x\nA = 2\n", {"dup"}, true},
      {"a.cfg", "[S]\n## x\nA = 1\n\n## y\n[T]\n## x\nA = 1\n", {}, true},  // another section: no duplicate
      {"a.cfg", "[S]\nA = 1\n", {"orphan"}, true},
      {"a.cfg", "[S]\n## x\n# Acceptable value range: From 0 to 10\nA = 11\n", {"range"}, true},
      {"a.cfg", "[S]\n## x\n# Acceptable value range: From 0 to 10\nA = ten\n", {"range"}, true},
      {"a.cfg", "[S]\n## x\n# Acceptable value range: From 0 to 10\nA = 10\n", {}, true},
      {"a.cfg", "[S]\n## x\n# Acceptable values: Off, On\nA = on\n", {"choice"}, true},
      {"a.cfg", "[S]\n## x\n# Acceptable values: Off, On\nA = On\r\n", {}, true},
      // A flags setting takes several of its values.
      {"a.cfg", "[S]\n## x\n# Acceptable values: None, Error, Info\nA = Error, Info\n", {}, true},
      {"a.cfg", "[S]\n## x\n# Acceptable values: None, Error, Info\nA = Error, Debug\n", {"choice"}, true},
  };
  for (auto& t : cases) {
    Json j = sim::cfgJudge(t.name, t.text);
    std::vector<std::string> kinds;
    // Kept in the order reported, since the comparison below is between vectors and checks order
    // as well as kinds.
    for (auto& f : j["issues"]) kinds.push_back(f["kind"]);
    EXPECT_EQ(kinds, t.kinds) << t.name << " " << Json(t.text).dump();
    // Texts that are empty, binary or JSON give no array of settings at all; a file with faulty
    // settings still does.
    EXPECT_EQ(j["entries"].is_array(), t.entries) << Json(t.text).dump();
  }
  // The finding's line and arguments: a duplicate names its first line.
  Json dup = sim::cfgJudge("a.cfg", "[S]\n## x\nA = 1\n\n## x\nA = 2\n")["issues"][0];
  EXPECT_EQ(dup, Json({{"kind", "dup"}, {"line", 6}, {"key", "A"}, {"text", "3"}}));
  // The demo's files together hold every kind there is.
  SimWorld sw;
  std::set<std::string> seen;
  for (auto& f : sw.w.area("cfgs", kSrv)["files"]) {
    // Held in a variable because a loop directly over the issues of the returned value would,
    // before C++23, refer into a temporary that is already gone.
    Json judged = sim::cfgJudge(f["name"], f["text"]);
    for (auto& i : judged["issues"]) seen.insert(i["kind"]);
  }
  // Equality works both ways: a demo file that loses its finding fails here, and so does a kind
  // that is not in this set.
  EXPECT_EQ(seen, (std::set<std::string>{"empty", "binary", "json", "noeq", "dup", "orphan", "range", "choice"}));
}

TEST(SimCfgs, FileWithSettingsBaseAndEarlierVersions) {
  SimWorld sw;
  auto who = sw.member({"do.mods"}, {kSrv});
  Json f = sw.call(who, "gs.mods.cfgfile", params({{"name", kQuick}}))["data"];
  const Json& es = f["entries"];
  const Json* count = entry(es, "General", "QuickSlotCount");
  ASSERT_TRUE(count);
  EXPECT_EQ((*count)["value"], "12");
  EXPECT_EQ((*count)["default"], "3");
  EXPECT_EQ((*count)["desc"], "Number of quick slots next to the hotbar");
  EXPECT_FALSE(count->contains("orphan"));
  // Lines count from 1 in the text as sent, which keeps its "\r".
  std::string text = f["text"];
  EXPECT_NE(text.find("QuickSlotCount = 12\r\n"), std::string::npos);
  int line = (*count)["line"];
  size_t at = 0;
  for (int i = 1; i < line; i++) at = text.find('\n', at) + 1;
  EXPECT_EQ(text.substr(at, 14), "QuickSlotCount");
  const Json* left = entry(es, "General", "ItemChance");
  ASSERT_TRUE(left);
  EXPECT_EQ((*left)["orphan"], true);
  EXPECT_EQ((*left)["desc"], "");
  EXPECT_NE(f["baseTime"], "");
  ASSERT_EQ(f["history"].size(), 2u);
  // The newest version comes first.
  EXPECT_EQ(f["history"][0]["ver"], "v5");
  // The list names the versions only; a version's text is fetched by a second request with its
  // ver.
  EXPECT_FALSE(f["history"][0].contains("text"));
  // The version before the update, and an older one, each with its settings.
  Json base = sw.call(who, "gs.mods.cfgfile", params({{"name", kQuick}, {"ver", "base"}}))["data"];
  // The same setting is 3 in v3, 4 in base and 12 in the current file, so a mixed-up version shows
  // at once.
  EXPECT_EQ((*entry(base["entries"], "General", "QuickSlotCount"))["value"], "4");
  EXPECT_TRUE(entry(base["entries"], "Layout", "HideVanillaHotbar"));
  Json v3 = sw.call(who, "gs.mods.cfgfile", params({{"name", kQuick}, {"ver", "v3"}}))["data"];
  EXPECT_EQ((*entry(v3["entries"], "General", "QuickSlotCount"))["value"], "3");
  // A JSON file has no settings, only its text.
  Json js = sw.call(who, "gs.mods.cfgfile", params({{"name", "Azumatt.AzuCraftyBoxes.Additional.json"}}))["data"];
  // Null says that no settings were read, while issues stays an array even when there is nothing
  // to report.
  EXPECT_TRUE(js["entries"].is_null());
  EXPECT_EQ(js["issues"], Json::array());
}

TEST(SimCfgs, ModesMergeSavingKeepsTheOldVersionAndTheReportCloses) {
  SimWorld sw;
  auto a = sw.member({"do.mods"}, {kSrv});
  auto b = sw.member({"do.mods"}, {kSrv});
  // Two members with the same list: each sends only the file it changed.
  ASSERT_EQ(sw.outcome(a, "gs.mods.cfgmode", params({{"modes", {{"BepInEx.cfg", "free"}}}})), "ok");
  // This request does not mention BepInEx.cfg, so the mode the other member just gave it must
  // survive. A name without a file does not fail the request, but it must not appear as a row
  // either.
  ASSERT_EQ(sw.outcome(b, "gs.mods.cfgmode", params({{"modes", {{kQuick, "server"}, {"gone.cfg", "free"}}}})), "ok");
  Json rows = sw.call(a, "gs.mods.cfgs", params())["data"]["cfgs"];
  EXPECT_EQ((*row(rows, "BepInEx.cfg"))["mode"], "free");
  EXPECT_EQ((*row(rows, kQuick))["mode"], "server");
  EXPECT_EQ((*row(rows, "com.jotunn.jotunn.cfg"))["mode"], "free");
  EXPECT_FALSE(row(rows, "gone.cfg"));

  // Saving: the findings follow the new text; the replaced text is the newest earlier version.
  Json before = sw.call(a, "gs.mods.cfgfile", params({{"name", kQuick}}))["data"];
  std::string fixed = before["text"];
  // The 19 characters are exactly "QuickSlotCount = 12", so the line ending behind them stays
  // untouched. The new value 8 clears the range finding, which takes the file from three findings
  // to two.
  fixed.replace(fixed.find("QuickSlotCount = 12"), 19, "QuickSlotCount = 8");
  ASSERT_EQ(sw.outcome(a, "gs.mods.cfgsave", params({{"name", kQuick}, {"text", fixed}})), "ok");
  Json after = sw.call(a, "gs.mods.cfgfile", params({{"name", kQuick}}))["data"];
  EXPECT_EQ(after["text"], fixed);
  EXPECT_EQ(after["issues"].size(), before["issues"].size() - 1);
  ASSERT_EQ(after["history"].size(), 3u);
  // Read from the reply, since the service picks the name of the new version.
  std::string ver = after["history"][0]["ver"];
  EXPECT_EQ(sw.call(a, "gs.mods.cfgfile", params({{"name", kQuick}, {"ver", ver}}))["data"]["text"], before["text"]);
  EXPECT_EQ((*row(sw.call(a, "gs.mods.cfgs", params())["data"]["cfgs"], kQuick))["issues"], 2);

  // Closing the report ends it and its marks; the base version stays to compare with.
  ASSERT_EQ(sw.outcome(b, "gs.mods.cfgdone", params()), "ok");
  Json d = sw.call(a, "gs.mods.cfgs", params())["data"];
  EXPECT_EQ(d["baseTime"], "");
  // The marks must be gone as keys; a mark that is present but false would fail too.
  for (auto& r : d["cfgs"]) EXPECT_FALSE(r.contains("new") || r.contains("changed")) << r.dump();
  EXPECT_EQ(sw.outcome(a, "gs.mods.cfgfile", params({{"name", kQuick}, {"ver", "base"}})), "ok");
}

TEST(SimCfgs, ProbeRunsAsAJobAndWritesTheClientFiles) {
  SimWorld sw;
  auto who = sw.member({"do.mods"}, {kSrv});
  Json r = sw.call(who, "gs.mods.cfgprobe", params());
  ASSERT_EQ(r["ok"], true) << r.dump();
  std::string job = r["data"]["job"];
  EXPECT_TRUE(sw.w.busy(kSrv));
  finishJobs(sw.w);
  Json j = sw.call(who, "job", job)["data"];
  EXPECT_EQ(j["done"], true);
  EXPECT_EQ(j["ok"], true);
  bool step = false;
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix and allows more text after it.
  for (auto& l : j["lines"]) step = step || l.get<std::string>().rfind("PROGRESS 100 gscfgprobe", 0) == 0;
  EXPECT_TRUE(step) << j.dump();
  Json rows = sw.call(who, "gs.mods.cfgs", params())["data"]["cfgs"];
  const Json* zoom = row(rows, "org.bepinex.plugins.camerazoom.cfg");
  ASSERT_TRUE(zoom);
  EXPECT_EQ((*zoom)["src"], "client");
  EXPECT_EQ((*zoom)["new"], true);
  // The file that was there keeps the mode a member chose for it.
  EXPECT_EQ((*row(rows, "Azumatt.HudTweaks.cfg"))["mode"], "free");
}

}  // namespace
}  // namespace zdl::test
#endif
