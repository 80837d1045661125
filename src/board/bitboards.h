// Sets of squares as 64-bit words (bit s = square s), and the attack sets of every kind of man.
// The board arrays stay the position's record; these sets are kept beside them where counting
// or finding attacks square by square would cost too much.
#pragma once

#include <bit>
#include <cstdint>

#include "board/types.h"

namespace tarvelo {

using Bitboard = uint64_t;

constexpr Bitboard squareBit(int square) { return Bitboard(1) << square; }
inline int lowestSquare(Bitboard b) { return std::countr_zero(b); }
inline int highestSquare(Bitboard b) { return 63 - std::countl_zero(b); }
inline int countSquares(Bitboard b) { return std::popcount(b); }

// Slider attacks by table: the blockers on a slider's rays, multiplied by a factor found at
// start-up ("magic" multiplication), give the index of the attack set in a table per square.
struct Magic {
  Bitboard mask;    // the squares whose occupancy matters: the rays without their last square
  uint64_t factor;  // maps every subset of `mask` to an index holding that subset's attacks
  const Bitboard* attacks;
  unsigned shift;

  unsigned index(Bitboard occupied) const { return unsigned(((occupied & mask) * factor) >> shift); }
};

struct AttackTables {
  Bitboard knight[64];
  Bitboard king[64];
  Bitboard pawn[2][64];  // squares a pawn of that colour on the square attacks
  Magic rook[64];
  Magic bishop[64];
  Bitboard between[64][64];  // squares strictly between two squares of a line or diagonal, else none
};

extern AttackTables Attacks;

// Builds the attack tables once (initTables does it); later calls do nothing.
void initAttackTables();

inline Bitboard knightAttacks(int square) { return Attacks.knight[square]; }
inline Bitboard kingAttacks(int square) { return Attacks.king[square]; }
inline Bitboard pawnAttacks(Color c, int square) { return Attacks.pawn[c][square]; }
inline Bitboard squaresBetween(int a, int b) { return Attacks.between[a][b]; }

// Rays up to and including their first occupied square.
inline Bitboard rookAttacks(int square, Bitboard occupied) {
  const Magic& m = Attacks.rook[square];
  return m.attacks[m.index(occupied)];
}
inline Bitboard bishopAttacks(int square, Bitboard occupied) {
  const Magic& m = Attacks.bishop[square];
  return m.attacks[m.index(occupied)];
}
inline Bitboard queenAttacks(int square, Bitboard occupied) {
  return rookAttacks(square, occupied) | bishopAttacks(square, occupied);
}

// Attacks of a piece kind (king, queen, rook, bishop, knight) from `square`.
inline Bitboard pieceAttacks(int kind, int square, Bitboard occupied) {
  switch (kind) {
    case QUEEN: return queenAttacks(square, occupied);
    case ROOK: return rookAttacks(square, occupied);
    case BISHOP: return bishopAttacks(square, occupied);
    case KNIGHT: return knightAttacks(square);
    default: return kingAttacks(square);
  }
}

}  // namespace tarvelo
