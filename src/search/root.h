// The entries of the search: choosing a move for the game, thinking on the opponent's time, a
// search of a position within given limits, and forgetting what earlier searches left.
#pragma once

#include <cstdint>
#include <vector>

#include "board/game.h"
#include "board/score.h"
#include "search/iterate.h"
#include "search/limits.h"
#include "search/root_list.h"
#include "search/search_engine.h"

namespace tarvelo {

// Chooses a move for the side to move within `limits`: the move in the low 16 bits, its score
// in the high 16 bits (1 for a book move); all bits set when the game is over.
ScoredMove think(Engine& engine, Game& game, SearchLimits limits);

// Searches the position after the expected reply until stopped (or to the depth limit of
// `limits`, whose other limits do not count); returns the best answer found (0 when nothing
// could be pondered).
Move ponder(Engine& engine, Game& game, const SearchLimits& limits);

// A search of the game's position within `limits`, never from the book.
struct FixedDepthResult {
  Move move = 0;
  int score = 0;
  uint32_t nodes = 0;
  int depth = 0;  // last completed iteration
  std::vector<Move> line;
};
FixedDepthResult searchPosition(Engine& engine, Game& game, SearchLimits limits);
// The same to a fixed depth, without a time limit.
FixedDepthResult searchFixedDepth(Engine& engine, Game& game, int depth);

// Empties the transposition table (with its generation) and every thread's pawn table.
void clearHashTables(Engine& engine);

// Forgets everything earlier searches left behind: transposition and pawn tables with the
// generation, history, killers, counter-moves, the published lines and the ponder record. Two
// searches after a reset behave identically.
void resetSearchState(Engine& engine);

}  // namespace tarvelo
