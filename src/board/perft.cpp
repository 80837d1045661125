#include "board/perft.h"

#include "board/movegen.h"

namespace tarvelo {

namespace {

template <Color Us>
uint64_t perftBelow(const Position& pos, Move move, int depth);

template <Color Us>
uint64_t perftList(const Position& pos, const ScoredMove* list, int depth) {
  uint64_t total = 0;
  for (const ScoredMove* w = list; *w; ++w)
    if (isUsable(*w)) total += depth == 1 ? 1 : perftBelow<Us>(pos, *w, depth - 1);
  return total;
}

// Leaves `depth` half-moves below the position after `move`; the last level is the number of
// legal replies that make-move counts while generating them.
template <Color Us>
uint64_t perftBelow(const Position& pos, Move move, int depth) {
  Position child;
  ScoredMove replies[MOVE_LIST_CAPACITY];
  int legal = 0;
  makeMoveInto<Us>(pos, child, replies, move, false, NO_MOVE, &legal);
  if (depth == 1) return uint64_t(legal);
  return perftList<~Us>(child, replies, depth);
}

}  // namespace

uint64_t perft(const Position& pos, Color side, const ScoredMove* list, int depth) {
  if (depth <= 0) return 1;
  return side == WHITE ? perftList<WHITE>(pos, list, depth) : perftList<BLACK>(pos, list, depth);
}

uint64_t perftDivide(const Position& pos, Color side, const ScoredMove* list, int depth,
                     const std::function<void(Move, uint64_t)>& report) {
  uint64_t total = 0;
  for (const ScoredMove* w = list; *w; ++w) {
    if (!isUsable(*w)) continue;
    uint64_t count = depth <= 1      ? 1
                     : side == WHITE ? perftBelow<WHITE>(pos, *w, depth - 1)
                                     : perftBelow<BLACK>(pos, *w, depth - 1);
    report(moveOf(*w), count);
    total += count;
  }
  return total;
}

}  // namespace tarvelo
