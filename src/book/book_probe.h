// The opening book's entry for the root search.
#pragma once

#include <string>

#include "board/game.h"
#include "book/book_file.h"

namespace tarvelo {

constexpr int BOOK_MISS_BUDGET = 10;

// How the book has served the game being played: the ply of the last move it gave (-1 for none),
// up to which learning credits the game, and how many more probes may miss before it is no longer
// asked.
struct BookUse {
  int lastBookPly = -1;
  int missBudget = BOOK_MISS_BUDGET;
};

// Opens the book of `directory` (empty: the working directory) read-only, looks the game's
// position up and picks a move; 0 when there is none.
Move probeBook(const Game& game, BookRandom random, const std::string& directory = {});

// Puts the book's move for the game's position first in `rootList`: 1 when it did, else 0. A move
// chosen sets `use`'s lastBookPly to the ply it will occupy; every probe that yields no move lowers
// its miss budget, and with the budget spent the book is no longer tried.
int bookMoveToFront(const Game& game, BookUse& use, ScoredMove* rootList, BookRandom random,
                    const std::string& directory = {});

}  // namespace tarvelo
