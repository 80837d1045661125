// What the searching thread and the others share about the engine's search: the stop signal, the
// figures of the "." status line, the best score and the lines the search publishes (the expected
// line that pondering and the next search follow, the displayed line of the thinking lines and
// the log, under one lock), where the thinking lines go, and the clock. One per engine.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "board/score.h"
#include "board/types.h"
#include "search/pv.h"

namespace tarvelo {

// A replacement clock (tests): milliseconds from any fixed start.
using ClockSource = int64_t (*)();

class SearchControl {
 public:
  SearchControl();
  SearchControl(const SearchControl&) = delete;
  SearchControl& operator=(const SearchControl&) = delete;

  // Raised by the driver to stop a search, by the time check at the hard limit and by the node
  // limit; the main search thread polls it at every node. Lowered only by the driver, before it
  // starts a search.
  std::atomic<int> stop{0};
  void requestStop() { stop.store(1, std::memory_order_relaxed); }
  bool stopRequested() const { return stop.load(std::memory_order_relaxed) != 0; }

  // Milliseconds since the engine was made, from a monotonic clock or the source set for tests
  // (nullptr restores the monotonic one).
  int64_t elapsedMs() const;
  void setClockSource(ClockSource source) { clockSource.store(source, std::memory_order_relaxed); }

  // The progress of the running search, as the thread that reports and decides sets it and the
  // status line reads it, under the lock of the lines: the search's start on the clock and its
  // root moves (the total counts unusable ones too), the root move searched now with those left
  // after it, and the iteration depth (0 outside the iterations).
  void startStatus(int64_t startMs, int rootMoves);
  void setRootMove(Move move);
  void setRootMove(Move move, int movesLeft);
  void setIterationDepth(int depth);
  int64_t searchStartTime() const;
  // Score of the best root move, from the searching side's view; NO_SCORE before the first result.
  std::atomic<int> bestScore{NO_SCORE};

  // `line` becomes the expected and displayed line; the expected line before it is saved.
  void publishLine(const PvLine& line);
  // Publishes a line that is just `move` (a book move).
  void publishSingleMove(Move move);
  void saveExpectedLine();
  void restoreExpectedLine();
  PvLine expectedLine() const;
  PvLine displayedLine() const;
  void setExpectedLine(const PvLine& line);
  // The ponder bookkeeping: drops the first `count` moves of the expected line.
  void shiftExpectedLine(int count);
  // Forgets the expected, saved, displayed and logged lines.
  void clearLines();
  // The log summary: the score text and the line when the line differs from the one logged last,
  // else empty.
  std::string logSummary();
  // "stat01: ..." without its newline, with the search's node count: the answer to ".".
  std::string statusText(uint32_t nodes) const;

  // 1 = the search shows its thinking lines through the installed output.
  std::atomic<int> post{0};
  // Where thinking lines go: the program that prints them installs its protocol's output; with
  // none installed (nullptr) they are dropped. Returns the output installed before.
  ThinkingOutput setThinkingOutput(ThinkingOutput output) { return thinkingOutput.exchange(output); }
  // Whether a thinking line would be shown: posting is on and an output is installed.
  bool thinkingPosted() const {
    return post.load(std::memory_order_relaxed) == 1 && thinkingOutput.load(std::memory_order_relaxed);
  }
  // Hands a thinking line to the installed output when posting is on; its line is the displayed
  // one unless the figures bring their own, and its time runs from the search's start.
  void thinkingLine(ThinkingFigures figures) const;

 private:
  const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
  std::atomic<ClockSource> clockSource{nullptr};
  std::atomic<ThinkingOutput> thinkingOutput{nullptr};
  mutable std::mutex linesMutex;  // guards the four lines and the status
  PvLine expected{}, saved{}, displayed{}, logged{};
  struct Status {
    int64_t startMs = 0;
    Move currentRootMove = 0;
    int rootMovesLeft = 0, rootMovesTotal = 0, iterationDepth = 0;
  } status;
};

}  // namespace tarvelo
