#include "search/time.h"

#include <gtest/gtest.h>

#include "search/limits.h"
#include "search/search_control.h"

namespace tarvelo {
namespace {

int64_t fakeNow = 0;
int64_t fakeClock() { return fakeNow; }

class TimeTest : public ::testing::Test {
 protected:
  void SetUp() override { control.setClockSource(fakeClock); }
  // Limits set at time 0; then `elapsedMs` milliseconds pass and the tree polls the clock.
  void runFor(int64_t soft, int64_t hard, int64_t elapsed) {
    fakeNow = 1'000'000;
    time.start(soft, hard);
    fakeNow += elapsed;
    time.check();
  }
  SearchControl control;
  TimeManager time{control};
};

// Limits count to the millisecond.
TEST_F(TimeTest, PollSetsTheSoftFlagAndAbortsAtTheHardLimit) {
  struct Case {
    int64_t soft, hard, elapsed;
    bool softUp, aborted;
  };
  for (Case c : {Case{1000, 3000, 0, false, false}, Case{1000, 3000, 999, false, false},
                 Case{1000, 3000, 1000, true, false}, Case{1000, 3000, 2999, true, false},
                 Case{1000, 3000, 3000, true, true}, Case{37, 55, 36, false, false}, Case{37, 55, 37, true, false},
                 Case{37, 55, 55, true, true}}) {
    control.stop.store(0);
    runFor(c.soft, c.hard, c.elapsed);
    EXPECT_EQ(time.softTimeIsUp(), c.softUp) << c.elapsed;
    EXPECT_EQ(control.stop.load() != 0, c.aborted) << c.elapsed;
  }
}

// Limits may count from the moment the search was asked for, before the search was set up.
TEST_F(TimeTest, LimitsCountFromTheMomentGiven) {
  fakeNow = 1'000'000;
  time.start(100, 150, fakeNow - 40);  // asked 40 ms ago
  fakeNow += 60;
  time.check();
  EXPECT_TRUE(time.softTimeIsUp());
  EXPECT_EQ(control.stop.load(), 0);
  fakeNow += 50;
  time.check();
  EXPECT_EQ(control.stop.load(), 1);
}

// A search on the opponent's time: its limits wait for the opponent's move, then count from
// the search's start.
TEST_F(TimeTest, SuspendedLimitsCountFromTheStartOnceResumed) {
  time.suspend(true);
  runFor(1000, 3000, 5000);
  EXPECT_FALSE(time.softTimeIsUp());
  EXPECT_EQ(control.stop.load(), 0);
  // Nor does a first move that took far longer than the budget stop it (see StopRules).
  EXPECT_FALSE(time.shouldStop(0, 5, IterationStats{0, 0, 0, 8, 1}));
  time.suspend(false);
  EXPECT_TRUE(time.shouldStop(0, 5, IterationStats{0, 0, 0, 8, 1}));
  time.check();
  EXPECT_TRUE(time.softTimeIsUp());
  EXPECT_EQ(control.stop.load(), 1);
}

TEST_F(TimeTest, ThirtyDayLimitsNeverRunOut) {
  runFor(UNLIMITED_MS, UNLIMITED_MS, int64_t(29) * 24 * 3600 * 1000);  // 29 days: past any 32-bit count
  EXPECT_FALSE(time.softTimeIsUp());
  EXPECT_EQ(control.stop.load(), 0);
}

TEST_F(TimeTest, StopRules) {
  struct Case {
    const char* what;
    bool softUp;
    int scoreChange, depth;
    IterationStats stats;
    int64_t softMs;
    bool stop;
  };
  //                                           changes it, search, easy, firstSec, complete
  const Case cases[] = {
      {"soft limit, score holds, stable", true, -132, 5, {2, 5, 0, 0, 0}, 1000, true},
      {"soft limit, score fell", true, -133, 5, {0, 0, 0, 0, 1}, 1000, false},
      {"soft limit, best move unstable", true, 0, 5, {3, 3, 0, 0, 0}, 1000, false},
      {"easy move at depth 8", false, 0, 8, {0, 0, 1, 0, 1}, 10000, true},
      {"easy move, soft limit passed, score fell", true, -500, 8, {3, 0, 1, 0, 1}, 10000, true},
      {"easy move below depth 8", false, 0, 7, {0, 0, 1, 0, 1}, 10000, false},
      {"easy move but it changed", false, 0, 9, {0, 1, 1, 0, 1}, 10000, false},
      {"easy move, iteration incomplete", false, 0, 9, {0, 0, 1, 0, 0}, 10000, false},
      {"first move took long: seconds x 1.5 above the tenths", false, 0, 5, {0, 0, 0, 8, 1}, 1000, true},
      {"first move: 7 x 1.5 = 10 is not above 10", false, 0, 5, {0, 0, 0, 7, 1}, 1000, false},
      {"first move took long, score fell", false, -200, 5, {0, 0, 0, 8, 1}, 1000, false},
      {"nothing special", false, 0, 5, {0, 0, 0, 0, 1}, 1000, false},
  };
  for (const Case& c : cases) {
    control.stop.store(0);
    runFor(c.softMs, 100000, c.softUp ? c.softMs : 0);
    ASSERT_EQ(time.softTimeIsUp(), c.softUp) << c.what;
    EXPECT_EQ(time.shouldStop(c.scoreChange, c.depth, c.stats), c.stop) << c.what;
  }
  control.stop.store(1);
  EXPECT_TRUE(time.shouldStop(0, 1, IterationStats{}));
}

}  // namespace
}  // namespace tarvelo
