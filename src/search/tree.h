// The tree search below the root: one node routine per side to move (a template on the colour),
// each making the move that leads into its node on the search board, searching, and taking it
// back. Full-width nodes use the transposition table, null move, internal iterative deepening
// and fractional extensions; quiescence nodes search captures only.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "board/search_board.h"
#include "search/context.h"

namespace tarvelo {

// Node flags.
constexpr int SF_CHECK_LEGAL = 0x02;   // test whether the entry move leaves the mover's king attacked
constexpr int SF_PV = 0x08;            // on the leftmost path from the root
constexpr int SF_NULL_SUBTREE = 0x80;  // below a null move
constexpr int SF_REDUCED = 0x800;      // the material-deficit reduction was applied on this path

constexpr int ONE_PLY = 256;
constexpr int MAX_PLY = 39;  // the deepest node; it only evaluates

// Thrown from the node that first sees its stop signal and caught by the root search, which
// reloads the board before it searches again.
struct SearchAborted {};

// Searches the node that `move` (a move of ~Us; 0 = null move) leads into. Scores are from Us's
// point of view; ILLEGAL_SCORE when the entry move proves illegal.
template <Color Us>
int search(SearchContext& ctx, Move move, int flags, int depth, int alpha, int beta, const SearchState& parent);

// Loads `root` onto the context's board and searches root move `move` of `side` to `depthPlies`;
// the score is from the opponent's point of view.
int searchRootMove(SearchContext& ctx, Color side, Move move, int flags, int depthPlies, int alpha, int beta,
                   const Position& root);

}  // namespace tarvelo
