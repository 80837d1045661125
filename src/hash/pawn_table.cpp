/*
 * Allocates, clears and frees a pawn cache; freeing resets both entries and mask, which clear and
 * a later allocate rely on.
 */
#include "hash/pawn_table.h"

#include <cstdlib>
#include <cstring>

#include "hash/table_memory.h"

namespace tarvelo {

PawnTable::~PawnTable() { std::free(entries); }

void clearPawnTable(PawnTable& table) {
  if (table.entries) std::memset(static_cast<void*>(table.entries), 0, sizeof(PawnEntry) * (size_t(table.mask) + 1));
}

bool allocatePawnTable(PawnTable& table, int mainBits) {
  freePawnTable(table);
  // With mainBits 21, 2^21 / 8 gives 262144 entries and a mask of 262143.
  size_t size = (size_t(1) << mainBits) / 8;
  table.entries = static_cast<PawnEntry*>(allocateTableMemory(sizeof(PawnEntry) * size));
  if (!table.entries) return false;
  table.mask = uint32_t(size - 1);
  clearPawnTable(table);
  return true;
}

void freePawnTable(PawnTable& table) {
  std::free(table.entries);
  table.entries = nullptr;
  table.mask = 0;
}

}  // namespace tarvelo
