#include "eval/evaluate.h"

#include <gtest/gtest.h>

#include <string>

#include "board/game.h"
#include "board/pst.h"
#include "board/setup.h"
#include "hash/pawn_table.h"
#include "search/search_line.h"

namespace tarvelo {
namespace {

class EvaluateTest : public ::testing::Test {
 protected:
  Game game;
  SearchBoard board;
  PawnTable noPawnCache;  // computed every time
  std::atomic<int> drawScore{0};  // the engine's setting, which the board reads

  void SetUp() override { board.drawScore = &drawScore; }

  int evaluate(Color side, SearchState& s) { return tarvelo::evaluate(board, noPawnCache, side, s); }

  // The position prepared as a search prepares its root, evaluated for the side to move.
  int evaluateFen(const std::string& fen, EvalTerms& terms) {
    EXPECT_EQ(setPositionFromText(game, fen), 0) << fen;
    Position pos = game.current;
    SearchState s = testkit::prepareRoot(board, pos, game.sideToMove);
    return tarvelo::evaluate(board, noPawnCache, game.sideToMove, s, terms);
  }
};

// Values worked out by hand from the rules; the comment shows the sum.
TEST_F(EvaluateTest, KnownPositionsEvaluateToTheirWorkedOutValues) {
  struct Case {
    const char* fen;
    int draw;
    int phase;
    int expected;  // for the side to move
    const char* why;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0, 0, "every term cancels"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 0, 0, 0, "every term cancels"},
      {"8/8/8/4k3/8/8/8/R5K1 w - - 0 1", 0, 5, 2188, "2200 - (d 4 + 2 * e 3) = 2190, rounded toward zero"},
      {"8/8/8/4k3/8/8/8/R5K1 b - - 0 1", 0, 5, -2188, "the same from Black's side"},
      {"8/8/8/4K3/8/8/8/r5k1 b - - 0 1", 0, 5, 2188, "-2200 + 10 = -2190 rounds toward zero to -2188"},
      {"8/8/8/2k5/8/8/8/1BN3K1 w - - 0 1", 0, 5, 2828,
       "2840 - (d 4 + 2 * 3): the light bishop drives to a8 or h1, c5 is 3 from a8"},
      {"8/8/8/3k4/8/8/8/2B3K1 w - - 0 1", 42, 5, 40, "a lone bishop is the draw score, 42 rounded"},
      {"8/8/8/3k4/8/8/8/2B3K1 b - - 0 1", 42, 5, 40, "the draw score belongs to the side at the root"},
      {"8/8/8/4k3/8/8/8/1NN3K1 w - - 0 1", 42, 5, 40, "two knights cannot win"},
      {"8/8/8/4k3/8/8/8/1NN3K1 w - - 0 1", -42, 5, -40, "two knights cannot win"},
      // Phase 4: M 400, T 40 (pawn on e5; both kings worth 0 on the back rank), K 3064 (outside the
      // square): 400 + 5 * 3104 / 4 = 4280.
      {"k7/8/8/4P3/8/8/8/4K3 w - - 0 1", 0, 4, 4280, "runaway pawn"},
      // K = 20 * -2 (file table) + 77 (passer on rank 5) + 2 * 4 * (3 - 4) = 29; T 40;
      // 400 + 5 * 69 / 4 = 486, rounded 484.
      {"4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", 0, 4, 484, "pawn inside the square"},
  };
  for (const Case& c : cases) {
    drawScore.store(c.draw);
    EvalTerms t;
    EXPECT_EQ(evaluateFen(c.fen, t), c.expected) << c.fen << ": " << c.why;
    EXPECT_EQ(t.phase, c.phase) << c.fen;
  }
}

TEST_F(EvaluateTest, PieceSquareValuesWithTheBlackKingOnE8) {
  PieceSquareTables pst;
  pst.build(4, 60);
  EXPECT_EQ(pst.white[KNIGHT][28], 45);  // e4: 5 * (7 - 4) + 30
  EXPECT_EQ(pst.white[KNIGHT][0], 0);    // a1: distance 7, outer ring
  EXPECT_EQ(pst.white[ROOK][52], 93);    // e7: 3 * 6 + 10 / 2 + 70
  EXPECT_EQ(pst.white[QUEEN][3], 0);     // d1: ring 3, distance 7
}

// A bishop caught on h7 by ...g6 with the f-pawn at home costs 475 in every phase it can occur in.
TEST_F(EvaluateTest, TrappedBishopCostsInPhasesZeroToThree) {
  struct Case {
    const char* fen;
    int phase;
  };
  const Case cases[] = {
      {"rnbqk2r/pppp1p1B/4pnp1/8/8/8/PPPPPPPP/RNBQK1NR b KQkq - 0 1", 0},
      {"r1bq1rk1/pppn1p1B/4p1p1/8/3P4/2N2N2/PPP2PPP/R2QK2R b - - 0 1", 1},
      {"r2q1rk1/pp3p1B/6p1/8/8/8/PP3PPP/R2QR1K1 b - - 0 1", 2},
      {"6k1/5p1B/6p1/8/8/8/8/6K1 b - - 0 1", 3},
  };
  for (const Case& c : cases) {
    EvalTerms t;
    evaluateFen(c.fen, t);
    EXPECT_EQ(t.phase, c.phase) << c.fen;
    EXPECT_EQ(t.trapped, -475) << c.fen;
  }
  // Without ...g6 the bishop is free.
  EvalTerms t;
  evaluateFen("6k1/5ppB/8/8/8/8/8/6K1 b - - 0 1", t);
  EXPECT_EQ(t.trapped, 0);
}

TEST_F(EvaluateTest, ScoreIsSeenFromTheSideToMoveAndPhaseIsWrittenBack) {
  ASSERT_EQ(setPositionFromText(game, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 0);
  Position pos = game.current;
  SearchState s = testkit::prepareRoot(board, pos, WHITE);
  s.phase = 3;  // a later phase is recomputed from the men, never kept
  const int white = evaluate(WHITE, s);
  EXPECT_EQ(s.phase, 1);
  SearchState b = s;
  EXPECT_EQ(evaluate(BLACK, b), -white);
}

}  // namespace
}  // namespace tarvelo
