#include "eval/pawns.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "board/game.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "hash/pawn_table.h"
#include "search/search_line.h"

namespace tarvelo {
namespace {

class PawnsTest : public ::testing::Test {
 protected:
  Game game;
  SearchBoard board;
  PawnTable pawnCache, noPawnCache;

  void SetUp() override { ASSERT_TRUE(allocatePawnTable(pawnCache, 16)); }

  SearchState setUpFen(const std::string& fen) {
    EXPECT_EQ(setPositionFromText(game, fen), 0) << fen;
    Position pos = game.current;
    return testkit::prepareRoot(board, pos, game.sideToMove);
  }

  PawnEval cached(const SearchState& s, Color side) { return evaluatePawns(board, pawnCache, s, side); }
  PawnEval uncached(const SearchState& s, Color side) { return evaluatePawns(board, noPawnCache, s, side); }

  PawnEntry& slotOf(const SearchState& s, Color side) {
    return pawnCache.entries[pawnSlot(pawnCache, s.pawnHashKey, side)];
  }
};

constexpr int sq(const char* name) { return makeSquare(name[0] - 'a', name[1] - '1'); }

// Pawn scores worked out by hand. Three pieces a side keep the king terms out; Black's lone
// h-pawn is a passer worth 16 on the edge.
TEST_F(PawnsTest, StructuresScoreTheirWorkedOutValues) {
  struct Case {
    const char* fen;
    int expected;
    int whitePassed;
    const char* why;
  };
  const Case cases[] = {
      {"rnb1k3/7p/8/1P6/8/8/P7/RNB1K3 w - - 0 1", 150, sq("b5"),
       "a2 backward -15, files +60, passers a2 16 + b5 77, connected 28, h7 -16"},
      {"rnb1k3/7p/8/8/1P6/8/P7/RNB1K3 w - - 0 1", 132, sq("b4"),
       "a2 catches up with b4 by its double step: files +60, passers 16 + 58, connected 14, h7 -16"},
      {"rnb1k3/7p/8/1P6/P7/8/8/RNB1K3 w - - 0 1", 195, sq("b5"),
       "a4 one rank behind b5 is not backward: files +60, passers 46 + 77, connected 28, h7 -16"},
      {"rnb1k3/7p/1p6/1P6/P7/8/8/RNB1K3 w - - 0 1", 69, 0,
       "b6 guards a5 so a4 is backward -15, files +100, no White passer, h7 -16"},
  };
  for (const Case& c : cases) {
    SearchState s = setUpFen(c.fen);
    const PawnEval e = uncached(s, WHITE);
    EXPECT_EQ(e.score, c.expected) << c.fen << ": " << c.why;
    EXPECT_EQ(e.whitePassed, c.whitePassed) << c.fen;
    EXPECT_EQ(e.blackPassed, sq("h7")) << c.fen;
  }
}

TEST_F(PawnsTest, MostAdvancedPasserIsReportedNotTheHighestFile) {
  SearchState s = setUpFen("rnbk4/3p4/1P6/8/6P1/8/8/RNBK4 w - - 0 1");
  EXPECT_EQ(cached(s, WHITE).whitePassed, sq("b6"));
  EXPECT_EQ(cached(s, WHITE).blackPassed, sq("d7"));
}

TEST_F(PawnsTest, InitialPositionIsLevelWithoutPassers) {
  SearchState s = setUpFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  const PawnEval e = cached(s, WHITE);
  EXPECT_EQ(e.score, 0);
  EXPECT_EQ(e.whitePassed, 0);
  EXPECT_EQ(e.blackPassed, 0);
}

TEST_F(PawnsTest, RuleOfTheSquareInPawnEndings) {
  SearchState outside = setUpFen("k7/8/8/4P3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(cached(outside, WHITE).score, 2000 + 266 * 4);
  // Such a result depends on the side to move and the kings, so it is not stored.
  EXPECT_NE(uint32_t(slotOf(outside, WHITE).keyLo), uint32_t(outside.pawnCheckKey));
  // With Black to move the king gets one more step and reaches the square.
  EXPECT_LT(cached(outside, BLACK).score, 2000);

  SearchState inside = setUpFen("4k3/8/8/4P3/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(cached(inside, WHITE).score, 20 * -2 + 77 + 2 * 4 * (3 - 4));

  SearchState black = setUpFen("4k3/8/8/8/4p3/8/8/K7 b - - 0 1");
  EXPECT_EQ(cached(black, BLACK).score, -(2000 + 266 * 4));
}

TEST_F(PawnsTest, OppositionWithASinglePawn) {
  // White king e6, Black king e8, pawn e5 (rank index 4): White king above rank 4 wins.
  SearchState s = setUpFen("4k3/8/4K3/4P3/8/8/8/8 b - - 0 1");
  const int withOpposition = cached(s, BLACK).score;
  // The same without the kings facing each other two ranks apart.
  SearchState t = setUpFen("3k4/8/4K3/4P3/8/8/8/8 b - - 0 1");
  const int without = cached(t, BLACK).score;
  // Only the opposition bonus and the king-distance term (king e8 or d8: both at distance 3) differ.
  EXPECT_EQ(withOpposition - without, 335);
}

// With three or more pieces a side the pawn score does not depend on the kings, so an entry is
// reused after a king move; with fewer it must be recomputed. The entry's score is overwritten
// with a marker to see which happened.
TEST_F(PawnsTest, CachedEntriesAreReusedOnlyWhenTheKingsCannotMatter) {
  constexpr int16_t Marker = 12345;
  struct Case {
    const char* fen;
    bool reused;
  };
  const Case cases[] = {
      {"rnb1k3/7p/8/1P6/8/8/P7/RNB1K3 w - - 0 1", true},
      {"r3k3/7p/8/1P6/8/8/P7/RNB1K3 w - - 0 1", false},
  };
  for (const Case& c : cases) {
    SearchState s = setUpFen(c.fen);
    cached(s, WHITE);
    ASSERT_EQ(uint32_t(slotOf(s, WHITE).keyLo), uint32_t(s.pawnCheckKey)) << c.fen;
    slotOf(s, WHITE).score = Marker;
    // White's king steps from e1 to f1 on the search board.
    board.squarePiece[sq("e1")] = EMPTY;
    board.squarePiece[sq("f1")] = 0;
    board.pieceSquare[0] = sq("f1");
    board.rebuildOccupancy();
    EXPECT_EQ(cached(s, WHITE).score == Marker, c.reused) << c.fen;
  }
}

TEST_F(PawnsTest, TheOtherSideToMovesEntryServesWhenBothSidesHavePieces) {
  constexpr int16_t Marker = -4321;
  SearchState s = setUpFen("rnb1k3/7p/8/1P6/8/8/P7/RNB1K3 w - - 0 1");
  cached(s, WHITE);
  slotOf(s, WHITE).score = Marker;
  EXPECT_EQ(cached(s, BLACK).score, Marker);

  // Without Black pieces the side to move decides whether a passer runs away.
  SearchState bare = setUpFen("4k3/7p/8/1P6/8/8/P7/RNB1K3 w - - 0 1");
  cached(bare, WHITE);
  slotOf(bare, WHITE).score = Marker;
  EXPECT_NE(cached(bare, BLACK).score, Marker);
}

// The cache must never change a result: evaluate random lines with the pawn table and without.
TEST_F(PawnsTest, EvaluationWithTheTableEqualsEvaluationWithout) {
  std::mt19937 rng(99);
  int compared = 0, hits = 0;
  for (const std::string& fen : testkit::perftFens()) {
    for (int walk = 0; walk < 6; ++walk) {
      SearchState state = setUpFen(fen);
      Position pos = game.current;
      Color side = game.sideToMove;
      Move last = testkit::setUpDoubleStep(game);
      for (int ply = 0; ply < 80; ++ply) {
        const std::vector<Move> moves = testkit::legalMoves(pos, side, last);
        if (moves.empty()) break;
        const Move move = testkit::pickMove(board, moves, rng);
        ScoredMove replies[MOVE_LIST_CAPACITY];
        makeMoveFor(side, replies, move, false, pos);
        SearchState child;
        testkit::makeAsSearch(board, ~side, move, state, child);
        state = child;
        side = ~side;
        last = move;

        SearchState a = state, b = state;
        const PawnEntry before = slotOf(state, side);
        const int withTable = evaluate(board, pawnCache, side, a);
        hits += (uint64_t(before.keyHi) << 32 | before.keyLo) == state.pawnCheckKey;
        const int plain = evaluate(board, noPawnCache, side, b);
        ASSERT_EQ(withTable, plain) << fen << " ply " << ply;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 1000);
  EXPECT_GT(hits, 100);  // the walks did go through the cache
}

}  // namespace
}  // namespace tarvelo
