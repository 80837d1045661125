/*
 * Holds one SearchContext per thread: index 0 is the caller's main context, wired to the engine's
 * stop flag, control and time manager, while helper contexts poll the separate helpersStop flag.
 * setCount resizes the set and keeps the existing contexts; startHelpers launches one thread per
 * helper, and stopHelpers raises their flag, joins them and forgets them.
 */
#include "search/threads.h"

#include <algorithm>

#include "search/iterate.h"
#include "search/root_list.h"
#include "search/search_control.h"
#include "search/time.h"

namespace tarvelo {

SearchThreads::SearchThreads(const EngineTables& engine, SearchControl& control, TimeManager& time) : engine(engine) {
  auto& lead = *contexts.emplace_back(std::make_unique<SearchContext>(engine));
  lead.stop = &control.stop;
  lead.control = &control;
  lead.time = &time;
}

// Helpers are stopped and joined before the contexts they use are destroyed.
SearchThreads::~SearchThreads() { stopHelpers(); }

void SearchThreads::setCount(int count) {
  // Counts outside 1..MAX_SEARCH_THREADS are clamped, so the main context at index 0 is never
  // dropped.
  count = std::clamp(count, 1, MAX_SEARCH_THREADS);
  contexts.resize(size_t(count));
  for (size_t i = 1; i < contexts.size(); ++i)
    if (!contexts[i]) {
      contexts[i] = std::make_unique<SearchContext>(engine);
      contexts[i]->stop = &helpersStop;
    }
}

uint32_t SearchThreads::nodes() const {
  uint32_t sum = 0;
  for (const auto& c : contexts) sum += c->nodes.load(std::memory_order_relaxed);
  return sum;
}

void SearchThreads::resetNodes() {
  for (auto& c : contexts) c->nodes.store(0, std::memory_order_relaxed);
}

void SearchThreads::startHelpers(Color side, const ScoredMove* rootList, const Position& position, bool fresh) {
  // Lowered before any helper starts, since the last stopHelpers left it raised and the new
  // threads would otherwise quit at once.
  helpersStop.store(0, std::memory_order_relaxed);
  const SearchContext& lead = main();
  // Each helper gets the main context's repetition record and its own copy of the root list, count
  // + 1 words so the terminating 0 comes along.
  for (size_t i = 1; i < contexts.size(); ++i) {
    SearchContext& helper = *contexts[i];
    *helper.repetitions = *lead.repetitions;
    // Odd helpers start one iteration deeper, so that the threads spread over two depths.
    helpers.emplace_back(searchAsHelper, std::ref(helper), side,
                         std::vector<ScoredMove>(rootList, rootList + countMoves(rootList) + 1), position, int(i % 2),
                         fresh);
  }
}

void SearchThreads::stopHelpers() {
  helpersStop.store(1, std::memory_order_relaxed);
  // join blocks until each helper returns; clearing the vector lets the next start begin empty.
  for (std::thread& t : helpers) t.join();
  helpers.clear();
}

}  // namespace tarvelo
