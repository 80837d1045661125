/*
 * Checks the order values that OrderingTables gives to generated moves, and how cutoffs fill its
 * history, killer and counter-move tables. Each check loads a position through the search setup
 * helper, generates the side's moves, lets orderMoves score them in place, and reads the value
 * kept in the upper 16 bits of the chosen move's list word. Tests that seed the tables write them
 * directly, and the fixture's single OrderingTables carries those seeds into every later valueOf
 * call in the same test.
 */
#include "search/ordering.h"

#include <gtest/gtest.h>

#include "board/generate.h"
#include "board/notation.h"
#include "search_setup.h"

namespace tarvelo {
namespace {

// gtest builds a fresh fixture for each TEST_F, so table seeds made in one test never reach
// another.
class OrderingTest : public ::testing::Test {
 protected:
  // Orders the moves of the position and returns the value of `text`.
  uint32_t valueOf(const char* fen, const char* text, uint32_t hashMove = 0, uint32_t previous = 0, int ply = 3) {
    // The position is set first so that game.sideToMove is the side in `fen` when the move text is
    // parsed; loadPosition then sets the same text again.
    setPositionFromText(game, fen);
    return valueOfMove(fen, move16(text, game.sideToMove), hashMove, previous, ply);
  }
  uint32_t valueOfMove(const char* fen, uint32_t move, uint32_t hashMove = 0, uint32_t previous = 0, int ply = 3) {
    SearchBoard board;
    const SearchState state = loadPosition(game, board, fen);
    ScoredMove list[MOVE_LIST_CAPACITY];
    const Color side = game.sideToMove;
    if (side == WHITE) {
      generateMoves<WHITE>(board, list, state, 0);
      ordering.orderMoves<WHITE>(board, list, hashMove, previous, ply);
    } else {
      generateMoves<BLACK>(board, list, state, 0);
      ordering.orderMoves<BLACK>(board, list, hashMove, previous, ply);
    }
    // The list ends at a zero word; the low bits hold the move and the upper 16 bits the value
    // orderMoves wrote, so shifting by 16 gives the value alone.
    for (ScoredMove* w = list; *w; ++w)
      if (moveOf(*w) == move) return *w >> 16;
    // A move missing from the list fails the test but still returns 0, which equals a demoted
    // value, so only the failure message tells the two apart.
    ADD_FAILURE() << formatCoordinateMove(move) << " not generated in " << fen;
    return 0;
  }
  uint32_t move16(const char* text, Color side) { return moveOf(parseCoordinateMove(text, side)); }
  Game game;
  OrderingTables ordering;
};

TEST_F(OrderingTest, CapturesPromotionsAndPawnDefendedSquares) {
  struct Case {
    const char* fen;
    const char* move;
    uint32_t value;
  };
  const Case cases[] = {
      {"4k3/1P6/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 65530},   // pawn takes queen: gain 10
      {"4k3/1P6/8/3q4/4P3/8/8/4K3 w - - 0 1", "b7b8q", 65526},  // promotions by kind
      {"4k3/1P6/8/3q4/4P3/8/8/4K3 w - - 0 1", "b7b8r", 65525},
      {"4k3/1P6/8/3q4/4P3/8/8/4K3 w - - 0 1", "b7b8b", 65524},
      {"4k3/1P6/8/3q4/4P3/8/8/4K3 w - - 0 1", "b7b8n", 65523},
      {"4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1", "e3d5", 65520},  // 1440 - 1400 is no gain
      {"4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 65510},   // losing but undefended
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 0},     // losing onto a pawn-defended square
      {"3qk3/8/8/8/3P4/8/8/4K3 b - - 0 1", "d8d4", 65510},   // the same for Black
      {"3qk3/8/8/8/3P4/2P5/8/4K3 b - - 0 1", "d8d4", 0},
      {"3qk3/8/8/8/3P4/4P3/8/4K3 b - - 0 1", "d8d4", 0},  // defended from the other side
      {"3qk3/8/8/8/3P4/2P5/8/4K3 b - - 0 1", "d8d5", 0},  // a piece stepping next to the pawns
      {"4k3/8/8/8/1n6/8/8/N3K3 w - - 0 1", "a1b3", 0},    // no pawn at all: history, 0 here
  };
  for (const Case& c : cases) EXPECT_EQ(valueOf(c.fen, c.move), c.value) << c.fen << " " << c.move;
}

TEST_F(OrderingTest, OnlyPiecesAreDemotedOnPawnAttackedSquares) {
  const char* fen = "4k3/8/8/2p5/8/8/3PN3/4K3 w - - 0 1";
  // History is indexed by the low 12 bits of the move word.
  for (const char* text : {"d2d4", "e2d4", "e2f4"}) ordering.historyScores[WHITE][move16(text, WHITE) & 0xFFF] = 77;
  ordering.historyMax[WHITE] = 77;
  EXPECT_EQ(valueOf(fen, "d2d4"), 77u);  // a pawn is worth 400, not above 512
  EXPECT_EQ(valueOf(fen, "e2d4"), 0u);   // the c5 pawn attacks d4
  EXPECT_EQ(valueOf(fen, "e2f4"), 77u);
}

TEST_F(OrderingTest, CastlingOntoAPawnAttackedSquareIsDemoted) {
  ordering.historyScores[WHITE][WHITE_OO & 0xFFF] = 50;
  ordering.historyMax[WHITE] = 50;
  EXPECT_EQ(valueOfMove("4k3/8/8/8/8/8/8/4K2R w K - 0 1", WHITE_OO), 50u);
  // The black pawn on h2 attacks g1, where the king lands, so the same seeded history drops to 0.
  EXPECT_EQ(valueOfMove("4k3/8/8/8/8/8/7p/4K2R w K - 0 1", WHITE_OO), 0u);
}

TEST_F(OrderingTest, HashMoveCounterMoveKillersAndHistory) {
  const char* fen = "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1";
  const uint32_t losing = move16("d1d5", WHITE);
  EXPECT_EQ(valueOf(fen, "d1d5", losing), 65535u);  // the hash move ranks first even when it loses

  // e8f8 stands for Black's last move, and counter-moves are looked up by its low 12 bits.
  const uint32_t previous = parseCoordinateMove("e8f8", BLACK);
  ordering.counterMove[WHITE][previous & 0xFFF] = uint16_t(move16("d1a4", WHITE));
  // The low half is read as the first killer: d1c2 ranks at 65509, one above d1b3 in the high
  // half.
  ordering.killers[WHITE][3] = move16("d1b3", WHITE) << 16 | move16("d1c2", WHITE);
  ordering.historyScores[WHITE][move16("d1h5", WHITE) & 0xFFF] = 1u << 20;
  ordering.historyScores[WHITE][move16("d1g4", WHITE) & 0xFFF] = 1000;
  // With the maximum at 2^20 the value is shifted right by 6, so 1048576 becomes 16384 and 1000
  // becomes 15.
  ordering.historyMax[WHITE] = 1u << 20;  // 21 bits: values are shifted right by 6
  EXPECT_EQ(valueOf(fen, "d1a4", 0, previous), 65511u);
  EXPECT_EQ(valueOf(fen, "d1c2", 0, previous), 65509u);
  EXPECT_EQ(valueOf(fen, "d1b3", 0, previous), 65508u);
  EXPECT_EQ(valueOf(fen, "d1h5", 0, previous), (1u << 20) >> 6);
  EXPECT_EQ(valueOf(fen, "d1g4", 0, previous), 1000u >> 6);
  EXPECT_EQ(valueOf(fen, "d1c2", 0, previous, 4), 0u);  // killers belong to their ply
  EXPECT_EQ(valueOf(fen, "d1a4", 0, 0), 0u);            // no counter-move after a null move
  ordering.historyMax[WHITE] = 32767;                   // below 2^15: no shift
  EXPECT_EQ(valueOf(fen, "d1g4"), 1000u);
}

TEST_F(OrderingTest, CutoffsFeedTheTablesAndAgingDividesHistory) {
  const uint32_t m = move16("g1f3", WHITE), n = move16("b1c3", WHITE), previous = move16("e7e5", BLACK);
  // Each cutoff adds depth squared to the move's history: depth 3 gives 9 and depth 4 gives 16.
  // The later cutoff takes the counter-move slot.
  ordering.recordCutoff<WHITE>(m, 3, previous, 5);
  ordering.recordCutoff<WHITE>(n, 4, previous, 5);
  // A best move adds the square of its second argument: 30 gives 900, so g1f3 holds 909, which
  // also becomes historyMax.
  ordering.recordBestMove<WHITE>(m, 30);
  EXPECT_EQ(ordering.historyScores[WHITE][m & 0xFFF], 9u + 900u);
  EXPECT_EQ(ordering.historyScores[WHITE][n & 0xFFF], 16u);
  EXPECT_EQ(ordering.historyMax[WHITE], 909u);
  EXPECT_EQ(ordering.counterMove[WHITE][previous & 0xFFF], n);
  // The newest killer n sits in the low half, and the earlier one, m, moves up to the high half.
  EXPECT_EQ(ordering.killers[WHITE][5], n | m << 16);
  EXPECT_EQ(ordering.historyMax[BLACK], 0u);  // the other colour's tables are apart

  // Aging shifts each score and the maximum right by 8, so 909 becomes 3.
  ordering.ageHistory();
  EXPECT_EQ(ordering.historyScores[WHITE][m & 0xFFF], 909u >> 8);
  EXPECT_EQ(ordering.historyMax[WHITE], 909u >> 8);
  ordering.clearKillers();
  ordering.clearCounterMoves();
  EXPECT_EQ(ordering.killers[WHITE][5], 0u);
  EXPECT_EQ(ordering.counterMove[WHITE][previous & 0xFFF], 0u);
}

}  // namespace
}  // namespace tarvelo
