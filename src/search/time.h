// When a search has to stop: the soft and hard limits of the search, the clock poll from inside
// the tree, the iteration loop's question whether to go on, and the pause of the limits while the
// engine thinks on the opponent's time.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarvelo {

class SearchControl;

// What the iteration loop knows about the current search, read by shouldStop.
struct IterationStats {
  int changesThisIteration = 0;  // new best moves found in this iteration
  int changesThisSearch = 0;     // the same over the whole search
  int easyMove = 0;              // the quick first pass found one move far ahead of the others
  int firstMoveSeconds = 0;      // whole seconds the first root move of this iteration took
  int iterationComplete = 0;     // every root move of this iteration was searched
};

constexpr uint32_t TIME_CHECK_INTERVAL = 50000;
constexpr uint32_t FINE_CLOCK_POLL_MASK = 1023;  // every 1024 nodes, for budgets in milliseconds

// One per engine, for the search that runs: it reads the engine's clock and raises its stop.
class TimeManager {
 public:
  explicit TimeManager(SearchControl& control) : control(control) {}

  // Limits in milliseconds, counted from `startMs` on the engine's clock, or from now when it is
  // negative.
  void start(int64_t softMs, int64_t hardMs, int64_t startMs = -1);
  // Called from the tree at its clock polls: notes the soft limit and raises the stop at the hard
  // one.
  void check();
  // True when the search should end now.
  bool shouldStop(int scoreChange, int depth, const IterationStats& stats) const;
  // The soft limit has passed (seen by check).
  bool softTimeIsUp() const { return softTimeUp; }

  // While suspended, the limits do not count: a search on the opponent's time runs until the
  // opponent's move is known, and its limits then count from the search's start. Set by the
  // driver; off unless it says otherwise.
  void suspend(bool suspended) { limitsSuspended.store(suspended, std::memory_order_relaxed); }

 private:
  SearchControl& control;
  int64_t softLimit = 0, hardLimit = 0;  // milliseconds
  int64_t timeStart = 0;
  bool softTimeUp = false;
  std::atomic<bool> limitsSuspended{false};
};

}  // namespace tarvelo
