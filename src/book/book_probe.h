// The opening book's entry for the root search.
#pragma once

#include <string>

#include "board/game.h"
#include "book/book_file.h"

namespace tarvelo {

// Opens the book of `directory` (empty: the working directory) read-only, looks the game's
// position up and picks a move; 0 when there is none.
Move probeBook(Game& game, BookRandom random, const std::string& directory = {});

// Puts the book's move for the game's position first in `rootList`: 1 when it did, else 0.
// Every probe that yields no move lowers the game's miss budget; with the budget spent the book
// is no longer tried.
int bookMoveToFront(Game& game, ScoredMove* rootList, BookRandom random, const std::string& directory = {});

}  // namespace tarvelo
