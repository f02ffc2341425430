#include "pc/host/machine_clock.h"

#include <gtest/gtest.h>

namespace pc::terminal {
namespace {

// A retrace-style wait: deadline 1000, the host wakes 90 us late. The machine sees the
// deadline, its clock never goes back, and it is level with the host again 90 us later.
TEST(MachineClock, LateWakeEndsOnTheDeadlineAndCatchesUp) {
  MachineClock clock;
  EXPECT_EQ(clock.Now(500), 500u);
  clock.WokeAt(1090, 1000);
  EXPECT_EQ(clock.Now(1090), 1000u);
  std::uint64_t last = 1000;
  for (std::uint64_t host = 1090; host <= 1300; ++host) {
    const std::uint64_t now = clock.Now(host);
    ASSERT_GE(now, last);
    ASSERT_LE(now, host);
    last = now;
  }
  EXPECT_EQ(clock.Now(1180), 1180u);

  // Back-to-back waits, each woken late: the lag stays one wake-up, it does not pile up.
  std::uint64_t host = 2000, deadline = 2000;
  for (int i = 0; i < 1000; ++i) {
    deadline = clock.Now(host) + 1000;
    while (clock.Now(host) < deadline) ++host;
    host += 90;
    clock.WokeAt(host, deadline);
    ASSERT_EQ(clock.Now(host), deadline);
    ASSERT_LE(host - deadline, 200u);
  }
}

TEST(MachineClock, OnTimeWakesAndRealStallsAreLeftAlone) {
  MachineClock clock;
  clock.WokeAt(1000, 1000);
  EXPECT_EQ(clock.Now(1000), 1000u);
  clock.WokeAt(900, 1000);  // woken early, by a key
  EXPECT_EQ(clock.Now(900), 900u);
  clock.WokeAt(1000 + MachineClock::kMaxCatchUpUs + 1000, 1000);
  EXPECT_EQ(clock.Now(1000 + MachineClock::kMaxCatchUpUs + 1000),
            1000 + MachineClock::kMaxCatchUpUs + 1000);
}

}  // namespace
}  // namespace pc::terminal
