// Static values of the current search, by position.
//
// Within one search a node's value depends only on its men (by kind and by index: the check key
// and SearchState::menKey),
// the side to move, the castling state (the position keys do not tell a castled king from one
// that lost its rights by moving; the evaluation does), the game phase and the difference of the two sides' restore
// delays: the piece-square tables, the root's material and the draw score stay fixed. Positions met again — re-searches
// with another window, the leaves of the next iteration — take their value from here instead of evaluating again.
// Should the interface change the draw score during a search, the cache stands aside until the next one.
#pragma once

#include <cstdint>

#include "board/search_board.h"
#include "hash/pawn_table.h"

namespace tarvelo {

struct EvalCacheEntry {
  uint64_t key;  // the check key combined with the men key
  int16_t score;
  int16_t delayDifference;
  uint8_t castling;  // the four rights, two bits each
  uint8_t phase;
  uint8_t epoch;  // the search that stored it
};
static_assert(sizeof(EvalCacheEntry) == 16);

// 2^14 entries, 256 KiB: small enough to stay in the processor's second-level cache (larger
// tables measured no faster).
constexpr uint32_t EVAL_CACHE_MASK = (1u << 14) - 1;

struct EvalCache {
  // Forgets every value: to be called once the new search's tables and root values are set on
  // `board`.
  void startSearch(const SearchBoard& board);

  // evaluate(board, pawnCache, Us, state) through the cache; like it, writes the node's phase
  // into `state`.
  template <Color Us>
  int evaluate(const SearchBoard& board, PawnTable& pawnCache, SearchState& state);

  EvalCacheEntry entries[EVAL_CACHE_MASK + 1] = {};
  uint8_t epoch = 0;
  int searchDrawScore = 0;
};

}  // namespace tarvelo
