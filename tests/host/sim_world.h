#pragma once
// The simulated service's world in process, without SSH, for the tests of
// its areas: the seeded demo community in a temporary folder, members with
// exactly the rights a test names, and operations through the same runner
// the SSH front uses. The link itself is tested over SSH (sim_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops.h"
#include "testutil.h"
#include "world.h"

namespace zdl::test {

class SimWorld {
 public:
  // big: the big community (zandrel-sim --big) instead of the demo's size.
  explicit SimWorld(bool big = false) {
    w.big = big;
    auto st = w.load(dir.path());
    if (!st) ADD_FAILURE() << st.error();
  }

  // An approved member with exactly these rights (a role of its own) on these
  // servers; answers who to call as.
  sim::Caller member(const std::vector<std::string>& perms, const std::vector<std::string>& servers) {
    std::string n = std::to_string(++made_);
    w.data["roles"].push_back({{"id", "r-test" + n}, {"name", "Test " + n}, {"perms", perms}});
    return add({{"role", "r-test" + n}, {"servers", servers}, {"manager", false}});
  }
  // An approved manager: every right on every server.
  sim::Caller manager() { return add({{"role", ""}, {"servers", Json::array()}, {"manager", true}}); }

  // The reply envelope of one operation, decoded.
  Json call(const sim::Caller& who, const std::string& op, const Json& params = nullptr) {
    std::string out = sim::runCommand(w, who, op, params.is_null() ? "" : params.dump(), false);
    return Json::parse(out);
  }
  // "ok" or the refusal code.
  std::string outcome(const sim::Caller& who, const std::string& op, const Json& params = nullptr) {
    Json r = call(who, op, params);
    return r["ok"] == true ? "ok" : r.value("error", "?");
  }

  TempDir dir;
  sim::World w;

 private:
  sim::Caller add(Json m) {
    std::string n = std::to_string(++made_);
    sim::Caller c;
    c.fingerprint = "SHA256:test-member-" + n;
    m["id"] = "m-test" + n;
    m["name"] = "Test " + n;
    m["fingerprint"] = c.fingerprint;
    m["state"] = "active";
    w.data["members"].push_back(m);
    return c;
  }
  int made_ = 0;
};

}  // namespace zdl::test
