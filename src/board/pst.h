// Piece-square tables, rebuilt at every search start from where the kings stood at the root.
#pragma once

#include "board/position.h"

namespace tarvelo {

struct PieceSquareTables {
  // Indexed [kind][square]; kinds 0-4 and the pawn kind of the table's colour.
  int white[7][64];
  int black[7][64];

  void build(int whiteKingSquare, int blackKingSquare);
  // Sum of the white table over White men minus the black table over Black men, kings included.
  int sum(const Position& pos) const;
};

}  // namespace tarvelo
