// Helpers for the search tests: a game set up from a position text, with its search board loaded.
#pragma once

#include <gtest/gtest.h>

#include "board/game.h"
#include "board/search_board.h"
#include "board/setup.h"

namespace tarvelo {

// Sets up `fen` and prepares the root position as a search does: search values, keys, and
// `board` with its root values.
inline SearchState loadPosition(Game& game, SearchBoard& board, const char* fen) {
  EXPECT_EQ(setPositionFromText(game, fen), 0) << fen;
  game.positionFromGame(game.current);
  board.setRoot(game.current, game.sideToMove);
  computeKeys(game.current);
  game.current.ply = 0;
  board.load(game.current);
  return searchStateOf(game.current);
}

}  // namespace tarvelo
