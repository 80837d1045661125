#include <gtest/gtest.h>

#include <sstream>

#include "board/notation.h"
#include "board/setup.h"
#include "book/book_files.h"
#include "book/learning.h"

namespace tarvelo {
namespace {

using namespace testing;

class LearningTest : public InTempDirectory {
 protected:
  // Plays `moves` from the start and writes a book holding, for the position before each ply,
  // that ply's move in slot 1 behind an untouched decoy in slot 0.
  void playAndWriteBook(const std::string& moves, const char* bookName = BOOK_FILE_NAME) {
    game.newGame();
    game.buildStartMoves();
    std::string bytes;
    std::istringstream in(moves);
    for (std::string m; in >> m;) {
      keys.push_back(bookKey(game));
      const Move move = parseCoordinateMove(m, game.sideToMove);
      ASSERT_EQ(game.playMove(move), PLAY_OK) << m;
      bytes += rawRecord(keys.back(), {{7, 7, 0x0001}, {3, 2, unsigned(move & 0xFFF)}});
    }
    writeFile(bookName, bytes);
  }
  RawSlot creditedSlot(const std::string& bytes, size_t ply) { return readRecords(bytes).at(ply).slots[1]; }

  Game game;
  std::vector<std::string> keys;
};

TEST_F(LearningTest, CreditsTheEnginesOwnMovesOnce) {
  playAndWriteBook("e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4");
  learnFromResult(game, 5, LEARN_WIN, BLACK);
  const std::string bytes = readFile(BOOK_FILE_NAME);
  for (size_t ply = 0; ply < 7; ++ply) {
    const bool credited = ply == 1 || ply == 3 || ply == 5;
    EXPECT_EQ(creditedSlot(bytes, ply), credited ? (RawSlot{4, 4, creditedSlot(bytes, ply).move})
                                                 : (RawSlot{3, 2, creditedSlot(bytes, ply).move}))
        << ply;
    EXPECT_EQ(readRecords(bytes).at(ply).slots[0], (RawSlot{7, 7, 1}));
  }
}

TEST_F(LearningTest, ResultsAndCeilings) {
  struct Case {
    int result;
    RawSlot before, after;
  } cases[] = {
      {LEARN_WIN, {3, 2, 0}, {4, 4, 0}},           {LEARN_DRAW, {3, 2, 0}, {4, 3, 0}},
      {LEARN_LOSS, {3, 2, 0}, {4, 2, 0}},          {LEARN_WIN, {65535, 10, 0}, {65535, 12, 0}},
      {LEARN_WIN, {70, 65534, 0}, {71, 65534, 0}}, {LEARN_DRAW, {70, 65535, 0}, {71, 65535, 0}},
      {LEARN_WIN, {70, 65533, 0}, {71, 65535, 0}},
  };
  for (const Case& c : cases) {
    BookSlot slot{uint16_t(c.before.games), uint16_t(c.before.points), E2E4};
    creditSlot(slot, c.result);
    EXPECT_EQ((RawSlot{slot.games, slot.points, 0}), c.after) << c.before.games << "/" << c.before.points;
  }
}

TEST_F(LearningTest, NothingWithoutBookMovesOrRecords) {
  playAndWriteBook("d2d4 d7d5 c2c4");
  const std::string before = readFile(BOOK_FILE_NAME);
  learnFromResult(game, -1, LEARN_WIN, WHITE);
  EXPECT_EQ(readFile(BOOK_FILE_NAME), before);

  // Positions the book does not hold gain no record.
  writeFile(BOOK_FILE_NAME, rawRecord("8/8/8/8/8/8/8/K6k/ w - -", {{1, 1, 1}}));
  learnFromResult(game, 2, LEARN_WIN, WHITE);
  EXPECT_EQ(readFile(BOOK_FILE_NAME).size(), 100u);
}

TEST_F(LearningTest, ReplayStopsAtTheGameItself) {
  // A book ply beyond the moves played (left from elsewhere) credits only what was played.
  playAndWriteBook("e2e4 e7e5");
  learnFromResult(game, 9, LEARN_DRAW, WHITE);
  EXPECT_EQ(creditedSlot(readFile(BOOK_FILE_NAME), 0), (RawSlot{4, 3, E2E4}));

  // A game set up from a position teaches nothing, even when its moves fit the book.
  const std::string before = readFile(BOOK_FILE_NAME);
  ASSERT_EQ(setPositionFromText(game, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 0);
  ASSERT_EQ(game.playMove(parseCoordinateMove("e2e4", WHITE)), PLAY_OK);
  learnFromResult(game, 0, LEARN_WIN, WHITE);
  EXPECT_EQ(readFile(BOOK_FILE_NAME), before);
}

TEST_F(LearningTest, EnPassantSquareAndFlaglessMovesInTheKey) {
  playAndWriteBook("e2e4 d7d5 e4e5 f7f5 e5f6 g8f6 g1f3 b8c6 f1e2 c8f5 e1g1");
  EXPECT_EQ(keys[4], "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR/ w KQkq f6");
  learnFromResult(game, 10, LEARN_WIN, WHITE);
  const std::string bytes = readFile(BOOK_FILE_NAME);
  // The book stores en passant and castling without their flags, as coordinate lines give them.
  EXPECT_EQ(creditedSlot(bytes, 4).games, 4u);
  EXPECT_EQ(creditedSlot(bytes, 10).games, 4u);
  EXPECT_EQ(creditedSlot(bytes, 5).games, 3u);
}

TEST_F(LearningTest, BooksThatMustNotBeWritten) {
  // A fragment at the end: an update would be fine in place, but the book is left alone.
  playAndWriteBook("e2e4 e7e5");
  writeFile(BOOK_FILE_NAME, readFile(BOOK_FILE_NAME) + "frag");
  const std::string truncated = readFile(BOOK_FILE_NAME);
  learnFromResult(game, 1, LEARN_WIN, WHITE);
  EXPECT_EQ(readFile(BOOK_FILE_NAME), truncated);

  // Learning goes to the book the probe reads: a readable Tarvelo.bo2 that cannot be written
  // is not replaced by Mini.bo2.
  playAndWriteBook("e2e4 e7e5", FALLBACK_BOOK_FILE_NAME);
  const std::string mini = readFile(FALLBACK_BOOK_FILE_NAME);
  std::filesystem::permissions(BOOK_FILE_NAME, std::filesystem::perms::owner_read);
  learnFromResult(game, 1, LEARN_WIN, WHITE);
  EXPECT_EQ(readFile(FALLBACK_BOOK_FILE_NAME), mini);
  EXPECT_EQ(readFile(BOOK_FILE_NAME), truncated);

  // With Tarvelo.bo2 missing, Mini.bo2 learns.
  std::filesystem::remove(BOOK_FILE_NAME);
  learnFromResult(game, 1, LEARN_WIN, WHITE);
  EXPECT_EQ(creditedSlot(readFile(FALLBACK_BOOK_FILE_NAME), 0), (RawSlot{4, 4, E2E4}));
}

}  // namespace
}  // namespace tarvelo
