// The evaluation cache must answer exactly what the evaluation would: positions the hash keys
// cannot tell apart may still evaluate differently.
#include "search/eval_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>

#include "board/movegen.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "search/search_control.h"
#include "search/search_line.h"

namespace tarvelo {
namespace {

using testkit::legalMoves;
using testkit::makeAsSearch;
using testkit::prepareRoot;

class EvalCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board.drawScore = &drawScore;
    ASSERT_TRUE(allocatePawnTable(pawnCache, 19));
  }
  SearchState root(const char* fen) {
    EXPECT_EQ(setPositionFromText(game, fen), 0) << fen;
    Position pos = game.current;
    SearchState s = prepareRoot(board, pos, game.sideToMove);
    cache->startSearch(board);
    return s;
  }
  int cached(Color side, SearchState& s) {
    return side == WHITE ? cache->evaluate<WHITE>(board, pawnCache, s) : cache->evaluate<BLACK>(board, pawnCache, s);
  }
  int evaluate(Color side, SearchState& s) { return tarvelo::evaluate(board, pawnCache, side, s); }
  Game game;
  SearchBoard board;
  std::atomic<int> drawScore{0};
  PawnTable pawnCache;
  std::unique_ptr<EvalCache> cache = std::make_unique<EvalCache>();
};

// Two rooks that changed places carry the same position keys, but the evaluation knows its
// rooks by their starting wing.
TEST_F(EvalCacheTest, MenThatSwappedIndicesAreToldApart) {
  // The king on g1 shuts in the h-side rook: a penalty only for the rook that started on h1.
  SearchState s = root("r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQ2KR w kq - 0 1");
  const int original = evaluate(WHITE, s);
  EXPECT_EQ(cached(WHITE, s), original);

  SearchBoard& b = board;
  std::swap(b.pieceSquare[QUEEN_ROOK], b.pieceSquare[KING_ROOK]);
  b.squarePiece[b.pieceSquare[QUEEN_ROOK]] = QUEEN_ROOK;
  b.squarePiece[b.pieceSquare[KING_ROOK]] = KING_ROOK;
  SearchState swapped = testkit::recomputedState(board, s);
  ASSERT_EQ(swapped.checkKey, s.checkKey);  // the same position to the hash tables
  const int direct = evaluate(WHITE, swapped);
  ASSERT_NE(direct, original);  // ...but not to the evaluation
  EXPECT_EQ(cached(WHITE, swapped), direct);
}

// A castled king and a king that walked to the same square without castling.
TEST_F(EvalCacheTest, CastledAndUncastledKingsAreToldApart) {
  SearchState castled = root("r1bq1rk1/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQ1RK1 w - - 0 1");
  ASSERT_EQ(castled.castleRights[WHITE_KING_SIDE], CASTLED);
  SearchState walked = castled;
  walked.castleRights[WHITE_KING_SIDE] = RIGHT_LOST;
  ASSERT_EQ(walked.checkKey, castled.checkKey);
  const int castledValue = evaluate(WHITE, castled), walkedValue = evaluate(WHITE, walked);
  ASSERT_NE(castledValue, walkedValue);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(cached(WHITE, castled), castledValue);
    EXPECT_EQ(cached(WHITE, walked), walkedValue);
  }
}

// Along random games every cached value equals a fresh evaluation, and so does the phase the
// node records; repeated positions are answered from the cache.
TEST_F(EvalCacheTest, RandomGamesGetTheEvaluationsValues) {
  std::mt19937 rng(5);
  int compared = 0;
  for (const std::string& fen : testkit::perftFens()) {
    for (int line = 0; line < 4; ++line) {
      SearchState state = root(fen.c_str());
      Position pos = game.current;
      Color side = game.sideToMove;
      Move last = testkit::setUpDoubleStep(game);
      for (int ply = 0; ply < 80; ++ply) {
        for (int again = 0; again < 2; ++again) {  // the second look is a cache hit
          SearchState direct = state, viaCache = state;
          const int expected = evaluate(side, direct);
          ASSERT_EQ(cached(side, viaCache), expected) << fen << " ply " << ply;
          ASSERT_EQ(viaCache.phase, direct.phase) << fen << " ply " << ply;
          ++compared;
        }
        const std::vector<Move> moves = legalMoves(pos, side, last);
        if (moves.empty()) break;
        const Move move = testkit::pickMove(board, moves, rng);
        ScoredMove replies[MOVE_LIST_CAPACITY];
        makeMoveFor(side, replies, move, false, pos);
        SearchState child;
        makeAsSearch(board, ~side, move, state, child);
        state = child;
        last = move;
        side = ~side;
      }
    }
  }
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace tarvelo
