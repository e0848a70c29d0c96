#include "files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <vector>

#include "base.h"
#include "base64.h"
#include "conn.h"
#include "i18n.h"
#include "inflight.h"
#include "platform/desktop.h"
#include "platform/os.h"

namespace zdl {

namespace filesdetail {
Status (*showFn)(const std::string& file) = platform::showFile;
}  // namespace filesdetail

namespace {

constexpr int kMaxNumber = 999;
// What the pieces under way may hold at once: each costs about three times
// its size while it comes in (the answer's text, base64 being 4/3 of the
// bytes, and the decoded bytes).
constexpr long long kInflightBytes = 16ll << 20;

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

// One piece as the service sent it, with when it was asked for and when
// its answer was in.
struct Piece {
  long long size = 0;
  std::string bytes;
  Inflight::Clock::time_point sent, came;
};

Fail unreadable() { return fail(L("Antwort nicht lesbar", "Unreadable answer")); }

// The piece's members found in one pass over the answer; its base64 decoded
// in one more, straight into the piece's buffer (base64 holds no escapes, so
// the text between the quotes is the data itself).
Result<Piece> decodePiece(const Result<RawJson>& r) {
  if (!r) return r.failure();
  auto m = jsonMembers(r->text.empty() ? std::string_view("null") : std::string_view(r->text), {"size", "data"});
  if (!m) return unreadable();
  const auto &size = (*m)[0], &data = (*m)[1];
  Piece p;
  if (size && !size->empty() && (size->front() == '-' || std::isdigit((unsigned char)size->front()))) {
    auto j = Json::parse(*size, nullptr, false);
    p.size = j.is_number_integer() ? j.get<long long>() : (long long)j.get<double>();
  }
  if (!data || *data == "null") return p;
  if (data->front() != '"') return unreadable();
  std::string escaped;
  std::string_view text = data->substr(1, data->size() - 2);
  if (text.find('\\') != std::string_view::npos) {
    escaped = Json::parse(*data).get<std::string>();
    text = escaped;
  }
  p.bytes.resize(base64DecodedMax(text));
  auto n = base64DecodeTo(text, p.bytes.data());
  if (!n) return unreadable();
  p.bytes.resize(*n);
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

namespace {

// Downloads under way, by server and path, each with its cancel switch.
std::mutex gCancelMu;
std::multimap<std::pair<std::string, std::string>, std::shared_ptr<std::atomic<bool>>> gCancels;

// A download's entry in gCancels for as long as it runs.
class CancelEntry {
 public:
  CancelEntry(const std::string& server, const std::string& path) : flag_(std::make_shared<std::atomic<bool>>(false)) {
    std::lock_guard<std::mutex> lock(gCancelMu);
    it_ = gCancels.emplace(std::make_pair(server, path), flag_);
  }
  ~CancelEntry() {
    std::lock_guard<std::mutex> lock(gCancelMu);
    gCancels.erase(it_);
  }
  CancelEntry(const CancelEntry&) = delete;
  CancelEntry& operator=(const CancelEntry&) = delete;
  bool cancelled() const { return flag_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
  decltype(gCancels)::iterator it_;
};

}  // namespace

bool cancelDownload(const std::string& server, const std::string& path) {
  std::lock_guard<std::mutex> lock(gCancelMu);
  auto [from, to] = gCancels.equal_range(std::make_pair(server, path));
  bool any = false;
  for (auto it = from; it != to; ++it) it->second->store(true), any = true;
  return any;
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
  CancelEntry cancel(server, path);

  // Each piece is asked for, and its answer decoded, on a thread of its own:
  // the link's thread only moves bytes, and this one only writes them.
  auto ask = [&h, &server, &path](long long offset) {
    return std::async(std::launch::async, [&h, &server, &path, offset] {
      const auto sent = Inflight::Clock::now();
      Json params = {{"id", server}, {"path", path}, {"offset", offset}};
      auto r = h.call("gs.files.get", RawJson{params.dump()});
      const auto came = Inflight::Clock::now();
      auto p = decodePiece(r);
      if (p) p->sent = sent, p->came = came;
      return p;
    });
  };
  auto failWith = [&](std::string msg, std::string code = "") -> Result<std::string> {
    if (fd >= 0) os::closeFd(fd);
    os::removeFile(chosen + kPart);
    return Result<std::string>(fail(std::move(msg), std::move(code)));
  };

  // Pieces in flight, in offset order. Ahead of the one being written only
  // while the size is known and not yet reached: a piece past the end would
  // cost a call for nothing. How many follows the link (Inflight).
  Inflight pace(kFilePiece, size_t(std::max<long long>(2, kInflightBytes / (3 * kFilePiece))));
  std::deque<std::future<Result<Piece>>> inflight;
  long long offset = 0, next = 0, size = -1;
  inflight.push_back(ask(next));
  next += kFilePiece;
  while (!inflight.empty()) {
    auto got = inflight.front().get();
    inflight.pop_front();
    if (!got) {
      inflight.clear();  // waits for the rest
      return failWith(got.error(), got.code());
    }
    size = got->size;
    const long long n = (long long)got->bytes.size();
    pace.arrived(got->sent, n, got->came);
    if (!writeAll(fd, got->bytes)) {
      int e = errno;
      inflight.clear();
      return failWith(sysError(e));
    }
    offset += n;
    int pct = size <= 0 ? 100 : int(std::min<__int128>(100, __int128(offset) * 100 / size));
    if (h.progress) h.progress(path, pct);
    if (cancel.cancelled()) {
      inflight.clear();
      return failWith(L("Herunterladen abgebrochen", "Download cancelled"), "cancelled");
    }
    // A full piece goes on: up to the size when it is known, else until a
    // short piece (a file of unknown size is never cut after its first piece).
    const bool more = n >= kFilePiece && (size <= 0 || offset < size);
    if (!more) break;
    if (inflight.empty()) {
      next = offset;
      inflight.push_back(ask(next));
      next += kFilePiece;
    }
    while (size > 0 && inflight.size() < pace.window() && next < size) {
      inflight.push_back(ask(next));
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
