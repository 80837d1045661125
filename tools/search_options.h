// The options the search-running tools share: --depth N, --time <seconds>, --hash <bits>.
#pragma once

#include <CLI/CLI.hpp>

#include "hash/transposition.h"
#include "search/root.h"

namespace tarvelo::tools {

struct SearchOptions {
  int depth = 0;       // 0: no depth limit
  double seconds = 0;  // 0: no time limit
  int hashBits = DEFAULT_HASH_BITS;
};

// The longest search a tool runs: the engine's own unlimited budget, thirty days.
constexpr double MAX_SEARCH_SECONDS = UNLIMITED_TENTHS / 10.0;

inline void addSearchOptions(CLI::App* command, SearchOptions& options) {
  command->add_option("--depth", options.depth, "Search to this depth in plies")
      ->check(CLI::Range(1, MAX_ITERATION_DEPTH - 1));
  command->add_option("--time", options.seconds, "Search for this many seconds")
      ->check(CLI::Range(0.1, MAX_SEARCH_SECONDS));
  command->add_option("--hash", options.hashBits, "Transposition table of 2^bits entries")
      ->check(CLI::Range(MIN_CONFIGURED_HASH_BITS, MAX_HASH_BITS));
}

// The game's time budget in tenths for `seconds` (0: unlimited).
inline int searchTenths(double seconds) { return seconds > 0 ? int(seconds * 10 + 0.5) : UNLIMITED_TENTHS; }

}  // namespace tarvelo::tools
