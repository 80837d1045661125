// Endgames played over the protocol with the tables of the tests in the engine's TABLEBASE
// directory: the engine plays both sides, each move searched afresh, and every move is checked
// against the tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/notation.h"
#include "board/setup.h"
#include "driver/engine_process.h"
#include "driver/pipe_transcript.h"
#include "search/root.h"
#include "tablebase/test_tables.h"
#include "tablegen/file_probe.h"

namespace tarvelo {
namespace {

using namespace std::chrono_literals;
using tablegen::Outcome;

const std::string TABLES = std::string(TARVELO_TEST_TABLES) + "/compressed";

// The engine in a directory whose configuration points at the tables, set up on `fen`.
struct TableEngine {
  ScratchDir dir{"endgame"};
  std::unique_ptr<EngineProcess> engine;
  Game game;
  Tablebases tables;

  explicit TableEngine(const std::string& fen) {
    dir.write("tarvelo.cfg", "TABLEBASE=" + TABLES + "\nTB_CACHE_SIZE=4\n");
    engine = std::make_unique<EngineProcess>(dir.path.string(), "tarvelo");
    expectBanner(*engine);
    for (const char* line : {"xboard", "new", "force", "post", "sd 3"}) engine->send(line);
    engine->send("setboard " + fen);
    EXPECT_EQ(setPositionFromText(game, fen), 0) << fen;
    EXPECT_EQ(tables.init(TABLES, MIN_TABLEBASE_CACHE), "");
  }
  ~TableEngine() {
    engine->send("quit");
    engine->waitExit();
  }

  std::optional<Outcome> outcome() {
    return tablegen::probeTables(tables, *tablegen::endgameBoardOf(game), -1).outcome;
  }

  // The engine's move for the side to move, played on the test's own board too; the score of
  // its last thinking line in `score`.
  std::string move(int& score) {
    engine->send("go");
    for (;;) {
      const auto line = engine->readLine(20s);
      if (!line) return "";
      if (line->rfind("move ", 0) == 0) {
        engine->send("force");
        const std::string text = line->substr(5);
        if (game.playMove(parseCoordinateMove(text, game.sideToMove)) < 0) return "";
        return text;
      }
      if (const std::vector<std::string> w = words(*line); w.size() > 4 && isNumber(w[0])) score = std::stoi(w[1]);
    }
  }
};

// Mates from five positions each, both colours winning: the winner mates in exactly the moves the
// tables give, every move keeps the loser's distance one move shorter, and the thinking lines
// show that distance.
TEST(EndgamePlay, MatesInTheTablesNumberOfMoves) {
  SKIP_WITHOUT_TEST_TABLES();
  struct Case {
    const char* fen;
    int moves;
  };
  const Case cases[] = {
      {"8/8/8/4k3/8/8/8/KBN5 w - - 0 1", 30},    {"7k/8/8/8/8/8/8/KBN5 w - - 0 1", 29},
      {"8/8/3k4/8/8/2K5/8/2B1N3 w - - 0 1", 27}, {"kbn5/8/8/8/8/8/8/3K4 b - - 0 1", 29},
      {"8/2n5/8/3b4/8/8/8/K2k4 b - - 0 1", 24},  {"8/8/8/8/4r3/4k3/8/K2Q4 w - - 0 1", 32},
      {"3k4/8/8/8/3r4/8/8/K6Q w - - 0 1", 11},   {"8/8/8/3k4/8/8/1r6/KQ6 w - - 0 1", 9},
      {"kq6/8/8/8/8/8/1R6/3K4 b - - 0 1", 7},    {"q7/8/8/8/8/3K1R2/8/7k b - - 0 1", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    TableEngine play(c.fen);
    ASSERT_EQ(play.outcome()->result, Outcome::WON);
    ASSERT_EQ(play.outcome()->moves(), c.moves);
    const Color winner = play.game.sideToMove;
    for (int left = c.moves; left > 0; --left) {
      int score = 0;
      ASSERT_NE(play.move(score), "") << left;
      EXPECT_EQ(score, (MATE_SCORE - 2 * left + 1) / 4) << "mate in " << left;
      if (left == 1) break;
      ASSERT_EQ(play.outcome()->result, Outcome::LOST);
      ASSERT_EQ(play.outcome()->moves(), left - 1);
      ASSERT_NE(play.move(score), "");
      ASSERT_EQ(play.game.sideToMove, winner);
      ASSERT_EQ(play.outcome()->moves(), left - 1) << "the loser shortened the game";
    }
    EXPECT_EQ(play.game.gameState, ENDED_BY_MATE);
  }
}

// Drawn positions: with either side to move, forty half-moves never leave the tables' draw.
TEST(EndgamePlay, DrawsAreHeld) {
  SKIP_WITHOUT_TEST_TABLES();
  for (const char* fen : {"4k3/8/8/3r4/8/8/4R3/4K3 b - - 0 1", "8/8/8/8/3r4/2k5/8/R3K3 w - - 0 1",
                          "8/4k3/8/8/4P3/4K3/8/8 b - - 0 1", "8/8/4k3/8/8/8/3P4/4K3 w - - 0 1"}) {
    SCOPED_TRACE(fen);
    TableEngine play(fen);
    ASSERT_EQ(play.outcome()->result, Outcome::DRAWN);
    for (int ply = 0; ply < 40 && play.game.gameState == IN_PROGRESS; ++ply) {
      int score = 1;
      const std::string move = play.move(score);
      ASSERT_NE(move, "") << ply;
      EXPECT_EQ(score, 0) << move;
      const std::optional<Outcome> after = play.outcome();
      if (!after) break;  // a capture left only the kings, or a promotion another table
      ASSERT_EQ(after->result, Outcome::DRAWN) << move;
    }
  }
}

}  // namespace
}  // namespace tarvelo
