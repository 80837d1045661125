#include "board/bitboards.h"

#include <mutex>

namespace tarvelo {

AttackTables Attacks;

namespace {

// (file, rank) steps of the ray directions, in the order of RayDirection.
constexpr int RaySteps[8][2] = {{0, 1}, {1, 0}, {1, 1}, {-1, 1}, {0, -1}, {-1, 0}, {-1, -1}, {1, -1}};

bool onBoard(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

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
    for (int d = 0; d < 8; ++d)
      for (int tf = f + RaySteps[d][0], tr = r + RaySteps[d][1]; onBoard(tf, tr);
           tf += RaySteps[d][0], tr += RaySteps[d][1])
        Attacks.ray[d][square] |= squareBit(makeSquare(tf, tr));
  }
}

}  // namespace

void initAttackTables() {
  static std::once_flag once;
  std::call_once(once, buildAttackTables);
}

}  // namespace tarvelo
