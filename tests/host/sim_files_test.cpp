// The simulated service's server files: confinement of paths, every refusal
// of the file operations, pieces of downloads and uploads, the cut listing
// and the log that grows while the server runs.
#ifdef ZDL_HAVE_SIM
#include <gtest/gtest.h>

#include "areas.h"
#include "base64.h"
#include "sim_world.h"

namespace zdl::test {
namespace {

// The tests run the file operations against the simulated folder trees of several servers.
// FilesWorld supplies a caller who may change files, one who may only read them, and helpers that
// unpack replies. Refusals are checked through outcome, which yields the code, and successes
// through data, which reports a failure when the reply is not ok. Each test has its own world, but
// within a test the order counts, because later steps build on the files, links and uploads left
// by earlier ones.
const std::vector<std::string> kSee = {"see.files"};
const std::vector<std::string> kDo = {"see.files", "do.files"};

// The callers are made by member initialisers, which run after the SimWorld base is complete, so
// member can already be used. The writer also gets palworld, whose machine is off, so that a
// request there fails for that reason and not for missing access.
struct FilesWorld : SimWorld {
  sim::Caller writer = member(kDo, {"valheim-main", "sdtd-horde", "palworld"});
  sim::Caller reader = member(kSee, {"valheim-main"});

  Json data(const sim::Caller& who, const std::string& op, const Json& p) {
    Json r = call(who, op, p);
    // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns Json. After a refusal the test goes on with whatever data the reply
    // holds, or null.
    EXPECT_EQ(r["ok"], true) << op << " " << p.dump() << " → " << r.dump();
    return r.value("data", Json());
  }
  // Lists as the writer, so it works only for servers that caller may reach.
  std::vector<std::string> names(const std::string& server, const std::string& path) {
    std::vector<std::string> out;
    Json list = data(writer, "gs.files.list", {{"id", server}, {"path", path}});
    for (auto& e : list["entries"]) out.push_back(e["name"]);
    return out;
  }
  bool listed(const std::string& server, const std::string& path, const std::string& name) {
    auto n = names(server, path);
    return std::find(n.begin(), n.end(), name) != n.end();
  }
};

TEST(SimFiles, EveryRefusalWhereItBelongs) {
  FilesWorld f;
  const std::string v = "valheim-main";
  // Paths are confined after following steps and links: "logs/../.." ends one level above the root
  // and is refused like "..", and so is a write through a link that leads outside. For a rename,
  // ".." is a bad name, while "logs/README.md" is a path problem because it leaves the folder.
  struct Case {
    const char* what;
    std::string op;
    Json params;
    std::string code;
  } cases[] = {
      {"parent step", "gs.files.list", {{"id", v}, {"path", ".."}}, "files.path"},
      {"parent step inside", "gs.files.list", {{"id", v}, {"path", "logs/../.."}}, "files.path"},
      {"absolute", "gs.files.read", {{"id", v}, {"path", "/etc/passwd"}}, "files.path"},
      {"backslash", "gs.files.read", {{"id", v}, {"path", "..\\x"}}, "files.path"},
      {"drive", "gs.files.list", {{"id", v}, {"path", "C:/Windows"}}, "files.path"},
      {"link leading outside", "gs.files.list", {{"id", v}, {"path", "worlds_local/outside"}}, "files.path"},
      {"write through an outside link", "gs.files.write", {{"id", v}, {"path", "worlds_local/outside/x"}, {"text", ""}}, "files.path"},
      {"missing", "gs.files.read", {{"id", v}, {"path", "nope.txt"}}, "files.gone"},
      {"list a file", "gs.files.list", {{"id", v}, {"path", "README.md"}}, "files.not_dir"},
      {"read a folder", "gs.files.read", {{"id", v}, {"path", "logs"}}, "files.not_file"},
      {"get a folder", "gs.files.get", {{"id", v}, {"path", "logs"}, {"offset", 0}}, "files.not_file"},
      {"read over 1 MiB", "gs.files.read", {{"id", v}, {"path", "logs/archive/valheim-2026-11.log"}}, "files.too_big"},
      {"read binary", "gs.files.read", {{"id", v}, {"path", "worlds_local/Nordwacht.fwl"}}, "files.binary"},
      {"mkdir existing", "gs.files.mkdir", {{"id", v}, {"path", "logs"}}, "files.exists"},
      {"mkdir in a missing folder", "gs.files.mkdir", {{"id", v}, {"path", "a/b"}}, "files.gone"},
      {"write over a folder", "gs.files.write", {{"id", v}, {"path", "logs"}, {"text", "x"}}, "files.is_dir"},
      {"delete the root", "gs.files.delete", {{"id", v}, {"path", ""}}, "files.root"},
      {"name too long", "gs.files.mkdir", {{"id", v}, {"path", std::string(201, 'x')}}, "files.name"},
      {"rename onto an existing", "gs.files.rename", {{"id", v}, {"path", "README.md"}, {"to", "adminlist.txt"}}, "files.exists"},
      {"rename into another folder", "gs.files.rename", {{"id", v}, {"path", "README.md"}, {"to", "logs/README.md"}}, "files.path"},
      {"rename to a bad name", "gs.files.rename", {{"id", v}, {"path", "README.md"}, {"to", ".."}}, "files.name"},
      {"machine off", "gs.files.list", {{"id", "palworld"}, {"path", ""}}, "files.vm_off"},
      {"negative offset", "gs.files.get", {{"id", v}, {"path", "README.md"}, {"offset", -1}}, "bad.request"},
      {"upload id not hex", "gs.files.put", {{"id", v}, {"path", "x"}, {"upload", "XYZ"}, {"offset", 0}, {"data", ""}, {"last", true}}, "bad.request"},
      {"upload data not base64", "gs.files.put", {{"id", v}, {"path", "x"}, {"upload", "00000000000000ab"}, {"offset", 0}, {"data", "@@@@"}, {"last", true}}, "bad.request"},
      {"upload data not text", "gs.files.put", {{"id", v}, {"path", "x"}, {"upload", "00000000000000ac"}, {"offset", 0}, {"data", 5}, {"last", true}}, "bad.request"},
  };
  // The rows share one world, so a refused request must leave no trace that a later row would trip
  // over.
  for (auto& c : cases) EXPECT_EQ(f.outcome(f.writer, c.op, c.params), c.code) << c.what;

  // Set directly in the server's stored data, and on a server that no row above uses.
  f.w.area("files", "sdtd-horde")["notInstalled"] = true;
  EXPECT_EQ(f.outcome(f.writer, "gs.files.list", {{"id", "sdtd-horde"}, {"path", ""}}), "files.not_installed");
}

TEST(SimFiles, RightsPerOperation) {
  FilesWorld f;
  const Json at = {{"id", "valheim-main"}, {"path", "README.md"}};
  sim::Caller none = f.member({"see.live"}, {"valheim-main"});
  EXPECT_EQ(f.outcome(f.reader, "gs.files.read", at), "ok");
  EXPECT_EQ(f.outcome(f.reader, "gs.files.get", {{"id", "valheim-main"}, {"path", "README.md"}, {"offset", 0}}), "ok");
  EXPECT_EQ(f.outcome(none, "gs.files.list", {{"id", "valheim-main"}, {"path", ""}}), "agent.denied");
  // All five operations get the same parameters, which are incomplete for an upload: it has
  // neither an id nor an offset. The expected code is still agent.denied, so the right must be
  // checked before the parameters.
  for (const char* op : {"gs.files.write", "gs.files.mkdir", "gs.files.delete", "gs.files.rename", "gs.files.put"})
    EXPECT_EQ(f.outcome(f.reader, op, {{"id", "valheim-main"}, {"path", "x"}, {"text", ""}, {"to", "y"}}), "agent.denied") << op;
}

TEST(SimFiles, ListingFollowsInsideLinksAndIsCut) {
  FilesWorld f;
  Json root = f.data(f.writer, "gs.files.list", {{"id", "valheim-main"}, {"path", ""}});
  EXPECT_EQ(root["path"], "");
  EXPECT_EQ(root["full"], false);
  // The first entry that is not a folder sets fileSeen; a folder after it clears dirsFirst. Files
  // and folders may otherwise come in any order.
  bool sawLink = false, dirsFirst = true, fileSeen = false;
  for (auto& e : root["entries"]) {
    if (e["name"] == "plugins") {
      sawLink = true;
      EXPECT_EQ(e["link"], true);
      // A link to a folder counts as a folder as well, so it has to stand among them.
      EXPECT_EQ(e["dir"], true);
    }
    if (e["dir"] == false) fileSeen = true;
    else if (fileSeen) dirsFirst = false;
  }
  EXPECT_TRUE(sawLink);
  EXPECT_TRUE(dirsFirst);
  // Through the link, and with doubled and trailing separators named as the service names it.
  Json via = f.data(f.writer, "gs.files.list", {{"id", "valheim-main"}, {"path", "plugins//"}});
  EXPECT_EQ(via["path"], "plugins");
  EXPECT_EQ(via["entries"].size(), 2u);

  Json big = f.data(f.writer, "gs.files.list", {{"id", "sdtd-horde"}, {"path", "Saves/RWG/Nordlicht2026/Region"}});
  // The reply stops at 3000 entries, and full tells the caller that the list was cut; the short
  // root listing above has it false.
  EXPECT_EQ(big["entries"].size(), 3000u);
  EXPECT_EQ(big["full"], true);
}

TEST(SimFiles, DownloadPiecesBySizeAndUnknownSize) {
  FilesWorld f;
  auto get = [&](const std::string& path, long long off) {
    return f.data(f.reader, "gs.files.get", {{"id", "valheim-main"}, {"path", path}, {"offset", off}});
  };
  Json a = get("logs/archive/valheim-2026-11.log", 0);
  // This is 3 * 524288 bytes, so the first piece covers a third of the file.
  EXPECT_EQ(a["size"], 1572864);
  auto bytes = base64Decode(a["data"].get<std::string>());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, sim::files::genBytes(0, 524288));
  // Starting 10 bytes before the end gives a piece of just those 10 bytes, not one filled up to
  // the full length.
  Json b = get("logs/archive/valheim-2026-11.log", 1572864 - 10);
  EXPECT_EQ(*base64Decode(b["data"].get<std::string>()), sim::files::genBytes(1572864 - 10, 10));
  // An offset exactly at the end is a valid request and brings an empty piece, not a refusal.
  EXPECT_EQ(get("logs/archive/valheim-2026-11.log", 1572864)["data"], "");
  Json u = get("logs/stream.log", 0);
  // A size of 0 here means unknown, not empty: the same reply carries a full piece of 524288
  // bytes.
  EXPECT_EQ(u["size"], 0);
  EXPECT_EQ(base64Decode(u["data"].get<std::string>())->size(), 524288u);
  // A text file's bytes as stored, CRLF included.
  Json x = f.data(f.writer, "gs.files.get", {{"id", "sdtd-horde"}, {"path", "serverconfig.xml"}, {"offset", 0}});
  EXPECT_NE(base64Decode(x["data"].get<std::string>())->find("\r\n"), std::string::npos);
  // A piece's reply is written as the plain JSON writer writes every other.
  for (long long off : {0LL, 1572864LL - 10, 1572864LL}) {
    Json p = {{"id", "valheim-main"}, {"path", "logs/archive/valheim-2026-11.log"}, {"offset", off}};
    const std::string text = sim::runCommand(f.w, f.reader, "gs.files.get", p.dump(), false);
    // Parsing and writing the text again must give the same bytes, including key order, spacing
    // and the final line break. The three offsets cover a full, a short and an empty piece.
    EXPECT_EQ(text, Json::parse(text).dump() + "\n") << off;
  }
}

TEST(SimFiles, UploadIsWrittenOnlyWithItsLastPiece) {
  FilesWorld f;
  const std::string id = "0123456789abcdef";
  std::string one(524288, 'a'), two = "tail";
  auto put = [&](const std::string& path, long long off, const std::string& bytes, bool last, const std::string& up) {
    return f.outcome(f.writer, "gs.files.put",
                     {{"id", "valheim-main"}, {"path", path}, {"upload", up}, {"offset", off}, {"data", base64Encode(bytes)}, {"last", last}});
  };
  EXPECT_EQ(put("new.bin", 0, one, false, id), "ok");
  // The first piece was accepted without being the last, so the file must not be visible yet.
  EXPECT_FALSE(f.listed("valheim-main", "", "new.bin"));
  EXPECT_EQ(put("new.bin", 10, two, true, id), "bad.request");  // not where the upload stands
  EXPECT_EQ(put("other.bin", 524288, two, true, id), "bad.request");  // another file under the same id
  // Both refusals above must leave the upload as it stood, at 524288 bytes, or this piece would no
  // longer fit.
  EXPECT_EQ(put("new.bin", 524288, two, true, id), "ok");
  Json got = f.data(f.writer, "gs.files.get", {{"id", "valheim-main"}, {"path", "new.bin"}, {"offset", 524288}});
  // The first piece of 524288 bytes plus the 4 of "tail".
  EXPECT_EQ(got["size"], 524292);
  EXPECT_EQ(*base64Decode(got["data"].get<std::string>()), "tail");

  // A single empty piece marked as the last is a complete upload and creates an empty file.
  EXPECT_EQ(put("empty.txt", 0, "", true, "fedcba9876543210"), "ok");
  EXPECT_EQ(f.data(f.writer, "gs.files.read", {{"id", "valheim-main"}, {"path", "empty.txt"}})["text"], "");
  EXPECT_EQ(put("logs", 0, "x", true, "00000000000000aa"), "files.is_dir");
}

TEST(SimFiles, ChangesShowInTheListing) {
  FilesWorld f;
  const std::string v = "valheim-main";
  EXPECT_EQ(f.outcome(f.writer, "gs.files.mkdir", {{"id", v}, {"path", "neu"}}), "ok");
  EXPECT_EQ(f.outcome(f.writer, "gs.files.write", {{"id", v}, {"path", "neu/a.cfg"}, {"text", "x=1\r\ny=2\r\n"}}), "ok");
  EXPECT_EQ(f.data(f.writer, "gs.files.read", {{"id", v}, {"path", "neu/a.cfg"}})["text"], "x=1\r\ny=2\r\n");
  // The new name is given as a path from the server's root, in the same folder as the old one.
  EXPECT_EQ(f.outcome(f.writer, "gs.files.rename", {{"id", v}, {"path", "neu/a.cfg"}, {"to", "neu/b.cfg"}}), "ok");
  EXPECT_EQ(f.names(v, "neu"), std::vector<std::string>{"b.cfg"});
  // Writing through a link inside the folder changes its target.
  EXPECT_EQ(f.outcome(f.writer, "gs.files.write", {{"id", v}, {"path", "plugins/x.txt"}, {"text", "via"}}), "ok");
  EXPECT_TRUE(f.listed(v, "BepInEx/plugins", "x.txt"));
  // Deleting a link takes the link only.
  EXPECT_EQ(f.outcome(f.writer, "gs.files.delete", {{"id", v}, {"path", "plugins"}}), "ok");
  // The file written through the link must still be in the target folder once the link is gone.
  EXPECT_TRUE(f.listed(v, "BepInEx/plugins", "x.txt"));
  // The folder still holds b.cfg, so a delete takes a folder together with its contents.
  EXPECT_EQ(f.outcome(f.writer, "gs.files.delete", {{"id", v}, {"path", "neu"}}), "ok");
  EXPECT_FALSE(f.listed(v, "", "neu"));
}

TEST(SimFiles, RunningServerLogGrows) {
  FilesWorld f;
  auto size = [&] {
    Json list = f.data(f.writer, "gs.files.list", {{"id", "valheim-main"}, {"path", "logs"}});
    for (auto& e : list["entries"])
      if (e["name"] == "latest.log") return e["size"].get<long long>();
    // The LL suffix gives both returns the same type, which the lambda's deduced return type
    // requires. If the log is missing both times, -1 is not greater than -1 and the test fails.
    return -1LL;
  };
  long long before = size();
  // Advances the simulated files directly, so the test does not have to wait for the log to grow.
  sim::tickFiles(f.w, 400);
  EXPECT_GT(size(), before);
}

}  // namespace
}  // namespace zdl::test
#endif
