// The engine's search machinery as one object: the transposition table, the endgame tables, the
// search threads, the book setting and what it keeps between its moves in a game. The program makes one and hands it to everything that
// searches or configures; tests and tools make their own, so no search state is process-wide.
#pragma once

#include <cstdint>
#include <string>

#include "hash/transposition.h"
#include "search/play_state.h"
#include "search/threads.h"
#include "tablebase/probe.h"

namespace tarvelo {

class Engine {
 public:
  Engine() = default;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Nodes of every thread in the current search.
  uint32_t searchedNodes() const { return threads.nodes(); }

  // The threads refer to the tables, so these are declared (and built) first.
  TranspositionTable table;
  Tablebases tablebases;
  SearchThreads threads{table, tablebases};
  // A disabled book is never consulted.
  bool bookDisabled = false;
  // Where the opening book is: empty for the working directory.
  std::string bookDirectory;
  // What it keeps between its moves in the game it plays.
  PlayState play;
};

}  // namespace tarvelo
