#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "board/game.h"
#include "board/notation.h"
#include "board/setup.h"
#include "support/invariants.h"

namespace tarvelo {
namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::string boardDiagramOf(const char* fen) {
  Game game;
  EXPECT_EQ(setPositionFromText(game, fen), 0) << fen;
  return boardDiagram(game);
}

// Index of the man on a square given as text, or EMPTY.
int manOn(const Game& game, const char* square) {
  return game.board.squarePiece[makeSquare(square[0] - 'a', square[1] - '1')];
}

TEST(Setup, StartTextGivesEveryManItsStandardIndex) {
  Game fromText, standard;
  standard.buildStartMoves();
  ASSERT_EQ(setPositionFromText(fromText, START), 0);
  EXPECT_EQ(std::memcmp(fromText.board.pieceSquare, standard.board.pieceSquare, sizeof standard.board.pieceSquare), 0);
  EXPECT_EQ(std::memcmp(fromText.board.pieceKind, standard.board.pieceKind, sizeof standard.board.pieceKind), 0);
  EXPECT_EQ(std::memcmp(fromText.board.castleRights, standard.board.castleRights, sizeof standard.board.castleRights),
            0);
  EXPECT_EQ(testing::boardFault(fromText), "");
}

TEST(Setup, SlotChoice) {
  struct Case {
    const char* fen;
    const char* square;
    int slot;
  };
  const Case cases[] = {
      // A second queen takes the highest free pawn slot.
      {"4k3/8/8/8/8/8/8/Q2QK3 w - - 0 1", "a1", 1},
      {"4k3/8/8/8/8/8/8/Q2QK3 w - - 0 1", "d1", 15},
      {"3qk2q/8/8/8/8/8/8/4K3 w - - 0 1", "h8", 31},
      // Rooks and knights by wing, bishops by square colour (c1's bishop is slot 4 for both).
      {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "a1", 2},
      {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "h1", 3},
      {"4k3/8/8/8/8/8/8/4KR1R w - - 0 1", "f1", 3},
      {"4k3/8/8/8/8/8/8/4KR1R w - - 0 1", "h1", 2},
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", "c1", 4},
      {"2b1k3/8/8/8/8/8/8/2B1K3 w - - 0 1", "c8", 20},
      {"4kb2/8/8/8/8/8/8/4KB2 w - - 0 1", "f1", 5},
      {"4kb2/8/8/8/8/8/8/4KB2 w - - 0 1", "f8", 21},
      {"4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", "b1", 6},
      {"4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", "g1", 7},
      // Pawns: own file, then f-1, f+1, f-2, f+2.
      {"4k3/8/8/8/8/2P5/2P5/4K3 w - - 0 1", "c3", 10},
      {"4k3/8/8/8/8/2P5/2P5/4K3 w - - 0 1", "c2", 9},
      {"4k3/8/8/8/2P5/2P5/2P5/4K3 w - - 0 1", "c2", 11},
      // The standard position 4 needs the fallback: a2 finds a, b and c slots taken.
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", "a2", 11},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", "d2", 13},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", "a7", 8},
  };
  for (const Case& c : cases) {
    Game game;
    ASSERT_EQ(setPositionFromText(game, c.fen), 0) << c.fen;
    EXPECT_EQ(manOn(game, c.square), c.slot) << c.fen << " " << c.square;
    EXPECT_EQ(testing::boardFault(game), "") << c.fen;
  }
}

TEST(Setup, RejectedTextsLeaveTheGameUntouched) {
  const char* rejected[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1",   // short last rank
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP",                        // truncated
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // digit overshoots
      "rnbqkbnr/pppppppp/7pp/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",   // too many files
      "rnbqkbnr/ppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",       // short rank
      "8/8/8/8/8/8/8/8 w - - 0 1",                                 // no kings
      "4k3/8/8/8/8/8/8/8 w - - 0 1",                               // no White king
      "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",                            // two White kings
      "4k3/pppppppp/p7/8/8/8/8/4K3 b - - 0 1",                     // nine Black pawns
      "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",                            // pawn on rank 8
      "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",                            // pawn on rank 1
      "",
  };
  Game game;
  game.buildStartMoves();
  game.playMove(parseCoordinateMove("e2e4", WHITE));
  const Board before = game.board;
  std::vector<ScoredMove> moves(game.rootMoves, game.rootMoves + 21);
  for (const char* text : rejected) {
    EXPECT_EQ(setPositionFromText(game, text), SETUP_REJECTED) << '"' << text << '"';
    EXPECT_EQ(std::memcmp(&before, &game.board, sizeof before), 0) << text;
    EXPECT_EQ(std::vector<ScoredMove>(game.rootMoves, game.rootMoves + 21), moves) << text;
    EXPECT_EQ(game.halfMoveIndex, 0);
  }
}

TEST(Setup, AnyCharacterSeparatesTheRanks) {
  const std::string standard = boardDiagramOf(START);
  struct Case {
    const char* text;
    Color side;
  };
  const Case cases[] = {
      // The book's keys end the last rank with '/' too.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w KQkq -", WHITE},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ b KQkq -", BLACK},
      {"rnbqkbnr pppppppp 8 8 8 8 PPPPPPPP RNBQKBNR w KQkq -", WHITE},
      {"rnbqkbnr|pppppppp|8|8|8|8|PPPPPPPP|RNBQKBNR w", WHITE},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", BLACK},  // no side field: Black
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/", BLACK},
  };
  for (const Case& c : cases) {
    Game game;
    ASSERT_EQ(setPositionFromText(game, c.text), 0) << c.text;
    EXPECT_EQ(boardDiagram(game), standard) << c.text;
    EXPECT_EQ(game.sideToMove, c.side) << c.text;
    EXPECT_EQ(testing::boardFault(game), "") << c.text;
  }
  // An en-passant field after a book key's trailing '/' is still read.
  Game game;
  ASSERT_EQ(setPositionFromText(game, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR/ w KQkq f6"), 0);
  EXPECT_EQ(game.epSquare, makeSquare(5, 5));
}

TEST(Setup, CastlingRights) {
  struct Case {
    const char* fen;
    int rights[4];  // White O-O, Black O-O, White O-O-O, Black O-O-O
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {0, 0, 0, 0}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", {0, -1, -1, 0}},
      // "-" grants nothing; a king left without rights counts as castled on its wing.
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", {1, 1, -1, -1}},
      // No castling field at all: the placement alone decides.
      {"r3k2r/8/8/8/8/8/8/R3K2R w", {0, 0, 0, 0}},
      // A letter without its rook or king at home is ignored.
      {"r3k3/8/8/8/8/8/8/R3K3 w KQkq - 0 1", {-1, -1, 0, 0}},
      {"r2k3r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", {1, -1, -1, 1}},
      {"4k3/8/8/8/8/8/8/R1K4R w KQ - 0 1", {-1, 1, 1, -1}},
      // The rook on h1 is not slot 3 here (the f1 rook took it), so no king-side right.
      {"4k3/8/8/8/8/8/8/4KRRR w K - 0 1", {1, 1, -1, -1}},
  };
  for (const Case& c : cases) {
    Game game;
    ASSERT_EQ(setPositionFromText(game, c.fen), 0) << c.fen;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(game.board.castleRights[i], c.rights[i]) << c.fen << " right " << i;
    EXPECT_EQ(testing::boardFault(game), "") << c.fen;
  }
}

TEST(Setup, EnPassantFieldHonouredOnlyWhenConsistent) {
  struct Case {
    const char* fen;
    bool capture;
  };
  const Case cases[] = {
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", true},
      {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 1", true},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 2", false},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - c6 0 2", false},    // no pawn came to c5
      {"4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 2", false},  // d7 occupied: no double step
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d3 0 2", false},    // wrong rank for White to move
      {"4k3/8/8/3p4/8/8/8/4K3 w - d6 0 2", false},     // nobody to capture
      {"4k3/8/8/3pP3/8/8/8/4K3 w - zz 0 2", false},
  };
  for (const Case& c : cases) {
    Game game;
    ASSERT_EQ(setPositionFromText(game, c.fen), 0) << c.fen;
    bool found = false;
    for (const ScoredMove* w = game.rootMoves; *w; ++w) found |= moveFlag(*w) == EN_PASSANT && isUsable(*w);
    EXPECT_EQ(found, c.capture) << c.fen;
    EXPECT_EQ(game.epSquare != 0, c.capture) << c.fen;
  }
}

TEST(Setup, GameStateFromTheSetUpPosition) {
  struct Case {
    const char* fen;
    int result;
    int state;
    bool moves;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R b - - 0 1", 0, IN_PROGRESS, true},
      {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", 0, IN_PROGRESS, true},
      // Black to move but White is in check: impossible, nothing may be played.
      {"4k3/8/8/8/8/8/8/r3K3 b - - 0 1", SETUP_IN_CHECK, ILLEGAL_SETUP, false},
      {"R3k3/8/4K3/8/8/8/8/8 b - - 0 1", 0, ENDED_BY_MATE, false},
      {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", 0, ENDED_BY_STALEMATE, false},
  };
  for (const Case& c : cases) {
    Game game;
    EXPECT_EQ(setPositionFromText(game, c.fen), c.result) << c.fen;
    EXPECT_EQ(game.gameState, c.state) << c.fen;
    bool usable = false;
    for (const ScoredMove* w = game.rootMoves; *w; ++w) usable |= isUsable(*w);
    EXPECT_EQ(usable, c.moves) << c.fen;
    EXPECT_EQ(testing::boardFault(game), "") << c.fen;
  }
}

TEST(Setup, NothingOfThePreviousGameSurvives) {
  Game game;
  game.buildStartMoves();
  // Reach the knight-shuffle position twice, then set the start position up again: the next
  // occurrence must count as the first.
  for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"})
    game.playMove(parseCoordinateMove(m, game.sideToMove));
  ASSERT_EQ(setPositionFromText(game, START), 0);
  EXPECT_EQ(game.lastPlayedMove, 0u);
  EXPECT_NE(game.changesToFollow & POSITION_SET_UP, 0);  // the play state's owner forgets its part
  EXPECT_EQ(game.halfMoveIndex, -1);
  EXPECT_TRUE(game.startedFromSetup);
  EXPECT_EQ(game.playMove(parseCoordinateMove("g1f3", WHITE)), PLAY_OK);
  EXPECT_EQ(game.playMove(parseCoordinateMove("g8f6", BLACK)), PLAY_OK);
  game.newGame();
  EXPECT_FALSE(game.startedFromSetup);
}

TEST(Setup, PrintOfTheInitialPosition) {
  Game game;
  EXPECT_EQ(boardDiagram(game), "TCFDRFCT\nPPPPPPPP\n........\n........\n........\n........\npppppppp\ntcfdrfct\n");
}

class SetupFiles : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& content) {
    std::string path = (std::filesystem::temp_directory_path() / ("tarvelo_setup_" + name)).string();
    std::ofstream(path) << content;
    created.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const auto& p : created) std::remove(p.c_str());
  }
  std::vector<std::string> created;
};

TEST_F(SetupFiles, PositionFiles) {
  struct Case {
    const char* content;
    PositionFileResult result;
    Color side;
    const char* fen;  // the same position as text, "" when rejected
  };
  const Case cases[] = {
      {"b\nre1\nth1\npe2\nn\nre8\npd7\n", PositionFileResult::LOADED, WHITE, "4k3/3p4/8/8/8/8/4P3/4K2R w - - 0 1"},
      {"RE1\nN\nRE8\nDD8\nB\n", PositionFileResult::LOADED, BLACK,
       "3qk3/8/8/8/8/8/8/4K3 b - - 0 1"},  // upper case is lower-cased
      {"re1\nn\nre8\n# comment line\nxx\n\n", PositionFileResult::LOADED, WHITE, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"re1\nfc1\nfd2\nff1\nn\nre8\n", PositionFileResult::LOADED, WHITE, "4k3/8/8/8/8/8/3B4/2B1KB2 w - - 0 1"},
      {"re1\n", PositionFileResult::REJECTED, WHITE, ""},               // no Black king
      {"re1\nn\nre8\npa8\n", PositionFileResult::REJECTED, WHITE, ""},  // pawn on the last rank
      {"re1\nn\nre8\npz9\n", PositionFileResult::REJECTED, WHITE, ""},  // no such square
      {"re1\nn\nre8\np\n", PositionFileResult::REJECTED, WHITE, ""},    // square missing
  };
  for (const Case& c : cases) {
    Game game;
    EXPECT_EQ(loadPositionFile(game, write("position.txt", c.content)), c.result) << c.content;
    if (c.result != PositionFileResult::LOADED) {
      Game fresh;
      EXPECT_EQ(std::memcmp(&game.board, &fresh.board, sizeof fresh.board), 0) << "rejected file changed the game";
      continue;
    }
    EXPECT_EQ(game.sideToMove, c.side) << c.content;
    Game expected;
    ASSERT_EQ(setPositionFromText(expected, c.fen), 0);
    EXPECT_EQ(boardDiagram(game), boardDiagram(expected)) << c.content;
    EXPECT_EQ(testing::boardFault(game), "") << c.content;
  }
  Game game;
  EXPECT_EQ(loadPositionFile(game, "/nonexistent/tarvelo-position"), PositionFileResult::CANNOT_OPEN);
  // A line of unknown text is ignored, even one that starts with a NUL byte.
  const std::string withNul = std::string("\0pe4\n", 5) + "re1\nn\nre8\n";
  ASSERT_EQ(loadPositionFile(game, write("nul.txt", withNul)), PositionFileResult::LOADED);
  EXPECT_EQ(boardDiagram(game), boardDiagramOf("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
}

TEST_F(SetupFiles, GameFiles) {
  struct Case {
    const char* content;
    int result;
    int halfMoves;
    const char* lastMove;  // coordinate text of the last move played, "" for none
  };
  const Case cases[] = {
      {"1. e2e4 e7e5 {the open game} g1f3\n2. g1f3 b8c6\n", 0, 4, "b8c6"},
      {"  e2e4 e7e5 1. g1f3\n", 0, 3, "g1f3"},
      {"e2e4 . e7e5\n", 0, 1, "e2e4"},
      {"* comment line\ne2e4\n", 0, 1, "e2e4"},
      {"e2e4 e7e5 e1e3\n", PLAY_NOT_FOUND, 2, "e7e5"},
      {"[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\ne2e4\n", 0, 1, "e2e4"},
      {"[FEN: 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1]\ne8d8\n", 0, 1, "e8d8"},
      {"[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n", -10, 0, ""},
      {"f2f3 e7e5 g2g4 d8h4 a2a3\n", PLAY_MATE, 4, "d8h4"},
  };
  selectEnglishLetters();
  for (const Case& c : cases) {
    Game game;
    EXPECT_EQ(loadGameFile(game, write("game.txt", c.content)), c.result) << c.content;
    EXPECT_EQ(game.halfMoveIndex + 1, c.halfMoves) << c.content;
    EXPECT_EQ(game.lastPlayedMove ? formatCoordinateMove(game.lastPlayedMove) : "", c.lastMove) << c.content;
  }
  Game game;
  EXPECT_EQ(loadGameFile(game, "/nonexistent/tarvelo-game"), -10);
}

TEST(Setup, PlacingOnAnOccupiedSquareFreesItsSlotFirst) {
  struct Case {
    const char* lines;  // edit lines from the initial position
    const char* square;
    int slot;
    const char* fen;
  };
  const Case cases[] = {
      // Every pawn slot is taken until e2's pawn leaves: the queen takes its slot.
      {"Qe2\n.\n", "e2", 12, "rnbqkbnr/pppppppp/8/8/8/8/PPPPQPPP/RNBQKBNR w KQkq - 0 1"},
      {"c\nqd7\n.\n", "d7", 27, "rnbqkbnr/pppqpppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"Nb2\n.\n", "b2", 9, "rnbqkbnr/pppppppp/8/8/8/8/PNPPPPPP/RNBQKBNR w KQkq - 0 1"},
      // A man replaced by one of its own kind keeps the slot.
      {"Ra1\n.\n", "a1", 2, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {"Pe2\n.\n", "e2", 12, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
  };
  for (const Case& c : cases) {
    Game game;
    game.buildStartMoves();
    std::istringstream in(c.lines);
    editMode(game, WHITE, in);
    EXPECT_EQ(manOn(game, c.square), c.slot) << c.lines;
    EXPECT_EQ(boardDiagram(game), boardDiagramOf(c.fen)) << c.lines;
    EXPECT_EQ(testing::boardFault(game), "") << c.lines;
    EXPECT_EQ(game.gameState, IN_PROGRESS) << c.lines;
  }
}

TEST(Setup, EditMode) {
  struct Case {
    const char* lines;
    Color side;
    const char* fen;  // expected position, "" when no playable position results
  };
  const Case cases[] = {
      {"#\nKe1\nRh1\nc\nKe8\nPd7\n.\n", WHITE, "4k3/3p4/8/8/8/8/8/4K2R w - - 0 1"},
      {"#\nke1\nc\nke8\nqd8\nxd8\n.\n", BLACK, "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      // Unknown letters, bad squares and short lines are ignored; end of input acts as ".".
      {"#\nKe1\nZe4\nKz9\nK\nPe8\nc\nKe8\n", WHITE, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      // Placing on an occupied square replaces the man there.
      {"#\nKe1\nNe4\nBe4\nc\nKe8\n.\n", WHITE, "4k3/8/8/8/4B3/8/8/4K3 w - - 0 1"},
      {"#\nKe1\n.\n", WHITE, ""},
  };
  for (const Case& c : cases) {
    Game game;
    game.buildStartMoves();
    std::istringstream in(c.lines);
    editMode(game, c.side, in);
    EXPECT_EQ(testing::boardFault(game), "") << c.lines;
    if (!*c.fen) {
      EXPECT_EQ(game.gameState, ILLEGAL_SETUP);
      EXPECT_EQ(game.rootMoves[0], 0u);
      continue;
    }
    Game expected;
    ASSERT_EQ(setPositionFromText(expected, c.fen), 0);
    EXPECT_EQ(boardDiagram(game), boardDiagram(expected)) << c.lines;
    EXPECT_EQ(game.sideToMove, c.side);
    EXPECT_EQ(game.gameState, IN_PROGRESS);
  }
}

}  // namespace
}  // namespace tarvelo
