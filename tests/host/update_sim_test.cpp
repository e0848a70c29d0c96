// The self-update against the simulated service over real SSH.
#include <gtest/gtest.h>

#include <filesystem>

#include "base.h"
#include "layout.h"
#include "simlink.h"
#include "update.h"

namespace zdl {
namespace fs = std::filesystem;

namespace {

std::string blob(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 2654435761u) >> 13);
  return s;
}

class UpdateSim : public test::SimLink {
 protected:
  void SetUp() override {
    test::SimLink::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(writeExecutable(base / "Zandrel", "old starter"));
    fs::create_directories(base / "App/0.15.0");
    published = pub / "Zandrel-App";
    ASSERT_TRUE(writeFileAtomic(published, build));
    svc->pieceBytes(1 << 20);
    ASSERT_TRUE(svc->publish(published, "0.16.0"));
  }
  // The installed layout below the test's base folder; the restart is only recorded.
  UpdateHost host() {
    UpdateHost h = updateHost([this](int p) {
      progress.push_back(p);
      if (onProgress) onProgress();
    });
    h.installed = [] { return true; };
    h.restart = [this](const std::string& exe) -> Status {
      restarts.push_back(exe);
      return {};
    };
    return h;
  }

  test::TempDir pub;
  std::string published;
  std::string build = blob((5 << 19) + 1234);  // two and a half pieces
  std::vector<int> progress;
  std::vector<std::string> restarts;
  std::function<void()> onProgress;
};

}  // namespace

// Locked, with an account: the update runs on the guest key, not the member's.
TEST_F(UpdateSim, LockedClientUpdatesWithTheGuestKey) {
  const std::string member = joinFresh().value("fingerprint", "");
  app->lock();
  ASSERT_FALSE(unlocked());

  auto info = app->updateInfo();
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(*info, (Json{{"mine", "0.15.0"}, {"version", "0.16.0"}, {"newer", true}, {"required", false}}));
  svc->requireUpdate(true);
  info = app->updateInfo();
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ((*info)["required"], true);

  auto st = updateRun(host());
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(test::slurp(base / "App/0.16.0/Zandrel-App"), build);
  EXPECT_EQ(progress, (std::vector<int>{39, 79, 100}));
  EXPECT_EQ(restarts, std::vector<std::string>{base / "Zandrel"});

  bool sawGet = false;
  for (const auto& s : svc->seen()) {
    if (s.command.rfind("client.", 0) != 0) continue;
    sawGet |= s.command == "client.get v=0.15.0";
    EXPECT_NE(s.fingerprint, member) << s.command;
  }
  EXPECT_TRUE(sawGet);
}

TEST_F(UpdateSim, StarterFromTheServiceReplacesTheOldOne) {
  const std::string starter = pub / "Zandrel";
  ASSERT_TRUE(writeFileAtomic(starter, "new starter"));
  ASSERT_TRUE(svc->publish(published, "0.16.0", starter));
  joinFresh();
  auto st = updateRun(host());
  ASSERT_TRUE(st) << st.error();
  EXPECT_EQ(test::slurp(base / "Zandrel"), "new starter");
  EXPECT_EQ(test::slurp(base / "Zandrel.old"), "old starter");
}

// The operator publishes another build while a member downloads: the
// download ends with the service's message and nothing is written.
TEST_F(UpdateSim, BuildChangingDuringTheDownload) {
  joinFresh();
  onProgress = [this] {
    if (progress.size() == 1) {
      ASSERT_TRUE(writeFileAtomic(published, blob(1000)));
    }
  };
  auto st = updateRun(host());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "A new version just arrived on the server – please update again");
  EXPECT_EQ(progress.size(), 1u);
  EXPECT_EQ(test::slurp(base / "Zandrel"), "old starter");
  EXPECT_FALSE(fs::exists(base / "App/0.16.0"));
  EXPECT_FALSE(fs::exists(base / "App/0.16.0.part"));
  EXPECT_TRUE(restarts.empty());
}

TEST_F(UpdateSim, NothingNewer) {
  joinFresh();
  app->lock();
  for (const char* v : {"0.15.0", "0.14.9", "0.15"}) {
    ASSERT_TRUE(svc->publish(published, v));
    auto info = app->updateInfo();
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ((*info)["newer"], false) << v;
    auto st = updateRun(host());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "No newer Zandrel on the server") << v;
  }
  EXPECT_EQ(test::slurp(base / "Zandrel"), "old starter");
  EXPECT_TRUE(restarts.empty());
}

}  // namespace zdl
