// The count of pieces under way follows the link a transfer sees.
#include <gtest/gtest.h>

#include "inflight.h"

namespace zdl {

namespace {

using std::chrono::milliseconds;

// Feeds `n` pieces of 1000 bytes, each taking `latency`, one arriving every
// `gap`; answers the window afterwards.
size_t after(size_t most, milliseconds latency, milliseconds gap, int n) {
  Inflight pace(1000, most);
  auto t = Inflight::Clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < n; ++i, t += gap) pace.arrived(t - latency, 1000, t);
  return pace.window();
}

}  // namespace

TEST(Inflight, GrowsWithRoundTripAndRateWithinTheCap) {
  struct Case {
    const char* what;
    size_t most;
    milliseconds latency, gap;
    size_t want;
  } cases[] = {
      // 100 pieces a second, 100 ms each: 10 under way fill the link; twice that, and one more.
      {"far and fast", 64, milliseconds(100), milliseconds(10), 21},
      {"far and fast, capped", 8, milliseconds(100), milliseconds(10), 8},
      // Each piece takes as long as the gap between them: one fills the link.
      {"one piece fills it", 64, milliseconds(100), milliseconds(100), 3},
      {"near and fast", 64, milliseconds(1), milliseconds(1), 3},
  };
  for (const auto& c : cases) EXPECT_EQ(after(c.most, c.latency, c.gap, 64), c.want) << c.what;
  EXPECT_EQ(Inflight(1000, 64).window(), 2u);  // before the first piece: one ahead
  EXPECT_EQ(Inflight(1000, 1).window(), 1u);
}

}  // namespace zdl
