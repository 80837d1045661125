/*
 * Tests move text in both directions. Every move of the reference positions, and of each position
 * one half-move deeper, must survive formatting and parsing in coordinate and algebraic form.
 * Table cases then cover coordinate input variants, algebraic input with ambiguity, algebraic
 * output with disambiguation, and the global piece-letter sets. Tests that depend on letters call
 * selectEnglishLetters first, because pieceLetters is shared global state.
 */
#include <gtest/gtest.h>

#include <string>

#include "board/game.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/setup.h"
#include "support/epd.h"

namespace tarvelo {
namespace {

// What survives a trip through text: the squares and the promotion piece.
Move comparable(Move m) { return (m & 0xFFF) | (isPromotion(m) ? moveFlag(m) : 0); }

// Only usable entries are checked. Each one is parsed back from both texts and compared on its
// squares and promotion piece alone, and `checked` counts the moves tried.
void roundTripEveryMove(const Position& pos, Color side, const ScoredMove* list, int& checked) {
  for (const ScoredMove* w = list; *w; ++w) {
    if (!isUsable(*w)) continue;
    const Move move = moveOf(*w);
    std::string coordinate = formatCoordinateMove(move);
    EXPECT_EQ(comparable(parseCoordinateMove(coordinate, side)), comparable(move)) << coordinate;
    std::string san;
    // The algebraic text is appended to san with a trailing space, which the parser must accept
    // back.
    formatSanMove(san, move, list, pos);
    ASSERT_FALSE(san.empty()) << coordinate;
    EXPECT_EQ(san.back(), ' ');
    EXPECT_EQ(comparable(parseSanMove(san, side, list, pos)), comparable(move)) << coordinate << " as " << san;
    ++checked;
  }
}

TEST(Notation, EveryLegalMoveRoundTripsInBothNotations) {
  selectEnglishLetters();
  Game game;
  int checked = 0;
  for (const auto& c : testing::loadPerftCases(testing::dataPath("perft.epd"))) {
    ASSERT_EQ(setPositionFromText(game, c.fen), 0);
    roundTripEveryMove(game.current, game.sideToMove, game.rootMoves, checked);
    // And one half-move deeper, for the other colour's castling, en passant and promotions.
    for (const ScoredMove* w = game.rootMoves; *w; ++w) {
      if (!isUsable(*w)) continue;
      // Each usable root move is played on a copy. makeMoveFor fills replies with the other side's
      // full list (the false argument), and those replies are then round-tripped for the opposite
      // colour.
      Position child = game.current;
      ScoredMove replies[MOVE_LIST_CAPACITY];
      makeMoveFor(game.sideToMove, replies, *w, false, child);
      roundTripEveryMove(child, ~game.sideToMove, replies, checked);
    }
  }
  // A floor on the number of moves tried, so that an empty data file cannot pass.
  EXPECT_GT(checked, 6000);
}

TEST(Notation, CoordinateInput) {
  struct Case {
    const char* text;
    Color side;
    Move expected;
  };
  // Squares count from a1 = 0 along the ranks: e2 = 4 + 8·1 = 12, e4 = 28, e7 = 52, e8 = 60.
  const Move e2e4 = encodeMove(12, 28), e7e8 = encodeMove(52, 60);
  // Case and trailing text are ignored, and bad squares, short text or a null move give 0. Both
  // English and French promotion letters are read, with or without '='. An unknown letter such as
  // 'x' gives the plain move, and "ep" sets the en passant flag. Castling accepts o, O or 0 and a
  // trailing '+', and the side picks which castling word is returned.
  const Case cases[] = {
      {"e2e4", WHITE, e2e4},
      {"E2E4", WHITE, e2e4},
      {"e2e4xyz", WHITE, e2e4},
      {"e2e9", WHITE, 0},
      {"i2e4", WHITE, 0},
      {"e2e", WHITE, 0},
      {"", WHITE, 0},
      {"a1a1", WHITE, 0},
      {"e7e8q", WHITE, e7e8 | PROMOTE_QUEEN},
      {"e7e8=Q", WHITE, e7e8 | PROMOTE_QUEEN},
      {"e7e8D", WHITE, e7e8 | PROMOTE_QUEEN},
      {"e7e8t", WHITE, e7e8 | PROMOTE_ROOK},
      {"e7e8f", WHITE, e7e8 | PROMOTE_BISHOP},
      {"e7e8=c", WHITE, e7e8 | PROMOTE_KNIGHT},
      {"e7e8x", WHITE, e7e8},
      {"e5d6ep", WHITE, encodeMove(36, 43, EN_PASSANT)},
      {"o-o", WHITE, WHITE_OO},
      {"0-0", BLACK, BLACK_OO},
      {"O-O-O+", WHITE, WHITE_OOO},
      {"0-0-0", BLACK, BLACK_OOO},
      {"O-X", WHITE, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(parseCoordinateMove(c.text, c.side), c.expected) << '"' << c.text << '"';
}

TEST(Notation, AlgebraicInput) {
  struct Case {
    const char* fen;
    const char* text;
    const char* expected;  // coordinate text, "" for no move
  };
  // A piece letter with no matching move, a promotion without its piece, an empty string and a
  // lone letter all give 0. Two candidate knights need a file to choose between them.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/1P6/2B1K3 w - - 0 1", "b3", "b2b3"},
      {"4k3/8/8/8/8/2p5/1P6/2B1K3 w - - 0 1", "bxc3", "b2c3"},
      {"4k3/8/8/8/8/2p5/1P1B4/4K3 w - - 0 1", "Bxc3", "d2c3"},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "nf3", "g1f3"},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "Nf3+", "g1f3"},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q", "e7e8Q"},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=N", "e7e8N"},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8", ""},
      {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nd2", ""},
      {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nbd2", "b1d2"},
      {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "Nfd2", "f1d2"},
      // One knight pinned: its illegal entry still makes the short form ambiguous.
      {"4k3/8/8/8/8/8/8/rN1K1N2 w - - 0 1", "Nd2", ""},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "Rh1", ""},
      {"r3k3/8/8/8/8/8/8/4K3 b - - 0 1", "O-O-O", "e8c8"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "", ""},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "N", ""},
  };
  selectEnglishLetters();
  for (const Case& c : cases) {
    Game game;
    ASSERT_EQ(setPositionFromText(game, c.fen), 0) << c.fen;
    // A zero result means no move was found, and it is compared as empty text.
    Move m = parseSanMove(c.text, game.sideToMove, game.rootMoves, game.current);
    EXPECT_EQ(m ? formatCoordinateMove(m) : "", c.expected) << c.fen << " " << c.text;
  }
}

TEST(Notation, AlgebraicOutput) {
  struct Case {
    const char* fen;
    const char* move;
    const char* expected;
  };
  // Nothing is appended for a move absent from the list. A file disambiguates when the two pieces'
  // files differ (Nbd2), and a rank when they share a file (N1b3). Captures show "x" and
  // promotions "=Q".
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", "Nf3 "},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5 "},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", ""},  // not listed: no double step before it
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "O-O "},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", "O-O-O "},
      {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", "b1d2", "Nbd2 "},
      {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", "a1b3", "Nb3 "},
      {"4k3/8/8/N7/8/8/8/N3K3 w - - 0 1", "a1b3", "N1b3 "},
      {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", "axb8=Q "},
      {"1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8", ""},  // a promotion needs its piece
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "d1d2", ""},     // empty from-square
  };
  selectEnglishLetters();
  for (const Case& c : cases) {
    Game game;
    ASSERT_EQ(setPositionFromText(game, c.fen), 0) << c.fen;
    // The prefix shows that formatSanMove appends to the string rather than replacing it.
    std::string out = "prefix ";
    formatSanMove(out, parseCoordinateMove(c.move, game.sideToMove), game.rootMoves, game.current);
    EXPECT_EQ(out, std::string("prefix ") + c.expected) << c.fen << " " << c.move;
  }
}

TEST(Notation, LetterSets) {
  const char* saved = pieceLetters;
  // The starting set depends on whether an earlier test already switched to English, so either set
  // is accepted.
  EXPECT_EQ(std::string(pieceLetters, 7) == "RDTFCPP" || std::string(pieceLetters, 7) == "KQRBNPP", true);
  selectEnglishLetters();
  EXPECT_EQ(std::string(pieceLetters, 7), "KQRBNPP");
  EXPECT_EQ(formatCoordinateMove(encodeMove(52, 60, PROMOTE_KNIGHT)), "e7e8N");
  // Both sets are seven letters in the same order, so a direct assignment switches the letters
  // used in coordinate output. The saved pointer is restored afterwards for later tests.
  pieceLetters = "RDTFCPP";  // the French set the program starts with
  EXPECT_EQ(formatCoordinateMove(encodeMove(52, 60, PROMOTE_KNIGHT)), "e7e8C");
  EXPECT_EQ(formatCoordinateMove(encodeMove(52, 60, PROMOTE_QUEEN)), "e7e8D");
  pieceLetters = saved;
  // Whichever set is active, only the English capitals map, to their index in KQRBN; French
  // letters, lower case and other characters give -1.
  for (char letter : std::string("KQRBN"))
    EXPECT_EQ(pieceKindFromLetter(letter), int(std::string("KQRBN").find(letter)));
  for (char letter : std::string("DTFCPk?")) EXPECT_EQ(pieceKindFromLetter(letter), -1);
}

}  // namespace
}  // namespace tarvelo
