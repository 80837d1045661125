#include "search/pv.h"

#include <cstdio>
#include <cstdlib>

#include "board/notation.h"
#include "search/root.h"
#include "search/search_control.h"

namespace tarvelo {

std::mutex pvMutex;
std::atomic<int> bestScore{NO_SCORE};

namespace {

PvLine expectedLine{}, savedLine{}, displayLine{}, loggedLine{};
std::atomic<ThinkingOutput> thinkingOutput{nullptr};

void appendMoves(std::string& out, const PvLine& line, int limit) {
  for (int i = 0; i < limit && line[size_t(i)] != 0; ++i) {
    out += formatCoordinateMove(line[size_t(i)]);
    out += ' ';
  }
}

}  // namespace

PvChains::PvChains() {
  int16_t index = 0;
  for (int ply = 0; ply < PV_PLIES; ++ply) {
    head[size_t(ply)] = index;
    for (int k = 0; k < PV_PLIES - ply; ++k, ++index)
      pool[size_t(index)] = {int16_t(k + 1 < PV_PLIES - ply ? index + 1 : -1), 0};
  }
}

PvLine rootLine(const PvChains& chains) {
  PvLine line{};
  int n = 0;
  for (int16_t i = chains.head[0]; i >= 0 && n < PV_MAX_MOVES; i = chains.pool[size_t(i)].next) {
    Move move = chains.pool[size_t(i)].move;
    if (move == 0) break;
    line[size_t(n++)] = move;
  }
  return line;
}

void publishLine(const PvLine& line) {
  std::lock_guard lock(pvMutex);
  savedLine = expectedLine;
  expectedLine = line;
  displayLine = line;
}

void publishPv(const PvChains& chains) { publishLine(rootLine(chains)); }

void savePv() {
  std::lock_guard lock(pvMutex);
  savedLine = expectedLine;
}

void restorePv() {
  std::lock_guard lock(pvMutex);
  expectedLine = savedLine;
}

void clearChains(PvChains& chains) {
  for (int16_t h : chains.head) chains.pool[size_t(h)].move = 0;
}

void clearPv(PvChains& chains) {
  {
    std::lock_guard lock(pvMutex);
    expectedLine.fill(0);
  }
  clearChains(chains);
}

PvLine expectedLineCopy() {
  std::lock_guard lock(pvMutex);
  return expectedLine;
}

PvLine displayLineCopy() {
  std::lock_guard lock(pvMutex);
  return displayLine;
}

void setExpectedLine(const PvLine& line) {
  std::lock_guard lock(pvMutex);
  expectedLine = line;
}

void shiftExpectedLine(int count) {
  std::lock_guard lock(pvMutex);
  PvLine shifted{};
  for (int i = count; i < PV_LINE_WORDS; ++i) shifted[size_t(i - count)] = expectedLine[size_t(i)];
  expectedLine = shifted;
}

void publishSingleMove(Move move) {
  std::lock_guard lock(pvMutex);
  savedLine = expectedLine;
  expectedLine.fill(0);
  expectedLine[0] = moveOf(move);
  displayLine = expectedLine;
}

void clearAllLines() {
  std::lock_guard lock(pvMutex);
  expectedLine.fill(0);
  savedLine.fill(0);
  displayLine.fill(0);
  loggedLine.fill(0);
}

std::string formatScore(int score) {
  char text[32];
  const int magnitude = std::abs(score);
  const char sign = score > 0 ? '+' : '-';
  if (score == NO_SCORE) return " ";
  if (magnitude == INFINITE_SCORE) {
    std::snprintf(text, sizeof text, "%cINF ", sign);
  } else if (magnitude > MATE_THRESHOLD) {
    std::snprintf(text, sizeof text, "%cMAT%d ", sign, movesToMate(magnitude));
  } else {
    std::snprintf(text, sizeof text, "%+4.2f ", double(score) / 400.0);
  }
  return text;
}

std::string thinkingLineText(const ThinkingFigures& figures) {
  const int seconds = figures.seconds == 0 ? 1 : figures.seconds;
  char text[64];
  std::snprintf(text, sizeof text, "%d %3d %5u %7u ", figures.depth, figures.score / 4, unsigned(seconds * 100),
                unsigned(figures.nodes));
  return text + thinkingLineMoves(figures);
}

std::string thinkingLineMoves(const ThinkingFigures& figures) {
  std::string out;
  if (figures.line) {
    appendMoves(out, *figures.line, PV_MAX_MOVES);
    return out;
  }
  std::lock_guard lock(pvMutex);
  appendMoves(out, displayLine, PV_MAX_MOVES);
  return out;
}

bool thinkingPosted() {
  return postEnabled.load(std::memory_order_relaxed) == 1 && thinkingOutput.load(std::memory_order_relaxed);
}

void thinkingLine(const ThinkingFigures& figures) {
  if (postEnabled.load(std::memory_order_relaxed) != 1) return;
  if (ThinkingOutput output = thinkingOutput.load(std::memory_order_relaxed)) output(figures);
}

ThinkingOutput setThinkingOutput(ThinkingOutput output) {
  return thinkingOutput.exchange(output, std::memory_order_relaxed);
}

std::string searchSummary() {
  std::lock_guard lock(pvMutex);
  if (displayLine == loggedLine) return {};
  std::string out = formatScore(bestScore.load(std::memory_order_relaxed));
  appendMoves(out, displayLine, PV_LINE_WORDS);
  loggedLine = displayLine;
  return out;
}

std::string analysisStatusText(uint32_t nodes) {
  const int64_t hundredths = (elapsedMs() - searchStartTime.load(std::memory_order_relaxed)) / 10;
  char text[80];
  std::snprintf(text, sizeof text, "stat01: %d %u %d %d %d ", int(hundredths), unsigned(nodes),
                iterationDepth.load(std::memory_order_relaxed), rootMovesLeft.load(std::memory_order_relaxed),
                rootMovesTotal.load(std::memory_order_relaxed));
  return text + formatCoordinateMove(currentRootMove.load(std::memory_order_relaxed));
}

}  // namespace tarvelo
