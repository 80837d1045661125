#include "board/perft.h"

#include "board/generate.h"
#include "board/search_board.h"

namespace tarvelo {

namespace {

template <Color Us>
uint64_t leavesAfter(SearchBoard& board, const SearchState& state, Move move, int depth);

// Leaves `depth` half-moves below a node of Us whose entry move is already made on `board`. The
// last level counts the legal moves without making them.
template <Color Us>
uint64_t leavesBelow(SearchBoard& board, const SearchState& state, Move entryMove, int depth) {
  ScoredMove list[MOVE_LIST_CAPACITY];
  generateMoves<Us>(board, list, state, entryMove);
  const MoveLegality<Us> legality(board);
  uint64_t total = 0;
  for (const ScoredMove* w = list; *w; ++w) {
    const Move move = moveOf(*w);
    if (!legality.legal(move)) continue;
    total += depth == 1 ? 1 : leavesAfter<Us>(board, state, move, depth - 1);
  }
  return total;
}

// Leaves `depth` half-moves below the position after `move` of Us, made and taken back on `board`.
template <Color Us>
uint64_t leavesAfter(SearchBoard& board, const SearchState& state, Move move, int depth) {
  SearchState child = state;
  const int captured = board.makeEntryMove<~Us>(move, child);
  const uint64_t leaves = leavesBelow<~Us>(board, child, move, depth);
  board.unmakeEntryMove<~Us>(move, captured);
  return leaves;
}

// Walks each usable move of the root list; `report` receives every root move with its count.
template <Color Us, typename Report>
uint64_t walkRoot(const Position& pos, const ScoredMove* list, int depth, Report&& report) {
  SearchBoard board{};
  board.load(pos);
  const SearchState state = searchStateOf(pos);
  uint64_t total = 0;
  for (const ScoredMove* w = list; *w; ++w) {
    if (!isUsable(*w)) continue;
    const uint64_t count = depth <= 1 ? 1 : leavesAfter<Us>(board, state, moveOf(*w), depth - 1);
    report(moveOf(*w), count);
    total += count;
  }
  return total;
}

template <typename Report>
uint64_t walkRoot(const Position& pos, Color side, const ScoredMove* list, int depth, Report&& report) {
  return side == WHITE ? walkRoot<WHITE>(pos, list, depth, report) : walkRoot<BLACK>(pos, list, depth, report);
}

}  // namespace

uint64_t perft(const Position& pos, Color side, const ScoredMove* list, int depth) {
  if (depth <= 0) return 1;
  return walkRoot(pos, side, list, depth, [](Move, uint64_t) {});
}

uint64_t perftDivide(const Position& pos, Color side, const ScoredMove* list, int depth,
                     const std::function<void(Move, uint64_t)>& report) {
  return walkRoot(pos, side, list, depth, report);
}

}  // namespace tarvelo
