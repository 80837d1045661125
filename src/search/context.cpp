#include "search/context.h"

#include <algorithm>

#include "search/search_control.h"

namespace tarvelo {

SearchContext::SearchContext(TranspositionTable& table, Tablebases& tablebases)
    : table(table), tablebases(tablebases), repetitions(std::make_unique<RepetitionTable>()), stop(&abortSearch) {
  clearRepetitions(*repetitions);
}

void SearchContext::startSearch(Position& root, Color side) {
  board.setRoot(root, side);
  fitPawnCache();
  evalCache.startSearch();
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
