#pragma once
// The self-update: ask the service for a newer version, fetch it in pieces,
// check it in memory, install it for the layout in use and restart into it.
#include <functional>
#include <string>

#include "json.h"
#include "result.h"

namespace zdl {

// The update record the service publishes (the data of "client.info").
struct UpdInfo {
  std::string version;  // "" when none is published
  long long size = 0;
  std::string sha256;   // lower-case hexadecimal
  bool newer = false;
  bool required = false;
  std::string starter;  // SHA-256 of the published starter, "" when none
  long long starterSize = 0;
};
UpdInfo parseUpdInfo(const Json& data);

// What the update needs from the rest of the program; updateHost() gives the
// real ones, tests their own.
struct UpdateHost {
  // A "client." operation on the service; answers the reply's data.
  std::function<Result<RawJson>(const std::string& op, const RawJson& args)> call;
  // The page's progress display, a whole percentage.
  std::function<void(int percent)> progress;
  // The installed layout, or else the single-file layout.
  std::function<bool()> installed;
  // The running executable with links resolved (single-file layout).
  std::function<Result<std::string>()> executable;
  // Starts the given executable again a little later, in a process of its own.
  std::function<Status(const std::string& exe)> restart;
};
UpdateHost updateHost(std::function<void(int percent)> progress);

// The answer for the page: mine, version, newer, required. A service that
// does not know the operation means "no update".
Result<Json> updateInfo(const UpdateHost& h);

// Fetches the application of `info` in pieces, with progress, and checks its
// size and SHA-256; answers the bytes only when both match.
Result<std::string> downloadUpdate(const UpdateHost& h, const UpdInfo& info);

// Fetches, checks and installs the newer version and asks for the restart.
// On success the caller ends the program; on failure nothing was started and
// the running program stays as it was (a written version folder stays).
Status updateRun(const UpdateHost& h);

}  // namespace zdl
