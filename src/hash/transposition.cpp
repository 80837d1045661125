#include "hash/transposition.h"

#include <cstdlib>
#include <new>

#include "hash/pawn_table.h"
#include "hash/repetition.h"

namespace tarvelo {

TranspositionTable MainTable;
uint8_t hashGeneration = 0;

void clearTable() {
  if (MainTable.entries) std::memset(static_cast<void*>(MainTable.entries), 0, sizeof(HashEntry) * (size_t(MainTable.mask) + 1));
  hashGeneration = 0;
}

void nextGeneration() {
  if (++hashGeneration == 0) hashGeneration = 1;
}

void freeTables() {
  std::free(MainTable.entries);
  MainTable = {};
  freePawnTable();
}

int allocateTables(int bits) {
  if (!GameRepetitions) {
    GameRepetitions.reset(new (std::nothrow) RepetitionTable);
    if (!GameRepetitions) return -1;
  }
  if (!SearchRepetitions) {
    SearchRepetitions.reset(new (std::nothrow) RepetitionTable);
    if (!SearchRepetitions) return -1;
  }
  freeTables();
  if (bits < 19) bits = DEFAULT_HASH_BITS;
  if (bits > MAX_HASH_BITS) bits = MAX_HASH_BITS;
  HashEntry* entries = nullptr;
  for (;;) {
    entries = static_cast<HashEntry*>(std::malloc(sizeof(HashEntry) << bits));
    if (entries || bits <= MIN_HASH_BITS) break;
    --bits;
  }
  if (!entries) return -1;
  MainTable = {entries, (1u << bits) - 1, bits};
  clearTable();
  clearRepetitions(*GameRepetitions);
  if (!allocatePawnTable(bits)) return -1;
  return bits;
}

}  // namespace tarvelo
