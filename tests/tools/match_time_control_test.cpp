// The match runner's time controls: the texts it reads and the clocks it keeps.
#include <gtest/gtest.h>

#include "match/time_control.h"

namespace tarvelo::match {
namespace {

TEST(MatchTimeControl, ReadsControls) {
  struct Case {
    const char* text;
    int moves;
    int64_t baseMs, incrementMs;
    const char* tag;
  };
  const Case cases[] = {
      {"40/10", 40, 10000, 0, "40/10"}, {"40/2", 40, 2000, 0, "40/2"}, {"10+0.1", 0, 10000, 100, "10+0.1"},
      {"5", 0, 5000, 0, "5"},           {"0.5", 0, 500, 0, "0.5"},     {"2.125+0.005", 0, 2125, 5, "2.125+0.005"},
      {"1:30", 0, 90000, 0, "90"},      {"0:05.5", 0, 5500, 0, "5.5"}, {"40/1:30+0.5", 40, 90000, 500, "40/90+0.5"},
      {"1/0.1", 1, 100, 0, "1/0.1"},
  };
  for (const Case& c : cases) {
    const auto control = parseTimeControl(c.text);
    ASSERT_TRUE(control) << c.text;
    EXPECT_EQ(control->moves, c.moves) << c.text;
    EXPECT_EQ(control->baseMs, c.baseMs) << c.text;
    EXPECT_EQ(control->incrementMs, c.incrementMs) << c.text;
    EXPECT_EQ(timeControlTag(*control), c.tag) << c.text;
  }
}

TEST(MatchTimeControl, RefusesOtherTexts) {
  for (const char* text : {"",    "0",      "0+1",   "40/0", "0/10",    "-5",          "/10",       "40/", "40//10",
                           "10+", "+1",     "10+-1", "abc",  "10s",     "1e3",         " 10",       "10 ", ".5",
                           "5.",  "1.2345", "1:5",   "1:60", "1:30:00", "40/10+0.1+1", "1234567890"})
    EXPECT_FALSE(parseTimeControl(text)) << '"' << text << '"';
}

TEST(MatchTimeControl, ClockPeriodsAndMovesToGo) {
  GameClock clock(*parseTimeControl("40/10"));
  EXPECT_EQ(clock.movesToGo(), 40);
  for (int move = 1; move < 40; ++move) ASSERT_TRUE(clock.charge(200, 50));
  EXPECT_EQ(clock.remainingMs(), 10000 - 39 * 200);
  EXPECT_EQ(clock.movesToGo(), 1);
  ASSERT_TRUE(clock.charge(200, 50));
  // The 40th move brings the next period's 10 s.
  EXPECT_EQ(clock.remainingMs(), 2000 + 10000);
  EXPECT_EQ(clock.movesToGo(), 40);
}

TEST(MatchTimeControl, ClockIncrementsAndTheMargin) {
  GameClock clock(*parseTimeControl("5+0.1"));
  EXPECT_EQ(clock.movesToGo(), 0);
  ASSERT_TRUE(clock.charge(300, 50));
  EXPECT_EQ(clock.remainingMs(), 5000 - 300 + 100);
  // 50 ms over the clock is within the margin: no forfeit, and the overrun is kept.
  ASSERT_TRUE(clock.charge(4850, 50));
  EXPECT_EQ(clock.remainingMs(), -50 + 100);
  // One millisecond past the margin is a forfeit.
  EXPECT_FALSE(clock.charge(101, 0));
}

}  // namespace
}  // namespace tarvelo::match
