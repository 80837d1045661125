/*
 * Checks that the capture generator used in search agrees with the full move generator. For each
 * reference position, and for positions along seeded random games, the capture list must hold
 * exactly the full list's captures in the same order. Each capture carries a score in the bits
 * above the move, and the helper recomputes that score independently. Two smaller tests cover a
 * king that can be taken and en passant that appears only when asked for.
 */
#include "board/generate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/notation.h"
#include "search/search_setup.h"

namespace tarvelo {
namespace {

std::vector<uint32_t> movesOf(const ScoredMove* list, bool keepOrder = true) {
  std::vector<uint32_t> out;
  // A zero word ends the list. With keepOrder set, each entry is cut to its low 15 bits and the
  // bits above are dropped; otherwise the whole word is kept, so capture scores are compared too.
  for (; *list; ++list) out.push_back(keepOrder ? (*list & 0x7FFF) : *list);
  return out;
}

// The capture list of the game's current position (the game's last move as the entry move) holds
// exactly the full list's captures, in its order; the full list is checked by the perft counts.
void compareCapturesWithFullList(Game& game) {
  game.positionFromGame(game.current);
  SearchBoard board;
  board.load(game.current);
  const SearchState state = searchStateOf(game.current);
  const uint32_t entry = game.lastPlayedMove;
  ScoredMove list[MOVE_LIST_CAPACITY], captures[MOVE_LIST_CAPACITY];
  int n, k;
  if (game.sideToMove == WHITE) {
    n = generateMoves<WHITE>(board, list, state, entry);
    // The final true asks for en passant as well, which depends on the entry move being a pawn
    // double step.
    k = generateCaptures<WHITE>(board, captures, entry, true);
  } else {
    n = generateMoves<BLACK>(board, list, state, entry);
    k = generateCaptures<BLACK>(board, captures, entry, true);
  }
  ASSERT_EQ(n, int(movesOf(list).size()));

  // Captures: the list's captures, promotions only to a queen, and en passant, in the same order.
  std::vector<uint32_t> expected;
  const SearchBoard& b = board;
  for (ScoredMove* w = list; *w; ++w) {
    const uint32_t m = moveOf(*w);
    const int victim = b.squarePiece[moveTo(m)];
    if (isPromotion(m)) {
      // Underpromotions are left out, and a queen promotion gets the fixed score 103.
      if (moveFlag(m) == PROMOTE_QUEEN) expected.push_back(m | 103u << 16);
    } else if (moveFlag(m) == EN_PASSANT) {
      expected.push_back(m | 10u << 16);
    } else if (victim != EMPTY) {
      // Gain in whole pawns, truncated toward zero by integer division: equal values give 0 and a
      // score of 10, and so does a victim worth less than a pawn below its attacker.
      const int gain = (b.pieceValue[victim] - b.pieceValue[b.squarePiece[moveFrom(m)]]) / PAWN_VALUE;
      expected.push_back(m | uint32_t(gain + 10) << 16);
    }
  }
  ASSERT_EQ(k, int(expected.size()));
  EXPECT_EQ(movesOf(captures, false), expected);
}

TEST(SearchGeneration, CapturesFollowTheFullListOnReferencePositions) {
  Game game;
  std::ifstream file(TARVELO_TEST_DATA "/perft.epd");
  ASSERT_TRUE(file);
  std::string line;
  int positions = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Only the text before ';' is the position.
    ASSERT_EQ(setPositionFromText(game, line.substr(0, line.find(';'))), 0) << line;
    compareCapturesWithFullList(game);
    ++positions;
  }
  // Fails if the file opens but yields almost no positions.
  EXPECT_GE(positions, 6);
}

TEST(SearchGeneration, CapturesFollowTheFullListAlongRandomGames) {
  Game game;
  std::mt19937 random(20240611);
  int positions = 0;
  for (int g = 0; g < 40; ++g) {
    game.newGame();
    game.buildStartMoves();
    for (int ply = 0; ply < 120 && game.gameState == IN_PROGRESS; ++ply) {
      compareCapturesWithFullList(game);
      // A failing ASSERT inside the helper only returns from the helper, so the fatal failure is
      // checked here to stop the whole test.
      if (testing::Test::HasFatalFailure()) return;
      ++positions;
      std::vector<Move> usable;
      for (ScoredMove* w = game.rootMoves; *w; ++w)
        if (isUsable(*w)) usable.push_back(moveOf(*w));
      if (usable.empty()) break;
      const int result = game.playMove(usable[random() % usable.size()]);
      if (result != PLAY_OK && result != PLAY_MATE && result != PLAY_STALEMATE) break;
    }
  }
  EXPECT_GT(positions, 1000);
}

TEST(SearchGeneration, CapturesReportAnExposedKing) {
  Game game;
  SearchBoard board;
  loadPosition(game, board, "k7/8/8/8/8/8/8/R3K3 b - - 0 1");  // Black to move: White's rook sees the king
  ScoredMove list[MOVE_LIST_CAPACITY];
  // Generating for White, whose rook attacks Black's king, reports -1; for Black there is nothing
  // to capture, so the count is 0.
  EXPECT_EQ(generateCaptures<WHITE>(board, list, 0, false), -1);
  EXPECT_EQ(generateCaptures<BLACK>(board, list, 0, false), 0);
}

TEST(SearchGeneration, EnPassantInCapturesOnlyWhenAsked) {
  Game game;
  SearchBoard board;
  loadPosition(game, board, "4k3/8/8/3Pp3/8/8/8/4K3 w - - 0 1");
  ScoredMove list[MOVE_LIST_CAPACITY];
  const uint32_t doubleStep = parseCoordinateMove("e7e5", BLACK);
  ASSERT_EQ(generateCaptures<WHITE>(board, list, doubleStep, true), 1);
  EXPECT_EQ(formatCoordinateMove(moveOf(list[0])), "d5e6");
  EXPECT_EQ(moveFlag(list[0]), EN_PASSANT);
  EXPECT_EQ(generateCaptures<WHITE>(board, list, doubleStep, false), 0);
  // The FEN has no en passant square, so only the entry move decides: a single step offers no en
  // passant.
  EXPECT_EQ(generateCaptures<WHITE>(board, list, parseCoordinateMove("e6e5", BLACK), true), 0);  // a single step
}

}  // namespace
}  // namespace tarvelo
