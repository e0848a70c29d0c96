// The live map: Kartolo's files (only those whose revision the page does not
// hold), the world and fog pictures in pieces, detail tiles, and the share
// record of the player map; and the clock of the map: players and vehicles
// move, players explore, the game's day goes on.
//
// Per server the area keeps the world's seed and geometry, the live entries,
// the explored circles and the share record; the pictures are made from these
// on demand and cached by revision.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <regex>
#include <set>

#include "areas.h"
#include "base64.h"
#include "map_world.h"

namespace zdl::sim {
namespace {

constexpr size_t kPiece = 192 * 1024;  // bytes of a picture per gs.map.pic reply
constexpr int kFogSize = 512;
constexpr size_t kMaxTiles = 24;
// Once this many circles are stored, explore() adds no more, so the fog and the set of detail
// tiles stop growing.
constexpr size_t kMaxExplored = 600;
constexpr size_t kMaxShareList = 1000;

// The fallbacks let an area without stored geometry still draw a world. Pictures, tiles and
// movement all take their geometry from here, so they agree on where the land is.
MapGeo geoOf(const Json& m) {
  MapGeo g;
  g.seed = m.value("seed", 1u);
  g.size = m.value("size", 1024);
  g.radius = m.value("radius", 10500.0);
  g.edge = m.value("edge", 10000.0);
  return g;
}

// Each entry is a triple of x, z and radius; one of another shape is skipped.
std::vector<Explored> exploredOf(const Json& m) {
  std::vector<Explored> out;
  for (auto& e : m.value("explored", Json::array()))
    if (e.is_array() && e.size() == 3) out.push_back({e[0].get<double>(), e[1].get<double>(), e[2].get<double>()});
  return out;
}

// Pictures made so far, by what they are made of. Several worlds may live in
// one process (tests), each with its own key.
struct Cache {
  // Guards all three maps. It is held for a lookup or a store but not while a picture is drawn, so
  // two callers may draw the same one at once; the later store then writes an equal result.
  std::mutex mu;
  std::map<std::string, std::string> pics;
  std::map<std::string, Json> tileIdx;
  std::map<std::string, std::string> tiles;
};
Cache& cache() {
  static Cache c;
  return c;
}

// Radius and edge enter the key as whole numbers; the default geometry gives "1/1024/10500/10000".
std::string geoKey(const MapGeo& g) {
  return std::to_string(g.seed) + "/" + std::to_string(g.size) + "/" + std::to_string((long)g.radius) + "/" +
         std::to_string((long)g.edge);
}

// The world picture keeps its revision while players explore; the fog's rises with each new
// circle, from "f0" to "f1" and so on.
std::string picRev(const Json& m, const std::string& name) {
  if (name == "map.png") return m.value("picRev", "w1");
  return "f" + std::to_string(m.value("exploredRev", 0));
}

std::string picture(const Json& m, const std::string& name) {
  MapGeo g = geoOf(m);
  std::string key = geoKey(g) + "|" + name + "|" + picRev(m, name);
  auto& c = cache();
  {
    std::lock_guard<std::mutex> l(c.mu);
    auto it = c.pics.find(key);
    if (it != c.pics.end()) return it->second;
  }
  std::string png = name == "map.png" ? mapPicture(g) : fogPicture(g, kFogSize, exploredOf(m));
  std::lock_guard<std::mutex> l(c.mu);
  // The revision is part of the key, so outdated fog pictures pile up here. Dropping everything is
  // enough, as a picture can be drawn again from the area's data.
  if (c.pics.size() > 32) c.pics.clear();
  c.pics[key] = png;
  return png;
}

// Kartolo renders detail tiles for the land players explored.
Json tileIndex(const Json& m) {
  MapGeo g = geoOf(m);
  // picRev belongs in the key because it is also the value stored for each tile below.
  std::string key = geoKey(g) + "|" + std::to_string(m.value("exploredRev", 0)) + "|" + m.value("picRev", "");
  auto& c = cache();
  {
    std::lock_guard<std::mutex> l(c.mu);
    auto it = c.tileIdx.find(key);
    if (it != c.tileIdx.end()) return it->second;
  }
  // Explored circles overlap, and the set keeps a tile they share from being listed twice.
  std::set<std::pair<long, long>> keys;
  for (auto& e : exploredOf(m)) {
    // Tile n is centred on n * 64 and reaches 32 to either side, hence the + 32. A circle at x =
    // 100 with radius 260 gives -128 / 64 = -2 up to 392 / 64 = 6.125, so tiles -2 to 6. The loop
    // then drops those whose centre lies outside the circle, such as tile 6 at 384, which is 284
    // away.
    long x0 = std::lround(std::floor((e.x - e.r + 32) / 64)), x1 = std::lround(std::floor((e.x + e.r + 32) / 64));
    long z0 = std::lround(std::floor((e.z - e.r + 32) / 64)), z1 = std::lround(std::floor((e.z + e.r + 32) / 64));
    for (long zz = z0; zz <= z1; zz++)
      for (long zx = x0; zx <= x1; zx++)
        if (std::hypot(zx * 64.0 - e.x, zz * 64.0 - e.z) <= e.r && std::hypot(zx * 64.0, zz * 64.0) <= g.edge + 64)
          keys.insert({zx, zz});
  }
  Json idx = Json::object();
  std::string rev = m.value("picRev", "w1");
  for (auto& [zx, zz] : keys) idx[std::to_string(zx) + "_" + std::to_string(zz)] = rev;
  std::lock_guard<std::mutex> l(c.mu);
  if (c.tileIdx.size() > 16) c.tileIdx.clear();
  c.tileIdx[key] = idx;
  return idx;
}

std::string tile(const Json& m, int zx, int zz) {
  MapGeo g = geoOf(m);
  // No revision is needed here: a tile is drawn from the geometry and its position alone, whatever
  // has been explored.
  std::string key = geoKey(g) + "|" + std::to_string(zx) + "_" + std::to_string(zz);
  auto& c = cache();
  {
    std::lock_guard<std::mutex> l(c.mu);
    auto it = c.tiles.find(key);
    if (it != c.tiles.end()) return it->second;
  }
  std::string png = tilePicture(g, zx, zz);
  std::lock_guard<std::mutex> l(c.mu);
  if (c.tiles.size() > 4000) c.tiles.clear();
  c.tiles[key] = png;
  return png;
}

// The area's data for the server, or nullptr when Kartolo does not run there.
Json* mapOf(Ctx& c) {
  // The pointer leads into the world's own data, so what gsMapShare writes through it is kept.
  Json& m = c.w.area("map", c.srv->value("id", ""));
  if (!c.srv->value("map", false) || m.value("stage", "off") == "off") return nullptr;
  return &m;
}

// For a stopped server both lists are empty, while time and day keep their last values.
Json liveJson(const Json& m, bool running) {
  Json players = Json::array(), vehicles = Json::array();
  if (running) {
    for (auto& p : m.value("players", Json::array())) {
      Json q = p;
      // The heading is working state of step() and is not sent to the page.
      q.erase("dir");
      players.push_back(q);
    }
    for (auto& v : m.value("vehicles", Json::array()))
      vehicles.push_back({{"type", v.value("type", "")}, {"x", v.value("x", 0.0)}, {"z", v.value("z", 0.0)}});
  }
  return {{"time", m.value("time", 0)}, {"world", m.value("world", "")}, {"seedName", m.value("seedName", "")},
          {"day", m.value("day", 1)}, {"dayFraction", m.value("dayFraction", 0.0)}, {"players", players},
          {"vehicles", vehicles}};
}

Reply gsMapState(Ctx& c, const Json& params) {
  bool canShare = c.w.may(*c.me, *c.srv, "do.map");
  Json* mp = mapOf(c);
  if (!mp) return okReply({{"installed", false}, {"canShare", canShare}, {"files", Json::object()}, {"pics", Json::object()}});
  const Json& m = *mp;
  // Maps a file name to the revision the page holds; anything but an object counts as holding
  // nothing.
  Json have = params.is_object() && params.contains("have") && params["have"].is_object() ? params["have"] : Json::object();
  std::string stage = m.value("stage", "ready");
  bool running = isRunning(*c.srv);
  Json files = Json::object();
  // The revision is always listed, the content only when the page holds another one. make runs
  // only in that case, so an unchanged tile index is not even looked up.
  auto file = [&](const std::string& name, const std::string& rev, auto make) {
    Json f = {{"rev", rev}};
    if (!have.contains(name) || have[name] != rev) f["json"] = make();
    files[name] = f;
  };
  file("map.json", "m" + m.value("picRev", "w1"), [&] {
    return Json{{"size", m.value("size", 1024)}, {"radius", m.value("radius", 10500.0)}, {"world", m.value("world", "")},
                {"seedName", m.value("seedName", "")}, {"locations", m.value("locations", Json::array())}};
  });
  // The time stands still when the server stops, so the "s" is what makes the revision differ: a
  // page holding "l120" gets "l120s" and with it the empty player list.
  file("live.json", "l" + std::to_string(m.value("time", 0)) + (running ? "" : "s"), [&] { return liveJson(m, running); });
  if (stage != "none") {
    file("tiles.json", "t" + std::to_string(m.value("exploredRev", 0)), [&] { return Json{{"tiles", tileIndex(m)}}; });
  }
  file("overlay.json", "o1", [&] { return m.value("overlay", Json::object()); });
  if (m.contains("share")) file("spielerkarte.json", "s" + std::to_string(m.value("shareRev", 0)), [&] { return m["share"]; });
  Json pics = Json::object();
  if (stage != "none") {
    // Only revisions go out here; the bytes are fetched piece by piece through gsMapPic.
    pics["map.png"] = picRev(m, "map.png");
    pics["fog.png"] = picRev(m, "fog.png");
  }
  return okReply({{"installed", true}, {"canShare", canShare}, {"files", files}, {"pics", pics}});
}

// The caller raises the offset until it has size bytes: a picture of 500000 bytes comes from
// offsets 0, 196608 and 393216, the last piece holding 106784. An offset past the end gives an
// empty piece. The revision in each reply shows whether the picture changed between two pieces.
Reply gsMapPic(Ctx& c, const Json& params) {
  std::string name = str(params, "name");
  if (name != "map.png" && name != "fog.png") return refuse("bad.request");
  if (!params.contains("offset") || !params["offset"].is_number() || params["offset"].get<double>() < 0)
    return refuse("bad.request");
  Json* mp = mapOf(c);
  if (!mp) return refuse("map.none");
  std::string stage = mp->value("stage", "ready");
  if (stage == "none") return refuse("map.none");
  // Only the world picture is withheld at this stage; the fog is still served.
  if (stage == "too_big" && name == "map.png") return refuse("map.too_big");
  std::string png = picture(*mp, name);
  size_t off = (size_t)params["offset"].get<double>();
  std::string piece = off < png.size() ? png.substr(off, kPiece) : "";
  return okBytes({{"rev", picRev(*mp, name)}, {"size", png.size()}}, "data", std::move(piece));
}

Reply gsMapTiles(Ctx& c, const Json& params) {
  if (!params.contains("keys") || !params["keys"].is_array()) return refuse("bad.request");
  const Json& keys = params["keys"];
  if (keys.empty() || keys.size() > kMaxTiles) return refuse("bad.request");
  // Six digits at most keep std::stoi within the range of int.
  static const std::regex kKey("^(-?[0-9]{1,6})_(-?[0-9]{1,6})$");
  std::vector<std::pair<std::string, std::pair<int, int>>> asked;
  for (auto& k : keys) {
    std::smatch mt;
    std::string s = k.is_string() ? k.get<std::string>() : "";
    if (!std::regex_match(s, mt, kKey)) return refuse("bad.request");
    asked.push_back({s, {std::stoi(mt[1].str()), std::stoi(mt[2].str())}});
  }
  Json* mp = mapOf(c);
  if (!mp || mp->value("stage", "ready") == "none") return refuse("map.none");
  // Checking against the index before drawing means that only explored land is rendered, however
  // the keys were chosen.
  Json idx = tileIndex(*mp);
  Json out = Json::object();
  for (auto& [key, at] : asked) {
    if (!idx.contains(key) || out.contains(key)) continue;  // a key without a tile is left out
    out[key] = {{"rev", idx[key]}, {"data", base64Encode(tile(*mp, at.first, at.second))}};
  }
  return okReply({{"tiles", out}});
}

bool idList(const Json& v) {
  if (!v.is_array() || v.size() > kMaxShareList) return false;
  for (auto& x : v)
    if (!x.is_string() || x.get<std::string>().empty() || x.get<std::string>().size() > 100 ||
        hasControl(x.get<std::string>()))
      return false;
  return true;
}

// The new record is built completely before it replaces the old one, so a refusal changes nothing.
// It is a replacement, not a merge: a missing switch becomes false, a missing list empty, and
// unknown keys are dropped. Raising shareRev makes gsMapState send the record again.
Reply gsMapShare(Ctx& c, const Json& params) {
  if (!params.contains("share") || !params["share"].is_object()) return refuse("bad.request");
  const Json& in = params["share"];
  Json* mp = mapOf(c);
  if (!mp) return refuse("map.none");
  Json share = Json::object();
  for (const char* b : {"gefaehrte", "orte", "spieler"}) {
    if (in.contains(b) && !in[b].is_boolean()) return refuse("bad.request");
    share[b] = in.value(b, false);
  }
  for (const char* l : {"orteAus", "katAus", "typAus"}) {
    Json v = in.contains(l) ? in[l] : Json::array();
    if (!idList(v)) return refuse("bad.request");
    // Keeps the first of equal entries in their order: a, b, a becomes a, b.
    Json once = Json::array();
    for (auto& x : v)
      if (std::find(once.begin(), once.end(), x) == once.end()) once.push_back(x);
    share[l] = once;
  }
  (*mp)["share"] = share;
  (*mp)["shareRev"] = mp->value("shareRev", 0) + 1;
  c.w.dirty = true;
  c.w.audit(c.me->value("name", ""), "Spieler-Karte freigegeben", "Shared the player map", c.srv->value("id", ""));
  return okReply({{"share", share}});
}

// ---- the clock

bool onLand(const MapGeo& g, double x, double z) { return mapHeight(g, x, z) > 0.03; }

// Moves an entry by one stride on its own element: land = true keeps it ashore, false on the
// water, and both stay inside the world's edge. If all six headings fail, it stays where it is.
void step(World& w, const MapGeo& g, Json& e, double speed, bool land) {
  double dir = e.value("dir", 0.0) + w.uniform(-0.5, 0.5);
  double x = e.value("x", 0.0), z = e.value("z", 0.0);
  for (int tries = 0; tries < 6; tries++) {
    double nx = x + std::cos(dir) * speed, nz = z + std::sin(dir) * speed;
    if (onLand(g, nx, nz) == land && std::hypot(nx, nz) < g.edge) {
      e["x"] = std::round(nx * 10) / 10;
      e["z"] = std::round(nz * 10) / 10;
      break;
    }
    dir += 1.9;  // turn away from the shore
  }
  // Stored even when no stride was possible, so the next tick starts from a different heading.
  e["dir"] = dir;
}

void explore(World& w, Json& m, double x, double z) {
  Json& ex = m["explored"];
  if (!ex.is_array() || ex.size() >= kMaxExplored) return;
  // Skips a position that an existing circle already covers with more than 180 to spare. With
  // radius 260 that means closer than 80 to its centre: 50 away gives 230 and returns, 100 away
  // gives 280 and adds a circle.
  for (auto& e : ex)
    if (std::hypot(e[0].get<double>() - x, e[1].get<double>() - z) + 180 < e[2].get<double>()) return;
  ex.push_back({std::round(x), std::round(z), 260.0});
  // This number is part of the fog's revision, the tiles.json revision and the tile index key, so
  // raising it renews all three.
  m["exploredRev"] = m.value("exploredRev", 0) + 1;
  w.dirty = true;
}

}  // namespace

void addMapOps(OpTable& t) {
  t["gs.map.state"] = Op(gsMapState).server().all({"see.map"});
  t["gs.map.pic"] = Op(gsMapPic).server().all({"see.map"});
  t["gs.map.tiles"] = Op(gsMapTiles).server().all({"see.map"});
  // Sharing also names do.map, the right that gsMapState reports to the page as canShare.
  t["gs.map.share"] = Op(gsMapShare).server().all({"see.map", "do.map"});
}

void tickMap(World& w, long long now) {
  auto& all = w.data["areas"]["map"];
  if (!all.is_object()) return;
  for (auto& [id, m] : all.items()) {
    Json* srv = w.server(id);
    if (!srv || !isRunning(*srv) || m.value("stage", "off") == "off") continue;
    MapGeo g = geoOf(m);
    // Doubles as the revision of live.json, so each tick of a running server makes that file new
    // for the page.
    m["time"] = m.value("time", 0) + 1;
    double f = m.value("dayFraction", 0.0) + 1.0 / 1200;  // a game day lasts 20 minutes
    if (f >= 1) {
      // Subtracting keeps the remainder: 0.9996 passes 1 and the new day starts at about 0.0004.
      f -= 1;
      m["day"] = m.value("day", 1) + 1;
    }
    m["dayFraction"] = std::round(f * 10000) / 10000;
    // Exploring every fifth second is enough: at 7 per stride a player gets at most about 35
    // further in between, well inside a circle of 260.
    bool scout = now % 5 == 0;
    for (auto& p : m["players"]) {
      if (p.value("dead", false) || p.value("inBed", false)) continue;
      step(w, g, p, w.uniform(3, 7), true);
      if (scout) explore(w, m, p.value("x", 0.0), p.value("z", 0.0));
    }
    for (auto& v : m["vehicles"]) {
      std::string type = v.value("type", "");
      if (type == "Cart") continue;  // a cart stands where it was left
      step(w, g, v, 6, false);
    }
  }
}

}  // namespace zdl::sim
