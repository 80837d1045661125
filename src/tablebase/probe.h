// The search's question to the endgame tables: the exact value of a position with few men.
#pragma once

#include <cstdint>

namespace tarvelo {

// Probe input, filled by the caller from its board before each probe.
// White's pawns, knights, bishops, rooks and queens, then Black's; kings are not counted.
extern int32_t probeMaterial[10];
// Per colour 17 squares (-1 = empty): king 0, queens 1-3, rooks 4-6, bishops 7-9, knights
// 10-12, pawns 13-16, each man in piece-index order into the first free slot of its kind.
extern int32_t probeSquares[2][17];

constexpr int TABLEBASE_NO_VALUE = 32767;

// The position's value for `side` to move (en-passant square -1 for none): 0 draw, above 0 won,
// below 0 lost, TABLEBASE_NO_VALUE when no registered table covers it.
int probeTablebase(int side, int epSquare);

}  // namespace tarvelo
