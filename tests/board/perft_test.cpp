/*
 * Checks the move generator against known counts and independent judgements. Perft totals over the
 * data file are compared up to a node cap. The legality marks in the move list are compared with
 * the verdict of actually playing each move along random walks. Further cases cover perftDivide
 * totals and callbacks, the order of the starting list, castling, promotion and pinned-piece
 * words, en passant timing, the capture-only reply list, and the insufficient-material rule.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "board/game.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "board/setup.h"
#include "support/epd.h"

namespace tarvelo {
namespace {

// Deeper counts are measured with `tarvelo-tools perft`; the suite keeps to the cheap ones.
constexpr uint64_t MAX_TEST_NODES = 1'000'000;

TEST(Perft, EveryPositionOfTheDataFileAtItsCheapDepths) {
  auto cases = testing::loadPerftCases(testing::dataPath("perft.epd"));
  // The data file must hold exactly seven positions.
  ASSERT_EQ(cases.size(), 7u);
  Game game;
  int checked = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(setPositionFromText(game, c.fen), 0) << c.fen;
    for (auto [depth, expected] : c.counts) {
      // Depths whose expected count exceeds the cap are skipped, but every position still runs its
      // cheaper depths.
      if (expected > MAX_TEST_NODES) continue;
      EXPECT_EQ(perft(game.current, game.sideToMove, game.rootMoves, depth), expected) << c.fen << " depth " << depth;
      ++checked;
    }
  }
  // At least 25 (position, depth) pairs must have been run.
  EXPECT_GE(checked, 25);
}

// The list's illegal marks are decided without playing the moves (pins, checks, the king's
// destination); playing each move on a copy and testing the king must agree, in positions full
// of pins, checks, discovered checks and en passant.
TEST(MoveGeneration, IllegalMarksAgreeWithPlayingEveryMove) {
  auto cases = testing::loadPerftCases(testing::dataPath("perft.epd"));
  // A fixed seed keeps the walks, and any failure they find, reproducible.
  std::mt19937 random(12);
  Game game;
  int judged = 0, illegal = 0;
  for (const auto& c : cases) {
    for (int walk = 0; walk < 30; ++walk) {
      ASSERT_EQ(setPositionFromText(game, c.fen), 0) << c.fen;
      for (int ply = 0; ply < 60 && game.gameState == IN_PROGRESS; ++ply) {
        game.positionFromGame(game.current);
        std::vector<Move> usable;
        for (const ScoredMove* w = game.rootMoves; *w; ++w) {
          Position copy = game.current;
          // With no reply list (nullptr), makeMoveFor only plays the move on the copy; its result
          // carries ILLEGAL_MARK when the mover's king is left attacked.
          const bool playedIllegal = makeMoveFor(game.sideToMove, nullptr, moveOf(*w), false, copy) & ILLEGAL_MARK;
          // The generator's mark, set without playing the move, must match that verdict for every
          // listed move.
          ASSERT_EQ(isMarkedIllegal(*w), playedIllegal)
              << c.fen << " walk " << walk << " ply " << ply << " move " << formatCoordinateMove(moveOf(*w));
          ++judged;
          illegal += playedIllegal;
          if (!playedIllegal) usable.push_back(moveOf(*w));
        }
        if (usable.empty()) break;
        // Only moves found legal by playing are chosen, so the walk stays on legal positions.
        game.playMove(usable[random() % usable.size()]);
      }
    }
  }
  // Minimums prove that the walks judged many moves and met many illegal ones.
  EXPECT_GT(judged, 100000);
  EXPECT_GT(illegal, 1000);
}

TEST(Perft, DivideSumsToTotalAndNamesEveryRootMove) {
  Game game;
  ASSERT_EQ(setPositionFromText(game, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"), 0);
  uint64_t sum = 0;
  int moves = 0;
  bool sawCastling = false;
  // The callback runs once for each root move with that move's depth-1 subtotal, and the return
  // value is the grand total.
  uint64_t total = perftDivide(game.current, game.sideToMove, game.rootMoves, 2, [&](Move m, uint64_t n) {
    sum += n;
    ++moves;
    // Castling moves reach the callback as the WHITE_OO and WHITE_OOO words.
    sawCastling |= m == WHITE_OO || m == WHITE_OOO;
  });
  EXPECT_EQ(total, 2039u);
  EXPECT_EQ(sum, total);
  EXPECT_EQ(moves, 48);
  EXPECT_TRUE(sawCastling);
}

// Knight moves come first, b1 before g1, and then pawns file by file, each single step before its
// double step.
TEST(MoveGeneration, InitialListOrder) {
  Game game;
  game.buildStartMoves();
  std::string listed;
  for (const ScoredMove* w = game.rootMoves; *w; ++w) listed += formatCoordinateMove(*w) + " ";
  EXPECT_EQ(listed,
            "b1c3 b1a3 g1h3 g1f3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 ");
}

// Generated words of one position: castling codes, promotion order, en passant and illegal marks.
TEST(MoveGeneration, SpecialWords) {
  struct Case {
    const char* fen;
    Move word;
    bool legal;
  };
  // With a rook on e5 the king starts in check, on f5 it passes through an attacked square, and on
  // g5 it lands on one. A rook on h5 only attacks h1, which does not stop castling. Queen side,
  // e1, d1 and c1 matter, while b1 does not. e2 = 12 and f4 = 29 are the pinned knight's move.
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", WHITE_OO, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", WHITE_OOO, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", BLACK_OO, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", BLACK_OOO, true},
      // Out of, through and into check, on both wings.
      {"4k3/8/8/4r3/8/8/8/R3K2R w KQ - 0 1", WHITE_OO, false},
      {"4k3/8/8/5r2/8/8/8/R3K2R w KQ - 0 1", WHITE_OO, false},
      {"4k3/8/8/6r1/8/8/8/R3K2R w KQ - 0 1", WHITE_OO, false},
      {"4k3/8/8/7r/8/8/8/R3K2R w KQ - 0 1", WHITE_OO, true},
      {"4k3/8/8/4r3/8/8/8/R3K2R w KQ - 0 1", WHITE_OOO, false},
      {"4k3/8/8/3r4/8/8/8/R3K2R w KQ - 0 1", WHITE_OOO, false},
      {"4k3/8/8/2r5/8/8/8/R3K2R w KQ - 0 1", WHITE_OOO, false},
      // Only b1 attacked: queen-side castling stays legal.
      {"4k3/8/8/1r6/8/8/8/R3K2R w KQ - 0 1", WHITE_OOO, true},
      {"r3k2r/8/8/8/8/8/8/4K1R1 b kq - 0 1", BLACK_OO, false},
      {"r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1", BLACK_OOO, true},
      // Promotions in queen, rook, bishop, knight order; capture promotions too.
      {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", encodeMove(48, 56, PROMOTE_KNIGHT), true},
      {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", encodeMove(48, 57, PROMOTE_BISHOP), true},
      // A pinned piece's moves stay listed, marked illegal.
      {"4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1", encodeMove(12, 29), false},
  };
  for (const Case& c : cases) {
    Game game;
    ASSERT_EQ(setPositionFromText(game, c.fen), 0) << c.fen;
    const ScoredMove* found = nullptr;
    for (const ScoredMove* w = game.rootMoves; *w; ++w)
      if ((*w & 0x7FFF) == c.word) found = w;
    ASSERT_NE(found, nullptr) << c.fen << " " << std::hex << c.word;
    EXPECT_EQ(!isMarkedIllegal(*found), c.legal) << c.fen << " " << std::hex << c.word;
  }

  Game game;
  ASSERT_EQ(setPositionFromText(game, "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1"), 0);
  selectEnglishLetters();
  std::string pawnMoves;
  for (const ScoredMove* w = game.rootMoves; *w; ++w)
    if (moveFrom(*w) == 48) pawnMoves += formatCoordinateMove(*w) + " ";
  // Each target square lists queen, rook, bishop and knight in turn, the push before the capture.
  EXPECT_EQ(pawnMoves, "a7a8Q a7a8R a7a8B a7a8N a7b8Q a7b8R a7b8B a7b8N ");
}

TEST(MoveGeneration, EnPassantOnlyRightAfterTheDoubleStep) {
  Game game;
  ASSERT_EQ(setPositionFromText(game, "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1"), 0);
  auto hasEnPassant = [&] {
    for (const ScoredMove* w = game.rootMoves; *w; ++w)
      if (moveFlag(*w) == EN_PASSANT && isUsable(*w)) return true;
    return false;
  };
  // After e2e4 the d4 pawn may take en passant on e3 (square 20); one move pair later the chance
  // is gone.
  ASSERT_EQ(game.playMove(parseCoordinateMove("e2e4", WHITE)), PLAY_OK);
  EXPECT_TRUE(hasEnPassant());
  EXPECT_EQ(game.epSquare, 20);  // e3
  ASSERT_EQ(game.playMove(parseCoordinateMove("e8d8", BLACK)), PLAY_OK);
  ASSERT_EQ(game.playMove(parseCoordinateMove("e1d1", WHITE)), PLAY_OK);
  EXPECT_FALSE(hasEnPassant());
}

TEST(MoveGeneration, CapturesOnlyList) {
  Game game;
  ASSERT_EQ(setPositionFromText(game, "4k3/1P6/8/3p4/4P3/8/8/4K3 b - - 0 1"), 0);
  // Black plays a quiet king move; White's captures-only replies: exd5 and the four b8 promotions.
  Position pos = game.current;
  ScoredMove list[MOVE_LIST_CAPACITY];
  // The true argument makes the reply list for White hold only captures and promotions, so quiet
  // promotions are included.
  makeBlackMove(list, encodeMove(60, 59), true, pos);
  selectEnglishLetters();
  std::string listed;
  for (const ScoredMove* w = list; *w; ++w) listed += formatCoordinateMove(*w) + " ";
  EXPECT_EQ(listed, "b7b8Q b7b8R b7b8B b7b8N e4d5 ");
}

TEST(MoveGeneration, DeadDrawRule) {
  struct Case {
    const char* fen;
    bool deadDraw;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},    {"4k3/8/8/8/8/8/8/3BK3 w - - 0 1", true},
      {"4k3/8/8/8/8/8/8/3NK3 w - - 0 1", true},   {"3nk3/8/8/8/8/8/8/4K3 w - - 0 1", true},
      {"2b1k3/8/8/8/8/8/8/3BK3 w - - 0 1", true},  // bishops on same-coloured squares
      {"3bk3/8/8/8/8/8/8/3BK3 w - - 0 1", false},  // opposite colours
      {"4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", false},  // two knights
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},  // a pawn
      {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", false},
  };
  for (const Case& c : cases) {
    Game game;
    ASSERT_EQ(setPositionFromText(game, c.fen), 0) << c.fen;
    EXPECT_EQ(insufficientMaterial(game.current), c.deadDraw) << c.fen;
  }
}

}  // namespace
}  // namespace tarvelo
