// Cache of pawn-structure scores, one eighth the size of the main table, keyed by the pawn keys.
#pragma once

#include <cstdint>

namespace tarvelo {

#pragma pack(push, 1)
struct PawnEntry {
  uint32_t keyLo;
  uint32_t keyHi;
  int16_t score;
  uint8_t whiteKing;
  uint8_t blackKing;
  uint8_t pieceCounts;  // White pieceCount in bits 0-3, Black in bits 4-7
  uint8_t whitePassed;
  uint8_t blackPassed;
};
#pragma pack(pop)
static_assert(sizeof(PawnEntry) == 15);

// Each search thread keeps its own, so its entries are never written by two threads at once.
struct PawnTable {
  PawnTable() = default;
  PawnTable(const PawnTable&) = delete;
  PawnTable& operator=(const PawnTable&) = delete;
  ~PawnTable();

  PawnEntry* entries = nullptr;
  uint32_t mask = 0;
};

// Slot of a pawn key with the side to move in bit 0, like the other hash tables.
inline uint32_t pawnSlot(const PawnTable& table, uint32_t pawnHashKey, int side) {
  return ((pawnHashKey & ~1u) + uint32_t(side)) & table.mask;
}

// Allocates 2^mainBits / 8 entries and clears them; false on failure.
bool allocatePawnTable(PawnTable& table, int mainBits);
void freePawnTable(PawnTable& table);
void clearPawnTable(PawnTable& table);

}  // namespace tarvelo
