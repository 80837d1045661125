#include <gtest/gtest.h>

#include "board/notation.h"
#include "board/setup.h"
#include "book/book_files.h"
#include "book/book_probe.h"

namespace tarvelo {
namespace {

using namespace testing;

class BookProbeTest : public InTempDirectory {
 protected:
  void SetUp() override {
    InTempDirectory::SetUp();
    game.newGame();
    game.buildStartMoves();
  }
  static int firstTicket() { return 0; }
  int front() { return bookMoveToFront(game, use, game.rootMoves, firstTicket); }
  Game game;
  BookUse use;
};

TEST_F(BookProbeTest, PlaysTheBookMoveFirst) {
  writeFile(BOOK_FILE_NAME, rawRecord(START_KEY, {{0, 0, D2D4}, {0, 0, E2E4}}));
  ASSERT_EQ(front(), 1);
  EXPECT_EQ(moveOf(game.rootMoves[0]), D2D4);
  EXPECT_EQ(use.lastBookPly, 0);
  EXPECT_EQ(use.missBudget, 10);
  // Later in the game the move's ply is the one recorded.
  ASSERT_EQ(game.playMove(D2D4), PLAY_OK);
  writeFile(BOOK_FILE_NAME, rawRecord(bookKey(game), {{0, 0, encodeMove(62, 45)}}));  // g8f6
  ASSERT_EQ(front(), 1);
  EXPECT_EQ(use.lastBookPly, 1);
}

// Every miss spends the budget; with it spent the book is no longer asked, even where it has a move
// (a new game or a set-up gives a new budget: the play state's follow-up does that).
TEST_F(BookProbeTest, MissesSpendTheBudget) {
  writeFile(BOOK_FILE_NAME, rawRecord("8/8/8/8/8/8/8/K6k/ w - -", {{0, 0, 1}}));
  for (int miss = 1; miss <= 10; ++miss) {
    EXPECT_EQ(front(), 0);
    EXPECT_EQ(use.missBudget, 10 - miss);
  }
  writeFile(BOOK_FILE_NAME, rawRecord(START_KEY, {{0, 0, E2E4}}));
  EXPECT_EQ(front(), 0);
  EXPECT_EQ(use.missBudget, 0);
  EXPECT_EQ(use.lastBookPly, -1);
  use = BookUse{};
  EXPECT_EQ(front(), 1);
}

TEST_F(BookProbeTest, MovesThatCannotBePlayedCostNothing) {
  // a2a5 is no legal move: nothing is played, the budget stays, the choice was still made.
  writeFile(BOOK_FILE_NAME, rawRecord(START_KEY, {{0, 0, encodeMove(8, 32)}}));
  EXPECT_EQ(front(), 0);
  EXPECT_EQ(use.missBudget, 10);
  EXPECT_EQ(use.lastBookPly, 0);

  // A word marked illegal is never the book's move, even on the right squares.
  writeFile(BOOK_FILE_NAME, rawRecord(START_KEY, {{0, 0, E2E4}}));
  ScoredMove list[] = {E2E4 | ILLEGAL_MARK, D2D4, 0};
  EXPECT_EQ(bookMoveToFront(game, use, list, firstTicket), 0);
  EXPECT_EQ(list[0], E2E4 | ILLEGAL_MARK);
  EXPECT_EQ(use.missBudget, 10);
}

TEST_F(BookProbeTest, FallsBackToMiniAndToNothing) {
  EXPECT_EQ(front(), 0);  // no book at all: a miss
  EXPECT_EQ(use.missBudget, 9);
  writeFile(FALLBACK_BOOK_FILE_NAME, rawRecord(START_KEY, {{0, 0, G1F3}}));
  ASSERT_EQ(front(), 1);
  EXPECT_EQ(moveOf(game.rootMoves[0]), G1F3);
  // A book that cannot be read as a file (here a directory) yields nothing, without a crash.
  std::filesystem::remove(FALLBACK_BOOK_FILE_NAME);
  std::filesystem::create_directory(BOOK_FILE_NAME);
  EXPECT_EQ(front(), 0);
}

}  // namespace
}  // namespace tarvelo
