// When a search has to stop: the soft and hard limits, the clock poll from inside the tree, and
// the iteration loop's question whether to go on.
#pragma once

#include <cstdint>

namespace tarvelo {

// What the iteration loop knows about the current search, read by shouldStop.
struct IterationStats {
  int changesThisIteration = 0;  // new best moves found in this iteration
  int changesThisSearch = 0;     // the same over the whole search
  int easyMove = 0;              // the quick first pass found one move far ahead of the others
  int firstMoveSeconds = 0;      // whole seconds the first root move of this iteration took
  int iterationComplete = 0;     // every root move of this iteration was searched
};

// Limits in milliseconds, counted from `startMs` on the clock of elapsedMs, or from now when it is
// negative.
void setTimeLimits(int64_t softMs, int64_t hardMs, int64_t startMs = -1);
// Called from the tree every 50000 nodes: notes the soft limit and raises abortSearch at the
// hard one.
void checkTime();
// True when the search should end now.
bool shouldStop(int scoreChange, int depth, const IterationStats& stats);

// The soft limit has passed (set by checkTime).
bool softTimeIsUp();

// While suspended, the limits do not count: a search on the opponent's time runs until the
// opponent's move is known, and its limits then count from the search's start. Set by the
// driver; off unless it says otherwise.
void suspendTimeLimits(bool suspended);

constexpr uint32_t TIME_CHECK_INTERVAL = 50000;
constexpr uint32_t FINE_CLOCK_POLL_MASK = 1023;  // every 1024 nodes, for budgets in milliseconds

}  // namespace tarvelo
