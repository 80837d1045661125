#include "hash/pawn_table.h"

#include <cstdlib>
#include <cstring>

#include "hash/table_memory.h"

namespace tarvelo {

PawnTable PawnCache;

void clearPawnTable() {
  if (PawnCache.entries)
    std::memset(static_cast<void*>(PawnCache.entries), 0, sizeof(PawnEntry) * (size_t(PawnCache.mask) + 1));
}

bool allocatePawnTable(int mainBits) {
  freePawnTable();
  size_t size = (size_t(1) << mainBits) / 8;
  PawnCache.entries = static_cast<PawnEntry*>(allocateTableMemory(sizeof(PawnEntry) * size));
  if (!PawnCache.entries) return false;
  PawnCache.mask = uint32_t(size - 1);
  clearPawnTable();
  return true;
}

void freePawnTable() {
  std::free(PawnCache.entries);
  PawnCache = {};
}

}  // namespace tarvelo
