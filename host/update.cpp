#include "update.h"

#include <cerrno>
#include <cstdlib>

#include <algorithm>
#include <deque>
#include <future>
#include <optional>
#include <filesystem>

#include "base.h"
#include "base64.h"
#include "conn.h"
#include "i18n.h"
#include "inflight.h"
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

// One piece of a published file as the service answered it: the text of
// its data (base64, decoded by the caller straight into place) and `next`.
struct UpdPiece {
  RawJson answer;
  size_t dataAt = 0, dataLen = 0;  // where the data lies in the answer
  long long next = 0;
  std::string_view data() const { return std::string_view(answer.text).substr(dataAt, dataLen); }
  Inflight::Clock::time_point sent, came;
};

// A piece's two members, found in one pass over the answer; anything but a
// text and an integer is an error loading the update.
Result<UpdPiece> readPiece(Result<RawJson> r, Inflight::Clock::time_point sent) {
  if (!r) return fail(r.error(), r.code());
  UpdPiece p;
  p.sent = sent;
  p.came = Inflight::Clock::now();
  p.answer = std::move(*r);
  auto m = jsonMembers(p.answer.text, {"data", "next"});
  if (!m || !(*m)[0] || !(*m)[1] || (*m)[0]->front() != '"') return fail(loadError());
  const std::string_view data = (*m)[0]->substr(1, (*m)[0]->size() - 2);
  auto next = Json::parse(*(*m)[1], nullptr, false);
  if (!next.is_number_integer()) return fail(loadError());
  p.next = next.get<long long>();
  if (data.find('\\') != std::string_view::npos) {
    // An encoder that escapes "/" as "\/": the text as it reads.
    p.answer.text = Json::parse(*(*m)[0]).get<std::string>();
    p.dataLen = p.answer.text.size();
    return p;
  }
  p.dataAt = size_t(data.data() - p.answer.text.data());
  p.dataLen = data.size();
  return p;
}

// What the pieces asked for ahead may hold at once: each costs about three
// times its size while it comes in (the answer's text, 4/3 of the bytes, and
// its copy on the way out of the link).
constexpr long long kAheadBytes = 12ll << 20;

// Fetches one published file in pieces. Only `next` decides where the next
// piece starts; a piece that does not move on ends the fetch instead of
// looping. The service chooses the piece size: once the first piece shows
// it, the following ones are asked for ahead on the guess that it repeats,
// as many as the link needs (Inflight). Every answer's `next` is held
// against the guess; the moment they differ, what was asked ahead is
// dropped and the rest comes one piece at a time, exactly as without the
// guess. The bytes are decoded straight into one buffer of the whole file.
Result<std::string> fetchFile(const UpdateHost& h, const std::string& version, long long size, bool starter) {
  auto ask = [&h, &version, starter](long long offset) {
    return std::async(std::launch::async, [&h, &version, starter, offset] {
      Json params = Json::object();
      params["version"] = version;
      params["offset"] = offset;
      if (starter) params["what"] = "starter";
      const auto sent = Inflight::Clock::now();
      return readPiece(h.call("client.get", RawJson{params.dump()}), sent);
    });
  };
  struct Asked {
    long long offset;
    std::future<Result<UpdPiece>> answer;
  };
  std::deque<Asked> asked;
  // One copy of the file in memory, without the doubling of a growing
  // buffer (the few bytes more leave room for a last piece's padding while
  // it is decoded); a size beyond reason is not reserved up front.
  std::string bytes;
  bytes.reserve(size_t(std::clamp<long long>(size, 0, 1LL << 30)) + 4);
  long long offset = 0, piece = 0;  // piece: the guessed size, 0 while unknown or given up
  bool guessing = true;
  std::optional<Inflight> pace;
  while (offset < size) {
    if (asked.empty()) asked.push_back({offset, ask(offset)});
    auto r = asked.front().answer.get();
    asked.pop_front();
    if (!r) {
      // Pieces asked for ahead reach the service in any order. When the
      // build changed under the download, the one that saw the change may be
      // a later one, and the earlier ones are then refused for offsets the
      // new build lacks: the change is what happened.
      for (auto& a : asked) {
        if (r.code() == "client.changed") break;
        auto later = a.answer.get();
        if (!later && later.code() == "client.changed") r = std::move(later);
      }
      return fail(r.error());
    }
    const long long to = r->next;
    if (to <= offset) return fail(loadError());
    // Appended where the bytes so far end, whatever `next` says: a service
    // that disagrees with itself fails the size check below.
    const size_t at = bytes.size();
    bytes.resize(at + base64DecodedMax(r->data()));
    auto n = base64DecodeTo(r->data(), bytes.data() + at);
    if (!n) return fail(loadError());
    bytes.resize(at + *n);
    if (guessing && piece == 0) {
      piece = to - offset;
      pace.emplace(piece, size_t(std::max<long long>(1, kAheadBytes / (3 * piece))));
    }
    if (pace) pace->arrived(r->sent, (long long)*n, r->came);
    if (guessing && to != offset + piece) {
      guessing = false;
      asked.clear();  // waits for the answers no longer wanted
    }
    offset = to;
    if (!starter && h.progress) h.progress(int(std::min<__int128>(100, __int128(offset) * 100 / size)));
    if (guessing) {
      long long ahead = asked.empty() ? offset : asked.back().offset + piece;
      while (ahead < size && asked.size() < pace->window()) {
        asked.push_back({ahead, ask(ahead)});
        ahead += piece;
      }
    }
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
