/*
 * Counts each position of the game in a table indexed by hash key, and keeps the reversible-move
 * counter behind the fifty-move rule.
 */
#include "board/repetition.h"

#include <cstring>

namespace tarvelo {

void clearRepetitions(RepetitionTable& table) {
  std::memset(&table, 0, sizeof table);
  // The memset frees every slot (count 0).
  for (RepetitionEntry& e : table.entries) e.searchPly = 255;
}

int recordPosition(RepetitionTable& table, int side, bool irreversible, Position& pos) {
  if (irreversible) {
    // After an irreversible move no earlier position can recur, so all counts restart.
    clearRepetitions(table);
    pos.reversibleCount = 0;
  } else {
    ++pos.reversibleCount;
  }
  computeKeys(pos);
  // A different position in the same slot replaces it and starts again at 1.
  RepetitionEntry& e = table.entries[slotIndex(pos.hashKey, side, REPETITION_SLOTS - 1)];
  if (e.keyLo == pos.checkKey[0] && e.keyHi == pos.checkKey[1]) {
    ++e.count;
  } else {
    e.keyLo = pos.checkKey[0];
    e.keyHi = pos.checkKey[1];
    e.count = 1;
    e.searchPly = 0;
  }
  // Only the hundredth reversible move reports the draw; later ones report the count.
  return pos.reversibleCount == FIFTY_MOVE_DRAW ? FIFTY_MOVE_DRAW : e.count;
}

}  // namespace tarvelo
