#include "search/search_control.h"

#include <algorithm>
#include <chrono>

namespace tarvelo {

std::atomic<int> abortSearch{0};
std::atomic<uint32_t> currentRootMove{0};
std::atomic<int> rootMovesLeft{0};
std::atomic<int> rootMovesTotal{0};
std::atomic<int> iterationDepth{0};
std::atomic<int64_t> searchStartTime{0};
std::atomic<int> postEnabled{0};

namespace {

const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();
std::atomic<ClockSource> clockSource{nullptr};

}  // namespace

void setDrawScore(int64_t score) {
  drawScore.store(int(std::clamp<int64_t>(score, -DRAW_SCORE_LIMIT, DRAW_SCORE_LIMIT)), std::memory_order_relaxed);
}

int64_t elapsedMs() {
  if (ClockSource source = clockSource.load(std::memory_order_relaxed)) return source();
  auto since = std::chrono::steady_clock::now() - programStart;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

void setClockSource(ClockSource source) { clockSource.store(source, std::memory_order_relaxed); }

}  // namespace tarvelo
