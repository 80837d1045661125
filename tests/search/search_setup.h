// Helpers for the search tests: a game set up from a position text, with its search board loaded.
#pragma once

#include <gtest/gtest.h>

#include "board/game.h"
#include "board/search_board.h"
#include "board/setup.h"

namespace tarvelo {

// Sets up `fen` and prepares the root position as a search does: search values, keys, board.
inline SearchState loadPosition(Game& game, const char* fen) {
  EXPECT_EQ(setPositionFromText(game, fen), 0) << fen;
  game.positionFromGame(game.current);
  recomputeDerived(game.current);
  computeKeys(game.current);
  game.current.ply = 0;
  loadSearchBoard(game.current);
  return searchStateOf(game.current);
}

}  // namespace tarvelo
