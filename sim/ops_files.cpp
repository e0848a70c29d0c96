// Server files: a folder tree per game server, kept beside the server record
// as the "files" area. Every path a caller sends is relative to the game
// server's folder; the walk refuses ".." and absolute paths and follows a
// link only to a target inside that folder, so nothing outside it is ever
// reached. Large files are described, not stored: their bytes are made from
// their offset when read.
//
// A node of the tree is one of
//   {"dir": true, "kids": {name: node}, "mtime": s}
//   {"text": "…", "mtime": s}          a file whose bytes are UTF-8 text
//   {"b64": "…", "mtime": s}           a file of any bytes
//   {"gen": size, "mtime": s}          a file of `size` bytes made on demand
//                                      ("unsized": true: its size is not told)
//   {"link": "path", "mtime": s}       a symbolic link; "path" relative to the
//                                      server's folder, or absolute (outside)
#include <algorithm>
#include <cctype>
#include <map>

#include "areas.h"
#include "base64.h"

namespace zdl::sim {

namespace files {

// Bytes i.. of a made file: log-like lines of letters, the same every time,
// so tests can check any piece by its offset.
std::string genBytes(long long from, long long n) {
  // The pattern repeats every 65 × 26 bytes: copied from one period.
  static const std::string period = [] {
    std::string p(65 * 26, '\0');
    for (long long i = 0; i < 65 * 26; i++) {
      long long col = i % 65;
      p[size_t(i)] = col == 64 ? '\n' : char('a' + ((i / 65 + col) % 26));
    }
    return p;
  }();
  std::string out;
  out.reserve(size_t(std::max(0LL, n)));
  const long long len = (long long)period.size();
  for (long long i = from; i < from + n;) {
    long long at = i % len, take = std::min(len - at, from + n - i);
    out.append(period, size_t(at), size_t(take));
    i += take;
  }
  return out;
}

}  // namespace files

namespace {

constexpr long long kPiece = 524288;        // bytes per download piece
constexpr long long kEditMax = 1048576;     // the largest file read as text
constexpr size_t kListMax = 3000;           // entries per listing
constexpr size_t kNameMax = 200;            // characters of a name
constexpr size_t kUploadMax = 512u << 20;   // bytes one upload may gather
constexpr int kLinkDepth = 8;

// Uploads under way: pieces gathered per upload id until the last one. Kept
// in memory only; an upload that ended early is dropped after a while.
struct Upload {
  std::string server, path, bytes;
  long long touched = 0;
};
std::map<const World*, std::map<std::string, Upload>> uploads;

Json& tree(World& w, const std::string& id) {
  Json& a = w.area("files", id);
  if (!a["tree"].is_object()) a["tree"] = {{"dir", true}, {"kids", Json::object()}, {"mtime", nowSec()}};
  return a["tree"];
}

bool isDir(const Json& n) { return n.value("dir", false); }
bool isLink(const Json& n) { return n.contains("link"); }

long long sizeOf(const Json& n) {
  if (n.contains("gen")) return n["gen"].get<long long>();
  if (n.contains("text")) return (long long)n["text"].get_ref<const std::string&>().size();
  if (n.contains("b64")) {
    const std::string& b = n["b64"].get_ref<const std::string&>();
    long long len = (long long)b.size() / 4 * 3;
    if (!b.empty() && b.back() == '=') len--;
    if (b.size() > 1 && b[b.size() - 2] == '=') len--;
    return len;
  }
  return 0;
}

std::string bytesOf(const Json& n, long long from, long long count) {
  long long size = sizeOf(n);
  from = std::clamp(from, 0LL, size);
  count = std::clamp(count, 0LL, size - from);
  if (n.contains("gen")) return files::genBytes(from, count);
  if (n.contains("text")) return n["text"].get_ref<const std::string&>().substr(size_t(from), size_t(count));
  if (n.contains("b64")) {
    // Only the groups of four symbols that hold the bytes asked for.
    const std::string& b = n["b64"].get_ref<const std::string&>();
    long long first = from / 3, last = (from + count + 2) / 3;
    size_t at = size_t(first * 4), len = size_t(std::min<long long>((long long)b.size(), last * 4)) - at;
    auto part = base64Decode(std::string_view(b).substr(at, len));
    return part ? part->substr(size_t(from - first * 3), size_t(count)) : std::string();
  }
  return "";
}

bool validUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = (unsigned char)s[i];
    size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    if (n == 9 || i + n >= s.size() + (n == 0)) return false;
    for (size_t k = 1; k <= n; k++)
      if (((unsigned char)s[i + k] >> 6) != 2) return false;
    i += n + 1;
  }
  return true;
}

// A path as parts; false for an absolute path, a ".." or "." part, or a
// control character. Empty parts (doubled or trailing "/") are dropped.
bool splitPath(const std::string& path, std::vector<std::string>& parts) {
  parts.clear();
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return false;
  if (path.size() > 1 && path[1] == ':') return false;  // "C:…"
  if (hasControl(path) || path.find('\\') != std::string::npos) return false;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    std::string p = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    if (p == "." || p == "..") return false;
    if (!p.empty()) parts.push_back(p);
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return true;
}

std::string joinPath(const std::vector<std::string>& parts, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && i < parts.size(); i++) out += (i ? "/" : "") + parts[i];
  return out;
}

// The outcome of a walk: the node, or the refusal.
struct Found {
  Json* node = nullptr;
  std::string error;  // "" when found
};

Found walk(Json& root, const std::vector<std::string>& parts, bool followLast, int depth = 0);

// The node a link stands for; links never lead outside the server's folder.
Found follow(Json& root, const Json& link, int depth) {
  if (depth >= kLinkDepth) return {nullptr, "files.path"};
  std::vector<std::string> parts;
  if (!splitPath(link["link"].get<std::string>(), parts)) return {nullptr, "files.path"};
  return walk(root, parts, true, depth + 1);
}

Found walk(Json& root, const std::vector<std::string>& parts, bool followLast, int depth) {
  Json* cur = &root;
  for (size_t i = 0; i < parts.size(); i++) {
    if (isLink(*cur)) {
      Found f = follow(root, *cur, depth);
      if (!f.node) return f;
      cur = f.node;
    }
    if (!isDir(*cur)) return {nullptr, i == 0 ? "files.gone" : "files.not_dir"};
    Json& kids = (*cur)["kids"];
    auto it = kids.find(parts[i]);
    if (it == kids.end()) return {nullptr, "files.gone"};
    cur = &*it;
  }
  if (followLast && isLink(*cur)) return follow(root, *cur, depth);
  return {cur, ""};
}

// A name a caller gives to a new entry.
bool nameOk(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && codePoints(name) <= kNameMax && !hasControl(name) &&
         name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// The checks every operation shares: the server machine runs and the game
// is installed.
std::string serverReady(Ctx& c) {
  if (c.srv->value("state", "") == "vm-off") return "files.vm_off";
  Json& a = c.w.area("files", c.srv->value("id", ""));
  if (a.value("notInstalled", false)) return "files.not_installed";
  return "";
}

// The parameter `path` as parts, or a refusal.
std::string pathParam(const Json& params, const char* key, std::vector<std::string>& parts) {
  if (!params.is_object() || !params.contains(key)) return "bad.request";
  if (!params[key].is_string()) return "bad.request";
  if (!splitPath(params[key].get<std::string>(), parts)) return "files.path";
  return "";
}

// The folder that is to hold a new entry (followed when it is a link).
Found parentOf(Json& root, const std::vector<std::string>& parts) {
  std::vector<std::string> up(parts.begin(), parts.end() - 1);
  Found f = walk(root, up, true);
  if (f.node && !isDir(*f.node)) return {nullptr, "files.not_dir"};
  return f;
}

Json entryOf(Json& root, const std::string& name, const Json& n) {
  Json e = {{"name", name}, {"dir", isDir(n)}, {"link", isLink(n)}};
  const Json* target = &n;
  if (isLink(n)) {
    Found f = follow(root, n, 0);
    target = f.node;
    e["dir"] = f.node && isDir(*f.node);
  }
  if (target && !isDir(*target)) e["size"] = sizeOf(*target);
  e["mtime"] = n.value("mtime", 0LL);
  return e;
}

void touch(World& w, Json& n) {
  n["mtime"] = nowSec();
  w.dirty = true;
}

Reply gsFilesList(Ctx& c, const Json& params) {
  if (auto e = serverReady(c); !e.empty()) return refuse(e);
  std::vector<std::string> parts;
  if (!params.is_object() || (params.contains("path") && !params["path"].is_string())) return refuse("bad.request");
  if (!splitPath(params.value("path", ""), parts)) return refuse("files.path");
  Json& root = tree(c.w, c.srv->value("id", ""));
  Found f = walk(root, parts, true);
  if (!f.node) return refuse(f.error);
  if (!isDir(*f.node)) return refuse("files.not_dir");
  // Folders first, then files, each by name without regard to case.
  std::vector<std::pair<std::string, Json*>> kids;
  for (auto& [name, n] : (*f.node)["kids"].items()) kids.emplace_back(name, &n);
  auto lower = [](std::string s) {
    for (auto& ch : s) ch = char(std::tolower((unsigned char)ch));
    return s;
  };
  std::vector<Json> entries;
  for (auto& [name, n] : kids) entries.push_back(entryOf(root, name, *n));
  std::stable_sort(entries.begin(), entries.end(), [&](const Json& a, const Json& b) {
    if (a["dir"] != b["dir"]) return a["dir"].get<bool>();
    return lower(a["name"].get<std::string>()) < lower(b["name"].get<std::string>());
  });
  bool full = entries.size() > kListMax;
  if (full) entries.resize(kListMax);
  return okReply({{"path", joinPath(parts, parts.size())}, {"entries", entries}, {"full", full}});
}

// A file node to read from, or the refusal.
Found fileParam(Ctx& c, const Json& params) {
  std::vector<std::string> parts;
  if (auto e = pathParam(params, "path", parts); !e.empty()) return {nullptr, e};
  Found f = walk(tree(c.w, c.srv->value("id", "")), parts, true);
  if (f.node && isDir(*f.node)) return {nullptr, "files.not_file"};
  return f;
}

Reply gsFilesRead(Ctx& c, const Json& params) {
  if (auto e = serverReady(c); !e.empty()) return refuse(e);
  Found f = fileParam(c, params);
  if (!f.node) return refuse(f.error);
  if (sizeOf(*f.node) > kEditMax) return refuse("files.too_big");
  std::string bytes = bytesOf(*f.node, 0, kEditMax);
  if (bytes.find('\0') != std::string::npos || !validUtf8(bytes)) return refuse("files.binary");
  return okReply({{"text", bytes}});
}

Reply gsFilesGet(Ctx& c, const Json& params) {
  if (auto e = serverReady(c); !e.empty()) return refuse(e);
  if (!params.is_object() || !params.contains("offset") || !params["offset"].is_number_integer())
    return refuse("bad.request");
  long long offset = params["offset"].get<long long>();
  if (offset < 0) return refuse("bad.request");
  Found f = fileParam(c, params);
  if (!f.node) return refuse(f.error);
  long long size = sizeOf(*f.node);
  std::string piece = bytesOf(*f.node, offset, kPiece);
  return okBytes({{"size", f.node->value("unsized", false) ? 0 : size}}, "data", std::move(piece));
}

// The node at `parts`, made or replaced as a file with these bytes.
std::string putFile(World& w, Json& root, const std::vector<std::string>& parts, const std::string& bytes) {
  if (parts.empty()) return "files.is_dir";
  if (!nameOk(parts.back())) return "files.name";
  Found up = parentOf(root, parts);
  if (!up.node) return up.error;
  Json& kids = (*up.node)["kids"];
  auto it = kids.find(parts.back());
  if (it != kids.end()) {
    if (isDir(*it)) return "files.is_dir";
    if (isLink(*it)) {
      Found target = follow(root, *it, 0);
      if (!target.node) return target.error;
      if (isDir(*target.node)) return "files.is_dir";
    }
  }
  Json n = validUtf8(bytes) && bytes.find('\0') == std::string::npos ? Json{{"text", bytes}}
                                                                      : Json{{"b64", base64Encode(bytes)}};
  if (it != kids.end() && isLink(*it)) {  // writes go to the link's target, which lies inside
    Found target = follow(root, *it, 0);
    *target.node = std::move(n);
    touch(w, *target.node);
    return "";
  }
  Json& slot = kids[parts.back()];
  slot = std::move(n);
  touch(w, slot);
  touch(w, *up.node);
  return "";
}

Reply gsFilesWrite(Ctx& c, const Json& params) {
  if (auto e = serverReady(c); !e.empty()) return refuse(e);
  std::vector<std::string> parts;
  if (auto e = pathParam(params, "path", parts); !e.empty()) return refuse(e);
  if (!params.contains("text") || !params["text"].is_string()) return refuse("bad.request");
  std::string e = putFile(c.w, tree(c.w, c.srv->value("id", "")), parts, params["text"].get<std::string>());
  if (!e.empty()) return refuse(e);
  c.w.audit(c.me->value("name", ""), "Datei gespeichert: " + joinPath(parts, parts.size()),
            "File saved: " + joinPath(parts, parts.size()), c.srv->value("id", ""));
  return okReply();
}

bool hex16(const std::string& s) {
  return s.size() == 16 && std::all_of(s.begin(), s.end(), [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); });
}

Reply gsFilesPut(Ctx& c, const Json& params) {
  if (auto e = serverReady(c); !e.empty()) return refuse(e);
  std::vector<std::string> parts;
  if (auto e = pathParam(params, "path", parts); !e.empty()) return refuse(e);
  std::string id = str(params, "upload");
  if (!hex16(id) || !params.contains("offset") || !params["offset"].is_number_integer() ||
      !params.contains("data") || !params["data"].is_string() ||
      (params.contains("last") && !params["last"].is_boolean()))
    return refuse("bad.request");
  if (parts.empty()) return refuse("files.is_dir");
  if (!nameOk(parts.back())) return refuse("files.name");
  const auto& piece = c.bytesIn;
  if (!piece) return refuse("bad.request");
  long long offset = params["offset"].get<long long>();
  std::string server = c.srv->value("id", ""), path = joinPath(parts, parts.size());
  long long now = nowSec();

  auto& mine = uploads[&c.w];
  for (auto it = mine.begin(); it != mine.end();)  // uploads that ended early
    it = now - it->second.touched > 900 ? mine.erase(it) : std::next(it);
  auto it = mine.find(id);
  if (it == mine.end()) {
    if (offset != 0) return refuse("bad.request");
    it = mine.emplace(id, Upload{server, path, "", now}).first;
  }
  Upload& up = it->second;
  if (up.server != server || up.path != path || offset != (long long)up.bytes.size()) return refuse("bad.request");
  if (up.bytes.size() + piece->size() > kUploadMax) {
    mine.erase(it);
    return refuse("agent.too_big");
  }
  up.bytes += *piece;
  up.touched = now;
  if (!params.value("last", false)) return okReply();

  std::string bytes = std::move(up.bytes);
  mine.erase(it);
  std::string e = putFile(c.w, tree(c.w, server), parts, bytes);
  if (!e.empty()) return refuse(e);
  c.w.audit(c.me->value("name", ""), "Datei hochgeladen: " + path, "File uploaded: " + path, server);
  return okReply();
}

Reply gsFilesMkdir(Ctx& c, const Json& params) {
  if (auto e = serverReady(c); !e.empty()) return refuse(e);
  std::vector<std::string> parts;
  if (auto e = pathParam(params, "path", parts); !e.empty()) return refuse(e);
  if (parts.empty()) return refuse("files.exists");
  if (!nameOk(parts.back())) return refuse("files.name");
  Json& root = tree(c.w, c.srv->value("id", ""));
  Found up = parentOf(root, parts);
  if (!up.node) return refuse(up.error);
  Json& kids = (*up.node)["kids"];
  if (kids.contains(parts.back())) return refuse("files.exists");
  kids[parts.back()] = {{"dir", true}, {"kids", Json::object()}};
  touch(c.w, kids[parts.back()]);
  touch(c.w, *up.node);
  return okReply();
}

Reply gsFilesDelete(Ctx& c, const Json& params) {
  if (auto e = serverReady(c); !e.empty()) return refuse(e);
  std::vector<std::string> parts;
  if (auto e = pathParam(params, "path", parts); !e.empty()) return refuse(e);
  if (parts.empty()) return refuse("files.root");
  Json& root = tree(c.w, c.srv->value("id", ""));
  Found up = parentOf(root, parts);
  if (!up.node) return refuse(up.error);
  Json& kids = (*up.node)["kids"];
  if (!kids.contains(parts.back())) return refuse("files.gone");
  kids.erase(parts.back());  // a link goes alone, never what it points to
  touch(c.w, *up.node);
  std::string path = joinPath(parts, parts.size());
  c.w.audit(c.me->value("name", ""), "Gelöscht: " + path, "Deleted: " + path, c.srv->value("id", ""));
  return okReply();
}

Reply gsFilesRename(Ctx& c, const Json& params) {
  if (auto e = serverReady(c); !e.empty()) return refuse(e);
  std::vector<std::string> from, to;
  if (auto e = pathParam(params, "path", from); !e.empty()) return refuse(e);
  if (!params.contains("to") || !params["to"].is_string()) return refuse("bad.request");
  std::string rawTo = params["to"].get<std::string>();
  if (from.empty()) return refuse("files.root");
  // The new name may not hide a folder step: it stays in the same folder.
  std::string toName = rawTo.substr(rawTo.find_last_of('/') == std::string::npos ? 0 : rawTo.find_last_of('/') + 1);
  if (rawTo.find('\\') != std::string::npos || !splitPath(rawTo, to) || to.empty()) {
    return refuse(toName.empty() || toName == "." || toName == ".." || toName.find('\\') != std::string::npos
                      ? "files.name" : "files.path");
  }
  if (to.size() != from.size() || !std::equal(from.begin(), from.end() - 1, to.begin())) return refuse("files.path");
  if (!nameOk(to.back())) return refuse("files.name");
  Json& root = tree(c.w, c.srv->value("id", ""));
  Found up = parentOf(root, from);
  if (!up.node) return refuse(up.error);
  Json& kids = (*up.node)["kids"];
  if (!kids.contains(from.back())) return refuse("files.gone");
  if (from.back() == to.back()) return okReply();
  if (kids.contains(to.back())) return refuse("files.exists");
  Json moved = std::move(kids[from.back()]);
  kids.erase(from.back());
  kids[to.back()] = std::move(moved);
  touch(c.w, *up.node);
  return okReply();
}

}  // namespace

void addFilesOps(OpTable& t) {
  t["gs.files.list"] = Op(gsFilesList).server().all({"see.files"});
  t["gs.files.read"] = Op(gsFilesRead).server().all({"see.files"});
  t["gs.files.get"] = Op(gsFilesGet).server().all({"see.files"});
  t["gs.files.write"] = Op(gsFilesWrite).server().all({"see.files", "do.files"});
  t["gs.files.put"] = Op(gsFilesPut).server().all({"see.files", "do.files"}).bytes("data");
  t["gs.files.mkdir"] = Op(gsFilesMkdir).server().all({"see.files", "do.files"});
  t["gs.files.delete"] = Op(gsFilesDelete).server().all({"see.files", "do.files"});
  t["gs.files.rename"] = Op(gsFilesRename).server().all({"see.files", "do.files"});
}

// A running server writes to its log now and then; the log keeps its tail.
void tickFiles(World& w, long long now) {
  if (now % 4 != 0) return;
  for (auto& s : w.data["servers"]) {
    if (s.value("state", "") != "running") continue;
    std::string id = s.value("id", "");
    Json& a = w.area("files", id);
    std::string logPath = a.value("log", "");
    if (logPath.empty()) continue;
    std::vector<std::string> parts;
    if (!splitPath(logPath, parts)) continue;
    Found f = walk(tree(w, id), parts, true);
    if (!f.node || !f.node->contains("text")) continue;
    std::string line = gameChatter(w, s);
    if (line.empty()) line = "Heartbeat: " + std::to_string(w.pick(40) + 10) + " entities, tick " + std::to_string(now % 100000);
    std::string& text = (*f.node)["text"].get_ref<std::string&>();
    text += localTime(now) + " " + line + "\n";
    if (text.size() > 200000) text.erase(0, text.find('\n', text.size() - 150000) + 1);
    (*f.node)["mtime"] = now;
    w.dirty = true;
  }
}

}  // namespace zdl::sim
