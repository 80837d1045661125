#include "board/bitboards.h"

#include <mutex>
#include <vector>

namespace tarvelo {

AttackTables Attacks;

namespace {

// Room for every rook and bishop attack set: 2^(mask squares) per square.
constexpr int ROOK_ENTRIES = 102400, BISHOP_ENTRIES = 5248;
Bitboard RookTable[ROOK_ENTRIES];
Bitboard BishopTable[BISHOP_ENTRIES];

// (file, rank) steps of the rays.
constexpr int RookSteps[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
constexpr int BishopSteps[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

// Seeds of the factor search, one per rank, chosen once so that the search ends after a few
// thousand candidates in all (any seed finds factors; most take far longer).
constexpr uint64_t RankSeeds[8] = {3418, 275, 3100, 111, 2537, 442, 3291, 2981};

bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// Rays up to and including the first occupied square, square by square.
Bitboard slide(int square, const int (&steps)[4][2], Bitboard occupied) {
  Bitboard attacks = 0;
  for (const auto& step : steps)
    for (int f = fileOf(square) + step[0], r = rankOf(square) + step[1]; onBoard(f, r); f += step[0], r += step[1]) {
      attacks |= squareBit(makeSquare(f, r));
      if (occupied & squareBit(makeSquare(f, r))) break;
    }
  return attacks;
}

// The rays without their last square: what stands there never changes the attacks.
Bitboard blockerMask(int square, const int (&steps)[4][2]) {
  Bitboard mask = 0;
  for (const auto& step : steps)
    for (int f = fileOf(square) + step[0], r = rankOf(square) + step[1]; onBoard(f + step[0], r + step[1]);
         f += step[0], r += step[1])
      mask |= squareBit(makeSquare(f, r));
  return mask;
}

// xorshift64*: a fast generator; candidates with few bits set make good factors.
class FactorSource {
 public:
  explicit FactorSource(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull) {}
  uint64_t sparse() { return next() & next() & next(); }

 private:
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ull;
  }
  uint64_t state_;
};

// Finds each square's factor: one under which every blocker subset lands on an index that holds
// its attack set (subsets may share an index only when their attacks agree), and fills the table.
void buildMagics(Magic (&magics)[64], Bitboard* table, const int (&steps)[4][2]) {
  std::vector<Bitboard> subsets, attacks;
  std::vector<int> filledInTry;
  Bitboard* next = table;
  for (int square = 0; square < 64; ++square) {
    Magic& m = magics[square];
    m.mask = blockerMask(square, steps);
    m.shift = unsigned(64 - countSquares(m.mask));
    m.attacks = next;
    subsets.clear();
    attacks.clear();
    Bitboard subset = 0;
    do {  // every subset of the mask
      subsets.push_back(subset);
      attacks.push_back(slide(square, steps, subset));
      subset = (subset - m.mask) & m.mask;
    } while (subset);

    filledInTry.assign(subsets.size(), 0);
    FactorSource source(RankSeeds[rankOf(square)]);
    for (int attempt = 1;; ++attempt) {
      m.factor = source.sparse();
      if (countSquares((m.mask * m.factor) >> 56) < 6) continue;  // spreads too few bits to the top
      bool fits = true;
      for (size_t i = 0; i < subsets.size() && fits; ++i) {
        const unsigned index = m.index(subsets[i]);
        if (filledInTry[index] != attempt) {
          filledInTry[index] = attempt;
          next[index] = attacks[i];
        } else {
          fits = next[index] == attacks[i];
        }
      }
      if (fits) break;
    }
    next += subsets.size();
  }
}

void buildAttackTables() {
  for (int square = 0; square < 64; ++square) {
    const int f = fileOf(square), r = rankOf(square);
    for (int df = -2; df <= 2; ++df)
      for (int dr = -2; dr <= 2; ++dr) {
        if (!onBoard(f + df, r + dr) || (df == 0 && dr == 0)) continue;
        const Bitboard target = squareBit(makeSquare(f + df, r + dr));
        const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
        if (adf <= 1 && adr <= 1) Attacks.king[square] |= target;
        if (adf + adr == 3) Attacks.knight[square] |= target;
        if (adf == 1 && dr == 1) Attacks.pawn[WHITE][square] |= target;
        if (adf == 1 && dr == -1) Attacks.pawn[BLACK][square] |= target;
      }
  }
  buildMagics(Attacks.rook, RookTable, RookSteps);
  buildMagics(Attacks.bishop, BishopTable, BishopSteps);
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) {
      if (rookAttacks(a, 0) & squareBit(b))
        Attacks.between[a][b] = rookAttacks(a, squareBit(b)) & rookAttacks(b, squareBit(a));
      else if (bishopAttacks(a, 0) & squareBit(b))
        Attacks.between[a][b] = bishopAttacks(a, squareBit(b)) & bishopAttacks(b, squareBit(a));
    }
}

}  // namespace

void initAttackTables() {
  static std::once_flag once;
  std::call_once(once, buildAttackTables);
}

}  // namespace tarvelo
