// What the match runner reads from an engine and from its own command line about engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/child_process.h"
#include "match/uci_player.h"

namespace tarvelo::match {
namespace {

// Mate scores are expected in centipawns counted down from MATE_SCORE_CP: "mate 3" gives
// MATE_SCORE_CP - 3, "mate -2" gives -(MATE_SCORE_CP - 2), and "mate 0" counts as the side to move
// already mated, -MATE_SCORE_CP.
TEST(MatchUciPlayer, ReadsScoresAndDepthsFromInfoLines) {
  struct Case {
    const char* line;
    std::optional<int> score;
    int depth;
  };
  const Case cases[] = {
      {"info depth 12 seldepth 20 score cp 35 nodes 1000 pv e2e4 e7e5", 35, 12},
      {"info depth 7 score cp -120 lowerbound nodes 5", -120, 7},
      {"info depth 9 score mate 3 pv a1a8", MATE_SCORE_CP - 3, 9},
      {"info depth 9 score mate -2", -(MATE_SCORE_CP - 2), 9},
      {"info depth 1 score mate 0", -MATE_SCORE_CP, 1},
      {"info string score cp 900 is only text", std::nullopt, 0},
      {"info depth 5 pv e2e4 score cp 77", std::nullopt, 5},  // after "pv" come moves only
      {"info currmove e2e4 currmovenumber 1", std::nullopt, 0},
      {"info depth x score cp y", std::nullopt, 0},
      {"bestmove e2e4 score cp 50", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    // A fresh report per case, so an unset score stays nullopt and an unset depth 0; "depth x",
    // "info string" text and a "bestmove" line must leave both that way.
    SearchReport report;
    readInfoLine(c.line, report);
    EXPECT_EQ(report.scoreCp, c.score) << c.line;
    EXPECT_EQ(report.depth, c.depth) << c.line;
  }
  // A later line replaces the score; a line without one keeps it.
  SearchReport report;
  readInfoLine("info depth 3 score cp 10", report);
  // Depth follows the latest line that carries one too: 3, then 4, and "info nodes 100" keeps 4.
  readInfoLine("info depth 4 score cp -5", report);
  readInfoLine("info nodes 100", report);
  EXPECT_EQ(report.scoreCp, -5);
  EXPECT_EQ(report.depth, 4);
}

// Blanks separate words; single quotes keep a backslash as written ('it\s'), while a bare
// backslash or one inside double quotes takes the next character literally; '' yields an empty
// word, and empty text no words.
TEST(MatchUciPlayer, SplitsCommandLines) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"build/tarvelo", {"build/tarvelo"}},
      {"  /usr/games/stockfish   -x  ", {"/usr/games/stockfish", "-x"}},
      {"engine 'two words' \"and more\"", {"engine", "two words", "and more"}},
      {"engine a\\ b 'it\\s' \"q\\\"uote\"", {"engine", "a b", "it\\s", "q\"uote"}},
      {"engine '' x", {"engine", "", "x"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitCommandLine(c.text), c.words) << c.text;
}

TEST(MatchUciPlayer, ReadsOptionSettings) {
  using Setting = std::pair<std::string, std::string>;
  // The split is at the first '=', so the value may hold more (the "/a=b" case); no '=' gives an
  // empty value, and an empty name is refused.
  EXPECT_EQ(parseOptionSetting("Hash=64"), Setting("Hash", "64"));
  EXPECT_EQ(parseOptionSetting("Draw Score=-20"), Setting("Draw Score", "-20"));
  EXPECT_EQ(parseOptionSetting("NalimovPath=/a=b"), Setting("NalimovPath", "/a=b"));
  EXPECT_EQ(parseOptionSetting("Clear Hash"), Setting("Clear Hash", ""));
  EXPECT_FALSE(parseOptionSetting("=5"));
  EXPECT_FALSE(parseOptionSetting(""));
}

}  // namespace
}  // namespace tarvelo::match
