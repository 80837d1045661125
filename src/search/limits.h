// What one search may spend and use: its time, depth and node limits, whether it may take a move
// from the opening book, and how many best lines it reports.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"

namespace tarvelo {

constexpr int64_t UNLIMITED_MS = int64_t(30) * 24 * 3600 * 1000;  // thirty days: a search that only a stop ends
constexpr int NO_DEPTH_LIMIT = 999;
constexpr uint64_t NO_NODE_LIMIT = UINT64_MAX;  // never reached by the 32-bit node count
constexpr int MAX_MULTI_PV = 16;

struct SearchLimits {
  // The soft limit is the time the search means to take, the hard one the most it may take;
  // both in milliseconds from the start of the search, or from `startMs` on the engine's clock
  // when the caller gives the moment it was asked (-1: none). Six seconds unless the caller says.
  int64_t softMs = 6000, hardMs = 6000;
  int64_t startMs = -1;
  int maxDepth = NO_DEPTH_LIMIT;  // the deepest iteration
  uint64_t nodes = NO_NODE_LIMIT;
  // A game's move may come from the opening book; analysis and pondering never consult it (nor
  // spend its miss budget).
  bool consultBook = true;
  // An analysis runs until it is stopped or reaches its depth: a move that stands out far above
  // the others does not end it early.
  bool analysis = false;
  int multiPv = 1;  // best root moves reported with their own lines (1 to MAX_MULTI_PV)
  // The root moves the search may choose from (a move and its promotion piece); empty: every one.
  std::vector<Move> searchMoves;
  // Budgets counted to the millisecond are polled every 1024 nodes instead of every 50000, so
  // that a short move time is kept to within a millisecond or two.
  bool millisecondClock = false;

  static SearchLimits unlimited() {
    SearchLimits limits;
    limits.softMs = limits.hardMs = UNLIMITED_MS;
    return limits;
  }
  static SearchLimits toDepth(int depth) {
    SearchLimits limits = unlimited();
    limits.maxDepth = depth;
    return limits;
  }
};

}  // namespace tarvelo
