// Searches with helper threads: the same answers where the position has one, every thread
// stopped with the search, and one thread again the same deterministic search.
#include "search/threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "board/notation.h"
#include "board/setup.h"
#include "hash/transposition.h"
#include "search/game_changes.h"
#include "search/root.h"
#include "search/search_control.h"
#include "search/search_engine.h"
#include "search/time.h"

namespace tarvelo {
namespace {

using namespace std::chrono_literals;

class SearchThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(engine.table.allocate(19), 19);
    engine.control.stop.store(0);
    engine.time.start(UNLIMITED_MS, UNLIMITED_MS);
    engine.threads.setCount(2);
  }
  void TearDown() override { engine.control.stop.store(0); }
  void setUp(const char* fen) {
    ASSERT_EQ(setPositionFromText(game, fen), 0) << fen;
    followGameChanges(engine, game);
    resetSearchState(engine);
  }
  std::string text(Move move) const { return formatCoordinateMove(move); }
  Engine engine;
  Game game;
};

TEST_F(SearchThreadsTest, TwoThreadsFindTheForcedAnswers) {
  struct Case {
    const char* fen;
    int depth;
    const char* move;
    int score;
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 4, "a1a8", MATE_SCORE - 1},  // back-rank mate in one
      {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 5, "h5f7", MATE_SCORE - 1},
      {"k7/8/1K6/8/8/8/8/2Q5 w - - 0 1", 5, "c1c8", MATE_SCORE - 1},
      {"7k/8/5KQ1/8/8/8/8/8 b - - 0 1", 3, nullptr, 0},  // stalemated: nothing to search
  };
  for (const Case& c : cases) {
    setUp(c.fen);
    if (!c.move) {
      EXPECT_EQ(think(engine, game, SearchLimits::toDepth(3)), ~ScoredMove(0)) << c.fen;
      continue;
    }
    const FixedDepthResult r = searchFixedDepth(engine, game, c.depth);
    EXPECT_EQ(text(r.move), c.move) << c.fen;
    EXPECT_EQ(r.score, c.score) << c.fen;
  }
}

TEST_F(SearchThreadsTest, HelpersSearchBesideTheMainThread) {
  setUp("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  const FixedDepthResult r = searchFixedDepth(engine, game, 7);
  ASSERT_NE(r.move, NO_MOVE);
  const uint32_t mainNodes = engine.threads.main().nodes.load();
  EXPECT_EQ(r.nodes, engine.searchedNodes());
  EXPECT_GT(r.nodes, mainNodes);  // the helper's nodes count too
}

// Whatever the helpers left in their own tables, one thread after a reset searches exactly as
// one thread always does.
TEST_F(SearchThreadsTest, OneThreadAgainGivesTheSameSearch) {
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  engine.threads.setCount(1);
  setUp(fen);
  const FixedDepthResult before = searchFixedDepth(engine, game, 6);
  engine.threads.setCount(2);
  setUp(fen);
  searchFixedDepth(engine, game, 6);
  engine.threads.setCount(1);
  setUp(fen);
  const FixedDepthResult after = searchFixedDepth(engine, game, 6);
  EXPECT_EQ(after.nodes, before.nodes);
  EXPECT_EQ(after.move, before.move);
  EXPECT_EQ(after.score, before.score);
  EXPECT_EQ(after.line, before.line);
}

// A search without limits ends on the interface's stop, and with it every helper: no thread
// counts a node afterwards.
TEST_F(SearchThreadsTest, StopEndsEveryThread) {
  for (bool pondering : {false, true}) {
    setUp("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");  // no book move here
    engine.control.stop.store(0);
    if (pondering) {
      ASSERT_EQ(game.playMove(moveOf(think(engine, game, SearchLimits::toDepth(2)))), PLAY_OK);
      ASSERT_NE(engine.play.ponder.expectedReply, NO_MOVE);
      engine.control.stop.store(0);  // the search above raised it at its depth limit
    }
    Move found = NO_MOVE;
    const SearchLimits unlimited = SearchLimits::unlimited();
    std::thread search(
        [&] { found = pondering ? ponder(engine, game, unlimited) : moveOf(think(engine, game, unlimited)); });
    std::this_thread::sleep_for(200ms);
    engine.control.stop.store(1);
    search.join();
    EXPECT_NE(found, NO_MOVE) << pondering;
    const uint32_t nodes = engine.searchedNodes();
    EXPECT_GT(nodes, engine.threads.main().nodes.load()) << pondering;
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(engine.searchedNodes(), nodes) << pondering;
  }
}

}  // namespace
}  // namespace tarvelo
