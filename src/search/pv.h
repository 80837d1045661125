// The principal variation: per-ply chains that the tree search relinks in constant time, the lines
// made from them, and the text of the thinking lines.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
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

// The line of the root move searched last with `chains`: that move and the best reply chain
// below it.
PvLine rootLine(const PvChains& chains);
// Forgets the moves of every chain.
void clearChains(PvChains& chains);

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
  // With several best lines, the rank of this one (1 = best); 0 for the one line of a normal search.
  int multiPv = 0;
  PvLine line{};              // its moves
  int64_t milliseconds = 0;  // since the search started
};
// "%d %3d %5u %7u " and the line's moves, each followed by a blank (no newline).
std::string thinkingLineText(const ThinkingFigures& figures);
// The line's moves alone, each followed by a blank.
std::string thinkingLineMoves(const ThinkingFigures& figures);
// Where thinking lines go (see SearchControl::setThinkingOutput).
using ThinkingOutput = void (*)(const ThinkingFigures& figures);

}  // namespace tarvelo
