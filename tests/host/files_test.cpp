// Saving a server's file on the PC: the free name, the pieces against
// zandrel-sim over real SSH, what a failure leaves behind, parallel downloads
// of one name, and showing a file only inside the download root.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "base64.h"
#include "files.h"
#include "testutil.h"

#ifdef ZDL_HAVE_SIM
#include "areas.h"
#include "simlink.h"
#endif

namespace zdl::test {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the file is on disk before the
// caller's next line. The folder must already exist; the content doesn't matter, as the tests that
// use this look only at the name.
void touchFile(const std::string& p) { std::ofstream(p) << "x"; }

// Bare names, subfolders not entered. They are sorted because the order of directory_iterator is
// unspecified, so callers can compare whole lists. A missing folder throws, so an expected empty
// list also proves that the folder exists.
std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The remote path loses its folders, then forbidden characters become underscores one for one,
// then a number goes in before the last dot if the name is taken. With "server.cfg" and "server
// (2).cfg" present, "a/server.cfg" gives "server (3).cfg". For ".env" the stem is empty, hence the
// leading space in " (2).env".
TEST(FileNames, FreeNameTable) {
  struct Case {
    const char* what;
    std::vector<std::string> existing;
    std::string remote, want;
  } cases[] = {
      {"first save keeps the name", {}, "cfg/server.cfg", "server.cfg"},
      {"second save", {"server.cfg"}, "server.cfg", "server (2).cfg"},
      {"third save", {"server.cfg", "server (2).cfg"}, "a/server.cfg", "server (3).cfg"},
      {"no extension", {"README"}, "README", "README (2)"},
      {"leading dot is all extension", {".env"}, ".env", " (2).env"},
      {"colon and question mark", {}, "logs/a:b?.log", "a_b_.log"},
      {"backslashes are folders", {}, "Saves\\World\\main.ttw", "main.ttw"},
      {"other reserved characters", {}, "x<y>|\"*\x01.txt", "x_y_____.txt"},
      {"trailing dots and spaces", {}, "notes.txt. . ", "notes.txt"},
      {"only dots", {}, "...", "datei"},
      {"empty last part", {}, "folder/", "datei"},
      {"last dot decides the extension", {"a.tar.gz"}, "a.tar.gz", "a.tar (2).gz"},
      {"a device name of Windows", {}, "cfg/CON", "_CON"},
      {"a device name with extension, any case", {}, "nul.txt", "_nul.txt"},
      {"a numbered device", {"_COM1.log"}, "COM1.log", "_COM1 (2).log"},
      {"a device name is only the whole stem", {}, "console.txt", "console.txt"},
  };
  for (auto& c : cases) {
    // A fresh folder per row, or the files of one row would count as taken names in the next.
    TempDir d;
    for (auto& e : c.existing) touchFile(d / e);
    auto got = freeName(d.path(), c.remote);
    ASSERT_TRUE(got) << c.what << ": " << got.error();
    EXPECT_EQ(*got, d / c.want) << c.what;
  }
}

TEST(FileNames, DanglingLinkCountsAndAllTakenFails) {
  TempDir d;
#ifndef _WIN32  // links need a privilege on Windows
  // A check that follows links would call x.txt free, since its target is missing, and a write
  // would then go through the link to another place.
  ASSERT_EQ(::symlink((d / "nowhere").c_str(), (d / "x.txt").c_str()), 0);
  EXPECT_EQ(*freeName(d.path(), "x.txt"), d / "x (2).txt");
#endif
  touchFile(d / "y");
  // Together with plain "y" this takes 999 names. freeName has to give up with an error here and
  // not hand back a name that is in use.
  for (int n = 2; n <= 999; n++) touchFile(d / ("y (" + std::to_string(n) + ")"));
  auto r = freeName(d.path(), "y");
  EXPECT_FALSE(r);
}

TEST(FileNames, CleanPathAndShowOnlyInsideTheRoot) {
  // The cleaning is done on the text alone; none of these paths need exist. In "a/../../b" the
  // first ".." cancels "a" and the second has nothing left to cancel, so it stays: "../b". At the
  // root it is dropped instead, so "/../a" becomes "/a".
  struct Clean { std::string in, out; } cleans[] = {
      {"/a/b/../c", "/a/c"}, {"/a//b/./c/", "/a/b/c"}, {"/../a", "/a"}, {"a/../../b", "../b"}, {"", "."},
  };
  for (auto& c : cleans) EXPECT_EQ(cleanPath(c.in), c.out) << c.in;

#ifndef _WIN32  // POSIX paths; tests/win/wine_test.cpp has Windows' own
  std::vector<std::string> started;
  auto before = filesdetail::showFn;
  // The hook below captures nothing, and a static can be named in a lambda without a capture. It
  // points at a local vector, so the hook must be put back before the test returns.
  static std::vector<std::string>* seen;
  seen = &started;
  // Stands in for the real opening of a file: it records the path it was handed and reports
  // success.
  filesdetail::showFn = [](const std::string& f) -> Status {
    seen->push_back(f);
    return {};
  };
  const std::string root = "/home/u/Downloads/Zandrel";
  // The root's text alone is no sufficient test: "ZandrelOther" begins with it too, and
  // "Zandrel/../secret.txt" leaves it only once cleaned.
  struct Show { std::string path; bool ok; } shows[] = {
      {"/home/u/Downloads/Zandrel/valheim-main/a.cfg", true},
      {"/home/u/Downloads/Zandrel/x/../valheim-main//b.cfg", true},
      {"/home/u/Downloads/Zandrel/../secret.txt", false},
      {"/home/u/Downloads/ZandrelOther/a.cfg", false},
      {"/etc/passwd", false},
      {"relative/a.cfg", false},
      {"/home/u/Downloads/Zandrel/x\\..\\..\\secret.txt", false},  // backslashes cannot climb out
  };
  for (auto& s : shows) {
    Status st = showFile(root, s.path);
    EXPECT_EQ(bool(st), s.ok) << s.path;
    if (!s.ok) {
      EXPECT_EQ(st.error(), "?") << s.path;
    }
  }
  filesdetail::showFn = before;
  // Just the two accepted paths reached the hook, and in cleaned form: "x/../valheim-main//b.cfg"
  // arrived as "valheim-main/b.cfg".
  EXPECT_EQ(started, (std::vector<std::string>{"/home/u/Downloads/Zandrel/valheim-main/a.cfg",
                                               "/home/u/Downloads/Zandrel/valheim-main/b.cfg"}));
#endif
}

// A service of pieces in memory: `size` told as given, bytes served from `file`.
struct FakeService {
  std::string file;
  // 0 means that the size is not known, and the download then has to find the end by itself.
  long long told = 0;
  // Counted from 0, so 1 fails the second piece; -1 matches no call.
  int failAt = -1;  // the call number that fails
  // An atomic can't be copied, which makes the whole struct uncopyable; the tests therefore hold
  // it in a shared_ptr that their call lambdas capture.
  std::atomic<int> calls{0};
  Result<RawJson> operator()(const std::string& op, const RawJson& args) {
    int n = calls++;
    if (op != "gs.files.get") return fail("wrong op");
    if (n == failAt) return fail("Does not exist (any more) – please refresh", "files.gone");
    long long off = Json::parse(args.text)["offset"];
    // An offset at or past the end gives an empty piece, where substr would throw for one past it.
    // Near the end substr shortens the piece by itself, which is what marks the last one.
    std::string piece = off < (long long)file.size() ? file.substr(size_t(off), size_t(kFilePiece)) : "";
    return RawJson{Json{{"size", told}, {"data", base64Encode(piece)}}.dump()};
  }
};

TEST(FileDownload, RequestCheckCreatesNothing) {
  TempDir root;
  FileHost h;
  // The subfolder doesn't exist yet, so its absence at the end shows that a refused request made
  // no folder.
  h.root = root / "dl";
  // If a bad request got as far as the service, the error would be "called" and the comparison
  // below would fail.
  h.call = [](const std::string&, const RawJson&) -> Result<RawJson> { return fail("called"); };
  for (auto [server, path] : std::vector<std::pair<std::string, std::string>>{
           {"Valheim", "a"}, {"../x", "a"}, {"", "a"}, {"valheim-main", ""}, {"1abc", "a"}}) {
    auto r = fileDownload(h, server, path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Invalid request");
  }
  EXPECT_FALSE(fs::exists(root / "dl"));
}

TEST(FileDownload, UnknownSizeGoesOnUntilAShortPiece) {
  TempDir root;
  auto svc = std::make_shared<FakeService>();
  // Two full pieces and one of 7 bytes: the third is short and ends the download, hence three
  // calls. Without a size there is no percentage to work out, so 100 is reported after every
  // piece.
  svc->file = std::string(kFilePiece * 2 + 7, 'q');
  svc->told = 0;
  FileHost h;
  h.root = root.path();
  h.call = [svc](const std::string& op, const RawJson& a) { return (*svc)(op, a); };
  std::vector<int> pct;
  h.progress = [&](const std::string&, int p) { pct.push_back(p); };
  auto r = fileDownload(h, "sdtd-horde", "logs/stream.log");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(fs::file_size(*r), svc->file.size());
  EXPECT_EQ(svc->calls, 3);
  EXPECT_EQ(pct, (std::vector<int>{100, 100, 100}));
}

TEST(FileDownload, FailingPieceLeavesNothingAndKeepsAnEarlierFile) {
  TempDir root;
  auto svc = std::make_shared<FakeService>();
  svc->file = std::string(kFilePiece * 3, 'z');
  svc->told = (long long)svc->file.size();
  // The first piece has already arrived when the second fails, so there is something to clean up.
  svc->failAt = 1;
  FileHost h;
  h.root = root.path();
  h.call = [svc](const std::string& op, const RawJson& a) { return (*svc)(op, a); };
  fs::create_directories(root / "mc-create");
  // Has the same name as the download, to show that a failure neither overwrites nor removes what
  // was saved before.
  std::ofstream(root / "mc-create/world.dat") << "earlier";
  auto r = fileDownload(h, "mc-create", "world.dat");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.code(), "files.gone");
  EXPECT_EQ(listDir(root / "mc-create"), std::vector<std::string>{"world.dat"});
  EXPECT_EQ(slurp(root / "mc-create/world.dat"), "earlier");
}

TEST(FileDownload, CancelStopsAtTheNextPieceAndLeavesNothing) {
  TempDir root;
  auto svc = std::make_shared<FakeService>();
  svc->file = std::string(kFilePiece * 6, 'c');
  svc->told = (long long)svc->file.size();
  FileHost h;
  h.root = root.path();
  h.call = [svc](const std::string& op, const RawJson& a) { return (*svc)(op, a); };
  fs::create_directories(root / "valheim-main");
  std::ofstream(root / "valheim-main/big.db") << "earlier";
  EXPECT_FALSE(cancelDownload("valheim-main", "worlds/big.db"));  // nothing under way
  int pieces = 0;
  // Both start at the value the test doesn't expect, so it also fails if the callback never gets
  // to the second piece.
  bool cancelled = false, other = true;
  h.progress = [&](const std::string&, int) {
    // The cancel comes from inside the progress callback, on the downloading thread itself, so
    // cancelDownload must not wait for the download to end or for a lock held around this
    // callback.
    if (++pieces != 2) return;
    other = cancelDownload("valheim-main", "worlds/other.db");
    cancelled = cancelDownload("valheim-main", "worlds/big.db");
  };
  auto r = fileDownload(h, "valheim-main", "worlds/big.db");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.code(), "cancelled");
  EXPECT_EQ(r.error(), "Download cancelled");
  EXPECT_TRUE(cancelled);
  EXPECT_FALSE(other);
  // Of six pieces no third was reported: the cancel takes effect before the next one.
  EXPECT_EQ(pieces, 2);
  EXPECT_EQ(listDir(root / "valheim-main"), std::vector<std::string>{"big.db"});
  EXPECT_EQ(slurp(root / "valheim-main/big.db"), "earlier");
  EXPECT_FALSE(cancelDownload("valheim-main", "worlds/big.db"));  // over: nothing left to cancel
  // A later download of the same file is not touched by the earlier cancel.
  h.progress = nullptr;
  auto again = fileDownload(h, "valheim-main", "worlds/big.db");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(fs::file_size(*again), svc->file.size());
}

TEST(FileDownload, AnswersInAnyJsonFormAreReadAlike) {
  // "/8A=" is the bytes FF C0; JSON may write its slash as "\/".
  struct Case {
    const char* what;
    std::string answer;
    bool ok;
  } cases[] = {
      {"data first", R"({"data":"/8A=","size":2})", true},
      {"size first", R"({"size":2,"data":"/8A="})", true},
      {"spaces and more members", R"({ "size" : 2, "x": [1], "data" : "/8A=" })", true},
      {"escaped slash", R"({"data":"\/8A=","size":2})", true},
      {"no data", R"({"size":0})", true},
      {"data not base64", R"({"data":"@@@@","size":2})", false},
      {"data not text", R"({"data":5,"size":2})", false},
      {"no object", R"([1,2])", false},
      {"cut off", R"({"data":"/8A=","si)", false},
  };
  for (auto& c : cases) {
    TempDir root;
    FileHost h;
    h.root = root.path();
    std::string answer = c.answer;
    h.call = [answer](const std::string&, const RawJson&) -> Result<RawJson> { return RawJson{answer}; };
    auto r = fileDownload(h, "valheim-main", "a.bin");
    EXPECT_EQ(bool(r), c.ok) << c.what << ": " << (r ? *r : r.error());
    if (r) {
      // An answer without data counts as an empty piece, so that row ends in an empty file and not
      // in an error.
      EXPECT_EQ(slurp(*r), c.answer.find("data") == std::string::npos ? "" : "\xff\xc0") << c.what;
    } else {
      EXPECT_EQ(listDir(root / "valheim-main"), std::vector<std::string>{}) << c.what;
    }
  }
}

#ifdef ZDL_HAVE_SIM

// Against zandrel-sim over real SSH, counting the pieces asked for.
class FileDownloadSim : public SimLink {
 protected:
  void SetUp() override {
    // The base class comes first, as joining needs its service running; the calls made through the
    // host need the membership in turn.
    SimLink::SetUp();
    joinApproved();
    host.root = root.path();
    host.call = [this](const std::string& op, const RawJson& a) {
      calls++;
      // The delete goes straight to the channel and not through host.call, so it isn't counted as
      // a piece. It runs before the piece with that number is asked for, counting from 1.
      if (calls == deleteAfter) (void)call("gs.files.delete", RawJson{Json{{"id", kSrv}, {"path", deletePath}}.dump()});
      return call(op, a);
    };
    host.progress = [this](const std::string& p, int pct) {
      std::lock_guard g(mu);
      progress.push_back(pct);
      EXPECT_EQ(p, lastPath);
    };
  }
  // Uploads `bytes` as path through gs.files.put, in pieces.
  void upload(const std::string& path, const std::string& bytes) {
    // Gives every upload its own id, 16 digits long for the first 90 uploads of a test.
    std::string id = "00112233445566" + std::to_string(10 + uploads++);
    for (long long off = 0;; off += kFilePiece) {
      // A file that fills its last piece exactly ends with that full piece, with no empty one
      // after it. An empty file still sends one empty piece marked as last.
      bool last = off + kFilePiece >= (long long)bytes.size();
      std::string piece = bytes.substr(size_t(std::min<long long>(off, bytes.size())), size_t(kFilePiece));
      Json p = {{"id", kSrv}, {"path", path}, {"upload", id}, {"offset", off}, {"data", base64Encode(piece)}, {"last", last}};
      auto r = call("gs.files.put", RawJson{p.dump()});
      // A failed ASSERT leaves this helper, not the test that called it.
      ASSERT_TRUE(r) << r.error();
      if (last) break;
    }
  }
  Result<std::string> download(const std::string& path) {
    // Must be set before the download starts, because the progress callback compares every path
    // with it.
    lastPath = path;
    calls = 0;
    progress.clear();
    return fileDownload(host, kSrv, path);
  }

  static constexpr const char* kSrv = "valheim-main";
  TempDir root;
  FileHost host;
  std::atomic<int> calls{0};
  int deleteAfter = -1;
  std::string deletePath;
  int uploads = 0;
  std::mutex mu;
  std::vector<int> progress;
  std::string lastPath;
};

TEST_F(FileDownloadSim, PieceBoundaries) {
  // The sizes lie around a piece of 524288 bytes. Percentages are rounded down: for 1048577 bytes,
  // one piece is 49.99 and gives 49, two give 99, and the single byte left over brings 100. At
  // 1048576 the known size ends the download after the second full piece, without asking for a
  // third.
  struct Case {
    long long size;
    int calls;
    std::vector<int> progress;
  } cases[] = {
      {0, 1, {100}},
      {1048576, 2, {50, 100}},
      {1048577, 3, {49, 99, 100}},
      {524287, 1, {100}},
  };
  for (auto& c : cases) {
    std::string bytes = sim::files::genBytes(3, c.size);
    std::string name = "b" + std::to_string(c.size) + ".bin";
    upload(name, bytes);
    auto r = download(name);
    ASSERT_TRUE(r) << c.size << ": " << r.error();
    EXPECT_EQ(*r, root / (std::string(kSrv) + "/" + name));
    EXPECT_EQ(calls, c.calls) << c.size;
    EXPECT_EQ(progress, c.progress) << c.size;
    EXPECT_EQ(slurp(*r), bytes) << c.size;
  }
  // The service does not tell this one's size: every piece goes on until a short one.
  auto r = download("logs/stream.log");
  ASSERT_TRUE(r) << r.error();
  // 1200000 bytes are two full pieces and a short one of 151424.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(slurp(*r), sim::files::genBytes(0, 1200000));
  EXPECT_EQ(listDir(root / kSrv).size(), 5u);  // no ".zdl-part" anywhere
}

TEST_F(FileDownloadSim, VanishingFileLeavesNeitherPartNorFile) {
  deleteAfter = 2;  // the file goes away before the second piece is asked for
  deletePath = "logs/archive/valheim-2026-11.log";
  auto r = download(deletePath);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.code(), "files.gone");
  EXPECT_EQ(r.error(), "Does not exist (any more) – please refresh");
  EXPECT_TRUE(listDir(root / kSrv).empty());
}

TEST_F(FileDownloadSim, OutsideThePathIsRefused) {
  auto r = download("../../etc/passwd");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.code(), "files.path");
  EXPECT_TRUE(listDir(root / kSrv).empty());
}

TEST_F(FileDownloadSim, TwoParallelDownloadsOfOneNameEndInTwoWholeFiles) {
  // The fixture's callback checks against lastPath, which is set by download(), and this test
  // doesn't go through it.
  host.progress = nullptr;
  const std::string path = "logs/archive/valheim-2026-11.log";
  Result<std::string> a = fail(""), b = fail("");
  std::thread t1([&] { a = fileDownload(host, kSrv, path); });
  std::thread t2([&] { b = fileDownload(host, kSrv, path); });
  t1.join();
  t2.join();
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  // Which thread gets the plain name is left open; they just must not share one.
  EXPECT_NE(*a, *b);
  // Three full pieces, so both downloads have time to overlap and would mix their bytes if they
  // shared a part file.
  const std::string want = sim::files::genBytes(0, 1572864);
  EXPECT_EQ(slurp(*a), want);
  EXPECT_EQ(slurp(*b), want);
  // A space sorts before a dot, so the numbered name comes first.
  EXPECT_EQ(listDir(root / kSrv), (std::vector<std::string>{"valheim-2026-11 (2).log", "valheim-2026-11.log"}));
}

#endif

}  // namespace
}  // namespace zdl::test
