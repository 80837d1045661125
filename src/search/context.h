// Everything one search thread reads and writes while it searches: its board with the root's
// values, the move-ordering tables, the principal-variation chains, its caches and its counters.
// The tree search receives its context explicitly; threads share only the engine's transposition
// table and endgame tables, which the context refers to, and the stop signals.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "board/repetition.h"
#include "board/search_board.h"
#include "hash/pawn_table.h"
#include "hash/transposition.h"
#include "search/eval_cache.h"
#include "search/limits.h"
#include "search/ordering.h"
#include "search/pv.h"
#include "tablebase/probe.h"

namespace tarvelo {

class SearchControl;
class TimeManager;

// What every search thread refers to in its engine.
struct EngineTables {
  TranspositionTable& table;
  Tablebases& tablebases;
  const std::atomic<int>& drawScore;
};

struct SearchContext {
  explicit SearchContext(const EngineTables& engine);

  // Starts a search of `root` for `side`: recomputes the root's derived values on `root`, builds
  // the board's root tables and forgets the previous search's evaluations.
  void startSearch(Position& root, Color side);
  // Brings the pawn cache to the size that goes with the transposition table's.
  void fitPawnCache();

  // The engine's tables, shared by every thread.
  TranspositionTable& table;
  Tablebases& tablebases;

  SearchBoard board;
  OrderingTables ordering;
  PvChains pv;
  EvalCache evalCache;
  PawnTable pawnCache;
  // The game's positions copied at the start of the search, and the positions on the current
  // path marked as the search enters them.
  std::unique_ptr<RepetitionTable> repetitions;

  // Polled at every node: the engine's stop for the main thread, the main thread's signal for a
  // helper.
  const std::atomic<int>* stop = nullptr;
  // Only the main thread polls the clock and the node limit (helpers end when it does): it has the
  // engine's control, whose stop it raises, and time manager; a helper has neither.
  SearchControl* control = nullptr;
  TimeManager* time = nullptr;
  // The main thread stops its search once it has counted this many nodes, and polls the clock at
  // every multiple of TIME_CHECK_INTERVAL and wherever the node count has no bit of this mask.
  uint64_t nodeLimit = NO_NODE_LIMIT;
  uint32_t clockPollMask = ~0u;

  // Counters of the running search. Only this thread writes them; the status line reads them
  // from another thread, so the node count is a relaxed atomic.
  std::atomic<uint32_t> nodes{0};
  int deepestPly = 0;
  // Nodes with a ply above this get no extensions (2 x iteration depth - 1, at most 40; 0 during
  // the quick first pass).
  int extensionPlyLimit = 0;
  // Tables are probed only above this ply: the iteration depth while iterations run.
  int tablebasePlyLimit = 0;

  // One more node; this thread is the only writer, so no read-modify-write is needed.
  uint32_t countNode() {
    const uint32_t n = nodes.load(std::memory_order_relaxed) + 1;
    nodes.store(n, std::memory_order_relaxed);
    return n;
  }
};

}  // namespace tarvelo
