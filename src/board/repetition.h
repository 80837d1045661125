// Positions of the game (and, in a snapshot, of the search path) for repetition and fifty-move
// detection. One slot per key, 16384 slots of 10 bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "board/position.h"

namespace tarvelo {

#pragma pack(push, 1)
struct RepetitionEntry {
  uint32_t keyLo;
  uint32_t keyHi;
  uint8_t count;      // 0 = free
  uint8_t searchPly;  // 0 for a position of the game, 255 when never entered by the search
};
#pragma pack(pop)
static_assert(sizeof(RepetitionEntry) == 10);

constexpr int REPETITION_SLOTS = 16384;
constexpr int FIFTY_MOVE_DRAW = 100;

struct RepetitionTable {
  RepetitionEntry entries[REPETITION_SLOTS];
};

// Slot of a key in any of the hash-indexed tables: the side to move is bit 0 of the slot.
constexpr uint32_t slotIndex(uint32_t hashKey, int side, uint32_t mask) { return ((hashKey & ~1u) + side) & mask; }

void clearRepetitions(RepetitionTable& table);
// Counts a position of the game. Clears the table on an irreversible move. Returns the number of
// occurrences, or 100 once the fifty-move rule applies.
int recordPosition(RepetitionTable& table, int side, bool irreversible, Position& pos);

// A game's record of its positions: on the heap (it is 160 KiB), and copied whole with the game,
// so that a copy played on counts its own repetitions.
class RepetitionRecord {
 public:
  RepetitionRecord() : table(std::make_unique<RepetitionTable>()) { clearRepetitions(*table); }
  RepetitionRecord(const RepetitionRecord& other) : table(std::make_unique<RepetitionTable>(*other.table)) {}
  RepetitionRecord& operator=(const RepetitionRecord& other) {
    *table = *other.table;
    return *this;
  }

  RepetitionTable& operator*() { return *table; }
  const RepetitionTable& operator*() const { return *table; }

 private:
  std::unique_ptr<RepetitionTable> table;
};

}  // namespace tarvelo
