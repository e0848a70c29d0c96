#include "files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <deque>
#include <future>
#include <regex>
#include <vector>

#include "base.h"
#include "base64.h"
#include "conn.h"
#include "i18n.h"
#include "platform/desktop.h"
#include "platform/os.h"

namespace zdl {

namespace filesdetail {
Status (*showFn)(const std::string& file) = platform::showFile;
}  // namespace filesdetail

namespace {

constexpr int kMaxNumber = 999;
// Pieces asked for ahead while earlier ones are written: the service works
// on the next while this side decodes and writes; memory stays a few pieces.
constexpr size_t kAhead = 4;

const char* const kPart = ".zdl-part";

// dir/name with the system's separator.
std::string join(const std::string& dir, const std::string& name) {
  return os::utf8Of(os::pathOf(dir) / os::pathOf(name));
}

// The candidates for a name in order: the name, then "stem (n).ext".
std::string candidate(const std::string& dir, const std::string& name, int n) {
  if (n < 2) return join(dir, name);
  size_t dot = name.find_last_of('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  return join(dir, stem + " (" + std::to_string(n) + ")" + ext);
}

Fail allTaken(const std::string& name) {
  return fail(L("Alle Namen für „" + name + "“ sind vergeben – bitte den Ordner aufräumen",
                "All names for “" + name + "” are taken – please tidy up the folder"));
}

// Creates the temporary file of the first free name exclusively: a name a
// parallel download of the same file claimed already is passed over.
Result<std::pair<std::string, int>> claim(const std::string& dir, const std::string& name) {
  for (int n = 1; n <= kMaxNumber; n++) {
    std::string path = candidate(dir, name, n);
    if (os::exists(path)) continue;
    int fd = os::openFile(path + kPart, os::Open::Exclusive, 0644);
    if (fd >= 0) return std::make_pair(path, fd);
    if (errno != EEXIST) return fail(sysError(errno));
  }
  return allTaken(name);
}

// Gives the complete temporary file its name without ever replacing a file:
// when something took the chosen name meanwhile, the next free one.
Result<std::string> settle(const std::string& dir, const std::string& name, const std::string& chosen) {
  const std::string temp = chosen + kPart;
  auto place = [&](const std::string& to) { return os::renameNoReplace(temp, to); };
  int e = place(chosen);
  if (e == 0) return chosen;
  if (e != EEXIST) return fail(sysError(e));
  for (int n = 1; n <= kMaxNumber; n++) {
    std::string path = candidate(dir, name, n);
    if (os::exists(path) || os::exists(path + kPart)) continue;
    e = place(path);
    if (e == 0) return path;
    if (e != EEXIST) return fail(sysError(e));
  }
  return allTaken(name);
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    long long n = os::writeFd(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// One piece as the service sent it.
struct Piece {
  long long size = 0;
  std::string bytes;
};

// The two forms a piece usually comes in, {"data":"…","size":N} and
// {"size":N,"data":"…"}, read without building a JSON tree: base64 holds no
// quote or escape, so its end is the next quote. Anything else: false.
bool quickPiece(std::string_view t, long long& size, std::string_view& data) {
  auto number = [&](std::string_view s, size_t& used) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), size);
    used = size_t(end - s.data());
    return ec == std::errc() && used > 0;
  };
  auto b64 = [&](std::string_view s, size_t& used) {
    size_t q = s.find('"');
    if (q == std::string_view::npos) return false;
    for (size_t i = 0; i < q; i++) {
      char c = s[i];
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '='))
        return false;
    }
    data = s.substr(0, q);
    used = q + 1;
    return true;
  };
  size_t used = 0;
  if (t.substr(0, 9) == "{\"data\":\"") {
    t.remove_prefix(9);
    if (!b64(t, used)) return false;
    t.remove_prefix(used);
    if (t.substr(0, 8) != ",\"size\":") return false;
    t.remove_prefix(8);
    if (!number(t, used)) return false;
    return t.substr(used) == "}";
  }
  if (t.substr(0, 8) == "{\"size\":") {
    t.remove_prefix(8);
    if (!number(t, used)) return false;
    t.remove_prefix(used);
    if (t.substr(0, 9) != ",\"data\":\"") return false;
    t.remove_prefix(9);
    if (!b64(t, used)) return false;
    return t.substr(used) == "}";
  }
  return false;
}

Result<Piece> decodePiece(const Result<RawJson>& r) {
  if (!r) return r.failure();
  long long quickSize = 0;
  std::string_view quickData;
  if (quickPiece(r->text, quickSize, quickData)) {
    auto bytes = base64Decode(quickData);
    if (!bytes) return fail(L("Antwort nicht lesbar", "Unreadable answer"));
    return Piece{quickSize, std::move(*bytes)};
  }
  auto j = Json::parse(r->text.empty() ? "null" : r->text, nullptr, false);
  if (!j.is_object()) return fail(L("Antwort nicht lesbar", "Unreadable answer"));
  Piece p;
  if (auto it = j.find("size"); it != j.end() && it->is_number()) p.size = it->is_number_integer() ? it->get<long long>() : (long long)it->get<double>();
  auto it = j.find("data");
  if (it != j.end() && !it->is_string() && !it->is_null()) return fail(L("Antwort nicht lesbar", "Unreadable answer"));
  auto bytes = base64Decode(it == j.end() || it->is_null() ? "" : it->get_ref<const std::string&>());
  if (!bytes) return fail(L("Antwort nicht lesbar", "Unreadable answer"));
  p.bytes = std::move(*bytes);
  return p;
}

}  // namespace

std::string downloadRoot() {
  std::string dl = platform::downloadsDir();
  if (dl.empty()) return dataDir({"downloads"});
  return join(dl, "Zandrel");
}

std::string saveName(std::string_view remotePath) {
  std::string p(remotePath);
  for (char& c : p)
    if (c == '\\') c = '/';
  std::string name = p.substr(p.find_last_of('/') == std::string::npos ? 0 : p.find_last_of('/') + 1);
  for (char& c : name)
    if ((unsigned char)c < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) c = '_';
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) return "datei";
  // Windows opens a device for these names, whatever the extension: the file
  // gets a name of its own instead, on every system alike.
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) c = char(std::toupper((unsigned char)c));
  static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  bool device = std::find(std::begin(devices), std::end(devices), stem) != std::end(devices) ||
                (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
                 stem[3] >= '0' && stem[3] <= '9');
  return device ? "_" + name : name;
}

Result<std::string> freeName(const std::string& dir, std::string_view remotePath) {
  std::string name = saveName(remotePath);
  for (int n = 1; n <= kMaxNumber; n++) {
    std::string path = candidate(dir, name, n);
    if (!os::exists(path)) return path;
  }
  return allTaken(name);
}

FileHost fileHost(std::function<void(const std::string& path, int percent)> progress) {
  FileHost h;
  h.call = [](const std::string& op, const RawJson& args) { return call(op, args); };
  h.progress = std::move(progress);
  h.root = downloadRoot();
  return h;
}

Result<std::string> fileDownload(const FileHost& h, const std::string& server, const std::string& path) {
  static const std::regex idRe("^[a-z][a-z0-9-]{0,40}$");
  if (path.empty() || !std::regex_match(server, idRe)) return fail(L("Ungültige Anfrage", "Invalid request"));
  const std::string dir = join(h.root, server);
  if (auto st = makeDirs(dir, 0755); !st) return st.failure();
  const std::string name = saveName(path);
  auto claimed = claim(dir, name);
  if (!claimed) return claimed.failure();
  const std::string chosen = claimed->first;
  int fd = claimed->second;

  auto ask = [&h, &server, &path](long long offset) {
    return std::async(std::launch::async, [&h, &server, &path, offset] {
      Json params = {{"id", server}, {"path", path}, {"offset", offset}};
      return decodePiece(h.call("gs.files.get", RawJson{params.dump()}));
    });
  };
  auto failWith = [&](std::string msg, std::string code = "") -> Result<std::string> {
    if (fd >= 0) os::closeFd(fd);
    os::removeFile(chosen + kPart);
    return Result<std::string>(fail(std::move(msg), std::move(code)));
  };

  // Pieces in flight, in offset order. Ahead of the one being written only
  // while the size is known and not yet reached: a piece past the end would
  // cost a call for nothing.
  std::deque<std::pair<long long, std::future<Result<Piece>>>> inflight;
  long long offset = 0, next = 0, size = -1;
  inflight.emplace_back(next, ask(next));
  next += kFilePiece;
  while (!inflight.empty()) {
    auto got = inflight.front().second.get();
    inflight.pop_front();
    if (!got) {
      inflight.clear();  // waits for the rest
      return failWith(got.error(), got.code());
    }
    size = got->size;
    const long long n = (long long)got->bytes.size();
    if (!writeAll(fd, got->bytes)) {
      int e = errno;
      inflight.clear();
      return failWith(sysError(e));
    }
    offset += n;
    int pct = size <= 0 ? 100 : int(std::min<__int128>(100, __int128(offset) * 100 / size));
    if (h.progress) h.progress(path, pct);
    // A full piece goes on: up to the size when it is known, else until a
    // short piece (a file of unknown size is never cut after its first piece).
    const bool more = n >= kFilePiece && (size <= 0 || offset < size);
    if (!more) break;
    if (inflight.empty()) {
      next = offset;
      inflight.emplace_back(next, ask(next));
      next += kFilePiece;
    }
    while (size > 0 && inflight.size() < kAhead && next < size) {
      inflight.emplace_back(next, ask(next));
      next += kFilePiece;
    }
  }
  inflight.clear();
  int e = os::closeFd(fd);
  fd = -1;
  if (e) return failWith(sysError(e));
  auto placed = settle(dir, name, chosen);
  if (!placed) return failWith(placed.error());
  return *placed;
}

std::string cleanPath(const std::string& path) {
  if (path.empty()) return ".";
  const bool abs = path[0] == '/';
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    std::string p = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (p == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!abs) parts.push_back(p);
    } else if (!p.empty() && p != ".") {
      parts.push_back(p);
    }
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  std::string out = abs ? "/" : "";
  for (size_t i = 0; i < parts.size(); i++) out += (i ? "/" : "") + parts[i];
  return out.empty() ? "." : out;
}

Status showFile(const std::string& root, const std::string& path) {
  // Saved names never hold a backslash, so one is a separator here (as it
  // is on Windows): a path cannot pass as inside by writing its way out with them.
  auto slashes = [](std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
  };
  const std::string r = cleanPath(slashes(root)), p = cleanPath(slashes(path));
  if (!os::isAbsolute(r) || !os::isAbsolute(p)) return fail("?");
  const bool inside = p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r == "/" || p[r.size()] == '/'));
  if (!inside) return fail("?");
  return filesdetail::showFn(p);
}

}  // namespace zdl
