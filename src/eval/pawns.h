// Pawn-structure evaluation, cached in the pawn table by the pawn keys.
#pragma once

#include "board/search_board.h"
#include "hash/pawn_table.h"

namespace tarvelo {

struct PawnEval {
  int score;        // White's point of view, pawn = 400
  int whitePassed;  // square of White's most advanced passed pawn, 0 when none
  int blackPassed;  // the same for Black
};

// Scores the pawn structure of the search board for `side` to move. Uses the pawn table when
// one is allocated; without one it computes every time.
PawnEval evaluatePawns(const SearchBoard& board, PawnTable& cache, const SearchState& state, Color side);

}  // namespace tarvelo
