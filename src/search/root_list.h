// Operations on a root move list: scored words ended by 0, some marked unusable.
#pragma once

#include "board/types.h"

namespace tarvelo {

// Sorts by score, highest first; equal scores keep their order.
void sortRootMoves(ScoredMove* list);
void resetRootScores(ScoredMove* list);
// True, with the move put first, when exactly one entry is usable.
bool singleLegalMove(ScoredMove* list);
int countMoves(const ScoredMove* list);
int usableMoves(const ScoredMove* list);
// The first usable entry (bit 15 clear), or 0 when there is none.
ScoredMove firstUsableMove(const ScoredMove* list);
// The index of the usable entry of `move`, -1 when there is none.
int findUsable(const ScoredMove* list, Move move);
// Puts the usable entry of `move` first, when there is one.
void moveToFront(ScoredMove* list, Move move);
inline void setScore(ScoredMove& w, int score) { w = withScore(w, score); }

// A mate score, within the mate range.
bool isMateScore(int score);

}  // namespace tarvelo
