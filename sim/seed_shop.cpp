// The demo community's modules, shop items, orders and in-game names: what
// the maker's modules look like on the modded servers, a shop with released,
// waiting, refused and switched-off items, orders in every status with the
// players' notes, and the names players gave in Wendlet.
#include "areas.h"

namespace zdl::sim {
namespace {

// An item version as the service keeps it: the page's fields only.
Json itemVer(const char* name, const char* desc, int price, int cooldown, int stock) {
  return {{"name", name}, {"desc", desc}, {"price", price}, {"cooldown", cooldown}, {"stock", stock}};
}

// The pair of live and pending tells where an item stands. Only live: released. Both: released,
// with a change waiting. Only pending: never released yet, and refused if rejected holds a reason.
// Callers pass nullptr for the missing side, which becomes a JSON null, so the keys exist either
// way.
Json item(const char* id, Json live, Json pending, const char* rejected, bool off, int sold) {
  return {{"id", id}, {"live", std::move(live)}, {"pending", std::move(pending)}, {"rejected", rejected},
          {"off", off}, {"sold", sold}};
}

// The order stores the item's name and price itself, not its id, so later changes to the item
// leave old orders as they were. An empty by means nobody has handled it: changed is then ignored
// and updated stays empty, where formatting the 0 passed by callers would give a date in 1970.
Json order(const char* id, long long t, const char* ingame, const char* player,
           const char* name, const char* note, int price, const char* status, const char* by, long long changed) {
  return {{"id", id}, {"time", localTime(t)}, {"ingame", ingame}, {"player", player},
          {"name", name}, {"note", note}, {"price", price}, {"status", status}, {"by", by},
          {"updated", *by ? localTime(changed) : ""}};
}

// Ties an in-game name to an account. linked is stated by the caller and not derived: "brummbaer"
// has a player name and is still not linked.
Json name(const char* player, const char* ingame, bool linked, const char* account) {
  return {{"player", player}, {"ingame", ingame}, {"linked", linked}, {"account", account}};
}

}  // namespace

// Fills the "shop" area of two servers. Each block binds its own reference a, since a reference
// can't be pointed at a second area.
void seedShop(World& w) {
  long long now = nowSec();
  const long long h = 3600;

  // ---- 7 Days to Die: Horde Night, the community's shop server
  {
    Json& a = w.area("shop", "sdtd-horde");
    // Maps module names to versions; the nested pairs in braces become an object, not a list.
    a["plugins"] = {{"active", {{"wardmoss", "2.3.0"}, {"kartolo", "1.8.2"}, {"plotmark", "1.2.0"}}},
                    {"bepinex", false}, {"bepinexOn", false}, {"applied", localTime(now - 6 * 86400)}};
    // Covers each state an item can be in. sold is a total of its own and isn't counted from the
    // orders below: 38 starter packs stand against two such orders.
    a["items"] = Json::array({
        item("it-starter", itemVer("Starterpaket", "Ein Rucksack mit Wasser, Verband und einer Steinaxt.", 150, 24, -1),
             nullptr, "", false, 38),
        item("it-minibike", itemVer("Minibike", "Ein fahrbereites Minibike, abgestellt an deinem Bett.", 2500, 168, 10),
             itemVer("Minibike (vollgetankt)", "Ein fahrbereites Minibike mit vollem Tank, abgestellt an deinem Bett.",
                     2800, 168, 10),
             "", false, 3),
        item("it-ammo", itemVer("Munitionskiste", "250 Schuss 9 mm.", 400, 12, -1), nullptr, "", true, 51),
        item("it-horde", nullptr, itemVer("Hordenwarnung", "Eine Stunde vorher ein Signal über den Hordenort.", 300, 0, -1),
             "", false, 0),
        item("it-godmode", nullptr, itemVer("Unverwundbar (1 Nacht)", "Keine Zombies können dir schaden.", 5000, 720, 1),
             "Unverwundbarkeit stört das Spiel der anderen.", false, 0),
    });
    // Oldest first. Open orders have no handler and the others do. The Minibike orders carry the
    // live price of 2500, not the 2800 still waiting for release.
    a["orders"] = Json::array({
        order("o-1001", now - 9 * 86400, "Kettensaege_Karl", "karl#2231", "Starterpaket", "", 150, "done",
              "Jonas", now - 9 * 86400 + 2 * h),
        order("o-1002", now - 7 * 86400, "LenaLuchs", "lena.luchs", "Munitionskiste",
              "Bitte in die Kiste am Nordtor legen", 400, "done", "Lea", now - 7 * 86400 + h),
        order("o-1003", now - 5 * 86400, "Brummbaer", "brummbaer", "Minibike",
              "Bin nur abends online", 2500, "notfound", "Jonas", now - 4 * 86400),
        order("o-1004", now - 3 * 86400, "Nachtfalke", "", "Munitionskiste", "", 400, "refunded", "Mara",
              now - 3 * 86400 + 5 * h),
        order("o-1005", now - 2 * 86400, "Kettensaege_Karl", "karl#2231", "Munitionskiste",
              "Gleiche Kiste wie letztes Mal :)", 400, "open", "", 0),
        order("o-1006", now - 30 * 3600, "Sonnenblume", "sunny_flower", "Starterpaket",
              "Erstes Mal hier – danke!", 150, "open", "", 0),
        order("o-1007", now - 5 * 3600, "LenaLuchs", "lena.luchs", "Minibike",
              "Mit Farbe Rot, wenn das geht", 2500, "open", "", 0),
    });
    // Names must be spelled as in the orders. Nachtfalke has an empty player in both lists, so
    // player can't serve as a unique key.
    a["names"] = Json::array({
        name("karl#2231", "Kettensaege_Karl", true, "acc-karl"),
        name("lena.luchs", "LenaLuchs", true, "acc-lena"),
        name("brummbaer", "Brummbaer", false, "acc-brumm"),
        name("", "Nachtfalke", false, "acc-falke"),
        name("sunny_flower", "Sonnenblume", true, "acc-sunny"),
    });
  }

  // ---- Valheim: Nordwacht, BepInEx with the modules, a small shop
  {
    Json& a = w.area("shop", "valheim-main");
    a["plugins"] = {{"active", {{"joinlane", "1.2.0"}}}, {"bepinex", false}, {"bepinexOn", true},
                    {"applied", localTime(now - 20 * 86400)}};
    a["items"] = Json::array({
        item("it-mead", itemVer("Met-Fass", "Zehn Krüge Met in deiner Truhe.", 200, 24, -1), nullptr, "", false, 12),
    });
    a["orders"] = Json::array({
        order("o-2001", now - 4 * 86400, "Skaldir", "skaldir", "Met-Fass", "", 200, "done", "Jonas",
              now - 4 * 86400 + h),
        order("o-2002", now - 8 * 3600, "Frigga", "frigga.v", "Met-Fass", "Zum Julfest", 200, "open", "", 0),
    });
    a["names"] = Json::array({
        name("skaldir", "Skaldir", true, "acc-skal"),
        name("frigga.v", "Frigga", false, "acc-frigga"),
    });
  }
  // Set once after both areas are filled; of the four seed functions, this is the one that touches
  // the flag.
  w.dirty = true;
}

}  // namespace zdl::sim
