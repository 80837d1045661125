/*
 * Fills the two piece-square tables at a search root from the king squares there and sums them
 * over a position. A square's value mixes closeness to the centre, closeness to the enemy king
 * and, for queen and rook, advance; pawns read a fixed table from their own side. The enemy king
 * counts where it stood at the root for the whole search.
 */
#include "board/pst.h"

#include <cstdlib>

#include "board/tables.h"

namespace tarvelo {

namespace {

// White pawn values, rank 1 first.
constexpr int WhitePawnTable[64] = {
    0,   0,   0,   0,   0,   0,   0,   0,    //
    0,   0,   0,   0,   0,   0,   0,   0,    //
    0,   0,   8,   20,  24,  8,   0,   0,    //
    8,   8,   16,  28,  32,  16,  8,   8,    //
    16,  16,  24,  36,  40,  24,  16,  16,   //
    32,  32,  40,  42,  56,  40,  32,  32,   //
    120, 120, 128, 140, 140, 128, 120, 120,  //
    0,   0,   0,   0,   0,   0,   0,   0,
};
// Bonus by rank counted from the colour's own side: nothing before the fifth rank.
constexpr int RankBonus[8] = {0, 0, 0, 0, 20, 40, 70, 70};

// Files and ranks d and e give 0, c and f 1, b and g 2, a and h 3: 3 - 3.5 = -0.5 truncates to 0,
// 0 - 3.5 to -3. The ring is the larger of the two.
int ring(int square) {
  // Truncation toward zero of (coordinate - 3.5): 0 for the two central files/ranks.
  auto fromCentre = [](int x) { return std::abs(int(x - 3.5)); };
  int byFile = fromCentre(fileOf(square)), byRank = fromCentre(rankOf(square));
  return byFile > byRank ? byFile : byRank;
}

// Values for one colour: `relativeRank` counts from that colour's side, `enemyKing` is the
// other king's square at the root.
void fillTable(int (&table)[7][64], Color us, int enemyKing) {
  for (int s = 0; s < 64; ++s) {
    // 30 on the four centre squares, down to 0 on the edge.
    int centre = 30 - 10 * ring(s);
    int near = 7 - distance(s, enemyKing);
    int relativeRank = us == WHITE ? rankOf(s) : 7 - rankOf(s);
    int rankBonus = RankBonus[relativeRank];
    table[KING][s] = near + centre / 4;
    table[QUEEN][s] = (rankBonus + centre) / 4 + 3 * near;
    table[ROOK][s] = 3 * near + centre / 2 + rankBonus;
    table[BISHOP][s] = 3 * near + centre;
    table[KNIGHT][s] = 5 * near + centre;
    // The white table read by relative rank: a Black pawn on e2 has relative rank 6 and gets 140.
    int pawnValue = WhitePawnTable[makeSquare(fileOf(s), relativeRank)];
    // The other colour's pawn kind gets 0 in this table.
    table[WHITE_PAWN][s] = us == WHITE ? pawnValue : 0;
    table[BLACK_PAWN][s] = us == BLACK ? pawnValue : 0;
  }
}

}  // namespace

void PieceSquareTables::build(int whiteKingSquare, int blackKingSquare) {
  // Each colour's table draws its men toward the other colour's king.
  fillTable(white, WHITE, blackKingSquare);
  fillTable(black, BLACK, whiteKingSquare);
}

int PieceSquareTables::sum(const Position& pos) const {
  int sum = 0;
  for (int i = 0; i < 16; ++i)
    if (pos.pieceSquare[i] != CAPTURED) sum += white[pos.pieceKind[i]][pos.pieceSquare[i]];
  for (int i = 16; i < 32; ++i)
    if (pos.pieceSquare[i] != CAPTURED) sum -= black[pos.pieceKind[i]][pos.pieceSquare[i]];
  return sum;
}

}  // namespace tarvelo
