#include "search/game_changes.h"

#include <gtest/gtest.h>

#include "board/notation.h"
#include "board/setup.h"
#include "hash/transposition.h"
#include "search/pv.h"

namespace tarvelo {
namespace {

// The game's changes reach the table and the expected line only through the follow-up, and each
// change clears exactly what it used to.
class GameChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(table.allocate(19), 19);
    game.buildStartMoves();
    followGameChanges(table, game);
  }
  void TearDown() override { clearAllLines(); }
  // A table entry, an expected line and a table generation, as a search leaves them.
  void searchLeftItsState() {
    table.storeEntry(table.slots[5], 12345, 678, 0, NO_MOVE, BOUND_EXACT, 3, 0);
    PvLine line{};
    line[0] = parseCoordinateMove("e2e4", WHITE);
    setExpectedLine(line);
    table.generation = 7;
  }
  bool entryHeld() const { return table.entryBound(table.slots[5].load()) == BOUND_EXACT; }
  bool lineHeld() const { return expectedLineCopy()[0] != 0; }
  TranspositionTable table;
  Game game;
};

TEST_F(GameChangesTest, EachChangeClearsWhatItConcerns) {
  struct Case {
    const char* name;
    void (*change)(Game&);
    bool entryKept, lineKept;
    int generation;
  };
  for (const Case& c : {
           Case{"new game", [](Game& g) { g.newGame(); }, false, true, 0},
           Case{"same game again", [](Game& g) { g.newGame(false); }, true, true, 7},
           Case{"set-up", [](Game& g) { setPositionFromText(g, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"); }, true, false, 7},
           Case{"rejected set-up", [](Game& g) { setPositionFromText(g, "8/8/8/8/8/8/8/8 w - - 0 1"); }, true, true, 7},
           Case{"take-back",
                [](Game& g) {
                  g.playMove(parseCoordinateMove("e2e4", WHITE));
                  g.takeBack();
                },
                true, true, 0},
       }) {
    game.newGame(false);
    game.buildStartMoves();
    searchLeftItsState();
    c.change(game);
    // Nothing changes before the follow-up: the game does not reach the search's state itself.
    EXPECT_TRUE(entryHeld() && lineHeld() && table.generation == 7) << c.name;
    followGameChanges(table, game);
    EXPECT_EQ(entryHeld(), c.entryKept) << c.name;
    EXPECT_EQ(lineHeld(), c.lineKept) << c.name;
    EXPECT_EQ(table.generation, c.generation) << c.name;
    EXPECT_EQ(game.changesToFollow, 0) << c.name;
  }
}

TEST_F(GameChangesTest, NewGameWithoutATableIsFollowedSafely) {
  table.release();
  game.newGame();
  followGameChanges(table, game);
  EXPECT_EQ(game.changesToFollow, 0);
}

}  // namespace
}  // namespace tarvelo
