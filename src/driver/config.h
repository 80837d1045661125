// Settings from the configuration file tarvelo.cfg and from the command line.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace tarvelo {

struct EngineConfig {
  int hashBits = 0;  // log2 of the entries; the table code picks its default for small values
  std::string tablebasePath;
  int tablebaseCacheBytes = 0;
  int drawScore = 0;
  int threads = 1;  // search threads, held to 1 to MAX_SEARCH_THREADS when applied
  int checkSeconds = 5;
  int badMoveThreshold = 160;
  int bookPlyLimit = 999;
  bool bookCreate = false;
  bool bookFromPgn = false;
  bool bookBuild = false;
  std::string bookInput;
};

// Reads "KEY=value" lines; unknown lines and comments (';') are skipped.
void readConfig(std::istream& in, EngineConfig& config);

// One command-line option, as the start-up acts on it in order.
struct Option {
  char letter;
  std::string value;
};
// Arguments that start with '-' (the first argument, the program name, is not one of them).
std::vector<Option> collectOptions(int argc, const char* const* argv);

// Applies an option that only sets a value; false for the ones start-up handles itself.
bool applySettingOption(const Option& option, EngineConfig& config);

}  // namespace tarvelo
