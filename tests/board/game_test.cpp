/*
 * Drives Game through short scripted games and checks playMove's result codes and the game state
 * they leave. It covers fifty-move and repetition draws, take-backs, history growth and the change
 * marks read by the search. Each test builds a fresh Game, places a position with setUp or
 * setPositionFromText, and plays coordinate moves parsed for the side to move. Take-back tests
 * compare raw board bytes and root move lists against snapshots taken before each move.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/game.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/setup.h"

namespace tarvelo {
namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The standard start goes through newGame and buildStartMoves rather than parsing; strcmp compares
// the text, not the pointer. A failing ASSERT_EQ in this void helper returns only from the helper,
// not from the calling test.
void setUp(Game& game, const char* fen) {
  if (std::strcmp(fen, START) == 0) {
    game.newGame();
    game.buildStartMoves();
  } else {
    ASSERT_EQ(setPositionFromText(game, fen), 0) << fen;
  }
}

// Words are split at any whitespace, so a script's moves may be separated by one or more spaces.
std::vector<std::string> split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A scripted game: every move's result code, the last one being the one under test.
struct Script {
  const char* name;
  const char* fen;
  const char* moves;
  // Holds one expected code per word of moves, in the same order; finalState is gameState after
  // the last move.
  std::vector<int> codes;
  int finalState;
};

TEST(GameRecord, ResultCodesOfScriptedGames) {
  // The dead-draw cases expect PLAY_DEAD_DRAW while the game stays IN_PROGRESS. In the shuffle
  // cases, the position after g1f3 arises at half-moves 1, 5 and 9, so only the ninth brings its
  // third occurrence.
  const Script scripts[] = {
      {"no such move", START, "e2e5", {PLAY_NOT_FOUND}, IN_PROGRESS},
      {"needs a promotion piece", "7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8", {PLAY_NEEDS_PROMOTION}, IN_PROGRESS},
      {"promotes with the piece named", "7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8q", {PLAY_OK}, IN_PROGRESS},
      {"pinned pawn's promotions are all illegal",
       "1n5k/KP5r/8/8/8/8/8/8 w - - 0 1",
       "b7b8q",
       {PLAY_NOT_FOUND},
       IN_PROGRESS},
      {"fool's mate", START, "f2f3 e7e5 g2g4 d8h4", {0, 0, 0, PLAY_MATE}, ENDED_BY_MATE},
      {"stalemate", "7k/8/6K1/5Q2/8/8/8/8 w - - 0 1", "f5f7", {PLAY_STALEMATE}, ENDED_BY_STALEMATE},
      {"capture leaving bare kings", "8/8/8/8/k7/8/1p6/2K5 w - - 0 1", "c1b2", {PLAY_DEAD_DRAW}, IN_PROGRESS},
      {"capture leaving K+N v K", "8/8/8/8/k7/8/1p6/2K1N3 w - - 0 1", "c1b2", {PLAY_DEAD_DRAW}, IN_PROGRESS},
      {"eighth half-move of the shuffle is no repetition",
       START,
       "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8",
       {0, 0, 0, 0, 0, 0, 0, 0},
       IN_PROGRESS},
      {"ninth is the third occurrence",
       START,
       "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3",
       {0, 0, 0, 0, 0, 0, 0, 0, PLAY_REPETITION},
       IN_PROGRESS},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    Game game;
    setUp(game, s.fen);
    auto moves = split(s.moves);
    // A script whose move and code counts differ stops here instead of checking moves against the
    // wrong codes.
    ASSERT_EQ(moves.size(), s.codes.size());
    // Each move is parsed for the side then to move, so one script holds plain coordinates for
    // both colours.
    for (size_t i = 0; i < moves.size(); ++i)
      EXPECT_EQ(game.playMove(parseCoordinateMove(moves[i], game.sideToMove)), s.codes[i]) << moves[i];
    EXPECT_EQ(game.gameState, s.finalState);
  }
}

TEST(GameRecord, RejectedMoveLeavesTheRecordUntouched) {
  Game game;
  ASSERT_EQ(setPositionFromText(game, "4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1"), 0);
  // The pinned knight's moves are marked illegal; unmark one to reach make-move's own rejection.
  for (ScoredMove* w = game.rootMoves; *w; ++w)
    if (moveFrom(*w) == 12) *w &= ~ILLEGAL_MARK;
  // The whole board is kept as raw bytes, so any write left behind by the rejected move shows in
  // the memcmp.
  Board before = game.board;
  EXPECT_EQ(game.playMove(parseCoordinateMove("e2c3", WHITE)), PLAY_REJECTED);
  EXPECT_EQ(std::memcmp(&before, &game.board, sizeof before), 0);
  // An index of -1 means no half-move is recorded, the same value newGame leaves.
  EXPECT_EQ(game.halfMoveIndex, -1);
  EXPECT_EQ(game.sideToMove, WHITE);
  EXPECT_EQ(game.lastPlayedMove, 0u);
}

TEST(GameRecord, FiftyMoveRuleOnTheHundredthReversibleHalfMove) {
  Game game;
  ASSERT_EQ(setPositionFromText(game, "1n2k3/8/8/8/8/8/8/1N2K3 w - - 0 1"), 0);
  // Walk through positions never seen before, so no repetition interferes.
  std::set<std::pair<uint64_t, int>> seen;
  // Each half-move picks the first root move that is usable, unflagged and reversible and that
  // reaches a position not yet seen with the other side to move. Candidates are tried on a copy
  // through makeMoveFor, so the game itself is untouched until playMove.
  for (int halfMove = 1; halfMove <= 100; ++halfMove) {
    Move chosen = NO_MOVE;
    for (const ScoredMove* w = game.rootMoves; *w && !chosen; ++w) {
      if (!isUsable(*w) || moveFlag(*w) || game.isIrreversible(*w)) continue;
      Position next = game.current;
      game.positionFromGame(next);
      ScoredMove replies[MOVE_LIST_CAPACITY];
      uint32_t result = makeMoveFor(game.sideToMove, replies, *w, false, next);
      // Moves that end the game are skipped, since their code would replace the fifty-move code
      // being tested.
      if (result & (RESULT_MATE | RESULT_STALEMATE)) continue;
      computeKeys(next);
      // insert's second member is true only for a new pair, so no position and side to move is
      // entered twice.
      if (seen.insert({next.checkKey64(), ~game.sideToMove}).second) chosen = moveOf(*w);
    }
    ASSERT_NE(chosen, NO_MOVE) << "no fresh move at half-move " << halfMove;
    // Half-moves 1 to 99 must give PLAY_OK and the 100th PLAY_FIFTY_MOVES.
    EXPECT_EQ(game.playMove(chosen), halfMove == 100 ? PLAY_FIFTY_MOVES : PLAY_OK) << halfMove;
  }
}

TEST(GameRecord, CaptureOrPawnMoveRestartsTheFiftyMoveCount) {
  Game game;
  game.buildStartMoves();
  for (auto m : split("g1f3 g8f6 f3g1 f6g8 e2e4")) game.playMove(parseCoordinateMove(m, game.sideToMove));
  // After four knight moves the pawn move e2e4 resets the count to 0, and the next reversible move
  // raises it to 1.
  EXPECT_EQ(game.current.reversibleCount, 0);
  game.playMove(parseCoordinateMove("g8f6", BLACK));
  EXPECT_EQ(game.current.reversibleCount, 1);
}

struct TakeBackCase {
  const char* name;
  const char* fen;
  const char* moves;
};

// Taking every move back restores the board, the rights and the list of the position before.
TEST(GameRecord, TakeBackRestoresBoardRightsAndMoves) {
  const TakeBackCase cases[] = {
      {"two moves from the start", START, "e2e4 e7e5"},
      {"white castles king side", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1"},
      {"white castles queen side", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1"},
      {"black castles both ways", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8 e1g1"},
      {"rook capture loses a right", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8"},
      {"en passant", "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4 d4e3"},
      {"en passant offered by the set-up", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6"},
      {"capture promotion", "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8n"},
      {"quiet promotion", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8r"},
  };
  for (const TakeBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    Game game;
    setUp(game, c.fen);
    struct Snapshot {
      Board board;
      std::vector<ScoredMove> moves;
      int epSquare;
    };
    // snapshots[i] holds the state before move i; they are popped in reverse as the moves are
    // taken back.
    std::vector<Snapshot> snapshots;
    auto snap = [&] {
      Snapshot s{game.board, {}, game.epSquare};
      for (const ScoredMove* w = game.rootMoves; *w; ++w) s.moves.push_back(*w);
      return s;
    };
    for (auto m : split(c.moves)) {
      snapshots.push_back(snap());
      ASSERT_GE(game.playMove(parseCoordinateMove(m, game.sideToMove)), 0) << m;
    }
    while (!snapshots.empty()) {
      ASSERT_EQ(game.takeBack(), 0);
      Snapshot now = snap(), was = snapshots.back();
      snapshots.pop_back();
      // Values are not restored by a set-up, so compare them only from the real start.
      size_t compared = offsetof(Board, pieceValue) + (std::strcmp(c.fen, START) == 0 ? sizeof(Board::pieceValue) : 0);
      EXPECT_EQ(std::memcmp(&now.board, &was.board, compared), 0);
      EXPECT_EQ(now.moves, was.moves);
      EXPECT_EQ(now.epSquare, was.epSquare);
    }
    // With every move taken back, takeBack returns 1 because nothing is left to undo.
    EXPECT_EQ(game.takeBack(), 1);
  }
}

TEST(GameRecord, TakeBackBringsTheEnPassantCaptureBack) {
  Game game;
  ASSERT_EQ(setPositionFromText(game, "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1"), 0);
  for (auto m : split("e2e4 e8d8")) game.playMove(parseCoordinateMove(m, game.sideToMove));
  ASSERT_EQ(game.takeBack(), 0);
  // Taking back e8d8 makes the double step e2e4 the last move again, so its en-passant square must
  // come back before Black's capture.
  EXPECT_EQ(game.epSquare, 20);
  EXPECT_EQ(game.playMove(parseCoordinateMove("d4e3", BLACK)), PLAY_OK);
  EXPECT_EQ(game.board.pieceSquare[12], CAPTURED);  // the e-pawn is gone
}

TEST(GameRecord, MateThenTakeBackReopensTheGame) {
  Game game;
  game.buildStartMoves();
  for (auto m : split("f2f3 e7e5 g2g4 d8h4")) game.playMove(parseCoordinateMove(m, game.sideToMove));
  ASSERT_EQ(game.gameState, ENDED_BY_MATE);
  // The mating move was Black's, so taking it back leaves Black to move again.
  EXPECT_EQ(game.takeBack(), 0);
  EXPECT_EQ(game.gameState, IN_PROGRESS);
  EXPECT_EQ(game.sideToMove, BLACK);
}

TEST(GameRecord, HistoryGrowsPastEightyAndShrinksOnNewGame) {
  Game game;
  game.buildStartMoves();
  // Capacity starts at 80 and grows to 120 on the 81st record, when i is 80.
  EXPECT_EQ(game.historyCapacity(), 80u);
  const auto shuffle = split("g1f3 g8f6 f3g1 f6g8");
  for (int i = 0; i < 81; ++i) {
    EXPECT_GE(game.playMove(parseCoordinateMove(shuffle[size_t(i % 4)], game.sideToMove)), 0);
    EXPECT_EQ(game.historyCapacity(), i < 80 ? 80u : 120u) << i;
  }
  // halfMoveIndex counts from 0, so 81 moves leave it at 80.
  EXPECT_EQ(game.halfMoveIndex, 80);
  // The oldest record survived the growth.
  EXPECT_EQ(formatCoordinateMove(uint16_t(game.historyAt(0).move)), "g1f3");
  game.newGame();
  EXPECT_EQ(game.historyCapacity(), 80u);
  EXPECT_EQ(game.halfMoveIndex, -1);
}

// The game marks what state kept beside it must follow, and only when the change happened.
TEST(GameRecord, ChangesAreMarkedForTheSearchToFollow) {
  Game game;
  EXPECT_EQ(game.changesToFollow, GAME_RESTARTED | GAME_STARTED);  // made as a new game
  struct Case {
    const char* name;
    void (*change)(Game&);
    uint8_t marks;
  };
  for (const Case& c : {
           Case{"new game", [](Game& g) { g.newGame(); }, GAME_RESTARTED | GAME_STARTED},
           Case{"same game again", [](Game& g) { g.newGame(false); }, GAME_STARTED},
           Case{"set-up", [](Game& g) { setPositionFromText(g, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"); }, POSITION_SET_UP},
           Case{"set-up in check", [](Game& g) { setPositionFromText(g, "4k3/8/8/8/8/8/8/4K2r b - - 0 1"); },
                POSITION_SET_UP},
           Case{"rejected set-up", [](Game& g) { setPositionFromText(g, "4k3/8/8/8/8/8/8/8 w - - 0 1"); }, 0},
           Case{"take-back",
                [](Game& g) {
                  g.playMove(parseCoordinateMove("e2e4", WHITE));
                  g.takeBack();
                },
                MOVE_TAKEN_BACK},
           Case{"nothing to take back", [](Game& g) { g.takeBack(); }, 0},
           Case{"a move", [](Game& g) { g.playMove(parseCoordinateMove("e2e4", WHITE)); }, 0},
       }) {
    // Each case starts from the same restarted game with its marks cleared, so only its own change
    // is seen.
    game.newGame(false);
    game.buildStartMoves();
    game.changesToFollow = 0;
    c.change(game);
    // A rejected set-up, an empty take-back and a plain move leave 0. The take-back case gives
    // MOVE_TAKEN_BACK alone, so its playMove adds no mark.
    EXPECT_EQ(game.changesToFollow, c.marks) << c.name;
  }
}

}  // namespace
}  // namespace tarvelo
