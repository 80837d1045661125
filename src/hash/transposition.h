// The main transposition table of 15-byte packed entries, and its generation counter.
#pragma once

#include <cstdint>
#include <cstring>

namespace tarvelo {

#pragma pack(push, 1)
struct HashEntry {
  uint32_t keyLo;
  uint32_t keyHi;
  int16_t score;
  uint16_t move;
  uint8_t boundAndDepth;  // bits 0-2 bound type, bits 3-7 depth bits 0-4
  uint8_t depthAndPly;    // bit 0 depth bit 5, bits 1-6 ply modulo 64, bit 7 never written by a store
  uint8_t generation;
};
#pragma pack(pop)
static_assert(sizeof(HashEntry) == 15);

enum Bound : int { BOUND_EMPTY = 0, BOUND_LOWER = 1, BOUND_UPPER = 2, BOUND_EXACT = 3, BOUND_HINT = 4 };

constexpr int MIN_HASH_BITS = 13, MAX_HASH_BITS = 24, DEFAULT_HASH_BITS = 21;

struct TranspositionTable {
  HashEntry* entries = nullptr;
  uint32_t mask = 0;
  int bits = 0;
};

extern TranspositionTable MainTable;
extern uint8_t hashGeneration;

// Allocates (or reallocates) the main, pawn and repetition tables. Returns the bits in use or -1.
int allocateTables(int bits);
void freeTables();
// Zeroes the main table and resets the generation.
void clearTable();
// Advances the generation once per search; it skips 0 when it wraps.
void nextGeneration();

}  // namespace tarvelo
