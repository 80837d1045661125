/*
 * Looks the game's position up in the book, reopening the file on every probe, and moves the
 * book's choice to the front of the root move list.
 */
#include "book/book_probe.h"

#include <utility>

namespace tarvelo {

Move probeBook(const Game& game, BookRandom random, const std::string& directory) {
  const OpenBook book = openBookForReading(directory);
  if (!book.file) return NO_MOVE;
  BookEntry entry;
  if (findBookEntry(book.file.get(), bookKey(game), entry) != BookLookup::FOUND) return NO_MOVE;
  return pickBookMove(entry, random);
}

int bookMoveToFront(const Game& game, BookUse& use, ScoredMove* rootList, BookRandom random,
                    const std::string& directory) {
  if (use.missBudget <= 0) return 0;
  const Move move = probeBook(game, random, directory);
  if (move == NO_MOVE) {
    --use.missBudget;
    return 0;
  }
  // Set once the book yields a move, even if no list word matches it.
  use.lastBookPly = game.halfMoveIndex + 1;
  // Squares decide, so a promotion takes the first listed piece; only usable words may be played.
  for (ScoredMove* w = rootList; *w; ++w)
    if (isUsable(*w) && (*w & 0xFFF) == (move & 0xFFF)) {
      std::swap(*w, rootList[0]);
      return 1;
    }
  return 0;
}

}  // namespace tarvelo
