// The search's own state about the game — the transposition table and the expected line — kept
// in step with what the game changed.
#pragma once

#include "board/game.h"
#include "hash/transposition.h"

namespace tarvelo {

// Acts on the changes the game has marked (a new game empties the engine's `table`, a set-up
// drops the expected line, a take-back restarts the table's generations) and clears the marks.
// The owner of a game calls it after starting, setting up or taking back, before the next search.
void followGameChanges(TranspositionTable& table, Game& game);

}  // namespace tarvelo
