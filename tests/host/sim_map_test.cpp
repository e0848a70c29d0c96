// The map area of the simulated service in process: the rights of its
// operations, files that cross only when changed, pictures in pieces that
// make real PNG files, detail tiles, the share record, the refusals, and a
// world that moves and grows its explored land with the clock.
#ifdef ZDL_HAVE_SIM
#include <gtest/gtest.h>
#include <zlib.h>

#include "areas.h"
#include "base64.h"
#include "sim_world.h"

namespace zdl::test {
namespace {

// Fetches the simulated map through its operations and checks the bytes as a browser would receive
// them. wholePicture joins the pieces of one picture, and readPng then walks the result chunk by
// chunk, taking lengths and checksums as big-endian numbers from be32. The other tests work on the
// JSON side: revisions decide which files cross, and tickMap moves the world on. Several tests
// reach into the map area directly, either to set up a stage that no operation produces here or to
// compare the world before and after.
uint32_t be32(const std::string& s, size_t at) {
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
         uint32_t(uint8_t(s[at + 3]));
}

// Width, height and colour type of a PNG file whose chunks check out and
// whose image data inflates to exactly its rows; {0, 0, -1} otherwise.
struct PngInfo {
  // The defaults are also the answer for an unreadable file, so each failing path can simply
  // return an empty PngInfo.
  uint32_t w = 0, h = 0;
  // Zero is a real colour type, greyscale, so "unknown" needs a value that no byte of a file can
  // produce.
  int type = -1;
};
// Goes through the chunks once: the header gives the dimensions, the image data is collected, and
// only the end chunk triggers the inflation. A file that breaks off before its end chunk therefore
// counts as unreadable even if each chunk so far was correct.
PngInfo readPng(const std::string& png) {
  PngInfo info;
  if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {};
  std::string idat;
  // The first chunk follows the 8-byte signature. A chunk takes at least 12 bytes, 4 each for
  // length, type and checksum, so fewer remaining bytes end the loop.
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t len = be32(png, at);
    std::string type = png.substr(at + 4, 4);
    // The checksum covers type and data but not the length field. For a header with 13 data bytes
    // this takes 17 bytes from at + 4, and the stored checksum follows at at + 21, which is at + 8
    // + len.
    std::string body = png.substr(at + 4, 4 + len);
    if (crc32(0, reinterpret_cast<const Bytef*>(body.data()), (uInt)body.size()) != be32(png, at + 8 + len)) return {};
    if (type == "IHDR") {
      info.w = be32(png, at + 8);
      info.h = be32(png, at + 12);
      // The header data starts at at + 8 with width and height, 4 bytes each, then one byte of bit
      // depth. That puts the colour type at at + 8 + 9.
      info.type = uint8_t(png[at + 17]);
    } else if (type == "IDAT") {
      // Image data may be spread over several chunks that form one zlib stream, so they must be
      // joined before inflating; a single chunk need not inflate by itself.
      idat += png.substr(at + 8, len);
    } else if (type == "IEND") {
      // Colour type 2 is RGB with three channels; the other type used here, greyscale, has one.
      // One byte per channel is assumed.
      int channels = info.type == 2 ? 3 : 1;
      // Each row starts with one filter byte. The 1024 by 1024 RGB map thus needs 1024 * (1024 * 3
      // + 1) = 3146752 bytes, and the 512 by 512 greyscale fog 512 * 513 = 262656.
      uLongf want = (uLongf)info.h * (info.w * channels + 1);
      // The spare byte makes excess data visible. With a buffer of exactly "want" bytes, one
      // surplus byte could not show up in the length.
      std::string raw(want + 1, '\0');
      // uncompress reads the buffer's capacity from got and writes the real length back, so it
      // must be set before the call.
      uLongf got = raw.size();
      if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &got, reinterpret_cast<const Bytef*>(idat.data()), (uLong)idat.size()) != Z_OK ||
          got != want)
        return {};
      return info;
    }
    // Moves past length, type, data and checksum to the next chunk.
    at += 12 + len;
  }
  return {};
}

// The whole picture through gs.map.pic, piece by piece.
std::string wholePicture(SimWorld& sw, const sim::Caller& who, const std::string& id, const std::string& name, int* pieces) {
  std::string out;
  *pieces = 0;
  for (;;) {
    Json r = sw.call(who, "gs.map.pic", {{"id", id}, {"name", name}, {"offset", out.size()}});
    EXPECT_EQ(r["ok"], true) << r.dump();
    // EXPECT records the failure but does not leave the function, so this return keeps the loop
    // from reading data out of a refusal.
    if (r["ok"] != true) return "";
    auto bytes = base64Decode(r["data"]["data"].get<std::string>());
    EXPECT_TRUE(bytes);
    // An undecodable piece ends the loop as well; otherwise the offset would stand still and the
    // same request would repeat forever.
    if (!bytes || bytes->empty()) break;
    ++*pieces;
    out += *bytes;
    // "size" is the length of the whole picture, so the part received may reach it but not exceed
    // it.
    EXPECT_GE(r["data"]["size"].get<size_t>(), out.size());
  }
  return out;
}

// Viewing needs see.map and storing the share record needs do.map as well. A server outside the
// member's own list gives gs.unknown instead of agent.denied, even though the member holds the
// right.
TEST(SimMap, RightsOfTheMapOperations) {
  SimWorld sw;
  auto see = sw.member({"see.map"}, {"valheim-main"});
  auto share = sw.member({"see.map", "do.map"}, {"valheim-main"});
  auto none = sw.member({"see.live"}, {"valheim-main"});
  const Json id = {{"id", "valheim-main"}};
  const Json rec = {{"id", "valheim-main"}, {"share", {{"orte", true}}}};
  struct Case {
    const sim::Caller* who;
    const char* op;
    Json params;
    const char* expect;
  } cases[] = {
      {&see, "gs.map.state", id, "ok"},
      {&none, "gs.map.state", id, "agent.denied"},
      {&none, "gs.map.pic", {{"id", "valheim-main"}, {"name", "map.png"}, {"offset", 0}}, "agent.denied"},
      {&none, "gs.map.tiles", {{"id", "valheim-main"}, {"keys", {"0_0"}}}, "agent.denied"},
      {&see, "gs.map.share", rec, "agent.denied"},
      {&share, "gs.map.share", rec, "ok"},
      {&see, "gs.map.state", {{"id", "sdtd-horde"}}, "gs.unknown"},
  };
  for (auto& c : cases) EXPECT_EQ(sw.outcome(*c.who, c.op, c.params), c.expect) << c.op << " " << c.params.dump();
  EXPECT_EQ(sw.call(see, "gs.map.state", id)["data"]["canShare"], false);
  // canShare follows do.map, so a client learns from the state whether gs.map.share would be
  // accepted.
  EXPECT_EQ(sw.call(share, "gs.map.state", id)["data"]["canShare"], true);
}

TEST(SimMap, StateSendsOnlyChangedFilesAndNamesThePictures) {
  SimWorld sw;
  auto boss = sw.manager();
  // An empty "have" says that the caller holds nothing, so all five files come with their content.
  Json r = sw.call(boss, "gs.map.state", {{"id", "valheim-main"}, {"have", Json::object()}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  const Json& d = r["data"];
  EXPECT_EQ(d["installed"], true);
  for (const char* f : {"map.json", "live.json", "tiles.json", "overlay.json", "spielerkarte.json"})
    EXPECT_TRUE(d["files"][f].contains("json")) << f;
  const Json& meta = d["files"]["map.json"]["json"];
  EXPECT_EQ(meta["size"], 1024);
  EXPECT_EQ(meta["radius"], 10500);
  EXPECT_GT(meta["locations"].size(), 50u);
  EXPECT_GE(d["files"]["live.json"]["json"]["players"].size(), 5u);
  EXPECT_GT(d["files"]["tiles.json"]["json"]["tiles"].size(), 100u);
  EXPECT_TRUE(d["pics"].contains("map.png"));
  EXPECT_TRUE(d["pics"].contains("fog.png"));

  // With the revisions it holds, nothing crosses again.
  Json have = Json::object();
  // Collects name and revision of each file, which is the form in which "have" expects them back.
  for (auto& [name, f] : d["files"].items()) have[name] = f["rev"];
  Json again = sw.call(boss, "gs.map.state", {{"id", "valheim-main"}, {"have", have}})["data"];
  // Unchanged files are still listed; only their content, the "json" key, is left out.
  for (auto& [name, f] : again["files"].items()) EXPECT_FALSE(f.contains("json")) << name;

  // The clock brings news: live.json changes, the rest stays.
  sim::tickMap(sw.w, 1);
  // The request repeats the revisions from before the tick. live.json has a newer one by now and
  // crosses again, while map.json still matches.
  Json later = sw.call(boss, "gs.map.state", {{"id", "valheim-main"}, {"have", have}})["data"];
  EXPECT_TRUE(later["files"]["live.json"].contains("json"));
  EXPECT_FALSE(later["files"]["map.json"].contains("json"));

  // A server without Kartolo.
  Json off = sw.call(boss, "gs.map.state", {{"id", "palworld"}})["data"];
  // A server without the map is not an error: the call succeeds and reports "installed" as false
  // with no files.
  EXPECT_EQ(off["installed"], false);
  EXPECT_TRUE(off["files"].empty());
}

TEST(SimMap, PicturesArriveInPiecesAsRealPngFiles) {
  SimWorld sw;
  auto boss = sw.manager();
  // "side" is the expected width and height, and "type" the PNG colour type: 2 for the coloured
  // map, 0 for the greyscale fog.
  struct Case {
    const char* id;
    const char* name;
    uint32_t side;
    int type;
  } cases[] = {
      {"valheim-main", "map.png", 1024, 2},
      {"valheim-main", "fog.png", 512, 0},
      {"sdtd-horde", "map.png", 512, 2},
  };
  for (auto& c : cases) {
    int pieces = 0;
    std::string png = wholePicture(sw, boss, c.id, c.name, &pieces);
    PngInfo info = readPng(png);
    EXPECT_EQ(info.w, c.side) << c.id << " " << c.name;
    EXPECT_EQ(info.h, c.side) << c.id << " " << c.name;
    EXPECT_EQ(info.type, c.type) << c.id << " " << c.name;
    // Only the map has to need several replies; for the much smaller fog picture the number of
    // pieces is left open.
    if (std::string(c.name) == "map.png") {
      EXPECT_GT(pieces, 1) << "a world picture takes more than one reply";
    }
  }
  // The smaller world names its own geometry.
  Json meta = sw.call(boss, "gs.map.state", {{"id", "sdtd-horde"}})["data"]["files"]["map.json"]["json"];
  EXPECT_EQ(meta["radius"], 4200);
  EXPECT_EQ(meta["size"], 512);
}

TEST(SimMap, RefusalsOfThePictureAndTileOperations) {
  SimWorld sw;
  auto boss = sw.manager();
  // This map has no picture yet, which must answer map.none for pictures and tiles alike.
  sw.w.area("map", "sdtd-horde")["stage"] = "none";
  (*sw.w.server("enshrouded"))["map"] = true;
  // The copy gives this server a complete map, so its stage is the only thing that can cause a
  // refusal. The stage must be set after the copy, which would overwrite it.
  sw.w.area("map", "enshrouded") = sw.w.area("map", "valheim-main");
  sw.w.area("map", "enshrouded")["stage"] = "too_big";
  std::vector<std::string> many;
  // The 25 keys, "0_0" to "24_0", are well formed and distinct, so it is their number that gets
  // them refused.
  for (int i = 0; i < 25; i++) many.push_back(std::to_string(i) + "_0");
  // The stage too_big stops only map.png; the fog of the same server is still delivered. All rows
  // can share one world, since that picture is the only accepted request among them.
  struct Case {
    const char* op;
    Json params;
    const char* expect;
  } cases[] = {
      {"gs.map.pic", {{"id", "valheim-main"}, {"name", "../state.json"}, {"offset", 0}}, "bad.request"},
      {"gs.map.pic", {{"id", "valheim-main"}, {"name", "map.png"}, {"offset", -1}}, "bad.request"},
      {"gs.map.pic", {{"id", "valheim-main"}, {"name", "map.png"}}, "bad.request"},
      {"gs.map.pic", {{"id", "sdtd-horde"}, {"name", "map.png"}, {"offset", 0}}, "map.none"},
      {"gs.map.pic", {{"id", "enshrouded"}, {"name", "map.png"}, {"offset", 0}}, "map.too_big"},
      {"gs.map.pic", {{"id", "enshrouded"}, {"name", "fog.png"}, {"offset", 0}}, "ok"},
      {"gs.map.tiles", {{"id", "valheim-main"}, {"keys", Json::array()}}, "bad.request"},
      {"gs.map.tiles", {{"id", "valheim-main"}, {"keys", many}}, "bad.request"},
      {"gs.map.tiles", {{"id", "valheim-main"}, {"keys", {"1_a"}}}, "bad.request"},
      {"gs.map.tiles", {{"id", "valheim-main"}, {"keys", {"0_0;rm"}}}, "bad.request"},
      {"gs.map.tiles", {{"id", "sdtd-horde"}, {"keys", {"0_0"}}}, "map.none"},
      {"gs.map.share", {{"id", "valheim-main"}, {"share", {{"orte", "yes"}}}}, "bad.request"},
      {"gs.map.share", {{"id", "valheim-main"}, {"share", {{"orteAus", {1, 2}}}}}, "bad.request"},
      {"gs.map.share", {{"id", "valheim-main"}, {"share", {{"katAus", {"a\nb"}}}}}, "bad.request"},
      {"gs.map.share", {{"id", "valheim-main"}}, "bad.request"},
  };
  for (auto& c : cases) EXPECT_EQ(sw.outcome(boss, c.op, c.params), c.expect) << c.op << " " << c.params.dump();
  // Without a picture the state lists none, and the page says it is generating.
  Json st = sw.call(boss, "gs.map.state", {{"id", "sdtd-horde"}})["data"];
  // A map without a picture still counts as installed, in contrast to a server that has no map at
  // all.
  EXPECT_EQ(st["installed"], true);
  EXPECT_FALSE(st["pics"].contains("map.png"));
}

TEST(SimMap, TilesAreRealPicturesOfTheExploredLand) {
  SimWorld sw;
  auto boss = sw.manager();
  Json idx = sw.call(boss, "gs.map.state", {{"id", "valheim-main"}})["data"]["files"]["tiles.json"]["json"]["tiles"];
  // Both conditions carry the test: without a known explored tile and a known unexplored one, the
  // request below would prove nothing.
  ASSERT_TRUE(idx.contains("0_0"));
  ASSERT_FALSE(idx.contains("150_150"));  // far out at sea, never explored
  // Four keys are asked for and two tiles come back. "0_0" is named twice but delivered once, and
  // the unexplored "150_150" is left out without failing the request.
  Json r = sw.call(boss, "gs.map.tiles", {{"id", "valheim-main"}, {"keys", {"0_0", "150_150", "0_0", "-1_2"}}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  const Json& tiles = r["data"]["tiles"];
  EXPECT_EQ(tiles.size(), 2u);
  EXPECT_FALSE(tiles.contains("150_150"));
  for (auto& [key, t] : tiles.items()) {
    // The tile index maps each key to its revision. A tile must carry the same one, or a client
    // could not tell whether its stored copy is current.
    EXPECT_EQ(t["rev"], idx[key]);
    PngInfo info = readPng(*base64Decode(t["data"].get<std::string>()));
    EXPECT_EQ(info.w, 128u) << key;
    EXPECT_EQ(info.h, 128u) << key;
  }
}

TEST(SimMap, TheShareRecordIsStoredWholeAndComesWithTheNextPoll) {
  SimWorld sw;
  auto boss = sw.manager();
  Json before = sw.call(boss, "gs.map.state", {{"id", "valheim-main"}})["data"]["files"]["spielerkarte.json"];
  // The record leaves out "gefaehrte" and "typAus" and names "Crypt3" twice, so the reply shows
  // how gaps and duplicates are handled.
  Json r = sw.call(boss, "gs.map.share",
                   {{"id", "valheim-main"},
                    {"share", {{"spieler", false}, {"orte", true}, {"orteAus", {"Crypt3", "GDKing", "Crypt3"}}, {"katAus", {"boss"}}}}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  // A missing switch becomes false, a missing list becomes empty, and a repeated entry keeps its
  // first place: Crypt3, GDKing, Crypt3 is stored as Crypt3, GDKing.
  const Json want = {{"gefaehrte", false}, {"orte", true},  {"spieler", false},
                     {"orteAus", {"Crypt3", "GDKing"}}, {"katAus", {"boss"}}, {"typAus", Json::array()}};
  EXPECT_EQ(r["data"]["share"], want);
  // Only the old revision of this one file is sent along. The save has made it outdated, so the
  // next poll brings the new record without being asked for it.
  Json after = sw.call(boss, "gs.map.state", {{"id", "valheim-main"}, {"have", {{"spielerkarte.json", before["rev"]}}}})["data"];
  EXPECT_NE(after["files"]["spielerkarte.json"]["rev"], before["rev"]);
  EXPECT_EQ(after["files"]["spielerkarte.json"]["json"], want);
}

TEST(SimMap, PlayersMoveAndExploreWhileTheServerRuns) {
  SimWorld sw;
  auto boss = sw.manager();
  // m stays a reference to the living world, while "players" below is a copy of the starting
  // positions. Two references would compare the world with itself.
  Json& m = sw.w.area("map", "valheim-main");
  Json players = m["players"];
  int rev = m["exploredRev"];
  auto time = m["time"].get<long long>();
  // The clock goes from 1 to 120 in steps of one second, so the players walk in small steps and
  // the game time grows by exactly 120.
  for (int t = 1; t <= 120; t++) sim::tickMap(sw.w, t);
  EXPECT_EQ(m["time"].get<long long>(), time + 120);
  int moved = 0;
  // Players are matched by their index, which relies on tickMap keeping their order.
  for (size_t i = 0; i < players.size(); i++)
    if (players[i]["x"] != m["players"][i]["x"] || players[i]["z"] != m["players"][i]["z"]) moved++;
  EXPECT_GE(moved, 3);  // all but the sleeper
  EXPECT_EQ(players[2]["x"], m["players"][2]["x"]) << "Paul sleeps";
  EXPECT_GT(m["exploredRev"].get<int>(), rev) << "walking players explore";
  // The record the page reads carries no simulation field.
  Json live = sw.call(boss, "gs.map.state", {{"id", "valheim-main"}})["data"]["files"]["live.json"]["json"];
  EXPECT_FALSE(live["players"][0].contains("dir"));
  // A stopped server: no one online, and the time stands still.
  (*sw.w.server("valheim-main"))["state"] = "stopped";
  // The tick jumps 80 seconds ahead, from 120 to 200. On a running server the game time would
  // follow; here it must stay at 120 past its start.
  sim::tickMap(sw.w, 200);
  EXPECT_EQ(m["time"].get<long long>(), time + 120);
  EXPECT_TRUE(sw.call(boss, "gs.map.state", {{"id", "valheim-main"}})["data"]["files"]["live.json"]["json"]["players"].empty());
}

}  // namespace
}  // namespace zdl::test
#endif
