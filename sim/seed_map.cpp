// The demo community's maps: Nordwacht (the Valheim server, the default
// geometry) with players, ships and carts, roads between the places, the
// community's workbenches and own places, the world's locations of every kind
// and a share record; and the Horde Night world, smaller (another radius),
// with players but no locations and no share record yet.
#include <cmath>

#include "areas.h"
#include "map_world.h"

namespace zdl::sim {
namespace {

struct Spot {
  double x, z;
};

// A position on land near (x, z): the first of a widening spiral that is dry.
Spot dry(const MapGeo& g, double x, double z) {
  for (int i = 0; i < 400; i++) {
    double a = i * 2.4, r = i * 35.0;
    double px = x + std::cos(a) * r, pz = z + std::sin(a) * r;
    if (mapHeight(g, px, pz) > 0.05 && mapHeight(g, px, pz) < 0.45) return {std::round(px), std::round(pz)};
  }
  return {std::round(x), std::round(z)};
}

Spot wet(const MapGeo& g, double x, double z) {
  for (int i = 0; i < 400; i++) {
    double a = i * 2.4, r = i * 35.0;
    double px = x + std::cos(a) * r, pz = z + std::sin(a) * r;
    if (mapHeight(g, px, pz) < -0.05) return {std::round(px), std::round(pz)};
  }
  return {std::round(x), std::round(z)};
}

Json player(const std::string& name, Spot s, bool pub, double hp, double maxHp) {
  return {{"name", name}, {"x", s.x}, {"z", s.z}, {"public", pub}, {"dead", false}, {"pvp", false},
          {"inBed", false}, {"hp", hp}, {"maxHp", maxHp}, {"dir", 0.0}};
}

// Road points every 10 m along straight pieces between the spots.
void road(Json& roads, const std::vector<Spot>& via) {
  for (size_t i = 1; i < via.size(); i++) {
    double dx = via[i].x - via[i - 1].x, dz = via[i].z - via[i - 1].z;
    int n = std::max(1, (int)(std::hypot(dx, dz) / 10));
    for (int k = 0; k < n; k++) {
      double t = double(k) / n;
      roads.push_back({std::round(via[i - 1].x + dx * t), std::round(via[i - 1].z + dz * t), 2.5});
    }
  }
}

void seedNordwacht(World& w) {
  Json& m = w.area("map", "valheim-main");
  MapGeo g;
  g.seed = 48151;
  m = {{"stage", "ready"}, {"seed", g.seed}, {"seedName", "Skaal7Qx"}, {"world", "Nordwacht"},
       {"size", 1024}, {"radius", 10500}, {"edge", 10000}, {"picRev", "w1"}, {"time", 1000},
       {"day", 143}, {"dayFraction", 0.3125}, {"exploredRev", 1}, {"shareRev", 1}};

  Spot start = dry(g, 0, 0);
  Spot home = dry(g, 900, 650);
  Spot swamp = dry(g, -3600, 2200);
  Spot hills = dry(g, 2500, -3300);
  Spot plains = dry(g, 5600, 1400);

  Json players = Json::array({
      player("Einar", dry(g, 820, 600), true, 86, 120),
      player("Lena", dry(g, -3400, 2000), true, 34, 150),
      player("Paul", dry(g, 2400, -3100), false, 100, 100),
      player("<img src=x onerror=alert(1)>Sigrún \"die Kühne\"", dry(g, 1500, 300), true, 55, 0),
      player("מרים", dry(g, 5400, 1300), true, 140, 160),
  });
  players[1]["pvp"] = true;
  players[2]["inBed"] = true;
  m["players"] = players;

  m["vehicles"] = Json::array({
      {{"type", "Karve"}, {"x", wet(g, 1800, 900).x}, {"z", wet(g, 1800, 900).z}, {"dir", 1.0}},
      {{"type", "VikingShip"}, {"x", wet(g, -2500, -2000).x}, {"z", wet(g, -2500, -2000).z}, {"dir", 2.0}},
      {{"type", "Cart"}, {"x", home.x + 30}, {"z", home.z - 12}, {"dir", 0.0}},
      {{"type", "Drachen_boot"}, {"x", wet(g, 4000, 4000).x}, {"z", wet(g, 4000, 4000).z}, {"dir", 3.0}},
  });

  Json explored = Json::array({{start.x, start.z, 1700.0}, {home.x, home.z, 900.0}, {swamp.x, swamp.z, 1100.0},
                               {hills.x, hills.z, 1000.0}, {plains.x, plains.z, 800.0},
                               {-1800.0, 1100.0, 700.0}, {1300.0, -1700.0, 800.0}});
  m["explored"] = explored;

  Json roads = Json::array();
  road(roads, {start, home, {1600, 120}, {2100, -1500}, hills});
  road(roads, {start, {-1500, 900}, swamp});
  m["overlay"] = {
      {"roads", roads},
      {"workbenches", Json::array({{{"x", home.x}, {"z", home.z}, {"name", "Einar"}, {"admin", false}},
                                   {{"x", home.x + 40}, {"z", home.z + 25}, {"name", "Mara"}, {"admin", true}},
                                   {{"x", swamp.x}, {"z", swamp.z}, {"name", ""}, {"admin", false}},
                                   {{"x", hills.x + 20}, {"z", hills.z}, {"name", "<b>Lena</b>"}, {"admin", false}}})},
      {"places", Json::array({{{"x", home.x}, {"z", home.z + 60}, {"name", "Nordwacht-Halle"}},
                              {{"x", swamp.x + 80}, {"z", swamp.z}, {"name", "Sumpflager <Lena>"}},
                              {{"x", 4000}, {"z", -6000}, {"name", "Ferne Bucht"}}})},
  };

  // The world's locations: several of a kind, every category, a few named.
  struct Kind {
    const char* id;
    int count;
    double ring;  // metres from the centre where they lie
  };
  const Kind kinds[] = {
      {"StartTemple", 1, 0},        {"Eikthyrnir", 1, 900},      {"GDKing", 2, 3200},
      {"Bonemass", 2, 4200},        {"Dragonqueen", 2, 5600},    {"GoblinKing", 1, 6800},
      {"Mistlands_DvergrBossEntrance1", 1, 8000}, {"FaderLocation", 1, 9000},
      {"Vendor_BlackForest", 1, 3000}, {"Hildir_camp", 1, 2600}, {"BogWitch_Camp", 1, 4300},
      {"Crypt3", 5, 3500},          {"SunkenCrypt4", 4, 4400},   {"TrollCave02", 3, 3100},
      {"MountainCave02", 2, 5200},  {"Mistlands_DvergrTownEntrance1", 2, 8100}, {"Hildir_crypt", 1, 3300},
      {"Vegvisir_Eikthyr", 2, 1200}, {"Runestone_Meadows", 4, 1500}, {"Waymarker01", 3, 2200},
      {"GoblinCamp2", 3, 6200},     {"Greydwarf_camp1", 5, 2000}, {"WoodVillage1", 2, 4600},
      {"DrakeNest01", 3, 5400},     {"FireHole", 2, 4500},        {"TarPit1", 2, 6600},
      {"Mistlands_Giant1", 2, 7900}, {"Leviathan", 1, 8600},     {"Excavation_Site", 1, 7700},
      {"StoneTower1", 2, 2400},     {"SwampHut1", 3, 4100},       {"WoodFarm1", 2, 1300},
      {"Ruin1", 2, 1900},           {"ShipSetting01", 2, 1700},   {"Dolmen01", 3, 2100},
      {"MountainGrave01", 2, 5300}, {"AbandonedLogCabin02", 2, 2900}, {"ShipWreck01", 2, 2500},
      {"Mistlands_RoadPost1", 2, 8200}, {"Meadows_Bonfire", 1, 800},
  };
  Json locs = Json::array();
  double angle = 0.3;
  for (auto& k : kinds) {
    for (int i = 0; i < k.count; i++) {
      angle += 2.39996;  // the golden angle spreads them around
      Spot s = k.ring == 0 ? start : dry(g, std::cos(angle) * k.ring, std::sin(angle) * k.ring);
      Json l = {{"id", k.id}, {"x", s.x}, {"z", s.z}};
      locs.push_back(l);
    }
  }
  // A kind named by the game itself, and a name with markup from a mod.
  locs[1]["name"] = "Eikthyrs Altar";
  locs.push_back({{"id", "Meadows_Bonfire"}, {"x", start.x + 120}, {"z", start.z - 80},
                  {"name", "<script>alert(1)</script>Feuer \"alt\""}});
  m["locations"] = locs;

  m["share"] = {{"gefaehrte", true}, {"orte", true}, {"spieler", true}, {"orteAus", Json::array({"Crypt3"})},
                {"katAus", Json::array()}, {"typAus", Json::array({"Crypt3"})}};
}

void seedHorde(World& w) {
  Json& m = w.area("map", "sdtd-horde");
  MapGeo g;
  g.seed = 7331;
  g.size = 512;
  g.radius = 4200;
  g.edge = 4000;
  m = {{"stage", "ready"}, {"seed", g.seed}, {"seedName", "Nordlicht2026"}, {"world", "Horde Night"},
       {"size", g.size}, {"radius", g.radius}, {"edge", g.edge}, {"picRev", "h1"}, {"time", 50},
       {"day", 47}, {"dayFraction", 0.85}, {"exploredRev", 1}, {"shareRev", 0}};
  m["players"] = Json::array({player("Jonas", dry(g, 300, 200), true, 80, 100),
                              player("Lea", dry(g, -900, 600), true, 100, 100)});
  m["vehicles"] = Json::array();
  m["explored"] = Json::array({{0.0, 0.0, 1200.0}, {-900.0, 600.0, 600.0}});
  Json roads = Json::array();
  road(roads, {dry(g, 0, 0), dry(g, -900, 600)});
  m["overlay"] = {{"roads", roads}, {"workbenches", Json::array()}, {"places", Json::array()}};
  m["locations"] = Json::array();
}

}  // namespace

void seedMap(World& w) {
  seedNordwacht(w);
  seedHorde(w);
}

}  // namespace zdl::sim
