#include "board/repetition.h"

#include <cstring>

namespace tarvelo {

std::unique_ptr<RepetitionTable> GameRepetitions;
std::unique_ptr<RepetitionTable> SearchRepetitions;

void clearRepetitions(RepetitionTable& table) {
  std::memset(&table, 0, sizeof table);
  for (RepetitionEntry& e : table.entries) e.searchPly = 255;
}

int recordPosition(RepetitionTable& table, int side, bool irreversible, Position& pos) {
  if (irreversible) {
    clearRepetitions(table);
    pos.reversibleCount = 0;
  } else {
    ++pos.reversibleCount;
  }
  computeKeys(pos);
  RepetitionEntry& e = table.entries[slotIndex(pos.hashKey, side, REPETITION_SLOTS - 1)];
  if (e.keyLo == pos.checkKey[0] && e.keyHi == pos.checkKey[1]) {
    ++e.count;
  } else {
    e.keyLo = pos.checkKey[0];
    e.keyHi = pos.checkKey[1];
    e.count = 1;
    e.searchPly = 0;
  }
  return pos.reversibleCount == FIFTY_MOVE_DRAW ? FIFTY_MOVE_DRAW : e.count;
}

bool snapshotRepetitions() {
  if (!SearchRepetitions || !GameRepetitions) return false;
  std::memcpy(SearchRepetitions.get(), GameRepetitions.get(), sizeof(RepetitionTable));
  return true;
}

}  // namespace tarvelo
