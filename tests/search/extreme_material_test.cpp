// Promotions can pile up nine queens a side. The material sum then passes what a 16-bit score
// holds and the range kept for mate scores; every score beyond +-32000 must still be a true mate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "search/root.h"
#include "search/search_control.h"
#include "search/search_engine.h"
#include "search/time.h"
#include "search_line.h"
#include "search_setup.h"

namespace tarvelo {
namespace {

// Nine queens and every other piece for White against a bare king and two pawns, and its mirror.
constexpr const char* WHITE_HEAVY = "R6R/4Q3/1Q4Q1/3Q4/Q4Q2/2Q4Q/4Q1pp/1BK1NNBk w - - 0 1";
constexpr const char* BLACK_HEAVY = "1bk1nnbK/4q1PP/2q4q/q4q2/3q4/1q4q1/4q3/r6r b - - 0 1";
// Nine queens against eight pawns, for either colour.
constexpr const char* QUEENS_V_PAWNS[] = {
    "4k3/pppppppp/8/8/8/QQQQQQQQ/8/Q3K3 w - - 0 1", "4k3/pppppppp/8/8/8/QQQQQQQQ/8/Q3K3 b - - 0 1",
    "q3k3/8/qqqqqqqq/8/8/8/PPPPPPPP/4K3 w - - 0 1", "q3k3/8/qqqqqqqq/8/8/8/PPPPPPPP/4K3 b - - 0 1"};

class ExtremeMaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(engine.table.allocate(19), 19);
    engine.setDrawScore(0);
    engine.control.stop.store(0);
    engine.time.start(UNLIMITED_MS, UNLIMITED_MS);
  }
  FixedDepthResult searchFresh(int depth) {
    resetSearchState(engine);
    return searchFixedDepth(engine, game, depth);
  }
  Engine engine;
  Game game;
};

// Plays the line from the game's position; true when it ends in mate after exactly `plies`.
bool lineMatesAfter(const Game& game, const std::vector<Move>& line, int plies) {
  if (int(line.size()) != plies) return false;
  Position pos = game.current;
  game.positionFromGame(pos);
  Color side = game.sideToMove;
  Move previous = game.halfMoveIndex >= 0 ? Move(uint16_t(game.historyAt(game.halfMoveIndex).move)) : NO_MOVE;
  uint32_t result = 0;
  for (Move m : line) {
    const std::vector<Move> legal = testkit::legalMoves(pos, side, previous);
    if (std::find(legal.begin(), legal.end(), moveOf(m)) == legal.end()) return false;
    ScoredMove replies[MOVE_LIST_CAPACITY];
    result = makeMoveFor(side, replies, m, false, pos, previous);
    previous = m;
    side = ~side;
  }
  return result == RESULT_MATE;
}

int mateIn(int moves) { return moves > 0 ? MATE_SCORE + 1 - 2 * moves : -MATE_SCORE - 2 * moves; }

TEST_F(ExtremeMaterialTest, EvaluationStaysBelowTheMateRange) {
  for (const char* fen : {WHITE_HEAVY, BLACK_HEAVY}) {
    SearchBoard board;
    PawnTable noPawnCache;
    SearchState state = loadPosition(game, board, fen);
    const int material = game.current.material;
    EXPECT_GT(std::abs(material), 40000) << fen;  // far beyond what 16 bits hold
    for (Color side : {WHITE, BLACK}) {
      const int score = evaluate(board, noPawnCache, side, state);
      EXPECT_EQ(std::abs(score), EVAL_LIMIT) << fen << " side " << side;
      EXPECT_EQ((side == WHITE) == (material > 0), score > 0) << fen << " side " << side;
    }
  }
}

// Distances confirmed with another engine.
TEST_F(ExtremeMaterialTest, MatesAreFoundWithTheirExactDistance) {
  struct Case {
    const char* fen;
    int mateIn;
  };
  const Case cases[] = {
      {WHITE_HEAVY, 1},
      {BLACK_HEAVY, 1},
      // The lone king to move is mated next move.
      {"R6R/4Q3/1Q4Q1/3Q4/Q4Q2/2Q1N2Q/4Q1pp/1BK1N1Bk b - - 1 1", -1},
      {"1bk1n1bK/4q1PP/2q1n2q/q4q2/3q4/1q4q1/4q3/r6r w - - 1 1", -1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(setPositionFromText(game, c.fen), 0) << c.fen;
    const FixedDepthResult r = searchFresh(2 * std::abs(c.mateIn) + 2);
    EXPECT_EQ(r.score, mateIn(c.mateIn)) << c.fen;
    EXPECT_TRUE(lineMatesAfter(game, r.line, MATE_SCORE - std::abs(r.score))) << c.fen;
  }
}

TEST_F(ExtremeMaterialTest, RandomPlayNeverScoresAFalseMate) {
  std::mt19937 random(11);
  int positions = 0, mates = 0;
  std::vector<const char*> starts = {WHITE_HEAVY, BLACK_HEAVY};
  starts.insert(starts.end(), std::begin(QUEENS_V_PAWNS), std::end(QUEENS_V_PAWNS));
  for (const char* start : starts) {
    ASSERT_EQ(setPositionFromText(game, start), 0) << start;
    for (int ply = 0; ply < 30 && game.gameState == IN_PROGRESS; ++ply) {
      const FixedDepthResult r = searchFresh(3);
      ++positions;
      const int magnitude = std::abs(r.score);
      if (magnitude > MATE_THRESHOLD) {
        ++mates;
        ASSERT_LE(magnitude, MATE_SCORE) << start << " ply " << ply;
        // A mate in p plies: its line, played out, mates after exactly p plies.
        const int plies = MATE_SCORE - magnitude;
        EXPECT_TRUE(lineMatesAfter(game, r.line, plies)) << start << " ply " << ply << " score " << r.score;
      } else {
        EXPECT_LE(magnitude, EVAL_LIMIT) << start << " ply " << ply;
      }
      std::vector<Move> usable;
      for (ScoredMove* w = game.rootMoves; *w; ++w)
        if (isUsable(*w)) usable.push_back(moveOf(*w));
      if (usable.empty() || game.playMove(usable[random() % usable.size()]) != PLAY_OK) break;
    }
  }
  EXPECT_GE(positions, 30);
  EXPECT_GE(mates, 3);  // the heavy sides mate quickly, so the mate path is exercised too
}

}  // namespace
}  // namespace tarvelo
