// The flat position record copied whole by make-move, and its derived fields.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace tarvelo {

// Layout and order are fixed: a move is made by copying the whole record, and the search keeps
// the scalar block from castleRights on (without pieceValue) per node.
struct Position {
  int32_t pieceSquare[32];
  int32_t squarePiece[64];
  int32_t pieceKind[33];
  int32_t castleRights[4];  // WHITE_KING_SIDE, BLACK_KING_SIDE, WHITE_QUEEN_SIDE, BLACK_QUEEN_SIDE
  int32_t pieceValue[33];
  int32_t pieceCount[2];  // men of kinds 1-4
  int32_t pawnCount[2];
  uint32_t hashKey;
  uint32_t checkKey[2];  // low word, high word
  uint32_t pawnHashKey;
  uint32_t pawnCheckKey[2];
  int32_t phase;
  int32_t material;  // White minus Black, kings excluded
  int32_t pstScore;
  int32_t ply;
  int32_t lastMove;  // move in bits 0-15, captured man in bits 16-23
  int32_t reversibleCount;
  int32_t pawnFiles[2];
  int32_t nonPawnMaterial[2];
  int32_t searchMarks[3];

  uint64_t checkKey64() const { return uint64_t(checkKey[1]) << 32 | checkKey[0]; }
  uint64_t pawnCheckKey64() const { return uint64_t(pawnCheckKey[1]) << 32 | pawnCheckKey[0]; }
};
static_assert(sizeof(Position) == 756, "the position record is 189 words");

void setInitialPosition(Position& pos);
void computeKeys(Position& pos);
// Recomputes counts, phase, values, material and pawn files from the board (the piece-square sum
// belongs to a search root's tables: SearchBoard::setRoot). Returns the phase.
int recomputeDerived(Position& pos);

// The game phase 0-5. The opening (0) lasts while enough minor pieces stand at home and castling
// rights are held, and is never re-entered once left; after it the men on the board decide.
int gamePhase(int storedPhase, const int32_t* pieceSquare, const int32_t* castleRights, const int32_t* pieceCount,
              const int32_t* pawnCount);

// The castling key pseudo-word index of one side: 1 when O-O-O is held plus 2 when O-O is held.
int castleKeyRights(const int32_t* castleRights, Color c);

}  // namespace tarvelo
