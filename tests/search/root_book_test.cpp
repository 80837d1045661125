#include <gtest/gtest.h>

#include <filesystem>

#include "board/notation.h"
#include "book/book_files.h"
#include "book/book_probe.h"
#include "search/root.h"
#include "search/search_control.h"
#include "search/search_engine.h"

namespace tarvelo {
namespace {

using namespace testing;

class RootBookTest : public InTempDirectory {};

TEST_F(RootBookTest, OnlyTheGamesOwnSearchAsksTheBook) {
  Engine engine;
  ASSERT_GE(engine.table.allocate(19), 0);
  engine.threads.setCount(2);  // a book move must not count what the helpers searched before
  engine.control.post = 0;
  Game game;
  game.buildStartMoves();
  const SearchLimits limits = SearchLimits::toDepth(2);

  // Thinking on the opponent's time searches another position than the game's: no probe, so no
  // miss is spent.
  engine.play.ponder.expectedReply = parseCoordinateMove("e2e4", WHITE);
  engine.control.stop = 0;
  EXPECT_NE(ponder(engine, game, limits), NO_MOVE);
  EXPECT_EQ(engine.play.book.missBudget, 10);
  EXPECT_EQ(engine.play.book.lastBookPly, -1);

  // The game's own search does ask, and misses here.
  engine.play.ponder = PonderRecord{};
  engine.control.stop = 0;
  EXPECT_TRUE(isUsable(think(engine, game, limits)));
  EXPECT_EQ(engine.play.book.missBudget, 9);

  // With a book, a hit is played without a search: score 1.
  writeFile(BOOK_FILE_NAME, rawRecord(START_KEY, {{0, 0, G1F3}}));
  engine.control.stop = 0;
  const ScoredMove booked = think(engine, game, limits);
  EXPECT_EQ(moveOf(booked), G1F3);
  EXPECT_EQ(scoreOf(booked), 1);
  EXPECT_EQ(engine.searchedNodes(), 1u);

  // Analysis searches the position the book knows, and spends no miss.
  SearchLimits analysis = limits;
  analysis.consultBook = false;
  analysis.analysis = true;
  engine.play.book.missBudget = 1;
  engine.control.stop = 0;
  EXPECT_TRUE(isUsable(think(engine, game, analysis)));
  EXPECT_GT(engine.searchedNodes(), 1u);
  EXPECT_EQ(engine.play.book.missBudget, 1);
  engine.play.book.missBudget = 9;

  // An engine with its book disabled does not ask: no miss is spent where the book has nothing.
  std::filesystem::remove(BOOK_FILE_NAME);
  engine.bookDisabled = true;
  engine.control.stop = 0;
  EXPECT_TRUE(isUsable(think(engine, game, limits)));
  EXPECT_EQ(engine.play.book.missBudget, 9);
}

}  // namespace
}  // namespace tarvelo
