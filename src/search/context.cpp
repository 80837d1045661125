#include "search/context.h"

#include <algorithm>


namespace tarvelo {

SearchContext::SearchContext(const EngineTables& engine)
    : table(engine.table), tablebases(engine.tablebases), repetitions(std::make_unique<RepetitionTable>()) {
  board.drawScore = &engine.drawScore;
  clearRepetitions(*repetitions);
}

void SearchContext::startSearch(Position& root, Color side) {
  board.setRoot(root, side);
  fitPawnCache();
  evalCache.startSearch(board);
}

void SearchContext::fitPawnCache() {
  if (table.bits == 0) return;
  // An eighth of the main table, up to the size that goes with the default table: pawn
  // structures are few, and every thread keeps its own.
  const int bits = std::min(table.bits, DEFAULT_HASH_BITS);
  const uint32_t wanted = uint32_t((size_t(1) << bits) / 8 - 1);
  if (pawnCache.mask != wanted || !pawnCache.entries) allocatePawnTable(pawnCache, bits);
}

}  // namespace tarvelo
