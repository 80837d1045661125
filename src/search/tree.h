// The tree search below the root: one node routine per side to move (a template on the colour),
// each making the move that leads into its node on the search board, searching, and taking it
// back. Full-width nodes use the transposition table, null move, internal iterative deepening
// and fractional extensions; quiescence nodes search captures only.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "board/search_board.h"

namespace tarvelo {

// Node flags.
constexpr int SF_CHECK_LEGAL = 0x02;   // test whether the entry move leaves the mover's king attacked
constexpr int SF_PV = 0x08;            // on the leftmost path from the root
constexpr int SF_NULL_SUBTREE = 0x80;  // below a null move
constexpr int SF_REDUCED = 0x800;      // the material-deficit reduction was applied on this path

constexpr int ONE_PLY = 256;
constexpr int MAX_PLY = 39;  // the deepest node; it only evaluates

// Thrown from the node that first sees abortSearch and caught by the root search, which
// reloads the board before it searches again.
struct SearchAborted {};

// Nodes with a ply above this get no extensions (2 x iteration depth - 1, at most 40; 0 during
// the quick first pass).
extern int extensionPlyLimit;

// The deepest node ply the current search has entered (reset at each search start).
extern int deepestPly;

// Searches the node that `move` (a move of ~Us; 0 = null move) leads into. Scores are from Us's
// point of view; ILLEGAL_SCORE when the entry move proves illegal.
template <Color Us>
int search(Move move, int flags, int depth, int alpha, int beta, const SearchState& parent);

// Loads `root` onto the search board and searches root move `move` of `side` to `depthPlies`;
// the score is from the opponent's point of view.
int searchRootMove(Color side, Move move, int flags, int depthPlies, int alpha, int beta, const Position& root);

// The score of a draw in a node where `side` is to move.
int drawValue(Color side);

}  // namespace tarvelo
