// The engine's search machinery as one object: the transposition table, the endgame tables, the
// search threads, what the searching thread shares with the others and its time manager, the
// engine's settings (book, draw score) and what it keeps between its moves in a game. The program
// makes one and hands it to everything that searches or configures; tests and tools make their
// own, so no search state is process-wide.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "board/score.h"
#include "hash/transposition.h"
#include "search/play_state.h"
#include "search/search_control.h"
#include "search/threads.h"
#include "search/time.h"
#include "tablebase/probe.h"

namespace tarvelo {

class Engine {
 public:
  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Nodes of every thread in the current search.
  uint32_t searchedNodes() const { return threads.nodes(); }

  // Sets the value of a draw for the engine, held within +-DRAW_SCORE_LIMIT.
  void setDrawScore(int64_t score) {
    drawScore.store(int(std::clamp<int64_t>(score, -DRAW_SCORE_LIMIT, DRAW_SCORE_LIMIT)), std::memory_order_relaxed);
  }

  // The threads refer to these, so they are declared (and built) first.
  TranspositionTable table;
  Tablebases tablebases;
  SearchControl control;
  TimeManager time{control};
  // The value of a draw for the engine, in engine units; "NAME" may change it while a search runs.
  std::atomic<int> drawScore{0};
  SearchThreads threads{{table, tablebases, drawScore}, control, time};
  // A disabled book is never consulted.
  bool bookDisabled = false;
  // Where the opening book is: empty for the working directory.
  std::string bookDirectory;
  // What it keeps between its moves in the game it plays.
  PlayState play;
};

}  // namespace tarvelo
