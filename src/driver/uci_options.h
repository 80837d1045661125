// The options a UCI interface can set, on the engine's own settings: the hash size, pondering,
// the opening book, the endgame tables, the value of a draw, the number of search threads, the
// time kept back from every clock, analysis mode and several best lines, and emptying the hash.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/config.h"
#include "driver/uci_go.h"
#include "hash/transposition.h"
#include "search/search_engine.h"

namespace tarvelo {

// A table of 2^bits entries in megabytes, rounded up.
constexpr int megabytesForHashBits(int bits) {
  constexpr int64_t MEGABYTE = 1048576;
  return int(((int64_t(sizeof(HashEntry)) << bits) + MEGABYTE - 1) / MEGABYTE);
}
// The largest table that fits in `megabytes` (bits may fall outside the table's range).
int hashBitsForMegabytes(int megabytes);
// The hash option in megabytes: the main table holds a power of two of entries.
constexpr int HASH_MIN_MEGABYTES = megabytesForHashBits(MIN_CONFIGURED_HASH_BITS);
constexpr int HASH_MAX_MEGABYTES = megabytesForHashBits(MAX_HASH_BITS);

// One option change: what the setter has to tell, and whether the hash tables were allocated
// anew.
struct OptionChange {
  std::vector<std::string> notes;
  bool tablesReallocated = false;
};

class UciOptions {
 public:
  UciOptions(Engine& engine, EngineConfig& config) : engine(engine), config(config) {}

  // The "option name ..." lines, the settings in use as their defaults.
  std::vector<std::string> declarations() const;
  // Applies the text after "setoption": "name <id> [value <x>]". Out-of-range numbers are
  // clamped and said; anything malformed changes nothing and is said.
  OptionChange set(std::string_view text);

  // Told by the interface; the engine ponders when asked to by "go ponder" either way.
  bool ponder = false;
  // Move Overhead, UCI_AnalyseMode and MultiPV, for every "go".
  GoSettings go;

 private:
  // Registers the tables of the configured directories again with a cache of the configured
  // size. A broken file, which ends the program at start-up, here leaves the engine without
  // tables: the interface can still set a good path.
  void restartEndgameTables(std::vector<std::string>& notes);

  Engine& engine;
  EngineConfig& config;
};

}  // namespace tarvelo
