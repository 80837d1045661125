// Piece-square tables, rebuilt at every search start from where the kings stood at the root.
#pragma once

#include "board/position.h"

namespace tarvelo {

// Indexed [kind][square]; kinds 0-4 and the pawn kind of the table's colour.
extern int WhitePst[7][64];
extern int BlackPst[7][64];

void buildPieceSquareTables(int whiteKingSquare, int blackKingSquare);

// Sum of WhitePst over White men minus BlackPst over Black men, kings included.
int pieceSquareSum(const Position& pos);

}  // namespace tarvelo
