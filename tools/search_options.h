// The options the search-running tools share: --depth N, --time <seconds>, --hash <bits>,
// --tables <dirs>, and the engine they set up.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <string>

#include "driver/config.h"
#include "hash/transposition.h"
#include "search/limits.h"
#include "search/root.h"
#include "search/search_engine.h"

namespace tarvelo::tools {

struct SearchOptions {
  int depth = 0;       // 0: no depth limit
  double seconds = 0;  // 0: no time limit
  int hashBits = DEFAULT_HASH_BITS;
  std::string tables;  // empty: those of tarvelo.cfg in the working directory, if any
};

// The longest search a tool runs: the engine's own unlimited budget, thirty days.
constexpr double MAX_SEARCH_SECONDS = UNLIMITED_MS / 1000.0;

inline void addSearchOptions(CLI::App* command, SearchOptions& options) {
  command->add_option("--depth", options.depth, "Search to this depth in plies")
      ->check(CLI::Range(1, MAX_ITERATION_DEPTH - 1));
  command->add_option("--time", options.seconds, "Search for this many seconds")
      ->check(CLI::Range(0.1, MAX_SEARCH_SECONDS));
  command->add_option("--hash", options.hashBits, "Transposition table of 2^bits entries")
      ->check(CLI::Range(MIN_CONFIGURED_HASH_BITS, MAX_HASH_BITS));
  command->add_option("--tables", options.tables,
                      "Directories of endgame tables, separated by ',', ';' or ':' (default: the TABLEBASE of "
                      "tarvelo.cfg in the working directory)");
}

// A search of the tool's options: to the depth, for the time, no book.
inline SearchLimits searchLimitsOf(const SearchOptions& options, double defaultSeconds = 0) {
  const double seconds = options.depth == 0 && options.seconds == 0 ? defaultSeconds : options.seconds;
  SearchLimits limits = SearchLimits::unlimited();
  if (options.depth > 0) limits.maxDepth = options.depth;
  if (seconds > 0) limits.softMs = limits.hardMs = int64_t(seconds * 1000 + 0.5);
  limits.consultBook = false;
  return limits;
}

// Sets the engine up as the options say: its hash table, and the endgame tables of --tables or of
// the working directory's configuration. False, after a message on standard error, when that
// cannot be done.
inline bool setUpEngine(Engine& engine, const SearchOptions& options, const char* command) {
  if (engine.table.allocate(options.hashBits) < 0) {
    std::fprintf(stderr, "%s: cannot allocate the hash tables\n", command);
    return false;
  }
  EngineConfig config;
  if (std::ifstream file("tarvelo.cfg"); file.is_open()) readConfig(file, config);
  const std::string tables = options.tables.empty() ? config.tablebasePath : options.tables;
  for (const std::string& missing : missingTableDirectories(tables)) {
    std::fprintf(stderr, "%s: %s\n", command, missing.c_str());
    // Tables asked for by name must be there; those of a configuration are only what it says.
    if (!options.tables.empty()) return false;
  }
  if (tables.empty()) return true;
  if (const std::string fatal = engine.tablebases.init(tables, config.tablebaseCacheBytes); !fatal.empty()) {
    std::fprintf(stderr, "%s: %s\n", command, fatal.c_str());
    return false;
  }
  return true;
}

}  // namespace tarvelo::tools
