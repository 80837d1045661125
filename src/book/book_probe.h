// The opening book's entry for the root search.
#pragma once

#include "board/game.h"

namespace tarvelo {

// Set once at start-up by the command line; a disabled book is never consulted.
extern bool bookDisabled;

// Puts the book's move for the game's position first in `rootList`: 1 when it did, else 0.
// Every miss lowers the game's miss budget; with the budget spent the book is no longer tried.
int bookMoveToFront(Game& game, ScoredMove* rootList);

}  // namespace tarvelo
