#include "search/context.h"

#include "hash/transposition.h"
#include "search/search_control.h"

namespace tarvelo {

SearchContext::SearchContext() : repetitions(std::make_unique<RepetitionTable>()), stop(&abortSearch) {
  clearRepetitions(*repetitions);
}

void SearchContext::startSearch(Position& root, Color side) {
  board.setRoot(root, side);
  fitPawnCache();
  evalCache.startSearch();
}

void SearchContext::fitPawnCache() {
  if (MainTable.bits == 0) return;
  const uint32_t wanted = uint32_t((size_t(1) << MainTable.bits) / 8 - 1);
  if (pawnCache.mask != wanted || !pawnCache.entries) allocatePawnTable(pawnCache, MainTable.bits);
}

}  // namespace tarvelo
