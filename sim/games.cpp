// What the demo community's games print and answer: start, stop and crash
// lines, everyday chatter, and the answers to console commands.
#include <cstdio>
#include <ctime>

#include "world.h"

namespace zdl::sim {
namespace {

// Makes up the text a simulated game server would print, choosing the wording by the game named in
// the record's "sim" part. Chatter and command answers share this one list of names: chatter draws
// from all of it, while the commands take its first entries, as many as the player count, as the
// people online. The crash lines are built from the crash cause, so both follow from the same
// setting. A successful kick is the one step that writes to the record, and later chatter and
// listings then show the lower count.
const char* kPlayers[] = {"Einar", "Lena", "Paul", "Mia", "Sven", "Ida", "Noah", "Frida", "Oskar", "Greta",
                          "Malte", "Runa", "Tilo", "Wiebke", "Arne", "Joris"};

// Formats the current local time with a strftime pattern. The result has to fit 64 bytes with its
// terminator, because strftime leaves the buffer undefined when it does not; the longest pattern
// used here, "[%Y-%m-%d %H:%M:%S] ", gives 22 characters.
std::string stamp(const char* fmt) {
  char buf[64];
  time_t t = time(nullptr);
  struct tm tm;
  // localtime_r fills the caller's own struct, so threads stamping lines at the same time do not
  // overwrite each other as they could with localtime's shared one.
  localtime_r(&t, &tm);
  strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

}  // namespace

// Rolls one number from 0 to 99 and compares it with rising limits, so a line's share is the gap
// between its limit and the one before. For valheim, 0 to 34 gives the connection count, 35 to 49
// a ticket, and 76 to 99 falls through to the empty string, which means no line this time. Raising
// one limit therefore shrinks the share of the line after it.
std::string gameChatter(World& w, Json& srv) {
  const std::string game = srv["sim"].value("game", "");
  // The divisor makes the range follow the list's length, 16 now, so names can be added without
  // touching this line. It relies on pick(n) staying below n.
  std::string who = kPlayers[w.pick(sizeof kPlayers / sizeof *kPlayers)];
  int r = w.pick(100);
  if (game == "valheim") {
    std::string ts = stamp("%m/%d/%Y %H:%M:%S: ");
    if (r < 35) return ts + "Connections " + std::to_string(srv["sim"].value("players", 0)) + " ZDOS:" +
                       std::to_string(160000 + w.pick(9000)) + "  sent:" + std::to_string(w.pick(40)) +
                       " recv:" + std::to_string(200 + w.pick(400));
    if (r < 50) return ts + "Ticket " + randomText(12, "0123456789abcdef") + " for " + who;
    if (r < 62) return ts + "Got character ZDOID from " + who + " : " + std::to_string(-100000 - w.pick(900000)) + ":1";
    if (r < 70) return ts + "World saved ( " + std::to_string(700 + w.pick(300)) + "." + std::to_string(w.pick(10)) + "ms )";
    if (r < 76) return ts + "Random event set:army_eikthyr";
    return "";
  }
  if (game == "sdtd") {
    // Adds a made-up uptime after the clock. The part behind the dot runs from 100 to 999, so it
    // has three digits without any zero padding.
    std::string ts = stamp("%Y-%m-%dT%H:%M:%S ") + std::to_string(1000 + w.pick(90000)) + "." +
                     std::to_string(100 + w.pick(900));
    if (r < 30) return ts + " INF [EOS] Session update: players " + std::to_string(srv["sim"].value("players", 0));
    if (r < 45) {
      char buf[200];
      // snprintf cuts the text at the buffer's size instead of writing past it. The arguments must
      // keep the order and type of the format: %.2f and %.1f take the doubles from uniform, %d the
      // ints from pick and the player count.
      snprintf(buf, sizeof buf,
               " INF Time: %.2fm FPS: %.2f Heap: %.1fMB Max: %.1fMB Chunks: %d CGO: %d Ply: %d Zom: %d Ent: %d (%d) "
               "Items: %d CO: %d RSS: %.1fMB",
               w.uniform(10, 900), w.uniform(25, 60), w.uniform(1500, 2200), w.uniform(2200, 2600),
               700 + w.pick(300), 30 + w.pick(30), srv["sim"].value("players", 0), w.pick(40), 20 + w.pick(40),
               40 + w.pick(40), w.pick(30), 5 + w.pick(10), w.uniform(5800, 7400));
      return ts + buf;
    }
    if (r < 52) return ts + " WRN Shader 'Unlit/Transparent' not supported on this GPU";
    if (r < 60) {
      // The pick(6) below must match the number of sayings here; a new one is not chosen until
      // that number grows too.
      const char* says[] = {"Horde heute um 22 Uhr!", "Wer hat noch Stahl?", "Basis im Norden steht", "brb", "gg",
                            "Händler hat Auger im Angebot"};
      // The random part runs from 1000000 to 9999998, so it has seven digits each time and the
      // whole id comes to 17.
      return ts + " INF Chat (from 'Steam_7656119801" + std::to_string(1000000 + w.pick(8999999)) +
             "', entity id '" + std::to_string(100 + w.pick(300)) + "', to 'Global'): '" + who + "': " +
             says[w.pick(6)];
    }
    if (r < 64) return ts + " INF GMSG: Player '" + who + "' joined the game";
    if (r < 68) return ts + " INF GMSG: Player '" + who + "' left the game";
    return "";
  }
  if (game == "minecraft") {
    // The stamp opens a bracket that each line below closes itself after its level, as in
    // "[12:30:05 INFO]:". In the warning the colour ends before the closing bracket.
    std::string ts = stamp("[%H:%M:%S ");
    // This server's launcher colours its output as a terminal would.
    if (r < 20) return ts + "\x1b[33mWARN\x1b[0m]: Can't keep up! Is the server overloaded? Running " + std::to_string(2000 + w.pick(4000)) + "ms or " + std::to_string(40 + w.pick(80)) + " ticks behind";
    if (r < 30) return ts + "INFO]: \x1b[93m" + who + " joined the game\x1b[0m";
    if (r < 38) return ts + "INFO]: <" + who + "> hat jemand Kupfer?";
    if (r < 44) return ts + "INFO]: " + who + " has made the advancement \x1b[1;32m[Andesite Alloy]\x1b[0m";
    return "";
  }
  if (game == "enshrouded") {
    if (r < 25) return "[online] Session heartbeat: " + std::to_string(srv["sim"].value("players", 0)) + " players";
    if (r < 35) return "[server] Saved savegame 3ad85aea in " + std::to_string(200 + w.pick(300)) + " ms";
    return "";
  }
  if (game == "palworld") {
    std::string ts = stamp("[%Y-%m-%d %H:%M:%S] ");
    if (r < 20) return ts + "[LOG] " + who + " caught a Lamball";
    if (r < 30) return ts + "[LOG] Autosave complete";
    return "";
  }
  return "";
}

// Gives the lines of a start in the order they are to appear. The valheim line ending in a number
// adds the record's recipeRev to 1234, so a recipeRev of 2 shows as 1236 and a change of it can be
// seen in the output.
std::vector<std::string> gameStartLines(const Json& srv) {
  std::string game = srv["sim"].value("game", "");
  if (game == "valheim")
    return {"Starting Valheim dedicated server", "Load world: " + srv["settings"].value("world", "") + " (" +
                                                     srv["settings"].value("world", "") + ")",
            "Game server connected", "DungeonDB Start " + std::to_string(1234 + srv.value("recipeRev", 0))};
  if (game == "sdtd")
    return {"INF Starting server", "INF Loading world " + srv["settings"].value("GameWorld", ""),
            "INF [Web] Started Webserver on 8080", "INF GameServer.LogOn successful, SteamID=90212345678901234",
            "INF StartGame done"};
  if (game == "minecraft")
    return {"[Server thread/INFO]: Starting minecraft server version 1.21.4", "[Server thread/INFO]: Preparing level \"world\"",
            "[Server thread/INFO]: \x1b[32mDone (14.812s)!\x1b[0m For help, type \"help\""};
  if (game == "enshrouded") return {"[server] Starting Enshrouded server", "[online] Session created", "[server] Ready"};
  if (game == "palworld") return {"[LOG] Starting Pal Server", "[LOG] Running Palworld dedicated server on :8211"};
  return {"Starting"};
}

std::vector<std::string> gameStopLines(const Json& srv) {
  std::string game = srv["sim"].value("game", "");
  if (game == "sdtd") return {"INF Shutdown game from Corvane", "INF Disconnecting all players", "INF Saving world", "INF Game stopped"};
  if (game == "minecraft") return {"[Server thread/INFO]: Stopping server", "[Server thread/INFO]: Saving worlds"};
  // Games without their own branch, valheim, enshrouded and palworld among them, share these
  // lines.
  return {"Shutting down", "World saved", "Server stopped"};
}

// Tells why a server cannot stay up, or returns an empty list when its settings give no reason. A
// non-empty result has exactly three entries: error, exception and plain explanation.
// gameCrashLines reads them by index, so their number and order must stay.
std::vector<std::string> gameCrashCause(const Json& srv) {
  if (srv["sim"].value("game", "") == "minecraft") {
    // The setting is kept as text. A missing one counts as 10 and text that does not start with a
    // number becomes 0, so neither leads to a crash; 16 passes and 17 is the first value that
    // fails.
    int vd = atoi(srv["settings"].value("view-distance", "10").c_str());
    if (vd > 16)
      return {"[Server thread/ERROR]: Encountered an unexpected exception", "java.lang.OutOfMemoryError: Java heap space",
              "Corvane: the server ended right after its start (view-distance " + std::to_string(vd) +
                  " needs more than the 4.5 GB limit – 16 or less works)"};
  }
  return {};
}

// Dresses the cause up as console output: the error in red, the exception plain, then a stack
// line, and the explanation behind "ERROR ". Without a known cause a single general line remains.
std::vector<std::string> gameCrashLines(const Json& srv) {
  auto cause = gameCrashCause(srv);
  // The launcher prints errors in red.
  if (!cause.empty()) return {"\x1b[31m" + cause[0] + "\x1b[0m", cause[1], "\tat net.minecraft.server.level.ChunkMap.tick(ChunkMap.java:812)",
                              "ERROR " + cause[2]};
  return {"ERROR the server ended unexpectedly"};
}

CmdAnswer gameCommand(World& w, Json& srv, const std::string& command) {
  std::string game = srv["sim"].value("game", "");
  // Splits at the first blank only: "say hello all" gives "say" and "hello all". Without a blank,
  // find returns npos, so the whole command is the verb and the rest stays empty.
  std::string verb = command.substr(0, command.find(' '));
  std::string rest = command.size() > verb.size() ? command.substr(verb.size() + 1) : "";
  int players = srv["sim"].value("players", 0);
  CmdAnswer a;
  auto lower = [](std::string s) {
    // The cast matters for bytes above 127, such as those of UTF-8 letters: tolower is undefined
    // for negative values other than EOF.
    for (auto& c : s) c = (char)tolower((unsigned char)c);
    return s;
  };
  // Matching uses the lowered verb, while the error replies quote the verb as it was typed.
  std::string v = lower(verb);
  if (game == "sdtd") {
    if (v == "help") {
      a.reply = "Commands: say <text> · lp (list players) · gettime · kick <name> · version · mem";
    } else if (v == "say") {
      // The spoken text goes two ways: as a chat line for the game's console and as the reply to
      // whoever sent the command.
      a.console.push_back("INF Chat (from '-non-player-', entity id '-1', to 'Global'): 'Server': " + rest);
      a.reply = "Said: " + rest;
    } else if (v == "lp" || v == "listplayers") {
      std::string out;
      // Every value is worked out from the index, so the same player looks the same in each
      // listing. Index 2 gives "3. id=173, Paul, pos=(-606, 61, 306), level=34".
      for (int i = 0; i < players; i++)
        out += std::to_string(i + 1) + ". id=" + std::to_string(171 + i) + ", " + kPlayers[i] + ", pos=(" +
               std::to_string(-800 + 97 * i) + ", 61, " + std::to_string(412 - 53 * i) + "), level=" +
               std::to_string(20 + 7 * i) + "\n";
      a.reply = out + "Total of " + std::to_string(players) + " in the game";
    } else if (v == "gettime" || v == "gt") {
      a.reply = "Day " + std::to_string(srv["sim"].value("day", 1)) + ", " + stamp("%H:%M");
    } else if (v == "version") {
      a.reply = "Game version: " + srv.value("version", "") + " Compatibility Version: " + srv.value("version", "");
    } else if (v == "mem") {
      a.reply = "Time: 812.40m FPS: 41.07 Heap: 1903.2MB Max: 2412.9MB Chunks: 844 CGO: 51 Ply: " +
                std::to_string(players) + " Zom: 23 Ent: 44 (61) Items: 8 CO: 11 RSS: 6655.0MB";
    } else if (v == "kick") {
      bool found = false;
      // Only the names counted as online can be kicked, whatever their case. With 3 players "kick
      // paul" succeeds, while "kick Mia" is not found because Mia is fourth in the list.
      for (int i = 0; i < players; i++)
        if (lower(kPlayers[i]) == lower(rest)) found = true;
      if (found) {
        a.reply = "Kicking player " + rest;
        a.console.push_back("INF Kicking player: " + rest);
        // This write is why the record comes in as a non-const reference; the next command reads
        // the lowered count from it.
        srv["sim"]["players"] = players - 1;
      } else {
        a.reply = "Playername or entity/steamid id not found.";
      }
    } else {
      a.known = false;
      a.reply = "*** ERROR: unknown command '" + verb + "'";
    }
    return a;
  }
  if (game == "minecraft") {
    if (v == "help") a.reply = "list · say <text> · time query daytime · tps · seed";
    else if (v == "list") a.reply = "There are 0 of a max of " + std::to_string(srv.value("maxPlayers", 20)) + " players online:";
    else if (v == "say") {
      a.console.push_back("[Server thread/INFO]: [Server] " + rest);
      a.reply = "";
    } else if (v == "tps") a.reply = "TPS from last 1m, 5m, 15m: 19.2, 18.7, 19.9";
    else if (v == "seed") a.reply = "Seed: [-4172144997902289642]";
    else if (v == "time" && rest == "query daytime") a.reply = "The time is " + std::to_string(w.pick(24000));
    else {
      a.known = false;
      a.reply = "Unknown or incomplete command, see below for error";
    }
    return a;
  }
  if (game == "palworld") {
    if (v == "info") a.reply = "Welcome to Pal Server[" + srv.value("version", "") + "] " + srv["settings"].value("ServerName", "");
    else if (v == "showplayers") {
      std::string out = "name,playeruid,steamid";
      // The line break goes before each row, so the table ends without one. Index 1 gives
      // "Lena,1000001,76561198012345671".
      for (int i = 0; i < players; i++) out += std::string("\n") + kPlayers[i] + "," + std::to_string(1000000 + i) + ",7656119801234567" + std::to_string(i);
      a.reply = out;
    } else if (v == "broadcast") {
      a.console.push_back("[LOG] Broadcast: " + rest);
      a.reply = "Broadcasted: " + rest;
    } else if (v == "save") a.reply = "Complete Save";
    else {
      a.known = false;
      a.reply = "Unknown command: " + verb;
    }
    return a;
  }
  // Reached by games that take no console commands here, such as valheim and enshrouded: the
  // command counts as unknown and no reply text is set.
  a.known = false;
  return a;
}

}  // namespace zdl::sim
