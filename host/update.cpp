#include "update.h"

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <filesystem>

#include "base.h"
#include "base64.h"
#include "conn.h"
#include "i18n.h"
#include "layout.h"
#include "platform/desktop.h"
#include "platform/os.h"
#include "version.h"

namespace zdl {
namespace fs = std::filesystem;

namespace {

long long num(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<long long>() : 0;
}
bool flag(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

Result<UpdInfo> fetchInfo(const UpdateHost& h) {
  auto r = h.call("client.info", {});
  if (!r) return fail(r.error());
  Json j = Json::parse(r->text, nullptr, false);
  return parseUpdInfo(j.is_object() ? j : Json::object());
}

std::string loadError() { return L("Fehler beim Laden des Updates", "Error loading the update"); }

// Fetches one published file in pieces. Only `next` decides where the next
// piece starts; a piece that does not move on ends the fetch instead of looping.
Result<std::string> fetchFile(const UpdateHost& h, const std::string& version, long long size, bool starter) {
  std::string bytes;
  // One copy of the file in memory, without the doubling of a growing
  // buffer; a size beyond reason is not reserved up front.
  bytes.reserve(size_t(std::clamp<long long>(size, 0, 1LL << 30)));
  long long offset = 0;
  while (offset < size) {
    Json params = Json::object();
    params["version"] = version;
    params["offset"] = offset;
    if (starter) params["what"] = "starter";
    auto r = h.call("client.get", RawJson{params.dump()});
    if (!r) return fail(r.error());
    Json piece = Json::parse(r->text, nullptr, false);
    if (!piece.is_object()) return fail(loadError());
    auto data = piece.find("data");
    auto next = piece.find("next");
    if (data == piece.end() || !data->is_string() || next == piece.end() || !next->is_number_integer())
      return fail(loadError());
    auto decoded = base64Decode(data->get_ref<const std::string&>());
    const long long to = next->get<long long>();
    if (!decoded || to <= offset) return fail(loadError());
    bytes += *decoded;
    offset = to;
    if (!starter && h.progress)
      h.progress(int(std::min<__int128>(100, __int128(offset) * 100 / size)));
  }
  return bytes;
}

std::string damaged() {
  return L("Das Update kam beschädigt an – bitte noch einmal versuchen",
           "The update arrived damaged – please try again");
}

// The starter is replaced only when the service publishes one that differs
// from the one in place; anything going wrong here leaves the old one, which
// starts the new version just as well.
void updateStarter(const UpdateHost& h, const UpdInfo& info) {
  if (info.starter.empty() || info.starterSize <= 0) return;
  if (fileSum(os::utf8Of(os::pathOf(baseDir()) / kStarterName)) == info.starter) return;
  auto bytes = fetchFile(h, info.version, info.starterSize, true);
  if (!bytes || sha256Hex(*bytes) != info.starter) return;
  (void)replaceStarter(*bytes);
}

Status installSingleFile(const UpdateHost& h, const std::string& bytes, std::string& exe) {
  auto found = h.executable();
  if (!found) return fail(found.error());
  exe = *found;
  const std::string fresh = exe + ".new";
  if (auto st = writeExecutable(fresh, bytes); !st)
    return fail(L("Neben der EXE kann nicht geschrieben werden: ", "Cannot write next to the EXE: ") + st.error());
  return swapIn(exe, fresh, false);
}

}  // namespace

Result<std::string> downloadUpdate(const UpdateHost& h, const UpdInfo& info) {
  auto bytes = fetchFile(h, info.version, info.size, false);
  if (!bytes) return bytes;
  if ((long long)bytes->size() != info.size || sha256Hex(*bytes) != info.sha256) return fail(damaged());
  return bytes;
}

UpdInfo parseUpdInfo(const Json& j) {
  UpdInfo u;
  u.version = jsonText(j, "version");
  u.size = num(j, "size");
  u.sha256 = jsonText(j, "sha256");
  u.newer = flag(j, "newer");
  u.required = flag(j, "required");
  u.starter = jsonText(j, "starter");
  u.starterSize = num(j, "starterSize");
  return u;
}

Result<Json> updateInfo(const UpdateHost& h) {
  Json out = Json::object();
  out["mine"] = kVersion;
  auto info = fetchInfo(h);
  if (!info) {
    // A service that does not know the operation: no update, not an error.
    if (info.error() != errText("bad.request")) return fail(info.error());
    out["version"] = "";
    out["newer"] = false;
    out["required"] = false;
    return out;
  }
  out["version"] = info->version;
  out["newer"] = info->newer && !info->version.empty();
  out["required"] = info->required;
  return out;
}

Status updateRun(const UpdateHost& h) {
  auto info = fetchInfo(h);
  if (!info) return fail(info.error());
  if (info->version.empty() || !info->newer)
    return fail(L("Kein neueres Zandrel auf dem Server", "No newer Zandrel on the server"));
  const bool installed = h.installed();
  // The version names a folder in the installed layout: a name that could
  // leave "App" is refused before anything is fetched.
  if (installed && !versionNameOk(info->version))
    return fail(L("Das Update kann nicht gespeichert werden: ", "The update cannot be saved: ") +
                L("ungültiger Versionsname „", "invalid version name “") + info->version + L("“", "”"));

  // Nothing reaches the disk before the bytes are exactly what was published.
  auto bytes = downloadUpdate(h, *info);
  if (!bytes) return fail(bytes.error());

  if (installed) {
    if (auto st = installVersion(info->version, *bytes); !st)
      return fail(L("Das Update kann nicht gespeichert werden: ", "The update cannot be saved: ") + st.error());
    bytes->clear();
    bytes->shrink_to_fit();
    updateStarter(h, *info);
    return h.restart(os::utf8Of(os::pathOf(baseDir()) / kStarterName));
  }
  std::string exe;
  if (auto st = installSingleFile(h, *bytes, exe); !st) return st;
  return h.restart(exe);
}

UpdateHost updateHost(std::function<void(int percent)> progress) {
  UpdateHost h;
  h.call = [](const std::string& op, const RawJson& args) { return call(op, args); };
  h.progress = std::move(progress);
  h.installed = [] { return installedLayout(); };
  h.executable = []() -> Result<std::string> {
    std::string exe = platform::executablePath();
    if (exe.empty()) return fail(sysError(ENOENT));
    std::string real = os::realPath(exe);
    if (real.empty()) return fail(exe + ": " + sysError(errno));
    return real;
  };
  h.restart = [](const std::string& exe) { return platform::restart(exe); };
  return h;
}

}  // namespace zdl
