// Every setting a user gives the engine, in one typed table: each option's name, kind and range,
// the configuration key, command-line letter and UCI name it answers to, and what setting it does.
// The configuration file, the command line, the UCI options, their list and --help all read it,
// so adding an option touches this table only.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/config.h"
#include "hash/transposition.h"
#include "search/search_engine.h"

namespace tarvelo {

enum class OptionKind { SPIN, CHECK, STRING, BUTTON };

// The UCI Hash option is in megabytes, the table holds a power of two of entries.
constexpr int megabytesForHashBits(int bits) {
  constexpr int64_t MEGABYTE = 1048576;
  return int(((int64_t(sizeof(HashEntry)) << bits) + MEGABYTE - 1) / MEGABYTE);
}
// The largest table that fits in `megabytes` (bits may fall outside the table's range).
int hashBitsForMegabytes(int megabytes);
constexpr int HASH_MIN_MEGABYTES = megabytesForHashBits(MIN_CONFIGURED_HASH_BITS);
constexpr int HASH_MAX_MEGABYTES = megabytesForHashBits(MAX_HASH_BITS);

// What an option's setting reaches: the engine and its settings, and the notes a change made
// through UCI has to tell the interface.
struct OptionTarget {
  Engine& engine;
  EngineConfig& config;
  std::vector<std::string>& notes;
  bool tablesReallocated = false;
};

// A UCI value, read and checked: a spin's number (within its range), a check's flag, a string's
// text.
struct OptionValue {
  int number = 0;
  bool flag = false;
  std::string_view text;
};

enum class HelpGroup { ENGINE, BOOK_BUILDING };

struct OptionSpec {
  std::string_view uciName;  // empty: not a UCI option
  OptionKind kind = OptionKind::SPIN;
  int min = 0, max = 0;        // a spin's range, in its UCI unit
  std::string_view configKey;  // empty: no tarvelo.cfg key; matched as a prefix of the line, any case
  char letter = 0;             // 0: no command-line letter
  std::string_view usage;      // --help's text after the letter
  HelpGroup group = HelpGroup::ENGINE;
  // Reads the value of a configuration line (after '=') or of a command-line letter into the
  // settings; a letter without a reader is acted on by the start-up itself.
  void (*fromConfig)(EngineConfig& config, std::string_view value) = nullptr;
  void (*fromLetter)(EngineConfig& config, std::string_view value) = nullptr;
  // The value a UCI interface is shown, and the setting of a value it sends.
  OptionValue (*current)(const Engine& engine, const EngineConfig& config) = nullptr;
  void (*set)(OptionTarget& target, const OptionValue& value) = nullptr;
};

// The table, in the order the UCI option list and --help show it.
std::span<const OptionSpec> engineOptions();

// The option of a UCI name (any case), nullptr when there is none.
const OptionSpec* uciOption(std::string_view name);

// The usage lines of the command-line letters, for --help.
std::string commandLineUsage();

}  // namespace tarvelo
