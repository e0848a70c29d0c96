// The operator's crash and halt commands of zandrel-sim: a server crashes or
// stops without a job, as the desktop notifications need to be shown.
#ifdef ZDL_HAVE_SIM
#include <gtest/gtest.h>

#include "sim.h"
#include "sim_world.h"

namespace zdl::test {

TEST(SimNotify, CrashAndHaltChangeAServerWithoutAJob) {
  struct Case {
    const char* line;
    const char* id;
    const char* state;
  } cases[] = {
      {"crash valheim-main", "valheim-main", "crashing"},
      {"halt sdtd-horde", "sdtd-horde", "stopped"},
      {"crash enshrouded", "enshrouded", "crashing"},
  };
  SimWorld s;
  ASSERT_TRUE(s.w.save().ok());
  for (const auto& c : cases) {
    auto out = sim::controlCommand(s.dir.path(), c.line);
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(*out, std::string(c.id) + " is " + c.state + "\n");
    sim::World w;
    ASSERT_TRUE(w.load(s.dir.path()).ok());
    const Json* g = w.server(c.id);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->value("state", ""), c.state) << c.line;
    EXPECT_FALSE(w.busy(c.id)) << c.line;
    EXPECT_FALSE((*g)["sim"].contains("live")) << c.line << ": no load figures after it ended";
  }
  auto out = sim::controlCommand(s.dir.path(), "crash nowhere");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, "no such server: nowhere\n");
}

}  // namespace zdl::test
#endif
