#pragma once
// A simulated service on a free port and a fresh base folder for each test,
// with the process-wide link state (key, connections, suffix fallback) reset
// around it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account.h"
#include "app.h"
#include "conn.h"
#include "i18n.h"
#include "sim.h"
#include "testutil.h"

namespace zdl::test {

// The member-facing failures of calls, in English, as the link tests expect them.
inline const std::string kLocked = "Locked – please enter your password";
inline const std::string kLost = "Lost the connection to the server";

class SimLink : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    ASSERT_TRUE(setLang("en"));
    sim::Options o;
    o.stateDir = state.path();
    auto s = sim::Sim::start(o);
    ASSERT_TRUE(s) << s.error();
    svc = std::move(*s);
    app = newApp(nullptr);
  }
  void TearDown() override {
    reset();
    svc.reset();
  }
  static void reset() {
    clearSigner();
    disconnect();
    oldCV = false;
  }

  // Joins with a fresh invitation; the member is unlocked and waiting.
  Json joinFresh(const std::string& password = "correct horse") {
    auto inv = svc->invite();
    EXPECT_TRUE(inv) << inv.error();
    if (!inv) return {};
    auto rec = app->join(inv->text, password, password);
    EXPECT_TRUE(rec) << rec.error();
    return rec ? *rec : Json();
  }
  // Joins and has the operator approve the key.
  std::string joinApproved() {
    Json rec = joinFresh();
    std::string fp = rec.value("fingerprint", "");
    EXPECT_TRUE(svc->approve(fp));
    return fp;
  }
  size_t seenCount() const { return svc->seen().size(); }

  BaseDir base;
  TempDir state;
  std::unique_ptr<sim::Sim> svc;
  App* app = nullptr;  // lives as long as the process, like the real one
};

}  // namespace zdl::test
