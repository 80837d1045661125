// The search threads: the one that runs the root search, reports and decides (the caller's), and
// helpers that search the same root beside it at staggered depths. They share nothing but the
// transposition table (and the endgame tables), through which the helpers' results reach the main
// search.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "board/position.h"
#include "search/context.h"

namespace tarvelo {

constexpr int MAX_SEARCH_THREADS = 64;

class SearchThreads {
 public:
  // One thread searching with the engine's tables, polling the engine's stop and clock.
  SearchThreads(const EngineTables& engine, SearchControl& control, TimeManager& time);
  ~SearchThreads();
  SearchThreads(const SearchThreads&) = delete;
  SearchThreads& operator=(const SearchThreads&) = delete;

  // Sets how many threads search (1 to MAX_SEARCH_THREADS); call it while no search runs.
  void setCount(int count);
  int count() const { return int(contexts.size()); }

  SearchContext& main() { return *contexts.front(); }
  const SearchContext& main() const { return *contexts.front(); }
  // Nodes of every thread in the current search.
  uint32_t nodes() const;
  // A new search: every thread's count starts again, the helpers' too even when none is started
  // (a book move), so that nothing of an earlier search is counted.
  void resetNodes();

  // Starts the helpers on the root the main context has just set up: `position` with `side` to
  // move and its usable moves in `rootList`; `fresh` as for the main search. Returns at once.
  void startHelpers(Color side, const ScoredMove* rootList, const Position& position, bool fresh);
  // Signals the helpers to stop and waits for them.
  void stopHelpers();

  // Applies `f` to every thread's context (while no search runs).
  template <typename F>
  void forEach(F f) {
    for (auto& c : contexts) f(*c);
  }

 private:
  EngineTables engine;
  std::vector<std::unique_ptr<SearchContext>> contexts;
  std::vector<std::thread> helpers;
  std::atomic<int> helpersStop{0};
};

}  // namespace tarvelo
