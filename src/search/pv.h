// The principal variation: per-ply chains that the tree search relinks in constant time, the
// shared copies other threads read under one lock, and the search's text output (thinking
// lines, score texts, the log summary and the "." status line).
#pragma once

#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>
#include <string>

#include "board/types.h"

namespace tarvelo {

constexpr int PV_PLIES = 40;
constexpr int PV_LINE_WORDS = 40;
constexpr int PV_MAX_MOVES = 39;  // a published line, without its end mark

// Chain nodes live in one fixed pool and link by index; -1 ends a chain.
struct PvNode {
  int16_t next;
  uint16_t move;
};

struct PvChains {
  PvChains();
  // Chain i starts at head[i] and holds 40 - i nodes; exchanging tails keeps every length.
  std::array<PvNode, PV_PLIES*(PV_PLIES + 1) / 2> pool;
  std::array<int16_t, PV_PLIES> head;

  // A node whose parent is at `parentPly` was entered by `move`: its line starts with it.
  void start(int parentPly, Move move) {
    assert(parentPly >= 0 && parentPly < PV_PLIES);
    PvNode& first = pool[size_t(head[size_t(parentPly)])];
    first.move = uint16_t(move);
    if (first.next >= 0) pool[size_t(first.next)].move = 0;
  }
  // The child at parentPly + 1 improved: its line becomes the continuation of the parent's move.
  void link(int parentPly) {
    assert(parentPly >= 0 && parentPly + 1 < PV_PLIES);
    PvNode& first = pool[size_t(head[size_t(parentPly)])];
    int16_t tail = first.next;
    first.next = head[size_t(parentPly + 1)];
    head[size_t(parentPly + 1)] = tail;
  }
};

using PvLine = std::array<uint32_t, PV_LINE_WORDS>;  // 0-terminated

// Guards the four shared lines below.
extern std::mutex pvMutex;

// The line of the root move searched last with `chains`: that move and the best reply chain
// below it.
PvLine rootLine(const PvChains& chains);
// `line` becomes the expected and displayed line.
void publishLine(const PvLine& line);
// The line of `chains` (the main search thread's) becomes the expected and displayed line.
void publishPv(const PvChains& chains);
void savePv();
void restorePv();
// Forgets the expected line and the moves of `chains`.
void clearPv(PvChains& chains);
// A copy of the expected line, taken under the lock.
PvLine expectedLineCopy();
// A copy of the line the thinking lines and the log are made from.
PvLine displayLineCopy();
void setExpectedLine(const PvLine& line);
// The ponder bookkeeping: drops the first `count` moves of the expected line.
void shiftExpectedLine(int count);
// Publishes a line that is just `move` (a book move).
void publishSingleMove(Move move);
// Forgets the expected, saved, display and logged lines.
void clearAllLines();
// Forgets the moves of every chain.
void clearChains(PvChains& chains);

// Score of the best root move, from the searching side's view; NO_SCORE before the first result.
extern std::atomic<int> bestScore;

// " ", "+INF ", "+MAT3 ", "-0.25 " ...
std::string formatScore(int score);
// What a thinking line shows, gathered by the search that posts it.
struct ThinkingFigures {
  int score = 0;
  uint32_t nodes = 0;  // of every search thread
  int seconds = 0;
  int depth = 0;
  int selectiveDepth = 0;  // the deepest ply the main thread reached
  int hashFull = 0;        // the transposition table's fill, in thousandths
  // With several best lines: the rank of this one (1 = best) and its moves; 0 and none for the
  // one line of a normal search, which is the displayed line.
  int multiPv = 0;
  const PvLine* line = nullptr;
};
// "%d %3d %5u %7u " and the line's moves, each followed by a blank (no newline).
std::string thinkingLineText(const ThinkingFigures& figures);
// The line's moves alone: the figures' own line, else the display line.
std::string thinkingLineMoves(const ThinkingFigures& figures);
// Whether a thinking line would be shown: posting is on and an output is installed.
bool thinkingPosted();
// Hands a thinking line to the installed output when posting is on.
void thinkingLine(const ThinkingFigures& figures);
// Where thinking lines go: the program that prints them installs its protocol's output; with
// none installed (nullptr) they are dropped. Returns the output installed before.
using ThinkingOutput = void (*)(const ThinkingFigures& figures);
ThinkingOutput setThinkingOutput(ThinkingOutput output);
// The log summary: the score text and the line when the line differs from the one logged last,
// else empty.
std::string searchSummary();
// "stat01: ..." without its newline, with the search's node count: the answer to the "." command.
std::string analysisStatusText(uint32_t nodes);

}  // namespace tarvelo
