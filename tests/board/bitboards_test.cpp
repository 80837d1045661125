// The attack sets must say exactly what the step lists say: the move generator walks the lists,
// the search and evaluation read the sets.
#include "board/bitboards.h"

#include <gtest/gtest.h>

#include <random>

#include "board/tables.h"

namespace tarvelo {
namespace {

// Targets of a man of `kind` on `square` by its step list: up to and including the first
// occupied square of each ray.
Bitboard walkSteps(int kind, int square, Bitboard occupied) {
  Bitboard targets = 0;
  for (const Step* step = pieceSteps(kind, square); step->target >= 0;) {
    targets |= squareBit(step->target);
    step += occupied & squareBit(step->target) ? step->skip : 1;
  }
  return targets;
}

TEST(Bitboards, PieceAttacksAgreeWithTheStepLists) {
  initTables();
  std::mt19937_64 random(3);
  for (int round = 0; round < 3000; ++round) {
    // Sparse and dense boards alike.
    const Bitboard occupied = round % 3 == 0   ? random() & random() & random()
                              : round % 3 == 1 ? random()
                                               : random() | random();
    for (int square = 0; square < 64; ++square)
      for (int kind = KING; kind <= KNIGHT; ++kind)
        ASSERT_EQ(pieceAttacks(kind, square, occupied), walkSteps(kind, square, occupied))
            << "kind " << kind << " square " << square << " occupied " << std::hex << occupied;
  }
}

TEST(Bitboards, PawnAttacksAreTheForwardDiagonals) {
  initTables();
  for (int square = 8; square < 56; ++square)
    for (Color c : {WHITE, BLACK}) {
      Bitboard expected = 0;
      for (const PawnStep* step = pawnSteps(c, square); step->target >= 0; ++step)
        if (!(step->flags & PAWN_PUSH)) expected |= squareBit(step->target);
      EXPECT_EQ(pawnAttacks(c, square), expected) << "colour " << c << " square " << square;
    }
}

}  // namespace
}  // namespace tarvelo
