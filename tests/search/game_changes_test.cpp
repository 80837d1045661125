#include "search/game_changes.h"

#include <gtest/gtest.h>

#include "board/notation.h"
#include "board/setup.h"
#include "hash/transposition.h"
#include "search/pv.h"
#include "search/search_engine.h"

namespace tarvelo {
namespace {

// Half-moves of knights going out and back from the initial position.
void shuffleKnights(Game& game, int count) {
  const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int i = 0; i < count; ++i) game.playMove(parseCoordinateMove(shuffle[i % 4], i % 2 == 0 ? WHITE : BLACK));
}

// The game's changes reach the table, the expected line and the play state only through the
// follow-up, and each change clears exactly what it concerns.
class GameChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(table.allocate(19), 19);
    game.buildStartMoves();
    followGameChanges(engine, game);
  }
  void TearDown() override { engine.control.clearLines(); }
  // A table entry, an expected line and a table generation, as a search leaves them.
  void searchLeftItsState() {
    table.storeEntry(table.slots[5], 12345, 678, 0, NO_MOVE, BOUND_EXACT, 3, 0);
    PvLine line{};
    line[0] = parseCoordinateMove("e2e4", WHITE);
    engine.control.setExpectedLine(line);
    table.generation = 7;
    engine.play.ponder.expectedReply = E7E5;
    engine.play.ponder.answer = G1F3;
    engine.play.book = {3, 2};
  }
  bool entryHeld() const { return table.entryBound(table.slots[5].load()) == BOUND_EXACT; }
  bool lineHeld() const { return engine.control.expectedLine()[0] != 0; }
  static constexpr Move E7E5 = 0x9334, G1F3 = 0x0546;  // any two moves will do
  Engine engine;
  TranspositionTable& table = engine.table;
  Game game;
};

TEST_F(GameChangesTest, EachChangeClearsWhatItConcerns) {
  struct Case {
    const char* name;
    void (*change)(Game&);
    bool entryKept, lineKept;
    int generation;
    Move reply, answer;
    BookUse book;
  };
  const BookUse fresh{}, kept{3, 2}, reopened{3, BOOK_MISS_BUDGET};
  for (const Case& c : {
           Case{"new game", [](Game& g) { g.newGame(); }, false, true, 0, 0, G1F3, fresh},
           Case{"same game again", [](Game& g) { g.newGame(false); }, true, true, 7, 0, G1F3, fresh},
           Case{"set-up", [](Game& g) { setPositionFromText(g, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"); }, true, false, 7, 0,
                0, fresh},
           Case{"rejected set-up", [](Game& g) { setPositionFromText(g, "8/8/8/8/8/8/8/8 w - - 0 1"); }, true, true, 7,
                E7E5, G1F3, kept},
           Case{"take-back in the opening",
                [](Game& g) {
                  shuffleKnights(g, 20);
                  g.takeBack();
                },
                true, true, 0, 0, G1F3, reopened},
           Case{"take-back later",
                [](Game& g) {
                  shuffleKnights(g, 22);
                  g.takeBack();
                },
                true, true, 0, 0, G1F3, kept},
       }) {
    game.newGame(false);
    game.buildStartMoves();
    followGameChanges(engine, game);
    searchLeftItsState();
    c.change(game);
    // Nothing changes before the follow-up: the game does not reach the search's state itself.
    EXPECT_TRUE(entryHeld() && lineHeld() && table.generation == 7) << c.name;
    EXPECT_EQ(engine.play.ponder.expectedReply, E7E5) << c.name;
    followGameChanges(engine, game);
    EXPECT_EQ(entryHeld(), c.entryKept) << c.name;
    EXPECT_EQ(lineHeld(), c.lineKept) << c.name;
    EXPECT_EQ(table.generation, c.generation) << c.name;
    EXPECT_EQ(engine.play.ponder.expectedReply, c.reply) << c.name;
    EXPECT_EQ(engine.play.ponder.answer, c.answer) << c.name;
    EXPECT_EQ(engine.play.book.lastBookPly, c.book.lastBookPly) << c.name;
    EXPECT_EQ(engine.play.book.missBudget, c.book.missBudget) << c.name;
    EXPECT_EQ(game.changesToFollow, 0) << c.name;
  }
}

TEST_F(GameChangesTest, NewGameWithoutATableIsFollowedSafely) {
  table.release();
  game.newGame();
  followGameChanges(engine, game);
  EXPECT_EQ(game.changesToFollow, 0);
}

}  // namespace
}  // namespace tarvelo
