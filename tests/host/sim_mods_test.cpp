// The mods area of the simulated service in process: folder mods with their
// archives, the recipe with its catalogue, applying as a job, the mod pack,
// and the refusals of each.
#ifdef ZDL_HAVE_SIM
#include <gtest/gtest.h>

#include "base64.h"
#include "sim_world.h"

namespace zdl::test {
namespace {

// Drives both kinds of mod management in the simulated service: sdtd-horde keeps its mods as
// folders, valheim-main as a recipe with versions from mod sites. In both, gs.mods.set only stores
// a choice and leaves it pending, and gs.mods.apply starts a job that carries it out and writes
// the changelog. The tests pass the job's reply to finish, which runs it to its end, and then list
// again to see the result. Replies are snapshots, so the list must be fetched anew after each
// change.
const std::vector<std::string> kMods = {"do.mods", "see.live"};
// Includes sdtd-test, which has no mod management. The member must be allowed on it, or the answer
// would concern the access and not the missing mods.
const std::vector<std::string> kBoth = {"sdtd-horde", "valheim-main", "sdtd-test"};

// Runs the job to its end without waiting for its delays.
Json finish(SimWorld& sw, const sim::Caller& who, const Json& reply) {
  EXPECT_EQ(reply["ok"], true) << reply.dump();
  std::string id = reply["data"].value("job", "");
  EXPECT_FALSE(id.empty()) << reply.dump();
  // The limit turns a job that never ends into a test failure instead of a hanging run.
  for (int i = 0; i < 500; i++) {
    // A due time at the clock's start lies in the past, so the next tick runs the job at once. It
    // is set again in every round, because a step may have given the job a new delay.
    for (auto& [jid, j] : sw.w.jobs) j.due = sim::Clock::time_point{};
    sw.w.tick();
    // The "job" operation takes the bare id as its parameter, not an object like the other
    // operations.
    Json r = sw.call(who, "job", id);
    if (r["data"].value("done", false)) return r["data"];
  }
  ADD_FAILURE() << "the job did not end";
  return Json();
}

// For calls that have to succeed: a refusal is recorded with the operation's name, and the test
// goes on with the data of the reply, which is null if there was none.
Json data(SimWorld& sw, const sim::Caller& who, const std::string& op, const Json& params) {
  Json r = sw.call(who, op, params);
  EXPECT_EQ(r["ok"], true) << op << ": " << r.dump();
  return r["data"];
}

// The pointer leads into the list that was passed in, so it is good only until that list is
// assigned anew. It is null when no entry matches; entries without the key count as having an
// empty value.
const Json* byName(const Json& list, const char* key, const std::string& value) {
  for (auto& x : list)
    if (x.value(key, "") == value) return &x;
  return nullptr;
}

TEST(SimMods, EveryOperationNeedsTheModsRightAndModManagement) {
  SimWorld sw;
  // Rights over files are deliberately among those of this member: they must not open the mods
  // area.
  auto none = sw.member({"see.live", "see.files", "do.files"}, kBoth);
  auto modder = sw.member(kMods, kBoth);
  const std::vector<std::pair<std::string, Json>> ops = {
      {"gs.mods.list", {}}, {"gs.mods.set", {{"mods", Json::object()}}}, {"gs.mods.apply", {}},
      {"gs.mods.unpack", {}}, {"gs.pack.get", {}}, {"gs.pack.set", {{"desc", "x"}}},
      {"gs.pack.banner", {{"data", ""}}}, {"gs.pack.log.save", {{"entry", {{"text", "x"}}}}},
      {"gs.pack.log.delete", {{"entryId", "log-h1"}}}};
  for (auto& [op, p] : ops) {
    // Operations listed with {} hold a null value here; it becomes an empty object before the
    // server id is added.
    Json params = p.is_null() ? Json::object() : p;
    params["id"] = "sdtd-horde";
    // The first call lacks the right on a server that has mods, the second has the right on a
    // server that has none. Each refusal thus has a single cause.
    EXPECT_EQ(sw.outcome(none, op, params), "agent.denied") << op;
    params["id"] = "sdtd-test";  // a server without mod management
    EXPECT_EQ(sw.outcome(modder, op, params), "mods.none") << op;
  }
  // Each kind's own operations refuse the other kind's server.
  EXPECT_EQ(sw.outcome(modder, "gs.mods.unpack", {{"id", "valheim-main"}}), "bad.request");
  EXPECT_EQ(sw.outcome(modder, "gs.mods.search", {{"id", "sdtd-horde"}, {"src", "thunderstore"}, {"q", "x"}}),
            "bad.request");
  EXPECT_EQ(sw.outcome(modder, "gs.mods.versions", {{"id", "sdtd-horde"}, {"src", "thunderstore"}, {"owner", "a"}, {"name", "b"}}),
            "bad.request");
}

TEST(SimMods, ArchivesUnpackIntoModFoldersAndADamagedOneIsSetAside) {
  SimWorld sw;
  auto who = sw.member(kMods, kBoth);
  // The starting state: two archives waiting, nothing pending, and one folder listed as foreign.
  Json list = data(sw, who, "gs.mods.list", {{"id", "sdtd-horde"}});
  EXPECT_EQ(list["folder"], "Addonia");
  EXPECT_EQ(list["archives"], Json({"WalkerSims-3.1.zip", "Lichtkegel.rar"}));
  EXPECT_EQ(list["pending"], false);
  EXPECT_EQ(list["foreign"], Json({"ServerTools_old"}));
  const Json* harmony = byName(list["mods"], "folder", "0_TFP_Harmony");
  ASSERT_TRUE(harmony);
  EXPECT_EQ((*harmony)["active"], true);
  EXPECT_EQ((*harmony)["choice"]["side"], "server");
  EXPECT_EQ((*byName(list["mods"], "folder", "screenshots_backup"))["noInfo"], true);
  // A folder without mod information is listed but carries no choice, so nothing can be mistaken
  // for a setting of it.
  EXPECT_FALSE(byName(list["mods"], "folder", "screenshots_backup")->contains("choice"));

  Json end = finish(sw, who, sw.call(who, "gs.mods.unpack", {{"id", "sdtd-horde"}}));
  // One damaged archive fails the whole job, but the work done for the others is kept. The error
  // text therefore has to mention what was unpacked.
  EXPECT_EQ(end["ok"], false);  // the damaged archive fails the job …
  EXPECT_NE(end.value("errorEn", "").find("unpacked"), std::string::npos);
  list = data(sw, who, "gs.mods.list", {{"id", "sdtd-horde"}});
  EXPECT_TRUE(byName(list["mods"], "folder", "WalkerSims"));  // … after the good one was unpacked
  // Neither archive is waiting any more. The good one became a folder, and the damaged one was
  // renamed with the ending ".defekt", so another run does not try it again.
  EXPECT_EQ(list["archives"], Json::array());
  EXPECT_EQ(list["failed"], Json({"Lichtkegel.rar.defekt"}));
  // Nothing left to unpack: no job.
  Json again = data(sw, who, "gs.mods.unpack", {{"id", "sdtd-horde"}});
  // With no archive waiting the call still succeeds, but its reply has no job id, so a caller must
  // not count on one.
  EXPECT_FALSE(again.is_object() && again.contains("job"));
}

TEST(SimMods, FolderChoicesApplyAsAJobAndAreLoggedInThePack) {
  SimWorld sw;
  auto who = sw.member(kMods, kBoth);
  // In turn: a list where an object by folder name is expected, an unknown side, an unknown
  // target, and a folder that does not exist. Only the last gets a code of its own, files.gone.
  const std::vector<std::pair<Json, std::string>> bad = {
      {Json::array(), "bad.request"},
      {{{"SMXui", {{"side", "off"}}}}, "bad.request"},
      {{{"SMXui", {{"side", "client"}, {"target", "desktop"}}}}, "bad.request"},
      {{{"NoSuchMod", {{"side", "client"}}}}, "files.gone"},
  };
  for (auto& [mods, code] : bad)
    EXPECT_EQ(sw.outcome(who, "gs.mods.set", {{"id", "sdtd-horde"}, {"mods", mods}}), code) << mods.dump();

  // The choice names three mods and is complete: BdubsVehicles, which is not in it, gets switched
  // off when it is applied.
  Json choice = {{"0_TFP_Harmony", {{"side", "server"}, {"target", "mods"}}},
                 {"SMXui", {{"side", "client"}, {"target", "appdata"}}},
                 {"ExtendedStorage-1.2", {{"side", "both"}, {"target", "game"}}}};
  data(sw, who, "gs.mods.set", {{"id", "sdtd-horde"}, {"mods", choice}});
  Json list = data(sw, who, "gs.mods.list", {{"id", "sdtd-horde"}});
  // Saving changes nothing on the server yet; the list shows the new choice and marks it as
  // pending.
  EXPECT_EQ(list["pending"], true);
  EXPECT_EQ((*byName(list["mods"], "folder", "SMXui"))["choice"]["target"], "appdata");

  Json end = finish(sw, who, sw.call(who, "gs.mods.apply", {{"id", "sdtd-horde"}}));
  EXPECT_EQ(end["ok"], true) << end.dump();
  list = data(sw, who, "gs.mods.list", {{"id", "sdtd-horde"}});
  EXPECT_EQ(list["pending"], false);
  // "active" speaks for the server. A mod that only the players load is inactive there, although
  // it belongs to the pack.
  EXPECT_EQ((*byName(list["mods"], "folder", "SMXui"))["active"], false);  // the players' only
  EXPECT_EQ((*byName(list["mods"], "folder", "ExtendedStorage-1.2"))["active"], true);
  EXPECT_EQ((*byName(list["mods"], "folder", "BdubsVehicles"))["active"], false);
  EXPECT_EQ(sw.w.server("sdtd-horde")->value("state", ""), "running");  // started again after the change

  Json pack = data(sw, who, "gs.pack.get", {{"id", "sdtd-horde"}});
  // A mod for both sides counts twice. SMXui and ExtendedStorage make two for the players,
  // 0_TFP_Harmony and ExtendedStorage two for the server.
  EXPECT_EQ(pack["clientMods"], 2);
  EXPECT_EQ(pack["serverMods"], 2);
  // The newest changelog entry comes first, so index 0 is the one that this apply has just
  // written.
  const Json& top = pack["pack"]["changelog"][0];
  std::set<std::string> changes;
  for (auto& ch : top["auto"]) changes.insert(ch.value("kind", "") + " " + ch.value("name", "") + " " + ch.value("side", ""));
  // Only differences are logged: 0_TFP_Harmony keeps its side and is absent. The removed mod is
  // logged with the side it had before. The set makes the comparison independent of the order of
  // the entries.
  EXPECT_EQ(changes, (std::set<std::string>{"add ExtendedStorage-1.2 both", "update SMXui client", "remove BdubsVehicles both"}));
}

TEST(SimMods, TheSearchIsNotReadyUntilTheModListIsMade) {
  SimWorld sw;
  auto who = sw.member(kMods, kBoth);
  Json q = {{"id", "valheim-main"}, {"src", "thunderstore"}, {"q", "azu"}};
  EXPECT_EQ(sw.outcome(who, "gs.mods.search", q), "ts.loading");
  // Moves the time from which the mod list is available into the past, so the same query that was
  // refused now gets its hits without waiting.
  sw.w.area("mods", "valheim-main")["indexFrom"] = sim::nowSec() - 60;
  Json hits = data(sw, who, "gs.mods.search", q);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0]["name"], "AzuExtendedPlayerInventory");  // most downloaded first
  for (auto& h : hits)
    for (const char* k : {"src", "owner", "name", "latest", "downloads", "deprecated", "desc", "icon"})
      EXPECT_TRUE(h.contains(k)) << k;
  // rfind with position 0 can only match at the very start, so a result of 0 means that the
  // address begins with https.
  EXPECT_EQ(hits[0]["icon"].get<std::string>().rfind("https://", 0), 0u);
  // Deprecated mods are found and marked; removed ones are not found.
  Json plus = data(sw, who, "gs.mods.search", {{"id", "valheim-main"}, {"src", "thunderstore"}, {"q", "valheimplus"}});
  ASSERT_EQ(plus.size(), 1u);
  EXPECT_EQ(plus[0]["deprecated"], true);
  // A removed mod gives an empty result and not an error. Asking for its versions by name, further
  // down, is refused with ts.gone.
  EXPECT_EQ(data(sw, who, "gs.mods.search", {{"id", "valheim-main"}, {"src", "hexium"}, {"q", "minimap"}}).size(), 0u);
  // The other site's mods stay on it.
  EXPECT_EQ(data(sw, who, "gs.mods.search", {{"id", "valheim-main"}, {"src", "hexium"}, {"q", "azu"}}).size(), 0u);
  // Both are malformed requests, an unknown site and a query of nothing but spaces. A well-formed
  // query without hits is answered with an empty list instead.
  for (auto& p : {Json{{"id", "valheim-main"}, {"src", "modland"}, {"q", "azu"}},
                  Json{{"id", "valheim-main"}, {"src", "hexium"}, {"q", "   "}}})
    EXPECT_EQ(sw.outcome(who, "gs.mods.search", p), "bad.request") << p.dump();

  Json v = data(sw, who, "gs.mods.versions", {{"id", "valheim-main"}, {"src", "thunderstore"}, {"owner", "Azumatt"}, {"name", "AzuCraftyBoxes"}});
  // The versions come newest first.
  EXPECT_EQ(v["versions"], Json({"1.5.6", "1.5.5", "1.5.4"}));
  EXPECT_EQ(sw.outcome(who, "gs.mods.versions", {{"id", "valheim-main"}, {"src", "hexium"}, {"owner", "Vexil"}, {"name", "OldMinimapPins"}}),
            "ts.gone");

  // A site the server cannot reach: searches, versions and an apply that needs it are refused.
  sw.w.area("mods", "valheim-main")["sitesDown"] = {"hexium"};
  EXPECT_EQ(sw.outcome(who, "gs.mods.search", {{"id", "valheim-main"}, {"src", "hexium"}, {"q", "home"}}), "ts.unreachable");
  EXPECT_EQ(sw.outcome(who, "gs.mods.search", q), "ok");
  EXPECT_EQ(sw.outcome(who, "gs.mods.versions", {{"id", "valheim-main"}, {"src", "hexium"}, {"owner", "Hearthwright"}, {"name", "CookingPlus"}}),
            "ts.unreachable");
  // The refusal comes before any job starts. In the next test the same starting recipe gets
  // ts.missing; with the site down, ts.unreachable takes precedence.
  EXPECT_EQ(sw.outcome(who, "gs.mods.apply", {{"id", "valheim-main"}}), "ts.unreachable");  // the recipe has a Hexium mod
}

TEST(SimMods, TheRecipeAppliesWithItsDependenciesAndRefusesAModThatIsGone) {
  SimWorld sw;
  auto who = sw.member(kMods, kBoth);
  Json list = data(sw, who, "gs.mods.list", {{"id", "valheim-main"}});
  // A mod that vanished from its site does not make the recipe pending: the recipe itself has not
  // changed, and the entry is only marked as gone.
  EXPECT_EQ(list["pending"], false);
  const Json* gone = byName(list["mods"], "name", "OldMinimapPins");
  ASSERT_TRUE(gone);
  EXPECT_EQ((*gone)["gone"], true);
  EXPECT_EQ((*byName(list["mods"], "name", "AzuCraftyBoxes"))["latest"], "1.5.6");
  // The code carries the mod after a colon as owner and name, so the caller can say which entry
  // blocks the apply.
  EXPECT_EQ(sw.outcome(who, "gs.mods.apply", {{"id", "valheim-main"}}), "ts.missing:Vexil-OldMinimapPins");

  // Builds one recipe entry with all five fields, so the malformed ones below differ from a valid
  // entry in one value only.
  auto e = [](const char* src, const char* owner, const char* name, const char* version, const char* side) {
    return Json{{"src", src}, {"owner", owner}, {"name", name}, {"version", version}, {"side", side}};
  };
  // The same mod twice, even from both sites, and malformed entries.
  for (auto& mods : {Json::array({e("thunderstore", "Azumatt", "AzuSyncLib", "1.0.3", "both"),
                                  e("hexium", "Azumatt", "AzuSyncLib", "1.0.3", "both")}),
                     Json::array({e("thunderstore", "Azumatt", "AzuSyncLib", "1.0.3", "everywhere")}),
                     Json::array({e("thunderstore", "Azumatt", "AzuSyncLib", "", "both")})})
    EXPECT_EQ(sw.outcome(who, "gs.mods.set", {{"id", "valheim-main"}, {"mods", mods}}), "bad.request") << mods.dump();

  // One entry for each side, drawn from both sites. It drops mods that were installed before, the
  // vanished one among them, which is why this apply goes through.
  Json recipe = Json::array({e("thunderstore", "Azumatt", "AzuCraftyBoxes", "1.5.6", "both"),
                             e("hexium", "Hearthwright", "CookingPlus", "1.1.2", "client"),
                             e("thunderstore", "Smoothbrain", "ServerCharacters", "1.4.10", "server")});
  data(sw, who, "gs.mods.set", {{"id", "valheim-main"}, {"mods", recipe}});
  EXPECT_EQ(data(sw, who, "gs.mods.list", {{"id", "valheim-main"}})["pending"], true);
  Json end = finish(sw, who, sw.call(who, "gs.mods.apply", {{"id", "valheim-main"}}));
  EXPECT_EQ(end["ok"], true) << end.dump();
  list = data(sw, who, "gs.mods.list", {{"id", "valheim-main"}});
  EXPECT_EQ(list["pending"], false);
  std::vector<std::string> got;
  for (auto& p : list["server"]) got.push_back(p.value("name", "") + (p.value("auto", false) ? " auto" : ""));
  // The order counts. The three dependencies, marked auto because the recipe does not name them,
  // come before the three recipe entries, and these keep the order of the recipe. The entry for
  // the client side is in this list too.
  EXPECT_EQ(got, (std::vector<std::string>{"denikson-BepInExPack_Valheim auto", "Azumatt-AzuSyncLib auto",
                                           "Hearthwright-HearthAndHome auto", "Azumatt-AzuCraftyBoxes",
                                           "Hearthwright-CookingPlus", "Smoothbrain-ServerCharacters"}));
  // The changelog tells what changed.
  Json pack = data(sw, who, "gs.pack.get", {{"id", "valheim-main"}});
  std::set<std::string> changes;
  for (auto& ch : pack["pack"]["changelog"][0]["auto"]) changes.insert(ch.value("kind", "") + " " + ch.value("name", ""));
  // Only these four changes are required; further entries, such as those for dependencies, do not
  // fail the test.
  EXPECT_TRUE(changes.count("update Azumatt-AzuCraftyBoxes"));
  EXPECT_TRUE(changes.count("add Hearthwright-CookingPlus"));
  EXPECT_TRUE(changes.count("remove RandyKnapp-EquipmentAndQuickSlots"));
  EXPECT_TRUE(changes.count("remove ValheimModding-Jotunn"));
  // An empty recipe applies too.
  data(sw, who, "gs.mods.set", {{"id", "valheim-main"}, {"mods", Json::array()}});
  // Clearing the recipe is a regular change with a job of its own, not a malformed request.
  EXPECT_EQ(finish(sw, who, sw.call(who, "gs.mods.apply", {{"id", "valheim-main"}}))["ok"], true);
}

TEST(SimMods, ABusyServerAndAFailingBackupRefuseTheChange) {
  SimWorld sw;
  auto who = sw.member(kMods, kBoth);
  // The job is started and deliberately not run on: no tick follows, so it keeps the server busy
  // during the next three calls.
  Json first = sw.call(who, "gs.mods.unpack", {{"id", "sdtd-horde"}});
  ASSERT_EQ(first["ok"], true);
  EXPECT_EQ(sw.outcome(who, "gs.mods.apply", {{"id", "sdtd-horde"}}), "vm.busy");
  EXPECT_EQ(sw.outcome(who, "gs.mods.unpack", {{"id", "sdtd-horde"}}), "vm.busy");
  // Even storing a choice is refused while a job runs. The lock belongs to one server, since the
  // same operation succeeds on valheim-main just below.
  EXPECT_EQ(sw.outcome(who, "gs.mods.set", {{"id", "sdtd-horde"}, {"mods", Json::object()}}), "vm.busy");
  Json& s = *sw.w.server("valheim-main");
  s["sim"]["backupFails"] = true;
  // Storing a choice needs no backup and works; the backup belongs to apply, which is refused when
  // it fails.
  EXPECT_EQ(sw.outcome(who, "gs.mods.set", {{"id", "valheim-main"}, {"mods", Json::array()}}), "ok");
  EXPECT_EQ(sw.outcome(who, "gs.mods.apply", {{"id", "valheim-main"}}), "backup.failed");
}

TEST(SimMods, ThePackKeepsItsLookAndChangelog) {
  SimWorld sw;
  auto who = sw.member(kMods, kBoth);
  const Json id = "sdtd-horde";
  // One call sets exactly one field: two at once are refused, and so is none. A button colour is #
  // with six hex digits in either case, or empty for none. In the focus, x = 101 and a zoom of 50
  // are out of range, and a description of 4001 characters is too long.
  const std::vector<std::pair<Json, std::string>> sets = {
      {{{"button", "#12ab9F"}}, "ok"},
      {{{"button", ""}}, "ok"},
      {{{"button", "red"}}, "bad.request"},
      {{{"focus", {{"x", 12.34}, {"y", 99.96}, {"zoom", 150}}}}, "ok"},
      {{{"focus", {{"x", 101}, {"y", 0}, {"zoom", 150}}}}, "bad.request"},
      {{{"focus", {{"x", 1}, {"y", 0}, {"zoom", 50}}}}, "bad.request"},
      {{{"desc", "**fett**\n- eins"}}, "ok"},
      {{{"desc", std::string(4001, 'x')}}, "pack.text"},
      {{{"desc", "a"}, {"button", ""}}, "bad.request"},
      {Json::object(), "bad.request"},
  };
  // All rows go to the same world, so the checks after the loop also show that the refused values
  // left the accepted ones in place.
  for (auto& [p, code] : sets) {
    Json params = p;
    params["id"] = id;
    EXPECT_EQ(sw.outcome(who, "gs.pack.set", params), code) << p.dump();
  }
  Json pack = data(sw, who, "gs.pack.get", {{"id", id}})["pack"];
  EXPECT_EQ(pack["button"], "");
  // Positions are rounded to one decimal place: 12.34 becomes 12.3 and 99.96 becomes 100.0, which
  // is still within the range.
  EXPECT_EQ(pack["focus"], Json({{"x", 12.3}, {"y", 100.0}, {"zoom", 150}}));
  EXPECT_EQ(pack["desc"], "**fett**\n- eins");

  // The banner: a JPEG is kept and handed out as an image address; anything else is refused.
  std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF-rest";
  // The first is valid base64 of another image type, the second no base64 at all; both get the
  // same code.
  EXPECT_EQ(sw.outcome(who, "gs.pack.banner", {{"id", id}, {"data", base64Encode("\x89PNG\r\n")}}), "pack.banner");
  EXPECT_EQ(sw.outcome(who, "gs.pack.banner", {{"id", id}, {"data", "not base64!"}}), "pack.banner");
  // The data starts like a JPEG, so size is the only reason left. The 13 bytes plus 700 * 1024
  // make 716813, which base64 turns into 955752 characters.
  EXPECT_EQ(sw.outcome(who, "gs.pack.banner", {{"id", id}, {"data", base64Encode(jpeg + std::string(700 * 1024, 'x'))}}),
            "agent.too_big");
  EXPECT_EQ(sw.outcome(who, "gs.pack.banner", {{"id", id}, {"data", base64Encode(jpeg)}}), "ok");
  EXPECT_EQ(data(sw, who, "gs.pack.get", {{"id", id}})["banner"], "data:image/jpeg;base64," + base64Encode(jpeg));
  // Empty data is the way to remove the banner, and it is accepted although it is no JPEG.
  EXPECT_EQ(sw.outcome(who, "gs.pack.banner", {{"id", id}, {"data", ""}}), "ok");
  EXPECT_EQ(data(sw, who, "gs.pack.get", {{"id", id}})["banner"], "");

  // The changelog: a new entry needs a text; an edit may empty it.
  EXPECT_EQ(sw.outcome(who, "gs.pack.log.save", {{"id", id}, {"entry", {{"version", "2.0"}, {"text", "  \n "}}}}), "pack.text");
  EXPECT_EQ(sw.outcome(who, "gs.pack.log.save", {{"id", id}, {"entry", {{"version", std::string(31, '1')}, {"text", "x"}}}}),
            "pack.text");
  data(sw, who, "gs.pack.log.save", {{"id", id}, {"entry", {{"version", "2.0"}, {"text", "Neue Saison\nmit Regeln"}}}});
  Json log = data(sw, who, "gs.pack.get", {{"id", id}})["pack"]["changelog"];
  // The pack starts with two entries, so the new one makes three. The size is checked before the
  // entries are read by index.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["text"], "Neue Saison\nmit Regeln");
  EXPECT_EQ(log[0]["date"].get<std::string>().size(), 10u);
  // The request gave neither date nor author: the service fills in both, along with the id.
  EXPECT_FALSE(log[0]["by"].get<std::string>().empty());
  std::string eid = log[0]["id"];
  // The id turns the save into an edit of that entry. Without it, this request would count as a
  // new entry and be refused for its empty text.
  data(sw, who, "gs.pack.log.save", {{"id", id}, {"entry", {{"id", eid}, {"version", "2.1"}, {"text", ""}}}});
  log = data(sw, who, "gs.pack.get", {{"id", id}})["pack"]["changelog"];
  EXPECT_EQ(log[0]["version"], "2.1");
  EXPECT_EQ(log[0]["text"], "");
  // An unknown id is refused and does not quietly create a new entry.
  EXPECT_EQ(sw.outcome(who, "gs.pack.log.save", {{"id", id}, {"entry", {{"id", "log-nope"}, {"text", "x"}}}}), "pt.unknown");
  data(sw, who, "gs.pack.log.delete", {{"id", id}, {"entryId", eid}});
  EXPECT_EQ(data(sw, who, "gs.pack.get", {{"id", id}})["pack"]["changelog"].size(), 2u);
  // Deleting the same entry again is an error, not a silent success, so a caller working from an
  // old list finds out.
  EXPECT_EQ(sw.outcome(who, "gs.pack.log.delete", {{"id", id}, {"entryId", eid}}), "pt.unknown");
}

}  // namespace
}  // namespace zdl::test
#endif
