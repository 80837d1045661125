// The options a UCI interface can set, as the engine's option table describes them: the list the
// engine declares, and the settings the interface sends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/config.h"
#include "driver/options.h"
#include "search/search_engine.h"

namespace tarvelo {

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

  // What the options add to every "go".
  const GoSettings& goSettings() const { return config.go; }

 private:
  Engine& engine;
  EngineConfig& config;
};

}  // namespace tarvelo
