/*
 * Builds the position record outside the search: the starting set-up, the hash and check keys from
 * scratch, the derived counts and material, and the game phase. setInitialPosition fills only men,
 * kinds, values and castling rights, so computeKeys and recomputeDerived follow it; both read the
 * men from pieceSquare and pieceKind. Men 0-15 are White and 16-31 Black, each colour ordered
 * king, queen, two rooks, two bishops, two knights, eight pawns.
 */
#include "board/position.h"

#include <cstring>

#include "board/tables.h"

namespace tarvelo {

namespace {

// Squares count a1 = 0 to h8 = 63 by rank: man 0 starts on e1 (4), man 16 on e8 (60).
constexpr int InitialSquare[32] = {4,  3,  0,  7,  2,  5,  1,  6,  8,  9,  10, 11, 12, 13, 14, 15,
                                   60, 59, 56, 63, 58, 61, 57, 62, 48, 49, 50, 51, 52, 53, 54, 55};
constexpr int InitialKind[16] = {KING, QUEEN, ROOK, ROOK, BISHOP, BISHOP, KNIGHT, KNIGHT};

// index & 15 is the man's place within its colour; places 8-15 are pawns of that colour's kind.
int initialKind(int index) {
  int role = index & 15;
  return role >= 8 ? pawnKind(colorOfIndex(index)) : InitialKind[role];
}

// The 64-bit word is split into the low and high halves kept in key64[0] and key64[1].
void toggle(uint32_t& key32, uint32_t* key64, int index) {
  key32 ^= Tables.zobrist32[index];
  uint64_t word = Tables.zobrist64[index];
  key64[0] ^= uint32_t(word);
  key64[1] ^= uint32_t(word >> 32);
}

}  // namespace

int castleKeyRights(const int32_t* castleRights, Color c) {
  return (castleRights[queenSideSlot(c)] == RIGHT_HELD ? 1 : 0) + (castleRights[kingSideSlot(c)] == RIGHT_HELD ? 2 : 0);
}

// Keys and derived fields are not set here; computeKeys and recomputeDerived must follow. Values
// come from the game set here, from the search set in recomputeDerived.
void setInitialPosition(Position& pos) {
  for (int& s : pos.squarePiece) s = EMPTY;
  for (int i = 0; i < 32; ++i) {
    pos.pieceSquare[i] = InitialSquare[i];
    pos.squarePiece[InitialSquare[i]] = i;
    pos.pieceKind[i] = initialKind(i);
    pos.pieceValue[i] = GameValue[pos.pieceKind[i]];
  }
  // The EMPTY slot has no kind and no value, so a lookup through an empty square reads -1 and 0.
  pos.pieceKind[EMPTY] = -1;
  pos.pieceValue[EMPTY] = 0;
  for (int& r : pos.castleRights) r = RIGHT_HELD;
}

void computeKeys(Position& pos) {
  pos.hashKey = 0;
  pos.checkKey[0] = pos.checkKey[1] = 0;
  pos.pawnHashKey = 0;
  pos.pawnCheckKey[0] = pos.pawnCheckKey[1] = 0;
  for (int i = 0; i < 32; ++i) {
    int square = pos.pieceSquare[i];
    if (square == CAPTURED) continue;
    int kind = pos.pieceKind[i];
    // Captured men add nothing to either key.
    toggle(pos.hashKey, pos.checkKey, keyIndex(i, kind, square));
    // Only men that are still pawns belong to the pawn keys, so a promoted man's old pawn
    // cannot make two different structures share a key.
    if (kind == WHITE_PAWN || kind == BLACK_PAWN) toggle(pos.pawnHashKey, pos.pawnCheckKey, keyIndex(i, kind, square));
  }
  // Each side's castling word is keyed under its king's index, with the rights pseudo-word in the
  // square's place.
  toggle(pos.hashKey, pos.checkKey, keyIndex(0, CASTLE_KEY_KIND, castleKeyRights(pos.castleRights, WHITE)));
  toggle(pos.hashKey, pos.checkKey, keyIndex(16, CASTLE_KEY_KIND, castleKeyRights(pos.castleRights, BLACK)));
}

int gamePhase(int storedPhase, const int32_t* pieceSquare, const int32_t* castleRights, const int32_t* pieceCount,
              const int32_t* pawnCount) {
  // The opening test runs only while the stored phase is 0: each minor on its home square counts 1
  // and each held right 2, so any three held rights (6) keep the opening by themselves.
  if (storedPhase == 0) {
    static constexpr int HomeMinors[8][2] = {{4, 2}, {5, 5}, {6, 1}, {7, 6}, {20, 58}, {21, 61}, {22, 57}, {23, 62}};
    int undeveloped = 0;
    for (const auto& [index, square] : HomeMinors) undeveloped += pieceSquare[index] == square;
    for (int i = 0; i < 4; ++i) undeveloped += castleRights[i] == RIGHT_HELD ? 2 : 0;
    if (undeveloped > 4) return 0;
  }
  // With 14 pieces and 16 pawns the phase is 1; fewer than 12 pawns or 10 pieces give 2, fewer
  // than 7 pieces 3, no pieces 4, and no pawns with fewer than 5 pieces 5, which overrides the
  // others.
  const int pieces = pieceCount[WHITE] + pieceCount[BLACK], pawns = pawnCount[WHITE] + pawnCount[BLACK];
  int phase = 1;
  if (pawns < 12 || pieces < 10) phase = 2;
  if (pieces == 0)
    phase = 4;
  else if (pieces < 7)
    phase = 3;
  if (pawns == 0 && pieces < 5) phase = 5;
  return phase;
}

int recomputeDerived(Position& pos) {
  pos.pieceCount[0] = pos.pieceCount[1] = pos.pawnCount[0] = pos.pawnCount[1] = 0;
  pos.material = 0;
  pos.nonPawnMaterial[0] = pos.nonPawnMaterial[1] = 0;
  pos.pawnFiles[0] = pos.pawnFiles[1] = 0;
  for (int i = 0; i < 32; ++i) {
    int kind = pos.pieceKind[i];
    // Every man, captured or not, takes its value from the search set.
    pos.pieceValue[i] = SearchValue[kind];
    int square = pos.pieceSquare[i];
    // Kings count in neither material nor piece counts.
    if (square == CAPTURED || kind == KING) continue;
    int c = colorOfIndex(i);
    int sign = c == WHITE ? 1 : -1;
    pos.material += sign * pos.pieceValue[i];
    // A man of a pawn kind counts as a pawn, but only its own colour's pawn kind marks a file.
    if (kind >= WHITE_PAWN) {
      ++pos.pawnCount[c];
      if (kind == pawnKind(Color(c))) pos.pawnFiles[c] |= 1 << fileOf(square);
    } else {
      ++pos.pieceCount[c];
      pos.nonPawnMaterial[c] += pos.pieceValue[i];
    }
  }
  // The loop covers men 0-31 only; this keeps the EMPTY slot at 0.
  pos.pieceValue[EMPTY] = 0;

  // The stored phase goes in, so a position that has left the opening does not return to it.
  pos.phase = gamePhase(pos.phase, pos.pieceSquare, pos.castleRights, pos.pieceCount, pos.pawnCount);
  pos.searchMarks[0] = pos.searchMarks[1] = pos.searchMarks[2] = 0;
  pos.lastMove = 0;

  return pos.phase;
}

}  // namespace tarvelo
