/*
 * Sorts, scores, counts and looks up entries of a root move list in place, scanning each list up
 * to its terminating 0 word. Sorting, score reset and counting touch every entry, while the
 * lookups skip entries marked unusable.
 */
#include "search/root_list.h"

#include <algorithm>
#include <cstdlib>

#include "board/score.h"

namespace tarvelo {

void sortRootMoves(ScoredMove* list) {
  std::stable_sort(list, list + countMoves(list), [](ScoredMove a, ScoredMove b) { return scoreOf(a) > scoreOf(b); });
}

void resetRootScores(ScoredMove* list) {
  for (ScoredMove* w = list; *w; ++w) setScore(*w, -INFINITE_SCORE);
}

bool singleLegalMove(ScoredMove* list) {
  int usable = 0, index = 0;
  for (int i = 0; list[i]; ++i)
    if (isUsable(list[i])) {
      ++usable;
      index = i;
    }
  if (usable != 1) return false;
  // Swapping the single usable move to index 0 lets callers read it as list[0]; when it is already
  // first the swap changes nothing.
  std::swap(list[0], list[index]);
  return true;
}

int countMoves(const ScoredMove* list) {
  int n = 0;
  while (list[n]) ++n;
  return n;
}

int usableMoves(const ScoredMove* list) {
  int n = 0;
  for (; *list; ++list) n += isUsable(*list);
  return n;
}

ScoredMove firstUsableMove(const ScoredMove* list) {
  for (; *list; ++list)
    if (isUsable(*list)) return *list;
  return 0;
}

int findUsable(const ScoredMove* list, Move move) {
  for (int i = 0; list[i]; ++i)
    if (isUsable(list[i]) && moveOf(list[i]) == moveOf(move)) return i;
  return -1;
}

void moveToFront(ScoredMove* list, Move move) {
  const int i = findUsable(list, move);
  // Index 0 needs no swap, and -1 (absent or unusable) leaves the list untouched; only two entries
  // trade places, so the rest keeps its order.
  if (i > 0) std::swap(list[0], list[i]);
}

// Both bounds count: a value beyond MATE_SCORE in either sign fails even though it passes the
// threshold.
bool isMateScore(int score) { return std::abs(score) > MATE_THRESHOLD && score >= -MATE_SCORE && score <= MATE_SCORE; }

}  // namespace tarvelo
