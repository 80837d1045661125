#include "search/pv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/game.h"
#include "board/notation.h"
#include "driver/output.h"
#include "driver/xboard_output.h"
#include "search/root.h"
#include "search/search_control.h"

namespace tarvelo {
namespace {

int64_t fakeNow = 0;
int64_t fakeClock() { return fakeNow; }

Move coordinate(const char* text) { return parseCoordinateMove(text, WHITE); }

// Builds the line m0 m1 m2 ... in the chains as the search does: each node starts its line at
// its parent's ply, and improvements link the child's line behind it, deepest first.
void buildLine(PvChains& chains, const std::vector<const char*>& moves) {
  for (size_t i = 0; i < moves.size(); ++i) chains.start(int(i), coordinate(moves[i]));
  for (size_t i = moves.size() - 1; i-- > 0;) chains.link(int(i));
}

class PvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setOutputCapture([this](const std::string& line) { lines.push_back(line); });
    control.setThinkingOutput(writeXboardThinkingLine);
  }
  void TearDown() override { setOutputCapture(nullptr); }
  // Publishes the chains' line as the search does after a root result.
  void publish() { control.publishLine(rootLine(chains)); }
  Game game;  // builds the tables the notation needs
  std::vector<std::string> lines;
  PvChains chains;
  SearchControl control;
};

TEST_F(PvTest, ScoreTexts) {
  struct Case {
    int score;
    const char* text;
  };
  for (Case c :
       {Case{NO_SCORE, " "}, Case{32767, "+INF "}, Case{-32767, "-INF "}, Case{32699, "+MAT1 "}, Case{-32698, "-MAT1 "},
        Case{32697, "+MAT2 "}, Case{-32696, "-MAT2 "}, Case{32001, "+MAT350 "}, Case{0, "+0.00 "}, Case{100, "+0.25 "},
        Case{-100, "-0.25 "}, Case{-7, "-0.02 "}, Case{32000, "+80.00 "}, Case{1234, "+3.08 "}}) {
    EXPECT_EQ(formatScore(c.score), c.text) << c.score;
  }
}

TEST_F(PvTest, ThinkingLineColumns) {
  struct Case {
    ThinkingFigures figures;
    const char* text;
  };
  buildLine(chains, {"e2e4", "e7e5", "g1f3"});
  for (Case c : {Case{{-7, 1234, 0, 3}, "3  -1   100    1234 e2e4 e7e5 g1f3 "},    // -7 / 4 truncates to -1
                 Case{{32699, 19, 2, 1}, "1 8174   200      19 e2e4 e7e5 g1f3 "},  // mate in one
                 Case{{0, 0, 1, 2}, "2   0   100       0 e2e4 e7e5 g1f3 "},        // a book move's line
                 Case{{400, 12345678, 125, 12}, "12 100 12500 12345678 e2e4 e7e5 g1f3 "}}) {
    c.figures.line = rootLine(chains);
    EXPECT_EQ(thinkingLineText(c.figures), c.text);
  }
}

TEST_F(PvTest, ThinkingLinesArePrintedOnlyWhenPosting) {
  control.publishSingleMove(coordinate("e2e4"));
  const ThinkingFigures bookMove{0, 0, 1, 2};
  control.thinkingLine(bookMove);
  EXPECT_FALSE(control.thinkingPosted());
  EXPECT_TRUE(lines.empty());
  control.post.store(1);
  EXPECT_TRUE(control.thinkingPosted());
  control.thinkingLine(bookMove);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "2   0   100       0 e2e4 ");  // the book move's line: the displayed one

  // Without an output installed the line goes nowhere; installing one hands back the one before.
  EXPECT_EQ(control.setThinkingOutput(nullptr), &writeXboardThinkingLine);
  EXPECT_FALSE(control.thinkingPosted());
  control.thinkingLine(bookMove);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(control.setThinkingOutput(writeXboardThinkingLine), nullptr);

  // A line of several best ones shows its own moves, not the displayed line.
  ThinkingFigures second{0, 0, 1, 2};
  second.multiPv = 2;
  second.line[0] = coordinate("d2d4");
  control.thinkingLine(second);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "2   0   100       0 d2d4 ");
}

TEST_F(PvTest, PublishedLineFollowsTheChainsAndStopsAtTheFirstEmptyMove) {
  buildLine(chains, {"d2d4", "d7d5", "c2c4", "e7e6"});
  publish();
  PvLine line = control.expectedLine();
  EXPECT_EQ(formatCoordinateMove(line[0]) + formatCoordinateMove(line[3]), "d2d4e7e6");
  EXPECT_EQ(line[4], 0u);
  EXPECT_EQ(control.displayedLine(), line);

  // A new root result replaces the line; the previous one is kept as the saved line.
  buildLine(chains, {"g1f3"});
  publish();
  EXPECT_EQ(control.expectedLine()[1], 0u);
  control.restoreExpectedLine();
  EXPECT_EQ(control.expectedLine(), line);
}

TEST_F(PvTest, ChainsKeepTheirLengthsWhateverIsLinked) {
  // Deep lines at every ply: each exchange moves a tail, never loses or shares a node.
  for (int round = 0; round < 3; ++round) {
    std::vector<const char*> moves(PV_PLIES, "a2a3");
    buildLine(chains, moves);
  }
  for (int ply = 0; ply < PV_PLIES; ++ply) {
    int length = 0;
    for (int16_t i = chains.head[size_t(ply)]; i >= 0; i = chains.pool[size_t(i)].next) ++length;
    EXPECT_EQ(length, PV_PLIES - ply) << ply;
  }
  publish();
  int moves = 0;
  for (uint32_t m : control.expectedLine()) moves += m != 0;
  EXPECT_EQ(moves, PV_MAX_MOVES);
}

TEST_F(PvTest, SummaryIsWrittenOnlyWhenTheLineChanged) {
  control.bestScore.store(100);
  buildLine(chains, {"e2e4", "e7e5"});
  publish();
  EXPECT_EQ(control.logSummary(), "+0.25 e2e4 e7e5 ");
  EXPECT_EQ(control.logSummary(), "");
  control.bestScore.store(32699);
  buildLine(chains, {"a1a8"});
  publish();
  EXPECT_EQ(control.logSummary(), "+MAT1 a1a8 ");
  control.bestScore.store(NO_SCORE);
  control.publishSingleMove(coordinate("d2d4"));
  EXPECT_EQ(control.logSummary(), " d2d4 ");  // no score yet: a single blank
}

TEST_F(PvTest, StatusLine) {
  control.setClockSource(fakeClock);
  fakeNow = 12345;
  control.startStatus(2345, 20);
  control.setIterationDepth(7);
  control.setRootMove(coordinate("e2e4"), 3);
  EXPECT_EQ(control.statusText(123456), "stat01: 1000 123456 7 3 20 e2e4");
}

}  // namespace
}  // namespace tarvelo
