// State shared between the searching thread and the command loop: the stop flag, the counters
// behind the "." status line, the posting and draw settings, and the clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/score.h"
#include "board/search_board.h"
#include "board/types.h"

namespace tarvelo {

// Raised by the command loop to stop a search and by the time check when the hard limit has
// passed; every node polls it. Cleared only by the driver before it starts a search.
extern std::atomic<int> abortSearch;

// The progress of the running search as the thread that reports and decides sees it. Only that
// thread writes them; the "." status line reads them from the command loop at any moment, so
// they are relaxed atomics.
extern std::atomic<uint32_t> currentRootMove;
extern std::atomic<int> rootMovesLeft;
extern std::atomic<int> rootMovesTotal;
extern std::atomic<int> iterationDepth;       // the iteration depth while iterations run
extern std::atomic<int64_t> searchStartTime;  // elapsedMs() when the search started

// 1 = the search prints its thinking lines.
extern std::atomic<int> postEnabled;

// Sets drawScore (the search board's setting) within +-DRAW_SCORE_LIMIT.
void setDrawScore(int64_t score);

// Milliseconds since the program started, from a monotonic clock.
int64_t elapsedMs();
// Replaces the clock (tests); nullptr restores the monotonic one.
using ClockSource = int64_t (*)();
void setClockSource(ClockSource source);

}  // namespace tarvelo
