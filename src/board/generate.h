// Move generation on the search board: every pseudo-legal move of a position (a full-width node
// of the tree, or the game's lists of moves), and the captures of a quiescence node with their
// ordering values.
#pragma once

#include "board/search_board.h"
#include "board/types.h"

namespace tarvelo {

// Writes every pseudo-legal move of Us on `board` into `list` and ends it with 0: men in index order, then
// en passant after `entryMove` (the opponent's double step), then O-O and O-O-O when the right is
// held and the squares between are empty. Returns the number of moves.
template <Color Us>
int generateMoves(const SearchBoard& board, ScoredMove* list, const SearchState& state, uint32_t entryMove);

// Writes the captures of Us (pawn moves to the last rank only as queen promotions) with their
// ordering values, and, when `withEnPassant`, the en-passant answers to `entryMove`. Returns the
// number of moves, or -1 as soon as a move could capture the enemy king.
template <Color Us>
int generateCaptures(const SearchBoard& board, ScoredMove* list, uint32_t entryMove, bool withEnPassant);

// Quiescence ordering values.
constexpr int QUIESCENCE_PROMOTION_ORDER = 103;
constexpr int QUIESCENCE_EN_PASSANT_ORDER = 10;

}  // namespace tarvelo
