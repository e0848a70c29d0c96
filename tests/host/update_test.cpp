#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>

#include "base64.h"
#include "conn.h"
#include "failrename.h"
#include "i18n.h"
#include "layout.h"
#include "testutil.h"
#include "update.h"

namespace zdl {
namespace fs = std::filesystem;

namespace {

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

void put(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(writeExecutable(path, bytes).ok()) << path;
}

std::string blob(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(seed + i * 7 + (i >> 8));
  return s;
}

// A service in memory that publishes `app` (and `starter`) as client.info and
// client.get do; the switches spoil one thing at a time.
struct FakeService {
  std::string version = "0.16.0";
  std::string app = blob(10000, 'a');
  std::string starter;
  size_t piece = 3000;
  bool newer = true;
  std::function<void(Json& info)> spoilInfo;                      // edits the record
  std::function<void(long long offset, Json& piece)> spoilPiece;  // edits one piece of the application
  std::string failStarterGet;                                     // the starter's pieces fail with this code
  std::vector<Json> gets;                                         // every client.get's parameters
  // The size of the piece at an offset, when it is not `piece`.
  std::function<size_t(long long offset)> pieceAt;
  std::mutex mu;  // pieces are asked for ahead, from several threads at once

  Result<RawJson> operator()(const std::string& op, const RawJson& args) {
    std::lock_guard lk(mu);
    if (op == "client.info") {
      Json info = {{"version", version}, {"size", (long long)app.size()}, {"sha256", sha256Hex(app)},
                   {"newer", newer},     {"required", false}};
      if (!starter.empty()) {
        info["starter"] = sha256Hex(starter);
        info["starterSize"] = (long long)starter.size();
      }
      if (spoilInfo) spoilInfo(info);
      return RawJson{info.dump()};
    }
    if (op != "client.get") return fail(errText("bad.request"));
    Json p = Json::parse(args.text);
    gets.push_back(p);
    const bool isStarter = p.value("what", "") == "starter";
    if (isStarter && !failStarterGet.empty()) return fail(errText(failStarterGet));
    const std::string& file = isStarter ? starter : app;
    const long long offset = p.at("offset").get<long long>();
    const std::string part = file.substr(std::min<size_t>(offset, file.size()), pieceAt ? pieceAt(offset) : piece);
    Json out = {{"data", base64Encode(part)}, {"next", offset + (long long)part.size()}};
    if (!isStarter && spoilPiece) spoilPiece(offset, out);
    return RawJson{out.dump()};
  }
};

// The program as the update sees it: one of the two layouts below a fresh
// base folder, and a restart that only records what it was asked to start.
struct Fixture {
  test::BaseDir base;
  FakeService svc;
  bool installed;
  std::vector<int> progress;
  std::vector<std::string> restarts;
  std::string exe;

  explicit Fixture(bool inst) : installed(inst) {
    setLangForTest();
    if (installed) {
      put(base / "Zandrel", "old starter");
      exe = base / "App/0.15.0/Zandrel-App";
    } else {
      exe = base / "zandrel";
    }
    put(exe, "running version");
  }
  static void setLangForTest() { (void)setLang("en"); }

  UpdateHost host() {
    UpdateHost h;
    h.call = [this](const std::string& op, const RawJson& args) { return svc(op, args); };
    h.progress = [this](int p) { progress.push_back(p); };
    h.installed = [this] { return installed; };
    h.executable = [this]() -> Result<std::string> { return exe; };
    h.restart = [this](const std::string& e) -> Status {
      restarts.push_back(e);
      return {};
    };
    return h;
  }
  Status run() { return updateRun(host()); }

  // Everything below the base folder but the settings file.
  std::set<std::string> files() {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(base.path()))
      if (e.path().filename() != "settings.json" && e.path().filename() != "data")
        out.insert(fs::relative(e.path(), base.path()).string());
    return out;
  }
};

const char* kDamaged = "The update arrived damaged – please try again";
const char* kLoadError = "Error loading the update";

}  // namespace

TEST(Update, DamagedOrBrokenDownloadsWriteNothing) {
  struct Case {
    const char* what;
    std::function<void(FakeService&)> spoil;
    std::string want;
  } cases[] = {
      {"size smaller than the file", [](FakeService& s) { s.spoilInfo = [](Json& i) { i["size"] = i["size"].get<long long>() - 1; }; }, kDamaged},
      {"checksum differs", [](FakeService& s) { s.spoilInfo = [](Json& i) { i["sha256"] = std::string(64, '0'); }; }, kDamaged},
      {"checksum in upper case",
       [](FakeService& s) {
         s.spoilInfo = [](Json& i) {
           std::string h = i["sha256"];
           for (auto& c : h) c = char(std::toupper(static_cast<unsigned char>(c)));
           i["sha256"] = h;
         };
       },
       kDamaged},
      {"a piece changed on the way",
       [](FakeService& s) {
         s.spoilPiece = [&s](long long off, Json& p) {
           if (off == 0) p["data"] = base64Encode("X" + s.app.substr(1, s.piece - 1));
         };
       },
       kDamaged},
      {"next does not advance", [](FakeService& s) { s.spoilPiece = [](long long off, Json& p) { if (off > 0) p["next"] = off; }; }, kLoadError},
      {"next goes back", [](FakeService& s) { s.spoilPiece = [](long long off, Json& p) { if (off > 0) p["next"] = off - 1; }; }, kLoadError},
      {"data is no base64", [](FakeService& s) { s.spoilPiece = [](long long, Json& p) { p["data"] = "not*base64"; }; }, kLoadError},
      {"data missing", [](FakeService& s) { s.spoilPiece = [](long long, Json& p) { p.erase("data"); }; }, kLoadError},
      {"next is text", [](FakeService& s) { s.spoilPiece = [](long long, Json& p) { p["next"] = "3000"; }; }, kLoadError},
      {"nothing newer", [](FakeService& s) { s.newer = false; }, "No newer Zandrel on the server"},
      {"newer but no version", [](FakeService& s) { s.version = ""; }, "No newer Zandrel on the server"},
  };
  for (bool installed : {true, false}) {
    for (const auto& c : cases) {
      Fixture f(installed);
      c.spoil(f.svc);
      const auto before = f.files();
      auto st = f.run();
      ASSERT_FALSE(st.ok()) << c.what;
      EXPECT_EQ(st.error(), c.want) << c.what << (installed ? " (installed)" : " (single file)");
      EXPECT_EQ(f.files(), before) << c.what;
      EXPECT_TRUE(f.restarts.empty()) << c.what;
    }
  }
}

TEST(Update, InstalledLayoutWritesTheVersionAndRestartsTheStarter) {
  Fixture f(true);
  ASSERT_TRUE(f.run().ok());
  EXPECT_EQ(test::slurp(f.base / "App/0.16.0/Zandrel-App"), f.svc.app);
  EXPECT_FALSE(fs::exists(f.base / "App/0.16.0.part"));
  EXPECT_EQ(test::slurp(f.base / "Zandrel"), "old starter");  // none published: untouched
  EXPECT_EQ(f.restarts, std::vector<std::string>{f.base / "Zandrel"});
  EXPECT_EQ(f.progress, (std::vector<int>{30, 60, 90, 100}));  // once per piece, whole percent
}

// The pieces after the first are asked for ahead on the guess that their
// size repeats; whatever the service does with the size, the bytes, the
// progress (once per piece) and the checks are those of one piece at a time.
TEST(Update, PiecesAskedAheadFollowTheServicesSizes) {
  struct Case {
    const char* what;
    std::function<size_t(long long)> pieceAt;
    std::vector<int> progress;
    bool onlyNeeded;  // no piece asked for that was not used
  } cases[] = {
      {"the same size throughout", nullptr, {30, 60, 90, 100}, true},
      {"smaller from the third piece", [](long long off) -> size_t { return off < 6000 ? 3000 : 1000; },
       {30, 60, 70, 80, 90, 100}, false},
      {"larger from the second piece", [](long long off) -> size_t { return off < 3000 ? 3000 : 4000; },
       {30, 70, 100}, false},
      {"a short piece in the middle", [](long long off) -> size_t { return off == 3000 ? 10 : 3000; },
       {30, 30, 60, 90, 100}, false},
  };
  for (const auto& c : cases) {
    Fixture f(true);
    f.svc.pieceAt = c.pieceAt;
    ASSERT_TRUE(f.run().ok()) << c.what;
    EXPECT_EQ(test::slurp(f.base / "App/0.16.0/Zandrel-App"), f.svc.app) << c.what;
    EXPECT_EQ(f.progress, c.progress) << c.what;
    if (c.onlyNeeded) {
      std::vector<long long> offsets;
      for (const auto& g : f.svc.gets) offsets.push_back(g.at("offset").get<long long>());
      std::sort(offsets.begin(), offsets.end());
      EXPECT_EQ(offsets, (std::vector<long long>{0, 3000, 6000, 9000})) << c.what;
    }
  }
}

TEST(Update, StarterIsReplacedOnlyWhenItDiffers) {
  struct Case {
    const char* what;
    std::string published;    // "" publishes none
    std::string failGet;      // the starter's pieces fail with this code
    bool spoilSum;            // the published checksum does not fit the bytes
    std::string want;         // the starter afterwards
    bool fetched;             // starter pieces were asked for
  } cases[] = {
      {"a new starter", "new starter", "", false, "new starter", true},
      {"the same starter", "old starter", "", false, "old starter", false},
      {"none published", "", "", false, "old starter", false},
      {"its fetch fails", "new starter", "client.changed", false, "old starter", true},
      {"its checksum differs", "new starter", "", true, "old starter", true},
  };
  for (const auto& c : cases) {
    Fixture f(true);
    f.svc.starter = c.published;
    f.svc.failStarterGet = c.failGet;
    if (c.spoilSum) f.svc.spoilInfo = [](Json& i) { i["starter"] = std::string(64, 'f'); };
    ASSERT_TRUE(f.run().ok()) << c.what;  // a starter problem never stops the update
    EXPECT_EQ(test::slurp(f.base / "Zandrel"), c.want) << c.what;
    EXPECT_EQ(test::slurp(f.base / "App/0.16.0/Zandrel-App"), f.svc.app) << c.what;
    bool fetched = false;
    for (const auto& g : f.svc.gets) fetched |= g.value("what", "") == "starter";
    EXPECT_EQ(fetched, c.fetched) << c.what;
    EXPECT_EQ(f.restarts.size(), 1u) << c.what;
  }
  Fixture f(true);  // starterSize 0: the starter is never touched
  f.svc.starter = "new starter";
  f.svc.spoilInfo = [](Json& i) { i["starterSize"] = 0; };
  ASSERT_TRUE(f.run().ok());
  EXPECT_EQ(test::slurp(f.base / "Zandrel"), "old starter");
}

TEST(Update, SingleFileLayoutReplacesTheExecutableKeepingOld) {
  Fixture f(false);
  put(f.exe + ".old", "leftover");
  ASSERT_TRUE(f.run().ok());
  EXPECT_EQ(test::slurp(f.exe), f.svc.app);
  EXPECT_EQ(test::slurp(f.exe + ".old"), "running version");
  EXPECT_FALSE(fs::exists(f.exe + ".new"));
  EXPECT_EQ(f.restarts, std::vector<std::string>{f.exe});
  EXPECT_FALSE(fs::exists(f.base / "App"));
}

TEST(Update, FailedStepsKeepTheRunningProgram) {
  {  // the version folder cannot be made
    Fixture f(true);
    fs::remove_all(f.base / "App");
    put(f.base / "App", "a file in the way");
    auto st = f.run();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().rfind("The update cannot be saved: ", 0), 0u) << st.error();
    EXPECT_TRUE(f.restarts.empty());
  }
  {  // a version text that would leave "App" is refused before any piece is fetched
    Fixture f(true);
    f.svc.version = "../../escape";
    auto st = f.run();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().rfind("The update cannot be saved: ", 0), 0u) << st.error();
    EXPECT_TRUE(f.svc.gets.empty());
    EXPECT_FALSE(fs::exists(f.base.path() + "/../escape"));
  }
  {  // nothing can be written next to the executable
    Fixture f(false);
    fs::create_directories(f.exe + ".new/in-the-way");
    auto st = f.run();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().rfind("Cannot write next to the EXE: ", 0), 0u) << st.error();
    EXPECT_EQ(test::slurp(f.exe), "running version");
  }
  {  // the new executable cannot take the name: the old one is put back
    Fixture f(false);
    test::FailRenameOf failing(f.exe + ".new");
    auto st = f.run();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(test::slurp(f.exe), "running version");
    EXPECT_TRUE(f.restarts.empty());
  }
  {  // a failed call ends the update with the channel's message
    Fixture f(true);
    auto h = f.host();
    h.call = [&f](const std::string& op, const RawJson& args) -> Result<RawJson> {
      if (op == "client.get" && Json::parse(args.text).at("offset").get<long long>() > 0)
        return fail(errText("client.changed"));
      return f.svc(op, args);
    };
    auto st = updateRun(h);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "A new version just arrived on the server – please update again");
    EXPECT_EQ(entries(f.base / "App"), std::set<std::string>{"0.15.0"});
  }
  {  // the build changed under the download, and a piece asked for ahead saw it first
    Fixture f(true);
    auto h = f.host();
    h.call = [&f](const std::string& op, const RawJson& args) -> Result<RawJson> {
      const long long off = op == "client.get" ? Json::parse(args.text).at("offset").get<long long>() : 0;
      if (off == 3000) return fail(errText("bad.request"), "bad.request");
      if (off > 3000) return fail(errText("client.changed"), "client.changed");
      return f.svc(op, args);
    };
    auto st = updateRun(h);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "A new version just arrived on the server – please update again");
  }
}

TEST(Update, InfoForThePage) {
  struct Case {
    const char* what;
    std::function<void(FakeService&)> setUp;
    bool unknownOp;
    Json want;
  } cases[] = {
      {"newer", [](FakeService&) {}, false,
       {{"mine", "0.15.0"}, {"version", "0.16.0"}, {"newer", true}, {"required", false}}},
      {"required", [](FakeService& s) { s.spoilInfo = [](Json& i) { i["required"] = true; }; }, false,
       {{"mine", "0.15.0"}, {"version", "0.16.0"}, {"newer", true}, {"required", true}}},
      {"newer without version", [](FakeService& s) { s.version = ""; }, false,
       {{"mine", "0.15.0"}, {"version", ""}, {"newer", false}, {"required", false}}},
      {"service without the operation", [](FakeService&) {}, true,
       {{"mine", "0.15.0"}, {"version", ""}, {"newer", false}, {"required", false}}},
  };
  for (const auto& c : cases) {
    Fixture f(true);
    c.setUp(f.svc);
    auto h = f.host();
    if (c.unknownOp) h.call = [](const std::string&, const RawJson&) -> Result<RawJson> { return fail(errText("bad.request")); };
    auto r = updateInfo(h);
    ASSERT_TRUE(r.ok()) << c.what;
    EXPECT_EQ(*r, c.want) << c.what;
  }
  Fixture f(true);  // any other failure is the page's to show
  auto h = f.host();
  h.call = [](const std::string&, const RawJson&) -> Result<RawJson> { return fail("Lost the connection to the server"); };
  auto r = updateInfo(h);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Lost the connection to the server");
}

}  // namespace zdl
