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

// The eight ray directions; the first four run towards higher squares.
enum RayDirection : int { NORTH, EAST, NORTH_EAST, NORTH_WEST, SOUTH, WEST, SOUTH_WEST, SOUTH_EAST };

struct AttackTables {
  Bitboard knight[64];
  Bitboard king[64];
  Bitboard pawn[2][64];  // squares a pawn of that colour on the square attacks
  Bitboard ray[8][64];   // squares from the square to the edge, the square itself excluded
};

extern AttackTables Attacks;

// Builds the attack tables once (initTables does it); later calls do nothing.
void initAttackTables();

inline Bitboard knightAttacks(int square) { return Attacks.knight[square]; }
inline Bitboard kingAttacks(int square) { return Attacks.king[square]; }
inline Bitboard pawnAttacks(Color c, int square) { return Attacks.pawn[c][square]; }

// A ray up to and including its first occupied square: the blocker nearest the square is the
// lowest one on rays towards higher squares and the highest one on the others.
template <RayDirection D>
inline Bitboard rayAttacks(int square, Bitboard occupied) {
  Bitboard ray = Attacks.ray[D][square];
  if (const Bitboard blockers = ray & occupied)
    ray ^= Attacks.ray[D][D < SOUTH ? lowestSquare(blockers) : highestSquare(blockers)];
  return ray;
}

inline Bitboard rookAttacks(int square, Bitboard occupied) {
  return rayAttacks<NORTH>(square, occupied) | rayAttacks<EAST>(square, occupied) |
         rayAttacks<SOUTH>(square, occupied) | rayAttacks<WEST>(square, occupied);
}
inline Bitboard bishopAttacks(int square, Bitboard occupied) {
  return rayAttacks<NORTH_EAST>(square, occupied) | rayAttacks<NORTH_WEST>(square, occupied) |
         rayAttacks<SOUTH_WEST>(square, occupied) | rayAttacks<SOUTH_EAST>(square, occupied);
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
