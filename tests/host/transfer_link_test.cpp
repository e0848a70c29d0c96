// Transfers over a link like a member's: a relay between this client and the
// service holds every byte 25 ms each way and passes at most 100 Mbit/s.
// Not timed (the speeds are the benchmarks'): the bytes of an upload, a
// download and the update arrive whole and in order, with the progress the
// member sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base.h"
#include "base64.h"
#include "files.h"
#include "layout.h"
#include "relay.h"
#include "simlink.h"
#include "update.h"

namespace zdl {
namespace fs = std::filesystem;

namespace {

std::string noise(size_t n, uint64_t seed) {
  std::string s(n, '\0');
  std::mt19937_64 rng(seed);
  for (size_t i = 0; i < n; i += 8) {
    uint64_t v = rng();
    for (size_t k = 0; k < 8 && i + k < n; ++k) s[i + k] = char(v >> (8 * k));
  }
  return s;
}

class TransferLink : public test::SimLink {
 protected:
  void SetUp() override {
    test::SimLink::SetUp();
    if (HasFatalFailure()) return;
    joinApproved();
    relay = test::Relay::start(svc->port(), test::LinkShape{});
    ASSERT_TRUE(relay);
    // From now on every call goes through the relay.
    auto acc = loadAccount();
    ASSERT_TRUE(acc.exists);
    acc.account.port = relay->port();
    ASSERT_TRUE(saveAccount(acc.account));
    disconnect();
  }
  void TearDown() override {
    test::SimLink::TearDown();
    relay.reset();
  }

  std::unique_ptr<test::Relay> relay;
};

// Each percentage pushed once per piece, never going back, ending at 100.
void expectProgress(const std::vector<int>& seen, size_t pieces) {
  EXPECT_EQ(seen.size(), pieces);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  if (!seen.empty()) {
    EXPECT_EQ(seen.back(), 100);
  }
}

}  // namespace

// A file goes up in the page's pieces, one after the other, and comes back
// down with the download's pieces under way side by side.
TEST_F(TransferLink, UploadedFileComesBackWhole) {
  const std::string server = "valheim-main", path = "link-test.bin";
  const std::string bytes = noise(6 * kFilePiece + 12345, 31);
  for (size_t off = 0;; off += size_t(kFilePiece)) {
    const bool last = off + size_t(kFilePiece) >= bytes.size();
    Json p = {{"id", server}, {"path", path}, {"upload", "00112233aabbccdd"}, {"offset", off},
              {"data", base64Encode(std::string_view(bytes).substr(off, size_t(kFilePiece)))}, {"last", last}};
    auto r = call("gs.files.put", RawJson{p.dump()});
    ASSERT_TRUE(r) << "piece at " << off << ": " << r.error();
    if (last) break;
  }
  EXPECT_GT(relay->bytesUp(), bytes.size() * 4 / 3);

  std::vector<int> progress;
  FileHost h = fileHost([&](const std::string& p, int pct) {
    EXPECT_EQ(p, path);
    progress.push_back(pct);
  });
  h.root = base.path() + "/downloads";
  const uint64_t downBefore = relay->bytesDown();
  auto saved = fileDownload(h, server, path);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(test::slurp(*saved), bytes);
  EXPECT_FALSE(fs::exists(*saved + ".zdl-part"));
  expectProgress(progress, 7);
  EXPECT_GT(relay->bytesDown() - downBefore, bytes.size() * 4 / 3);
}

// The update's pieces are asked for ahead; the file is checked whole.
TEST_F(TransferLink, UpdateArrivesWhole) {
  const std::string build = noise((5 << 20) + 777, 32);
  test::TempDir pub;
  const std::string published = pub / "Zandrel-App";
  ASSERT_TRUE(writeFileAtomic(published, build));
  svc->pieceBytes(1 << 20);
  ASSERT_TRUE(svc->publish(published, "0.16.0"));

  std::vector<int> progress;
  UpdateHost h = updateHost([&](int p) { progress.push_back(p); });
  auto infoText = h.call("client.info", {});
  ASSERT_TRUE(infoText) << infoText.error();
  const UpdInfo info = parseUpdInfo(Json::parse(infoText->text));
  ASSERT_EQ(info.size, (long long)build.size());
  auto got = downloadUpdate(h, info);
  ASSERT_TRUE(got) << got.error();
  EXPECT_TRUE(*got == build);
  expectProgress(progress, 6);
  EXPECT_EQ(progress, (std::vector<int>{19, 39, 59, 79, 99, 100}));
  EXPECT_GT(relay->bytesDown(), build.size() * 4 / 3);
}

}  // namespace zdl
