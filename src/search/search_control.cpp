/*
 * Every line and status accessor takes linesMutex and copies whole PvLine arrays in or out, so
 * another thread never reads a half-written line. publishLine keeps the previous expected line in
 * saved, where restoreExpectedLine can bring it back, and logSummary compares against the last
 * logged line so that only changes are reported. The clock is a steady clock counted from
 * construction unless a test source is installed.
 */
#include "search/search_control.h"

#include <cstdio>

#include "board/notation.h"

namespace tarvelo {

SearchControl::SearchControl() = default;

int64_t SearchControl::elapsedMs() const {
  // The source is loaded once into a local, so the test and the call use the same value even if
  // another thread resets it to nullptr meanwhile.
  if (ClockSource source = clockSource.load(std::memory_order_relaxed)) return source();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count();
}

void SearchControl::publishLine(const PvLine& line) {
  std::lock_guard lock(linesMutex);
  saved = expected;
  expected = line;
  displayed = line;
}

void SearchControl::publishSingleMove(Move move) {
  PvLine line{};
  line[0] = moveOf(move);
  publishLine(line);
}

void SearchControl::saveExpectedLine() {
  std::lock_guard lock(linesMutex);
  saved = expected;
}

void SearchControl::restoreExpectedLine() {
  std::lock_guard lock(linesMutex);
  expected = saved;
}

PvLine SearchControl::expectedLine() const {
  std::lock_guard lock(linesMutex);
  return expected;
}

PvLine SearchControl::displayedLine() const {
  std::lock_guard lock(linesMutex);
  return displayed;
}

void SearchControl::setExpectedLine(const PvLine& line) {
  std::lock_guard lock(linesMutex);
  expected = line;
}

void SearchControl::shiftExpectedLine(int count) {
  std::lock_guard lock(linesMutex);
  PvLine shifted{};
  // Words from index count onward move to the front and the tail is zero-filled; e.g. count 2
  // makes the old [2] the new [0], and a count at or past PV_LINE_WORDS leaves an all-zero line.
  for (int i = count; i < PV_LINE_WORDS; ++i) shifted[size_t(i - count)] = expected[size_t(i)];
  expected = shifted;
}

void SearchControl::clearLines() {
  std::lock_guard lock(linesMutex);
  expected.fill(0);
  saved.fill(0);
  displayed.fill(0);
  logged.fill(0);
}

std::string SearchControl::logSummary() {
  std::lock_guard lock(linesMutex);
  // An unchanged displayed line gives an empty string, so each line is logged once however often
  // this is called.
  if (displayed == logged) return {};
  std::string out = formatScore(bestScore.load(std::memory_order_relaxed));
  for (Move move : displayed) {
    // The line ends at its first zero word.
    if (!move) break;
    out += formatCoordinateMove(move);
    out += ' ';
  }
  logged = displayed;
  return out;
}

void SearchControl::startStatus(int64_t startMs, int rootMoves) {
  std::lock_guard lock(linesMutex);
  status.startMs = startMs;
  status.rootMovesTotal = rootMoves;
}

void SearchControl::setRootMove(Move move) {
  std::lock_guard lock(linesMutex);
  status.currentRootMove = move;
}

void SearchControl::setRootMove(Move move, int movesLeft) {
  std::lock_guard lock(linesMutex);
  status.currentRootMove = move;
  status.rootMovesLeft = movesLeft;
}

void SearchControl::setIterationDepth(int depth) {
  std::lock_guard lock(linesMutex);
  status.iterationDepth = depth;
}

int64_t SearchControl::searchStartTime() const {
  std::lock_guard lock(linesMutex);
  return status.startMs;
}

std::string SearchControl::statusText(uint32_t nodes) const {
  // The status is copied under the lock and formatted outside it, so the clock read and snprintf
  // hold no lock.
  Status now;
  {
    std::lock_guard lock(linesMutex);
    now = status;
  }
  // Elapsed milliseconds since the search's start, divided by 10: e.g. 1234 ms gives 123
  // hundredths.
  const int64_t hundredths = (elapsedMs() - now.startMs) / 10;
  char text[80];
  std::snprintf(text, sizeof text, "stat01: %d %u %d %d %d ", int(hundredths), unsigned(nodes), now.iterationDepth,
                now.rootMovesLeft, now.rootMovesTotal);
  return text + formatCoordinateMove(now.currentRootMove);
}

void SearchControl::thinkingLine(ThinkingFigures figures) const {
  if (post.load(std::memory_order_relaxed) != 1) return;
  const ThinkingOutput output = thinkingOutput.load(std::memory_order_relaxed);
  if (!output) return;
  // A multiPv of 0 means the figures carry no line of their own, so the displayed line is filled
  // in.
  if (figures.multiPv == 0) figures.line = displayedLine();
  figures.milliseconds = elapsedMs() - searchStartTime();
  output(figures);
}

}  // namespace tarvelo
