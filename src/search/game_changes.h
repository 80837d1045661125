// The engine's own state about the game — the transposition table, the expected line and the play
// state — kept in step with what the game changed.
#pragma once

#include "board/game.h"
#include "search/search_engine.h"

namespace tarvelo {

// Acts on the changes the game has marked and clears the marks: a new game starts the play state
// again (and may empty the table), a set-up drops the expected line and the play state, a take-back
// restarts the table's generations, forgets the expected reply and, back in the opening, gives the
// book its misses again. The owner of a game calls it after starting, setting up or taking back,
// before the next search.
void followGameChanges(Engine& engine, Game& game);

}  // namespace tarvelo
