// State shared between the searching thread and the command loop: the stop flag, the counters
// behind the "." status line, the posting and draw settings, and the clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/score.h"
#include "board/types.h"

namespace tarvelo {

// Raised by the command loop to stop a search and by the time check when the hard limit has
// passed; every node polls it. Cleared only by the driver before it starts a search.
extern std::atomic<int> abortSearch;

// The search stops once it has counted this many nodes. Set by the driver while no search runs;
// NO_NODE_LIMIT (the default) is never reached by the 32-bit node count.
extern std::atomic<uint64_t> nodeLimit;
constexpr uint64_t NO_NODE_LIMIT = UINT64_MAX;

// Counters of the running search. Only the searching thread writes them; the "." status line
// reads them from the main thread at any moment, so they are relaxed atomics.
extern std::atomic<uint32_t> nodeCount;
extern std::atomic<uint32_t> currentRootMove;
extern std::atomic<int> rootMovesLeft;
extern std::atomic<int> rootMovesTotal;
extern std::atomic<int> tablebasePlyLimit;    // the iteration depth while iterations run
extern std::atomic<int64_t> searchStartTime;  // elapsedMs() when the search started

// 1 = the search prints its thinking lines.
extern std::atomic<int> postEnabled;

// Score of a drawn position from the searching side's view, pawn = 400 (defined with the search
// board). Set it through setDrawScore, which keeps it within +-DRAW_SCORE_LIMIT.
extern std::atomic<int> drawScore;
void setDrawScore(int64_t score);

// Milliseconds since the program started, from a monotonic clock.
int64_t elapsedMs();
// Replaces the clock (tests); nullptr restores the monotonic one.
using ClockSource = int64_t (*)();
void setClockSource(ClockSource source);

// One more node; the searching thread is the only writer, so no read-modify-write is needed.
inline uint32_t countNode() {
  uint32_t n = nodeCount.load(std::memory_order_relaxed) + 1;
  nodeCount.store(n, std::memory_order_relaxed);
  return n;
}

}  // namespace tarvelo
