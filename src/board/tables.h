// Fixed board geometry and hash-key words, built once before anything reads them.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace tarvelo {

// One entry of a step list: target square (-1 ends the list) and how many entries to advance
// when the target is occupied (lands on the next ray).
struct Step {
  int8_t target;
  uint8_t skip;
};

// Pawn list entries also carry flags.
constexpr uint8_t PAWN_PUSH = 1, PAWN_PROMOTES = 2;
struct PawnStep {
  int8_t target;
  uint8_t skip;
  uint8_t flags;
};

struct BoardTables {
  Step pieceSteps[5][64][32];
  PawnStep pawnSteps[2][64][5];
  int8_t direction[64][64];
  int8_t distance[64][64];
  int8_t pawnFileTable[256][256];
  uint32_t zobrist32[1024];
  uint64_t zobrist64[1024];
};

extern BoardTables Tables;

// Line steps (±1, ±8) are 1, diagonal steps (±7, ±9) 2, knight offsets 3.
constexpr int LINE = 1, DIAGONAL = 2, KNIGHT_JUMP = 3;
constexpr int DirectionClass[18] = {0,        LINE,        0, 0, 0, 0, KNIGHT_JUMP, DIAGONAL, LINE,
                                    DIAGONAL, KNIGHT_JUMP, 0, 0, 0, 0, KNIGHT_JUMP, 0,        KNIGHT_JUMP};

void buildBoardTables();
void initZobrist();
// Builds everything above once; later calls do nothing.
void initTables();

inline const Step* pieceSteps(int kind, int square) { return Tables.pieceSteps[kind][square]; }
inline const PawnStep* pawnSteps(Color c, int square) { return Tables.pawnSteps[c][square]; }
inline int direction(int from, int to) { return Tables.direction[from][to]; }
inline int directionClass(int absStep) { return DirectionClass[absStep]; }
inline int distance(int a, int b) { return Tables.distance[a][b]; }
inline int pawnFileScore(int whiteFiles, int blackFiles) { return Tables.pawnFileTable[whiteFiles][blackFiles]; }

// Index of a man's word in the key tables.
constexpr int keyIndex(int pieceIndex, int kind, int square) {
  return kind * 64 + square + (pieceIndex > 15 ? 512 : 0);
}

// The additive lagged Fibonacci generator behind the key words (lags 24 and 55).
class LaggedFibonacci {
 public:
  LaggedFibonacci();
  uint32_t next();

 private:
  uint32_t state_[55];
  int j_ = 23, k_ = 54;
};

}  // namespace tarvelo
