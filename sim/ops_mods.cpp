// Mods: folder mods (unpacking uploaded archives, the side and target of each
// mod folder), the recipe of BepInEx games (the two mod sites' catalogue with
// its search index, versions, dependencies, deprecated and removed mods),
// applying either as a job, and the mod pack's presentation.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <set>

#include "areas.h"
#include "base64.h"

namespace zdl::sim {
namespace {

// ---------------------------------------------------------------- the catalogue

struct CatMod {
  // Also the host part of the icon address, and compared as an exact string with the src that
  // clients send, so a new site needs its word here and in the checks of recipeSet, modsSearch and
  // modsVersions.
  const char* src;
  const char* owner;
  const char* name;
  // Must hold at least one entry: front() is taken as the latest version without a check in
  // recipeList, resolve and modsSearch.
  std::vector<const char*> versions;  // newest first
  long long downloads;
  // Only information for the user: a deprecated mod is still found by the search and can still be
  // applied. It is gone, not this flag, that blocks a recipe mod.
  bool deprecated;
  bool gone;  // the site no longer has it
  const char* desc;
  // Neither site nor version is part of the name, so findFull looks through both sites and resolve
  // takes the newest version.
  std::vector<const char*> deps;  // "Owner-Name"
  // In bytes, one figure per mod whatever version is pinned, so the pack totals do not change when
  // a recipe moves to another version.
  long long size;
};

// The package that resolve adds even when nothing in the recipe asks for it. It must match a
// catalogue entry written as owner, hyphen, name, because resolve dereferences the result of
// looking it up.
const char* kLoader = "denikson-BepInExPack_Valheim";

// Built on the first call and never changed afterwards, so the CatMod pointers handed out by
// findMod and findFull stay valid for the whole run. The order of entries decides between equal
// download counts in a search.
const std::vector<CatMod>& catalogue() {
  static const std::vector<CatMod> c = {
      {"thunderstore", "denikson", "BepInExPack_Valheim", {"5.4.2202", "5.4.2201", "5.4.2200"}, 48210933, false, false,
       "BepInEx pack for Valheim. Preconfigured and includes unstripped Unity DLLs.", {}, 1203311},
      {"thunderstore", "ValheimModding", "Jotunn", {"2.20.1", "2.20.0", "2.19.3"}, 21044120, false, false,
       "Jötunn, the Valheim Library: a modding library for creating mods.", {kLoader}, 2410008},
      {"thunderstore", "RandyKnapp", "EquipmentAndQuickSlots", {"2.1.8", "2.1.7", "2.1.6"}, 9120433, false, false,
       "Separate equipment slots and three quick slots.", {kLoader, "ValheimModding-Jotunn"}, 312004},
      {"thunderstore", "Azumatt", "AzuCraftyBoxes", {"1.5.6", "1.5.5", "1.5.4"}, 3840221, false, false,
       "Craft from the boxes around you.", {kLoader, "Azumatt-AzuSyncLib"}, 98112},
      {"thunderstore", "Azumatt", "AzuSyncLib", {"1.0.3", "1.0.2"}, 2204113, false, false,
       "Keeps configuration in step between server and players.", {kLoader}, 45012},
      {"thunderstore", "Azumatt", "AzuExtendedPlayerInventory", {"2.2.1", "2.1.9"}, 5402118, false, false,
       "More inventory rows and quick slots.", {kLoader}, 204331},
      {"thunderstore", "Smoothbrain", "ServerCharacters", {"1.4.10", "1.4.9"}, 1204556, false, false,
       "Keeps the characters on the server, so nobody brings a cheated one.", {kLoader}, 88120},
      {"thunderstore", "Smoothbrain", "Farming", {"1.2.4", "1.2.3"}, 2103998, false, false,
       "A farming skill: bigger harvests, more seeds.", {kLoader, "Smoothbrain-SkillManager"}, 140220},
      {"thunderstore", "Smoothbrain", "SkillManager", {"1.3.0"}, 1880220, false, false,
       "Shared library for new skills.", {kLoader}, 30441},
      {"thunderstore", "Smoothbrain", "Backpacks", {"1.4.1", "1.4.0"}, 3301998, false, false,
       "Backpacks to carry more.", {kLoader, "Smoothbrain-SkillManager"}, 512008},
      {"thunderstore", "Grantapher", "ValheimPlus", {"0.9.9.11", "0.9.9.10"}, 16220119, true, false,
       "The all-in-one tweak mod. No longer maintained – see its successors.", {kLoader}, 901221},
      {"thunderstore", "MathiasDecrock", "PlanBuild", {"0.16.2", "0.16.1"}, 2411019, false, false,
       "Blueprints and a build camera.", {kLoader, "ValheimModding-Jotunn"}, 4120004},
      {"thunderstore", "Nordlicht", "MapSharing", {"1.1.0", "1.0.2"}, 120332, false, false,
       "Shares the explored map among all players.", {kLoader}, 64120},
      {"thunderstore", "Kittenji", "Emotes", {"3.0.2"}, 600221, false, false, "More emotes for the players.", {kLoader},
       2300110},
      {"thunderstore", "Therzie", "Warfare", {"1.8.9", "1.8.8", "1.8.5"}, 4023110, false, false,
       "Hundreds of new weapons and shields.", {kLoader, "ValheimModding-Jotunn"}, 28110223},
      {"thunderstore", "Therzie", "Monstrum", {"1.4.4"}, 2603110, false, false, "New creatures across the biomes.",
       {kLoader, "ValheimModding-Jotunn"}, 35880220},
      {"thunderstore", "Advize", "PlantEverything", {"1.18.2", "1.18.1"}, 3703330, false, false,
       "Plant bushes, trees and flowers.", {kLoader}, 120003},
      {"thunderstore", "Goldenrevolver", "QuickStackStore", {"1.4.9"}, 1503210, false, false,
       "Quick stacking into nearby chests and a trash slot.", {kLoader}, 99122},
      {"thunderstore", "OdinPlus", "OdinsKingdom", {"0.3.1"}, 402118, true, false,
       "Old kingdom building mod, replaced by newer ones.", {kLoader}, 6602001},
      {"thunderstore", "shudnal", "Seasons", {"1.6.2", "1.6.1", "1.5.9"}, 1980332, false, false,
       "Seasons with their own weather and looks.", {kLoader}, 7704112},
      {"thunderstore", "shudnal", "ExtraSlots", {"1.0.24", "1.0.23"}, 901123, false, false,
       "Extra equipment and ammo slots.", {kLoader}, 201993},
      {"thunderstore", "blacks7ar", "MoreGates", {"1.1.1"}, 220441, false, false, "Gates, gates, gates.",
       {kLoader, "ValheimModding-Jotunn"}, 1502200},
      {"hexium", "Vexil", "OldMinimapPins", {"0.9.2", "0.9.1"}, 30211, false, true,
       "Pins for the minimap, old style.", {kLoader}, 22011},
      {"hexium", "Hearthwright", "HearthAndHome", {"2.3.0", "2.2.4"}, 611203, false, false,
       "Cozy building pieces: hearths, rugs, shelves.", {kLoader}, 9120331},
      {"hexium", "Hearthwright", "CookingPlus", {"1.1.2"}, 304112, false, false,
       "New dishes and a bigger cauldron.", {kLoader, "Hearthwright-HearthAndHome"}, 2010443},
      {"hexium", "Runeforge", "RuneMagic", {"4.0.1", "3.9.8"}, 1220119, false, false,
       "Runes that give magic to the players.", {kLoader, "ValheimModding-Jotunn"}, 14440223},
      {"hexium", "Runeforge", "EpicLoot", {"0.10.3", "0.10.2", "0.9.41"}, 4401223, false, false,
       "Magic items with enchantments.", {kLoader, "ValheimModding-Jotunn"}, 6600112},
      {"hexium", "Stillwater", "BetterFishing", {"1.0.7"}, 90112, true, false,
       "Fishing tweaks. No longer updated.", {kLoader}, 44012},
      {"hexium", "Stillwater", "SailingWinds", {"2.1.0", "2.0.3"}, 220113, false, false,
       "Friendlier winds on the sea.", {kLoader}, 31120},
      {"hexium", "Mistlands", "MistVision", {"1.2.2"}, 150223, false, false, "Clearer mist for weak graphics cards.",
       {kLoader}, 12003},
      {"hexium", "Nordlicht", "Lagerfeuer", {"1.0.0"}, 4411, false, false, "Bigger campfires and their songs.", {kLoader},
       210332},
  };
  return c;
}

// Needs all three parts to match exactly, upper and lower case included. The result is null for a
// mod the catalogue does not know, and callers must treat that apart from a known mod marked as
// gone.
const CatMod* findMod(const std::string& src, const std::string& owner, const std::string& name) {
  for (auto& m : catalogue())
    if (src == m.src && owner == m.owner && name == m.name) return &m;
  return nullptr;
}

// For dependency names, which carry no site. The first entry with that owner and name wins, so the
// same pair must not stand for different mods on the two sites.
const CatMod* findFull(const std::string& full) {
  for (auto& m : catalogue())
    if (full == std::string(m.owner) + "-" + m.name) return &m;
  return nullptr;
}

std::string iconOf(const CatMod& m) {
  return std::string("https://icons.") + m.src + ".example/" + m.owner + "/" + m.name + "/icon.png";
}

// A server's mod list is made when it is first searched after the service
// started: until then searches are refused as not ready.
constexpr long long kIndexSeconds = 6;

// ---------------------------------------------------------------- helpers

bool isThunderstore(const Json& s) { return s.value("modKind", "") == "thunderstore"; }

// Works byte by byte. The cast to unsigned char matters because tolower is undefined for negative
// values, which bytes of UTF-8 letters become where char is signed.
std::string lower(std::string s) {
  for (auto& ch : s) ch = (char)tolower((unsigned char)ch);
  return s;
}

// There is no word for switched off: a folder or mod that should not be used is left out of the
// submitted choice or recipe. The "off" in folderList is only a local fallback.
const std::vector<std::string> kSides = {"server", "client", "both"};
const std::vector<std::string> kTargets = {"mods", "game", "appdata"};
bool oneOf(const std::vector<std::string>& v, const std::string& x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// The checks every mods operation shares: mod management on the server.
std::string modsRefusal(const Json& s) { return s.value("modsOn", false) ? "" : "mods.none"; }

// A mod site that the server cannot reach: listed by the state (for tests
// and demonstrations) in the area's "sitesDown".
bool siteDown(World& w, const Json& s, const std::string& src) {
  // value() returns a copy with an empty array as the default, so a server without this key has no
  // site down and the lookup adds nothing to the area.
  const Json& down = w.area("mods", s.value("id", "")).value("sitesDown", Json::array());
  return std::find(down.begin(), down.end(), Json(src)) != down.end();
}

// The automatic changelog entry of an apply: what was added, updated and
// removed, each with its side; none when nothing changed.
void logChanges(Json& area, const std::map<std::string, std::pair<std::string, std::string>>& before,
                const std::map<std::string, std::pair<std::string, std::string>>& after, const std::string& by) {
  // In both maps the second part of the pair is the side. The first is the version for recipe
  // games and the target folder for folder mods, and it is only compared, so moving a folder from
  // "mods" to "game" is logged as an update.
  Json changes = Json::array();
  for (auto& [name, vs] : after) {
    auto it = before.find(name);
    if (it == before.end()) changes.push_back({{"kind", "add"}, {"name", name}, {"side", vs.second}});
    else if (it->second != vs) changes.push_back({{"kind", "update"}, {"name", name}, {"side", vs.second}});
  }
  // A removed mod is logged with the side it had, since it has no new one.
  for (auto& [name, vs] : before)
    if (!after.count(name)) changes.push_back({{"kind", "remove"}, {"name", name}, {"side", vs.second}});
  // Leaves before the pack is touched, so applying the same set twice adds no empty entry.
  if (changes.empty()) return;
  time_t t = (time_t)nowSec();
  struct tm tm;
  localtime_r(&t, &tm);
  char date[16];
  strftime(date, sizeof date, "%Y-%m-%d", &tm);
  // Indexing creates the pack and the changelog when they do not exist yet. A fresh one starts as
  // null, which the next line turns into an array so that insert works.
  Json& log = area["pack"]["changelog"];
  if (!log.is_array()) log = Json::array();
  Json e = {{"id", "log-" + randomText(8, "0123456789abcdefghijklmnopqrstuvwxyz")},
            {"version", ""}, {"date", date}, {"text", ""}, {"by", by}, {"auto", changes}};
  // The newest entry goes to the front; packLogSave keeps the same order for entries written by
  // hand.
  log.insert(log.begin(), e);
}

// ---------------------------------------------------------------- folder mods

Json folderList(World& w, const Json& s) {
  Json& a = w.area("mods", s.value("id", ""));
  // Two states are compared here: choice is what the user last saved, applied is what the last job
  // put in place. Both are objects keyed by folder name.
  const Json& choice = a.value("choice", Json::object());
  const Json& applied = a.value("applied", Json::object());
  Json mods = Json::array();
  for (auto& m : a.value("mods", Json::array())) {
    Json out = m;
    std::string folder = m.value("folder", "");
    if (choice.contains(folder)) out["choice"] = choice[folder];
    std::string side = applied.contains(folder) ? applied[folder].value("side", "off") : "off";
    // Tells what is in place on the server now, so it comes from applied and not from choice. A
    // mod for "client" only is therefore not active, and a newly chosen one becomes active only
    // after an apply.
    out["active"] = side == "server" || side == "both";
    mods.push_back(out);
  }
  Json archives = Json::array();
  for (auto& ar : a.value("archives", Json::array())) archives.push_back(ar.value("name", ""));
  return {{"folder", a.value("folder", "")},   {"archives", archives},
          {"failed", a.value("failed", Json::array())}, {"mods", mods},
          {"foreign", a.value("foreign", Json::array())}, {"pending", choice != applied}};
}

// The submitted object replaces the whole choice. A folder that is not sent loses its choice and
// drops out at the next apply. Everything is checked into a local object first, so a refusal
// leaves the stored choice as it was.
Reply folderSet(Ctx& c, Json& a, const Json& params) {
  if (!params.contains("mods") || !params["mods"].is_object()) return refuse("bad.request");
  std::set<std::string> known;
  for (auto& m : a.value("mods", Json::array())) known.insert(m.value("folder", ""));
  Json choice = Json::object();
  for (auto& [folder, ch] : params["mods"].items()) {
    if (!ch.is_object()) return refuse("bad.request");
    std::string side = str(ch, "side"), target = ch.contains("target") ? str(ch, "target") : "mods";
    if (!oneOf(kSides, side) || !oneOf(kTargets, target)) return refuse("bad.request");
    // Only folders that are already unpacked can be chosen; a page loaded before a folder
    // disappeared gets this answer instead of storing a choice for nothing.
    if (!known.count(folder)) return refuse("files.gone");
    choice[folder] = {{"side", side}, {"target", target}};
  }
  a["choice"] = choice;
  c.w.dirty = true;
  return okReply();
}

// ---------------------------------------------------------------- recipe

Json recipeList(World& w, const Json& s) {
  Json& a = w.area("mods", s.value("id", ""));
  Json mods = Json::array();
  for (auto& e : a.value("recipe", Json::array())) {
    Json out = e;
    // Site details are looked up at each listing and not stored in the recipe, so a stored entry
    // keeps only what the user pinned. An entry unknown to the catalogue is shown as gone, without
    // latest, icon or description.
    if (const CatMod* m = findMod(str(e, "src"), str(e, "owner"), str(e, "name"))) {
      out["latest"] = m->versions.front();
      out["icon"] = iconOf(*m);
      out["desc"] = m->desc;
      out["deprecated"] = m->deprecated;
      out["gone"] = m->gone;
    } else {
      out["gone"] = true;
    }
    mods.push_back(out);
  }
  // Arrays are compared element by element, so a recipe with the same mods in another order also
  // counts as pending.
  return {{"mods", mods},
          {"server", a.value("server", Json::array())},
          {"pending", a.value("recipe", Json::array()) != a.value("applied", Json::array())}};
}

// Checks form only, not whether the mod or version exists; resolve finds that out when the recipe
// is applied. Like folderSet it replaces the whole list and stores nothing unless every entry
// passes.
Reply recipeSet(Ctx& c, Json& a, const Json& params) {
  if (!params.contains("mods") || !params["mods"].is_array() || params["mods"].size() > 200) return refuse("bad.request");
  std::set<std::string> seen;
  Json recipe = Json::array();
  for (auto& e : params["mods"]) {
    if (!e.is_object()) return refuse("bad.request");
    std::string src = str(e, "src"), owner = str(e, "owner"), name = str(e, "name"), version = str(e, "version"),
                side = str(e, "side");
    if ((src != "thunderstore" && src != "hexium") || owner.empty() || name.empty() || version.empty() ||
        !oneOf(kSides, side))
      return refuse("bad.request");
    for (auto* t : {&owner, &name, &version})
      if (t->size() > 100 || hasControl(*t)) return refuse("bad.request");
    // One mod stands once, whichever site it came from.
    if (!seen.insert(owner + "-" + name).second) return refuse("bad.request");
    // Rebuilt from the checked fields, so extra keys sent by the client are not stored and cannot
    // make the recipe differ from the applied one.
    recipe.push_back({{"src", src}, {"owner", owner}, {"name", name}, {"version", version}, {"side", side}});
  }
  a["recipe"] = recipe;
  c.w.dirty = true;
  return okReply();
}

// The packages an apply installs: the recipe's mods at their pinned versions,
// then BepInEx and every dependency (newest version) that the recipe does not
// name itself. A dependency takes the widest side of the mods that need it.
struct Resolved {
  Json server = Json::array();  // {name, version, auto}
  std::map<std::string, std::pair<std::string, std::string>> sides;  // name → (version, side)
  // A mod for "both" is counted in the client totals and in the server totals, so the two must not
  // be added up to get the number of mods.
  long long clientMods = 0, clientBytes = 0, serverMods = 0, serverBytes = 0;
  std::string missing;  // the first mod that cannot be had, "" when all can
};

// An empty first side means not seen yet. "server" with "client" gives "both", and "both" with
// anything stays "both", so a side can only grow. The recursion in resolve relies on that to come
// to an end.
std::string widen(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (a == b) return a;
  return "both";
}

// Example: EquipmentAndQuickSlots for "client" and SailingWinds for "server". The first brings the
// loader and Jotunn as "client", the second widens the loader to "both". The client gets 3 mods
// with 1203311 + 2410008 + 312004 = 3925323 bytes, the server 2 mods with 1203311 + 31120 =
// 1234431 bytes.
Resolved resolve(const Json& recipe) {
  Resolved r;
  std::map<std::string, std::string> depSide;  // dependency → side
  std::vector<std::string> depOrder;
  std::set<std::string> named;
  // Collected before any dependency is walked, so the order of the recipe does not matter: a
  // library the user lists further down still keeps its pinned version and its own side.
  for (auto& e : recipe) named.insert(str(e, "owner") + "-" + str(e, "name"));
  // A std::function and not a plain auto lambda, because it calls itself and so needs a type that
  // is known before its body.
  std::function<void(const CatMod&, const std::string&)> need = [&](const CatMod& m, const std::string& side) {
    for (const char* d : m.deps) {
      if (named.count(d)) continue;
      const CatMod* dm = findFull(d);
      // A dependency that the catalogue does not know is passed over and does not fill missing;
      // only recipe mods do that.
      if (!dm) continue;
      // Has to come before the next line, where indexing depSide creates the entry; after that,
      // count would find it and the dependency would never get into depOrder.
      if (!depSide.count(d)) depOrder.push_back(d);
      std::string before = depSide[d];
      depSide[d] = widen(before, side);
      // Goes deeper only when the side really grew. From empty to one side to "both" there are at
      // most two changes for each dependency, so even packages that need each other do not loop,
      // and a widened side is still passed on to the dependencies below.
      if (depSide[d] != before) need(*dm, depSide[d]);
    }
  };
  std::vector<std::pair<const CatMod*, Json>> mods;
  for (auto& e : recipe) {
    const CatMod* m = findMod(str(e, "src"), str(e, "owner"), str(e, "name"));
    std::string full = str(e, "owner") + "-" + str(e, "name");
    bool versionKnown = m && std::any_of(m->versions.begin(), m->versions.end(),
                                         [&](const char* v) { return str(e, "version") == v; });
    // Unknown, gone and a version that is not listed are treated alike. The loop goes on, but the
    // first name is kept, and modsApply refuses the whole recipe with it instead of installing a
    // part.
    if (!m || m->gone || !versionKnown) {
      if (r.missing.empty()) r.missing = full;
      continue;
    }
    mods.push_back({m, e});
    need(*m, str(e, "side"));
  }
  // Reached when no mod brought the loader in, as with an empty recipe. Applying that still gives
  // a pack with BepInEx alone, on both sides.
  if (!named.count(kLoader) && !depSide.count(kLoader)) {
    depOrder.insert(depOrder.begin(), kLoader);
    depSide[kLoader] = "both";
  }
  auto count = [&](const std::string& side, long long size) {
    if (side == "client" || side == "both") r.clientMods++, r.clientBytes += size;
    if (side == "server" || side == "both") r.serverMods++, r.serverBytes += size;
  };
  // BepInEx first, then the dependencies, then the recipe.
  std::stable_sort(depOrder.begin(), depOrder.end(),
                   [](const std::string& a, const std::string& b) { return a == kLoader && b != kLoader; });
  for (auto& d : depOrder) {
    // Not null here: need() only lists names that findFull has found, and the loader is in the
    // catalogue.
    const CatMod* m = findFull(d);
    r.server.push_back({{"name", d}, {"version", m->versions.front()}, {"auto", true}});
    r.sides[d] = {m->versions.front(), depSide[d]};
    count(depSide[d], m->size);
  }
  // The recipe's mods follow in the order the user gave them, with the pinned version instead of
  // the newest one.
  for (auto& [m, e] : mods) {
    std::string full = std::string(m->owner) + "-" + m->name;
    r.server.push_back({{"name", full}, {"version", str(e, "version")}, {"auto", false}});
    r.sides[full] = {str(e, "version"), str(e, "side")};
    count(str(e, "side"), m->size);
  }
  return r;
}

// ---------------------------------------------------------------- operations

Reply modsList(Ctx& c, const Json&) {
  if (auto no = modsRefusal(*c.srv); !no.empty()) return refuse(no);
  // The two kinds of server answer with different shapes: a recipe list has versions and site
  // details, a folder list has archives, failed and foreign entries. Both carry pending.
  return okReply(isThunderstore(*c.srv) ? recipeList(c.w, *c.srv) : folderList(c.w, *c.srv));
}

Reply modsSet(Ctx& c, const Json& params) {
  if (auto no = modsRefusal(*c.srv); !no.empty()) return refuse(no);
  // A job still reads and writes this area in its later steps, so the selection is not changed
  // while one is at work.
  if (c.w.busy(c.srv->value("id", ""))) return refuse("vm.busy");
  Json& a = c.w.area("mods", c.srv->value("id", ""));
  return isThunderstore(*c.srv) ? recipeSet(c, a, params) : folderSet(c, a, params);
}

// Stops a running server around the change and starts it again afterwards.
void aroundRunning(const Json& s, std::vector<Step>& steps, std::vector<Step> change) {
  bool running = isRunning(s);
  if (running) append(steps, stopSteps("gsstop", 12, 20));
  append(steps, std::move(change));
  if (running) append(steps, startSteps(s, "gsstart", 80, 100));
  else steps.push_back(progress(0, 100, "gspkg", "Done"));
}

// All refusals come before the job starts, so a recipe that cannot be resolved or a backup that
// would fail neither stops the server nor changes its mods. The steps then run as backup, stop,
// change and start.
Reply modsApply(Ctx& c, const Json&) {
  Json* s = c.srv;
  if (auto no = modsRefusal(*s); !no.empty()) return refuse(no);
  std::string id = s->value("id", "");
  if (c.w.busy(id)) return refuse("vm.busy");
  if (backupWouldFail(*s)) return refuse("backup.failed");
  Json& a = c.w.area("mods", id);
  std::string who = c.me->value("name", "");
  std::vector<Step> steps = backupSteps(*s, 3);
  std::vector<Step> change;
  if (isThunderstore(*s)) {
    // A copy, which the job step below takes along. The catalogue check, the installed list and
    // the stored applied state therefore all describe the same recipe.
    Json recipe = a.value("recipe", Json::array());
    for (auto& e : recipe)
      if (siteDown(c.w, *s, str(e, "src"))) return refuse("ts.unreachable");
    Resolved r = resolve(recipe);
    if (!r.missing.empty()) return refuse("ts.missing:" + r.missing);
    change.push_back(progress(0.3, 25, "gsresolve", "Resolving dependencies"));
    for (auto& p : r.server)
      change.push_back(say(0.1, std::string(p.value("auto", false) ? "NOTE dependency " : "NOTE mod ") +
                                    str(p, "name") + " " + str(p, "version")));
    change.push_back(progress(0.4, 45, "gsdlmods", "Downloading mods"));
    change.push_back(progress(0.8, 65, "gspkg", "Building the pack"));
    // Runs long after modsApply has returned, so everything is captured by value, and the area is
    // fetched again from the World instead of keeping the reference a.
    change.push_back(act(0.5, [r, recipe, who](World& w, Json& srv, Job&) {
      Json& area = w.area("mods", srv.value("id", ""));
      // The state of the last apply, rebuilt from the area. It has to be read before server and
      // applied are overwritten below, or the changelog would compare the new set with itself.
      std::map<std::string, std::pair<std::string, std::string>> before;
      for (auto& p : area.value("server", Json::array())) {
        std::string side = "both";
        for (auto& e : area.value("applied", Json::array()))
          if (str(e, "owner") + "-" + str(e, "name") == str(p, "name")) side = str(e, "side");
        before[str(p, "name")] = {str(p, "version"), side};
      }
      logChanges(area, before, r.sides, who);
      area["server"] = r.server;
      area["applied"] = recipe;
      area["sizes"] = {{"clientMods", r.clientMods}, {"clientBytes", r.clientBytes},
                       {"serverMods", r.serverMods}, {"serverBytes", r.serverBytes}};
      Json active = Json::array(), client = Json::array();
      for (auto& p : r.server) {
        // Name and version joined by a hyphen, for the loader at its newest version ending in
        // "BepInExPack_Valheim-5.4.2202". For folder games the same two lists hold bare folder
        // names.
        std::string full = str(p, "name") + "-" + str(p, "version");
        // resolve writes a side for each package it puts in the server list, so at() finds it.
        // Indexing with brackets would not compile, because the captured r is const in this
        // lambda.
        const std::string& side = r.sides.at(str(p, "name")).second;
        // Two separate tests and no else, so that a mod for "both" lands in both lists.
        if (side != "client") active.push_back(full);
        if (side != "server") client.push_back(full);
      }
      srv["modsActive"] = active;
      srv["modsClient"] = client;
      w.dirty = true;
    }));
  } else {
    Json choice = a.value("choice", Json::object());
    change.push_back(progress(0.3, 30, "gsprep", "Preparing"));
    change.push_back(progress(0.8, 60, "gspkg", "Building the pack"));
    change.push_back(act(0.5, [choice, who](World& w, Json& srv, Job&) {
      Json& area = w.area("mods", srv.value("id", ""));
      // Brings the folder choice into the form logChanges expects: target first, side second. With
      // the target in the pair, a mere change of target also shows up in the changelog.
      auto sidesOf = [](const Json& ch) {
        std::map<std::string, std::pair<std::string, std::string>> m;
        for (auto& [folder, c] : ch.items()) m[folder] = {str(c, "target"), str(c, "side")};
        return m;
      };
      // Has to come before applied is replaced in the next line, since the old state is read from
      // there.
      logChanges(area, sidesOf(area.value("applied", Json::object())), sidesOf(choice), who);
      area["applied"] = choice;
      long long cm = 0, cb = 0, sm = 0, sb = 0;
      Json active = Json::array(), client = Json::array();
      for (auto& m : area.value("mods", Json::array())) {
        std::string folder = str(m, "folder");
        // Unpacked folders without a choice stay in the area's mods but get into neither list and
        // do not count in the sizes.
        if (!choice.contains(folder)) continue;
        std::string side = str(choice[folder], "side");
        long long size = m.value("size", 0LL);
        if (side != "server") cm++, cb += size, client.push_back(folder);
        if (side != "client") sm++, sb += size, active.push_back(folder);
      }
      area["sizes"] = {{"clientMods", cm}, {"clientBytes", cb}, {"serverMods", sm}, {"serverBytes", sb}};
      srv["modsActive"] = active;
      srv["modsClient"] = client;
      w.dirty = true;
    }));
  }
  aroundRunning(*s, steps, std::move(change));
  // Written when the job is started, not when it has finished, so this line in the audit does not
  // prove that the mods were put in place.
  c.w.audit(who, "Mods übernommen", "Applied the mods", id);
  return jobReply(c.w.startJob(id, "mods", who, std::move(steps)));
}

// Only for folder mods; recipe servers have nothing to unpack. With no archive waiting it answers
// with success and starts no job, so a client must not count on a job in the reply.
Reply modsUnpack(Ctx& c, const Json&) {
  Json* s = c.srv;
  if (auto no = modsRefusal(*s); !no.empty()) return refuse(no);
  if (isThunderstore(*s)) return refuse("bad.request");
  std::string id = s->value("id", "");
  if (c.w.busy(id)) return refuse("vm.busy");
  Json& a = c.w.area("mods", id);
  Json archives = a.value("archives", Json::array());
  if (archives.empty()) return okReply();
  std::vector<Step> steps;
  int n = (int)archives.size(), i = 0;
  for (auto& ar : archives) {
    std::string name = str(ar, "name");
    // Spreads the archives evenly over the range from 5 to 95. With three archives the bar shows
    // 5, 35 and 65; the closing step brings it to 100.
    steps.push_back(progress(0.4, 5 + 90 * i / n, "gsunpack", name));
    steps.push_back(act(0.6, [ar, name](World& w, Json& srv, Job& j) {
      Json& area = w.area("mods", srv.value("id", ""));
      Json& waiting = area["archives"];
      // The archive is looked up again by name because earlier steps have already removed theirs
      // and positions have shifted. The loop must end right after erase, which makes the iterator
      // invalid.
      for (auto it = waiting.begin(); it != waiting.end(); ++it)
        if (str(*it, "name") == name) {
          waiting.erase(it);
          break;
        }
      // The archive has already left the waiting list, so a damaged one is not tried again by the
      // next unpack; its name goes to failed, which folderList shows. Setting the error here does
      // not end the job, and the remaining archives still get their turn.
      if (ar.value("damaged", false)) {
        if (!area["failed"].is_array()) area["failed"] = Json::array();
        area["failed"].push_back(name + ".defekt");
        w.jobLine(j, "ERROR " + name + ": not an archive that can be unpacked");
        j.error = "Die Mods konnten nicht entpackt werden – bitte als ZIP neu hochladen";
        j.errorEn = "The mods could not be unpacked – please upload them again as ZIP";
      } else {
        Json& mods = area["mods"];
        if (!mods.is_array()) mods = Json::array();
        for (auto& m : ar.value("mods", Json::array())) {
          // A folder that is already known is replaced where it stands, so uploading a newer
          // archive gives no second entry. The user's choice survives the update because it is
          // stored under the folder name.
          auto same = std::find_if(mods.begin(), mods.end(), [&](const Json& x) { return str(x, "folder") == str(m, "folder"); });
          if (same != mods.end()) *same = m;
          else mods.push_back(m);
          w.jobLine(j, "NOTE unpacked " + str(m, "folder"));
        }
      }
      w.dirty = true;
    }));
    i++;
  }
  // A damaged archive fails the job once everything else is unpacked.
  steps.push_back({0.2, [](World&, Job& j) {
                     if (!j.error.empty()) j.done = true;
                     return true;
                   }});
  steps.push_back(progress(0, 100, "gsunpack", "Done"));
  return jobReply(c.w.startJob(id, "unpack", c.me->value("name", ""), std::move(steps)));
}

// The not-ready answer while the server's mod list is made.
std::string indexRefusal(World& w, const Json& s) {
  Json& a = w.area("mods", s.value("id", ""));
  long long now = nowSec();
  // The first search starts the clock, and resumeMods removes the stored time again at a service
  // start. A value that is not an integer is treated like a missing one, so the get below cannot
  // throw.
  if (!a.contains("indexFrom") || !a["indexFrom"].is_number_integer()) a["indexFrom"] = now;
  // With a first search at second 1000, every search up to 1005 gets "ts.loading" and the one at
  // 1006 goes through. The client has to ask again by itself.
  return now - a["indexFrom"].get<long long>() < kIndexSeconds ? "ts.loading" : "";
}

// A site that is down is reported before the index is looked at, so such a search does not start
// the index clock.
Reply modsSearch(Ctx& c, const Json& params) {
  Json* s = c.srv;
  if (auto no = modsRefusal(*s); !no.empty()) return refuse(no);
  if (!isThunderstore(*s)) return refuse("bad.request");
  std::string src = str(params, "src"), q = lower(trim(str(params, "q")));
  if ((src != "thunderstore" && src != "hexium") || q.empty() || q.size() > 100 || hasControl(q))
    return refuse("bad.request");
  if (siteDown(c.w, *s, src)) return refuse("ts.unreachable");
  if (auto no = indexRefusal(c.w, *s); !no.empty()) return refuse(no);
  std::vector<const CatMod*> hits;
  for (auto& m : catalogue()) {
    if (src != m.src || m.gone) continue;
    // The query must occur as one piece in owner, name and description. On thunderstore "quick
    // slots" finds EquipmentAndQuickSlots and then AzuExtendedPlayerInventory, by downloads, while
    // "slots quick" finds neither.
    std::string text = lower(std::string(m.owner) + "-" + m.name + " " + m.desc);
    if (text.find(q) != std::string::npos) hits.push_back(&m);
  }
  std::stable_sort(hits.begin(), hits.end(), [](const CatMod* a, const CatMod* b) { return a->downloads > b->downloads; });
  // Cut only after sorting, so the 30 that remain are the most downloaded hits and not the first
  // ones in the catalogue.
  if (hits.size() > 30) hits.resize(30);
  Json out = Json::array();
  for (auto* m : hits)
    out.push_back({{"src", m->src}, {"owner", m->owner}, {"name", m->name}, {"latest", m->versions.front()},
                   {"downloads", m->downloads}, {"deprecated", m->deprecated}, {"desc", m->desc}, {"icon", iconOf(*m)}});
  return okReply(out);
}

// Does not wait for the search index, so the versions of a mod already in the recipe can be shown
// right after a start.
Reply modsVersions(Ctx& c, const Json& params) {
  Json* s = c.srv;
  if (auto no = modsRefusal(*s); !no.empty()) return refuse(no);
  if (!isThunderstore(*s)) return refuse("bad.request");
  std::string src = str(params, "src");
  if (src != "thunderstore" && src != "hexium") return refuse("bad.request");
  if (siteDown(c.w, *s, src)) return refuse("ts.unreachable");
  const CatMod* m = findMod(src, str(params, "owner"), str(params, "name"));
  // Unknown and gone give the same answer, although a gone mod still has its versions in the
  // catalogue.
  if (!m || m->gone) return refuse("ts.gone");
  Json v = Json::array();
  for (auto* x : m->versions) v.push_back(x);
  return okReply({{"versions", v}});
}

// ---------------------------------------------------------------- the mod pack

constexpr size_t kBannerMax = 690 * 1024;

Reply packGet(Ctx& c, const Json&) {
  if (auto no = modsRefusal(*c.srv); !no.empty()) return refuse(no);
  Json& a = c.w.area("mods", c.srv->value("id", ""));
  // A copy: the defaults filled in below are only for the reply and are not written back, so
  // reading a pack does not change it.
  Json pack = a.value("pack", Json::object());
  for (const char* k : {"desc", "button"})
    if (!pack.contains(k)) pack[k] = "";
  if (!pack.contains("focus")) pack["focus"] = {{"x", 50}, {"y", 50}, {"zoom", 100}};
  if (!pack.contains("changelog")) pack["changelog"] = Json::array();
  std::string banner = a.value("banner", "");
  // Written by the last apply, not worked out from the current selection. Before the first apply
  // all four figures are 0.
  Json sizes = a.value("sizes", Json::object());
  return okReply({{"pack", pack},
                  {"banner", banner.empty() ? "" : "data:image/jpeg;base64," + banner},
                  {"clientMods", sizes.value("clientMods", 0)}, {"clientBytes", sizes.value("clientBytes", 0LL)},
                  {"serverMods", sizes.value("serverMods", 0)}, {"serverBytes", sizes.value("serverBytes", 0LL)}});
}

Reply packBanner(Ctx& c, const Json& params) {
  if (auto no = modsRefusal(*c.srv); !no.empty()) return refuse(no);
  if (!params.is_object() || !params.contains("data") || !params["data"].is_string()) return refuse("bad.request");
  std::string data = params["data"];
  Json& a = c.w.area("mods", c.srv->value("id", ""));
  std::string who = c.me->value("name", "");
  // An empty string is the request to remove the banner and must be handled before decoding, where
  // it would fail the check for at least four bytes.
  if (data.empty()) {
    a["banner"] = "";
    c.w.audit(who, "Banner entfernt", "Removed the banner", c.srv->value("id", ""));
    c.w.dirty = true;
    return okReply();
  }
  auto bytes = base64Decode(data);
  // A JPEG file begins with its start-of-image marker.
  if (!bytes || bytes->size() < 4 || (unsigned char)(*bytes)[0] != 0xFF || (unsigned char)(*bytes)[1] != 0xD8 ||
      (unsigned char)(*bytes)[2] != 0xFF)
    return refuse("pack.banner");
  // Measured on the decoded image, not on the longer base64 text. The limit is 690 * 1024 = 706560
  // bytes, and an image of exactly that size is already refused.
  if (bytes->size() >= kBannerMax) return refuse("agent.too_big");
  // Encoded anew from the decoded bytes and stored without the data prefix, which packGet puts in
  // front.
  a["banner"] = base64Encode(*bytes);
  c.w.audit(who, "Neues Banner", "New banner", c.srv->value("id", ""));
  c.w.dirty = true;
  return okReply();
}

bool isColour(const std::string& s) {
  // The length is tested first, so s[0] is not read on an empty string. Only the long form passes:
  // "#1a2B3c" does, "#abc" does not.
  if (s.size() != 7 || s[0] != '#') return false;
  return std::all_of(s.begin() + 1, s.end(), [](char ch) { return isxdigit((unsigned char)ch); });
}

// Line breaks and tabs belong to a typed text; other control characters do not.
bool textOk(const std::string& s, size_t max) {
  // Counts characters as code points and not bytes, so an umlaut uses up one place of the limit
  // and not two.
  if (codePoints(s) > max) return false;
  return std::none_of(s.begin(), s.end(), [](char ch) {
    // Without the cast, the bytes of UTF-8 letters would be negative where char is signed, fall
    // below 0x20 and be taken for control characters.
    unsigned char u = (unsigned char)ch;
    return (u < 0x20 && ch != '\n' && ch != '\r' && ch != '\t') || u == 0x7f;
  });
}

Reply packSet(Ctx& c, const Json& params) {
  if (auto no = modsRefusal(*c.srv); !no.empty()) return refuse(no);
  if (!params.is_object()) return refuse("bad.request");
  // Each call changes exactly one of the three settings. None or several at once are refused, so
  // the chain below never leaves a second value silently unused.
  int given = (int)params.contains("button") + (int)params.contains("focus") + (int)params.contains("desc");
  if (given != 1) return refuse("bad.request");
  Json& pack = c.w.area("mods", c.srv->value("id", ""))["pack"];
  if (!pack.is_object()) pack = Json::object();
  if (params.contains("button")) {
    if (!params["button"].is_string()) return refuse("bad.request");
    std::string b = params["button"];
    // An empty string is allowed and clears the colour; packGet gives the same empty string when
    // none was ever set.
    if (!b.empty() && !isColour(b)) return refuse("bad.request");
    pack["button"] = b;
  } else if (params.contains("focus")) {
    const Json& f = params["focus"];
    if (!f.is_object()) return refuse("bad.request");
    for (const char* k : {"x", "y", "zoom"})
      if (!f.contains(k) || !f[k].is_number()) return refuse("bad.request");
    double x = f["x"], y = f["y"], zoom = f["zoom"];
    if (x < 0 || x > 100 || y < 0 || y > 100 || zoom < 100 || zoom > 300) return refuse("bad.request");
    // The position is kept to one decimal: 33.333 becomes 333.33, rounds to 333 and is stored as
    // 33.3. The zoom is stored as sent, within 100 to 300.
    pack["focus"] = {{"x", std::round(x * 10) / 10}, {"y", std::round(y * 10) / 10}, {"zoom", zoom}};
  } else {
    if (!params["desc"].is_string()) return refuse("bad.request");
    std::string d = params["desc"];
    if (!textOk(d, 4000)) return refuse("pack.text");
    pack["desc"] = d;
  }
  c.w.dirty = true;
  return okReply();
}

Reply packLogSave(Ctx& c, const Json& params) {
  if (auto no = modsRefusal(*c.srv); !no.empty()) return refuse(no);
  // Falls back to a null value when the entry is missing, so the object check below covers a
  // missing and a malformed entry alike.
  const Json& e = params.is_object() && params.contains("entry") ? params["entry"] : Json();
  if (!e.is_object()) return refuse("bad.request");
  if ((e.contains("version") && !e["version"].is_string()) || (e.contains("text") && !e["text"].is_string()))
    return refuse("bad.request");
  std::string version = trim(str(e, "version")), text = str(e, "text");
  if (!textOk(text, 3000) || codePoints(version) > 30 || hasControl(version)) return refuse("pack.text");
  Json& pack = c.w.area("mods", c.srv->value("id", ""))["pack"];
  if (!pack.is_object()) pack = Json::object();
  Json& log = pack["changelog"];
  if (!log.is_array()) log = Json::array();
  // An id means editing. Only version and text are replaced, while date, author and the automatic
  // change list stay, so an entry made by an apply can be given a text without losing its changes.
  if (e.contains("id")) {
    std::string eid = str(e, "id");
    for (auto& x : log)
      if (str(x, "id") == eid) {
        x["version"] = version;
        x["text"] = text;
        c.w.dirty = true;
        return okReply();
      }
    // An unknown id is refused and not turned into a new entry, so saving an entry that has been
    // deleted meanwhile does not bring it back.
    return refuse("pt.unknown");
  }
  // A new entry says something; an edited one may be emptied.
  if (trim(text).empty()) return refuse("pack.text");
  time_t t = (time_t)nowSec();
  struct tm tm;
  localtime_r(&t, &tm);
  char date[16];
  strftime(date, sizeof date, "%Y-%m-%d", &tm);
  // Same fields as the entries from logChanges, so readers need not tell them apart. A
  // hand-written one has a text and an empty auto list, the automatic one the other way round.
  log.insert(log.begin(), Json{{"id", "log-" + randomText(8, "0123456789abcdefghijklmnopqrstuvwxyz")},
                               {"version", version}, {"date", date}, {"text", text},
                               {"by", c.me->value("name", "")}, {"auto", Json::array()}});
  c.w.dirty = true;
  return okReply();
}

Reply packLogDelete(Ctx& c, const Json& params) {
  if (auto no = modsRefusal(*c.srv); !no.empty()) return refuse(no);
  std::string eid = str(params, "entryId");
  if (eid.empty()) return refuse("bad.request");
  Json& log = c.w.area("mods", c.srv->value("id", ""))["pack"]["changelog"];
  // On a server without a changelog the indexing above yields null; the loop is skipped and the
  // answer is the same as for an unknown id.
  if (log.is_array())
    for (auto it = log.begin(); it != log.end(); ++it)
      if (str(*it, "id") == eid) {
        // Returns at once, because erase makes the iterator invalid. Entries written by an apply
        // can be deleted just like those written by hand.
        log.erase(it);
        c.w.dirty = true;
        return okReply();
      }
  return refuse("pt.unknown");
}

}  // namespace

// The handlers read c.srv without a null check, so they count on the server being set before they
// are called. All of them get the same right, those that only read included.
void addModsOps(OpTable& t) {
  for (auto& [name, fn] : std::vector<std::pair<const char*, OpFn>>{
           {"gs.mods.list", modsList}, {"gs.mods.set", modsSet}, {"gs.mods.apply", modsApply},
           {"gs.mods.unpack", modsUnpack}, {"gs.mods.search", modsSearch}, {"gs.mods.versions", modsVersions},
           {"gs.pack.get", packGet}, {"gs.pack.set", packSet}, {"gs.pack.banner", packBanner},
           {"gs.pack.log.save", packLogSave}, {"gs.pack.log.delete", packLogDelete}})
    t[name] = Op(fn).server().all({"do.mods"});
}

// The mod lists are made anew after every start of the service.
void resumeMods(World& w) {
  // Only the start time of the index is removed; recipe, applied state and pack stay. The next
  // search on each recipe server then begins the waiting time anew.
  for (auto& s : w.data["servers"])
    if (isThunderstore(s)) w.area("mods", s.value("id", "")).erase("indexFrom");
}

}  // namespace zdl::sim
