#include "driver/clock_commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "search/time_budget.h"

namespace tarvelo {
namespace {

struct BudgetCase {
  const char* level;   // nullptr: no "level" received
  int timeHundredths;  // 0: no "time" received
  int halfMoveIndex;
  bool analyze;
  int target, max;  // tenths of a second
};

// The clock the commands set gives the move's time by the protocol's rules, counted in tenths.
TEST(TimeBudget, BudgetsForTheUsualControls) {
  const BudgetCase cases[] = {
      {nullptr, 0, -1, false, 1, 1},           // six moves in a minute and a clock never set
      {"40 5 0", 30000, -1, false, 74, 111},   // classical, first move
      {"40 5 0", 30000, 78, false, 150, 150},  // last move before the control: no extension
      {"40 5 0", 30000, 79, false, 150, 150},
      {"0 5 0", 30000, -1, false, 75, 112},  // short game without increment
      {"0 10 5", 60000, 10, false, 197, 295},
      {"0 10 5", 800, 10, false, 50, 50},  // inside the reserve: play on the increment
      {"0 10 0", 2000, 10, false, 5, 7},   // long game without increment
      {"0 10 0", 500, 10, false, 1, 1},
      {"40 5 0", 30000, 3, true, 25920000, 25920000},
  };
  for (const BudgetCase& c : cases) {
    TimeControl control;
    if (c.level) {
      ASSERT_TRUE(parseLevel(c.level, control));
    }
    if (c.timeHundredths) setClock(std::to_string(c.timeHundredths), control.ownClock);
    const MoveTimes times = xboardMoveTimes(c.analyze, control, c.halfMoveIndex);
    EXPECT_EQ(times.softMs, int64_t(c.target) * 100) << (c.level ? c.level : "none") << " time " << c.timeHundredths;
    EXPECT_EQ(times.hardMs, int64_t(c.max) * 100) << (c.level ? c.level : "none") << " time " << c.timeHundredths;
  }
}

TEST(TimeBudget, HugeSettingsDoNotOverflow) {
  TimeControl control;
  ASSERT_TRUE(parseLevel(" 1 99999999999 0", control));
  EXPECT_EQ(control.baseSeconds, INT_MAX);
  setClock("99999999999", control.ownClock);
  const MoveTimes times = xboardMoveTimes(false, control, -1);
  EXPECT_GT(times.softMs, 0);
  EXPECT_GE(times.hardMs, times.softMs);
  control.movesPerControl = 0;
  control.incrementSeconds = INT_MAX;
  const MoveTimes inc = xboardMoveTimes(false, control, -1);
  EXPECT_GT(inc.softMs, 0);
  EXPECT_GE(inc.hardMs, inc.softMs);
}

TEST(TimeBudget, LevelTexts) {
  struct Case {
    const char* text;
    bool ok;
    int moves, base, increment;
  };
  const Case cases[] = {
      {" 40 5 0", true, 40, 300, 0}, {" 0 2:30 5", true, 0, 150, 5}, {" 40 0:30", true, 40, 30, 0},
      {" 0 1 1", true, 0, 60, 1},    {" 40", false, 40, 60, 0},  // too few numbers; the moves read keep their value
      {" 40 5:", false, 40, 60, 0},                              // the colon form needs the seconds
      {"", false, 6, 60, 0},         {" X 5 0", false, 6, 60, 0},
  };
  for (const Case& c : cases) {
    TimeControl control;
    control.incrementSeconds = 9;  // every "level" starts by clearing it
    EXPECT_EQ(parseLevel(c.text, control), c.ok) << c.text;
    EXPECT_EQ(control.movesPerControl, c.moves) << c.text;
    EXPECT_EQ(control.baseSeconds, c.base) << c.text;
    EXPECT_EQ(control.incrementSeconds, c.increment) << c.text;
  }
}

TEST(TimeBudget, ClockTexts) {
  struct Case {
    const char* text;
    int clock;
  };
  const Case cases[] = {{" 12345", 1234}, {" 0", 777}, {"XYZ 100", 777}, {" -50", -5}, {" 99999999999", INT_MAX / 10}};
  for (const Case& c : cases) {
    int clock = 777;
    setClock(c.text, clock);
    EXPECT_EQ(clock, c.clock) << c.text;
  }
}

}  // namespace
}  // namespace tarvelo
