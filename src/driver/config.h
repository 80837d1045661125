// The engine's settings: from the configuration file tarvelo.cfg, the command line and the UCI
// options (see options.h for the table that reads them).
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/uci_go.h"

namespace tarvelo {

struct EngineConfig {
  int hashBits = 0;  // log2 of the entries; the table code picks its default for small values
  std::string tablebasePath;
  int tablebaseCacheBytes = 0;
  int drawScore = 0;
  int threads = 1;  // search threads, held to 1 to MAX_SEARCH_THREADS when applied
  int checkSeconds = 5;
  int64_t analysisMs = 6000;  // the search of a game or position file given on the command line
  int badMoveThreshold = 160;
  int bookPlyLimit = 999;
  bool bookCreate = false;
  bool bookFromPgn = false;
  bool bookBuild = false;
  std::string bookInput;
  bool ponder = false;  // UCI's Ponder: told by the interface; the engine ponders on "go ponder" either way
  GoSettings go;
};

// Reads "KEY=value" lines, each key a prefix of the line in any case; unknown lines and comments
// (';') are skipped.
void readConfig(std::istream& in, EngineConfig& config);

// The directories of a table path list, those given relative taken from `base` (a directory;
// empty for the working directory), joined again.
std::string tablePathFrom(std::string_view base, std::string_view list);

// What to say about the table directories of a path list that do not exist; nothing for an empty
// list (the working directory).
std::vector<std::string> missingTableDirectories(std::string_view path);

// One command-line option, as the start-up acts on it in order.
struct Option {
  char letter;
  std::string value;
};
// Arguments that start with '-' (the first argument, the program name, is not one of them).
std::vector<Option> collectOptions(int argc, const char* const* argv);

// Applies a letter that only sets a value; false for the ones start-up acts on itself.
bool applySettingOption(const Option& option, EngineConfig& config);

}  // namespace tarvelo
