#include "search/time.h"

#include "search/search_control.h"

namespace tarvelo {

namespace {

// A score that fell by more than a third of a pawn since the last iteration.
constexpr int SCORE_DROP = -132;

}  // namespace

void TimeManager::start(int64_t soft, int64_t hard, int64_t startMs) {
  softLimit = soft;
  hardLimit = hard;
  softTimeUp = false;
  timeStart = startMs >= 0 ? startMs : control.elapsedMs();
}

void TimeManager::check() {
  if (limitsSuspended.load(std::memory_order_relaxed)) return;
  const int64_t elapsed = control.elapsedMs() - timeStart;
  if (elapsed >= softLimit) softTimeUp = true;
  if (elapsed >= hardLimit) control.requestStop();
}

bool TimeManager::shouldStop(int scoreChange, int depth, const IterationStats& stats) const {
  if (control.stopRequested()) return true;
  const bool scoreHolds = scoreChange >= SCORE_DROP;
  if (softTimeUp && scoreHolds && stats.changesThisIteration <= 2) return true;
  if (stats.iterationComplete && stats.easyMove && stats.changesThisSearch == 0 && depth >= 8) return true;
  // Past the soft limit with a falling score or an unstable best move: take more time.
  if (softTimeUp) return false;
  // The first move's seconds are compared with the soft limit's tenths: this only fires when
  // the first root move alone took far longer than the whole budget.
  if (stats.iterationComplete && scoreHolds && softLimit / 100 < stats.firstMoveSeconds * 3 / 2 &&
      !limitsSuspended.load(std::memory_order_relaxed))
    return true;
  return false;
}

}  // namespace tarvelo
