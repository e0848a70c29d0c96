// The update operations: client.info describes the published build for the
// caller's version, client.get hands it out in pieces.
#include <sys/stat.h>

#include <algorithm>

#include "base.h"
#include "base64.h"
#include "layout.h"
#include "areas.h"
#include "publish.h"

namespace zdl::sim {

// Published files are held whole in memory with their checksum and the file's size, inode and
// modification time, so requests are answered from memory and the disk is read again only when one
// of those three differs. publish fills the shared state, and client.info and client.get then work
// on it under its mutex, each checking for a changed file first. A caller passes the version it is
// fetching and advances by the returned offset.
bool PublishedFile::load(std::string* err) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *err = path + ": no such file";
    return false;
  }
  // The stat comes before the read, so a file replaced in between keeps the older stamp and is
  // read again at the next check. A failed read leaves the previous bytes and stamp untouched.
  auto text = readFile(path);
  if (!text) {
    *err = text.error();
    return false;
  }
  bytes = std::move(*text);
  sum = sha256Hex(bytes);
  mtime = st.st_mtim;
  size = st.st_size;
  inode = st.st_ino;
  return true;
}

bool PublishedFile::changedOnDisk() const {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;  // gone: keep serving what was read
  return st.st_size != size || st.st_ino != inode || st.st_mtim.tv_sec != mtime.tv_sec ||
         st.st_mtim.tv_nsec != mtime.tv_nsec;
}

// Both files are loaded into locals before the lock is taken, so a failure leaves the earlier
// publication whole and slow reads hold up no request.
Status publish(Published& p, const std::string& file, const std::string& version, const std::string& starter) {
  if (version.empty()) return fail("publish: no version");
  PublishedFile app, st;
  std::string err;
  app.path = file;
  if (!app.load(&err)) return fail("publish: " + err);
  if (!starter.empty()) {
    st.path = starter;
    if (!st.load(&err)) return fail("publish: " + err);
  }
  std::lock_guard lk(p.mu);
  p.version = version;
  p.app = std::move(app);
  p.starter = std::move(st);
  return {};
}

namespace {

// Reads a published file again when it changed on disk; true when it did.
bool refresh(PublishedFile& f) {
  if (f.path.empty() || !f.changedOnDisk()) return false;
  std::string err;
  // A failed reload counts as unchanged: the old bytes stay in use and the next request tries
  // again.
  return f.load(&err);
}

Reply clientInfo(Ctx& c, const Json&) {
  Json out = {{"version", ""}, {"size", 0}, {"sha256", ""}, {"newer", false}, {"required", false}};
  if (!c.w.published) return okReply(out);
  Published& p = *c.w.published;
  std::lock_guard lk(p.mu);
  if (p.version.empty()) return okReply(out);
  refresh(p.app);
  refresh(p.starter);
  out["version"] = p.version;
  out["size"] = (long long)p.app.bytes.size();
  out["sha256"] = p.app.sum;
  out["newer"] = verLess(c.caller.version, p.version);
  out["required"] = p.required;
  if (!p.starter.path.empty()) {
    out["starter"] = p.starter.sum;
    out["starterSize"] = (long long)p.starter.bytes.size();
  }
  return okReply(out);
}

Reply clientGet(Ctx& c, const Json& params) {
  if (!params.is_object() || !params.contains("offset") || !params["offset"].is_number_integer())
    return refuse("bad.request");
  const std::string version = str(params, "version");
  const std::string what = str(params, "what");
  if (what != "" && what != "starter") return refuse("bad.request");
  if (!c.w.published) return refuse("client.none");
  Published& p = *c.w.published;
  std::lock_guard lk(p.mu);
  PublishedFile& f = what == "starter" ? p.starter : p.app;
  if (p.version.empty() || f.path.empty()) return refuse("client.none");
  const long long offset = params["offset"].get<long long>();
  // A download began on other bytes than these: it has to start over.
  if (version != p.version || (refresh(f) && offset > 0)) return refuse("client.changed");
  // An offset equal to the size is valid and yields an empty piece. With 10 bytes and pieces of 4,
  // offsets 0, 4 and 8 return next as 4, 8 and 10.
  if (offset < 0 || offset > (long long)f.bytes.size()) return refuse("bad.request");
  const size_t n = std::min(p.pieceBytes, f.bytes.size() - size_t(offset));
  return okBytes({{"next", offset + (long long)n}}, "data", f.bytes.substr(size_t(offset), n));
}

}  // namespace

void addClientOps(OpTable& t) {
  t["client.info"] = Op(clientInfo).anyone();
  t["client.get"] = Op(clientGet).anyone();
}

}  // namespace zdl::sim
