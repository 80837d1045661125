/*
 * Pins down the precomputed tables: the fixed output of the key generator and the start-position
 * hash keys, the per-square step lists for pieces and pawns, the direction and distance helpers,
 * and the pawn-file score. It also checks the derived fields and phase that recomputeDerived
 * returns for a Position. Tests that read step lists or directions call initTables first, and keys
 * are compared only after a Game has filled its Position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/game.h"
#include "board/notation.h"
#include "board/setup.h"
#include "board/tables.h"

namespace tarvelo {
namespace {

// Turns a name such as "e4" into a square index through makeSquare, with the file from the letter
// and the rank from the digit; nothing is range-checked, so only well-formed names are passed.
int sq(const char* name) { return makeSquare(name[0] - 'a', name[1] - '1'); }

std::vector<std::pair<int, int>> steps(int kind, int square) {
  std::vector<std::pair<int, int>> out;
  // Collects (target, skip) pairs from a piece's step list, which ends at the first entry with a
  // negative target.
  for (const Step* s = pieceSteps(kind, square); s->target >= 0; ++s) out.emplace_back(s->target, s->skip);
  return out;
}

TEST(Tables, KeyGeneratorAndStartPositionKeys) {
  Game game;
  LaggedFibonacci generator;
  // The first outputs of a freshly built generator are fixed, so any change to its seeding or
  // recurrence fails here before it appears as different keys.
  EXPECT_EQ(generator.next(), 0x039B11BFu);
  EXPECT_EQ(generator.next(), 0x4890D6A4u);
  EXPECT_EQ(generator.next(), 0x37539B8Au);
  EXPECT_EQ(generator.next(), 0xA7E3A104u);
  EXPECT_EQ(Tables.zobrist64[0], 0x0BEDCB90FAADF26Bull);

  // The copy is refilled from the game before keys are computed, so the keys describe the initial
  // position a default Game holds.
  Position pos = game.current;
  game.positionFromGame(pos);
  computeKeys(pos);
  EXPECT_EQ(pos.hashKey, 0x1A03DE3Eu);
  EXPECT_EQ(pos.checkKey64(), 0xC40BCBC3CDE755BFull);
  EXPECT_EQ(pos.pawnHashKey, 0x2794FCE7u);
  EXPECT_EQ(pos.pawnCheckKey64(), 0x86D13A2EABE35A4Eull);
}

TEST(Tables, StepLists) {
  initTables();
  // Rook on a1: north a2..a8 with skips 7..1, then east b1..h1 with skips 7..1.
  auto rook = steps(ROOK, sq("a1"));
  // Each skip counts the entries left on its ray: a2 has skip 7, so a blocked a2 jumps from index
  // 0 to index 7, which is b1.
  ASSERT_EQ(rook.size(), 14u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(rook[size_t(i)], std::make_pair(sq("a2") + 8 * i, 7 - i));
    EXPECT_EQ(rook[size_t(7 + i)], std::make_pair(sq("b1") + i, 7 - i));
  }
  // A corner knight has two targets, each a ray of one entry.
  EXPECT_EQ(steps(KNIGHT, sq("a1")), (std::vector<std::pair<int, int>>{{sq("c2"), 1}, {sq("b3"), 1}}));
  EXPECT_EQ(steps(QUEEN, sq("d4")).size(), 27u);
  EXPECT_EQ(steps(KING, sq("h8")).size(), 3u);
  // Pawn lists: a blocked single push also skips the double step; none leave the board.
  const PawnStep* e2 = pawnSteps(WHITE, sq("e2"));
  EXPECT_EQ(e2[0].target, sq("e3"));
  // Skip 2 from e3 lands on index 2, d3, so a blocked e3 also drops the double step to e4.
  EXPECT_EQ(e2[0].skip, 2);
  EXPECT_EQ(e2[1].target, sq("e4"));
  EXPECT_EQ(e2[2].target, sq("d3"));
  EXPECT_EQ(e2[3].target, sq("f3"));
  EXPECT_EQ(e2[4].target, -1);
  // From a2 a Black pawn's first entry is the push to a1, flagged as promoting.
  EXPECT_EQ(pawnSteps(BLACK, sq("a2"))[0].flags, PAWN_PUSH | PAWN_PROMOTES);
  // Every list for every square and colour must end before any target leaves the board.
  for (Color c : {WHITE, BLACK})
    for (int s = 0; s < 64; ++s)
      for (const PawnStep* p = pawnSteps(c, s); p->target >= 0; ++p) EXPECT_LT(p->target, 64);
}

TEST(Tables, DirectionsAndPawnFiles) {
  initTables();
  // direction gives the index step between aligned squares: 8 along a file, 9 and 7 on diagonals,
  // -1 leftward on a rank, 15 for the knight hop g1 to f3 (21 minus 6), and 0 for a1 to b4, which
  // share neither.
  EXPECT_EQ(direction(sq("e1"), sq("e8")), 8);
  EXPECT_EQ(direction(sq("a1"), sq("h8")), 9);
  EXPECT_EQ(direction(sq("g1"), sq("f3")), 15);
  EXPECT_EQ(direction(sq("a1"), sq("b4")), 0);
  EXPECT_EQ(direction(sq("h1"), sq("a8")), 7);
  EXPECT_EQ(direction(sq("h2"), sq("a2")), -1);
  EXPECT_EQ(distance(sq("a1"), sq("h8")), 7);
  // No pawns and full files both score 0, while a single bit set in the first argument alone
  // scores -2.
  EXPECT_EQ(pawnFileScore(0, 0), 0);
  EXPECT_EQ(pawnFileScore(1, 0), -2);
  EXPECT_EQ(pawnFileScore(255, 255), 0);
  EXPECT_EQ(pawnFileScore(0b01010101, 0), -4 - 2 * 4 + 4);  // four single-file islands, four half-open files
}

TEST(Tables, KeysFollowThePositionNotThePath) {
  auto keysAfter = [](const char* fen, std::vector<const char*> moves) {
    Game game;
    EXPECT_EQ(setPositionFromText(game, fen), 0);
    for (const char* m : moves) EXPECT_GE(game.playMove(parseCoordinateMove(m, game.sideToMove)), 0) << m;
    Position pos = game.current;
    computeKeys(pos);
    return std::make_pair(pos.hashKey, pos.checkKey64());
  };
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  // Two move orders reaching the same position must give equal keys; the castling pair shows
  // rights enter the key though the men are identical.
  EXPECT_EQ(keysAfter(start, {"g1f3", "g8f6", "b1c3"}), keysAfter(start, {"b1c3", "g8f6", "g1f3"}));
  // The same men, but castling rights differ.
  EXPECT_NE(keysAfter("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {}),
            keysAfter("r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", {}));
}

TEST(Position, DerivedFieldsOfTheInitialPosition) {
  Game game;
  Position pos = game.current;
  game.positionFromGame(pos);
  // Phase is cleared first so the check does not depend on whatever value the Game left in it.
  pos.phase = 0;
  EXPECT_EQ(recomputeDerived(pos), 0);
  EXPECT_EQ(pos.pieceCount[0], 7);
  EXPECT_EQ(pos.pieceCount[1], 7);
  EXPECT_EQ(pos.pawnCount[0], 8);
  EXPECT_EQ(pos.pawnCount[1], 8);
  EXPECT_EQ(pos.material, 0);
  // 4400 + 2*2200 + 2*1440 + 2*1400 sums to 14480, the figure Black's side is checked against.
  EXPECT_EQ(pos.nonPawnMaterial[0], 4400 + 2 * 2200 + 2 * 1440 + 2 * 1400);
  EXPECT_EQ(pos.nonPawnMaterial[1], 14480);
  // 255 sets all eight file bits, one per file holding a pawn.
  EXPECT_EQ(pos.pawnFiles[0], 255);
  EXPECT_EQ(pos.pawnFiles[1], 255);
  EXPECT_EQ(pos.pstScore, 0);
}

TEST(Position, PhaseRules) {
  struct Case {
    const char* fen;
    int phase;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
      {"r2qk2r/pppppppp/2n2n2/2b2b2/2B2B2/2N2N2/PPPPPPPP/R2QK2R w - - 0 1", 1},  // developed, no rights
      {"r2qk2r/1pp2ppp/2n2n2/2b2b2/2B2B2/2N2N2/1PP2PPP/R2QK2R w - - 0 1", 2},    // fewer than 12 pawns
      {"4k3/pppppppp/8/8/8/8/PPPPPPPP/R3K3 w - - 0 1", 3},
      {"4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1", 4},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 5},
  };
  for (const Case& c : cases) {
    Game game;
    ASSERT_EQ(setPositionFromText(game, c.fen), 0) << c.fen;
    Position pos = game.current;
    // recomputeDerived returns the phase; the cases run from the start through development, pawn
    // loss and piece reduction to a bare rook ending.
    EXPECT_EQ(recomputeDerived(pos), c.phase) << c.fen;
  }
}

}  // namespace
}  // namespace tarvelo
