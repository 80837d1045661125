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
  int front() { return bookMoveToFront(game, game.rootMoves, firstTicket); }
  Game game;
};

TEST_F(BookProbeTest, PlaysTheBookMoveFirst) {
  writeFile(BOOK_FILE_NAME, rawRecord(START_KEY, {{0, 0, D2D4}, {0, 0, E2E4}}));
  ASSERT_EQ(front(), 1);
  EXPECT_EQ(moveOf(game.rootMoves[0]), D2D4);
  EXPECT_EQ(game.lastBookPly, 0);
  EXPECT_EQ(game.bookMissBudget, 10);
}

TEST_F(BookProbeTest, MissesSpendTheBudgetUntilTheNextGame) {
  writeFile(BOOK_FILE_NAME, rawRecord("8/8/8/8/8/8/8/K6k/ w - -", {{0, 0, 1}}));
  for (int miss = 1; miss <= 10; ++miss) {
    EXPECT_EQ(front(), 0);
    EXPECT_EQ(game.bookMissBudget, 10 - miss);
  }
  // Now the book holds the position, but it is no longer consulted in this game.
  writeFile(BOOK_FILE_NAME, rawRecord(START_KEY, {{0, 0, E2E4}}));
  EXPECT_EQ(front(), 0);
  EXPECT_EQ(game.bookMissBudget, 0);
  game.newGame();
  game.buildStartMoves();
  EXPECT_EQ(front(), 1);

  game.bookMissBudget = 0;
  ASSERT_EQ(setPositionFromText(game, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 0);
  EXPECT_EQ(game.bookMissBudget, 10);
}

TEST_F(BookProbeTest, TakeBacksEarlyInTheGameRestoreTheBudget) {
  for (int ply = 0; ply < 24; ++ply) {
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    game.playMove(parseCoordinateMove(shuffle[ply % 4], game.sideToMove));
  }
  game.bookMissBudget = 3;
  ASSERT_EQ(game.takeBack(), 0);  // back to half-move index 22
  EXPECT_EQ(game.bookMissBudget, 3);
  for (int i = 0; i < 3; ++i) game.takeBack();
  EXPECT_EQ(game.bookMissBudget, 10);  // index 19
}

TEST_F(BookProbeTest, MovesThatCannotBePlayedCostNothing) {
  // a2a5 is no legal move: nothing is played, the budget stays, the choice was still made.
  writeFile(BOOK_FILE_NAME, rawRecord(START_KEY, {{0, 0, encodeMove(8, 32)}}));
  EXPECT_EQ(front(), 0);
  EXPECT_EQ(game.bookMissBudget, 10);
  EXPECT_EQ(game.lastBookPly, 0);

  // A word marked illegal is never the book's move, even on the right squares.
  writeFile(BOOK_FILE_NAME, rawRecord(START_KEY, {{0, 0, E2E4}}));
  ScoredMove list[] = {E2E4 | ILLEGAL_MARK, D2D4, 0};
  EXPECT_EQ(bookMoveToFront(game, list, firstTicket), 0);
  EXPECT_EQ(list[0], E2E4 | ILLEGAL_MARK);
  EXPECT_EQ(game.bookMissBudget, 10);
}

TEST_F(BookProbeTest, FallsBackToMiniAndToNothing) {
  EXPECT_EQ(front(), 0);  // no book at all: a miss
  EXPECT_EQ(game.bookMissBudget, 9);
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
