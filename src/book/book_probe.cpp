#include "book/book_probe.h"

namespace tarvelo {

bool bookDisabled = false;

// No book reader is built in yet, so every probe misses, exactly as when no book file exists.
int bookMoveToFront(Game& game, ScoredMove*) {
  if (bookDisabled || game.bookMissBudget == 0) return 0;
  --game.bookMissBudget;
  return 0;
}

}  // namespace tarvelo
