// Everything before the first command: the configuration file, the command line (which may ask
// for an analysis of a file instead of a game), the banner and the engine's name.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "board/game.h"
#include "driver/config.h"
#include "search/search_engine.h"

namespace tarvelo {

enum class StartMode { PLAY, ANALYSE, BUILD_BOOK, FAIL };

constexpr const char* CONFIG_FILE_NAME = "tarvelo.cfg";

// Reads the configuration file (when it exists), handles the options left to right and
// sets up `engine`: its threads, its hash table and its book setting. FAIL means the program ends
// with status 1.
StartMode parseCommandLine(Engine& engine, Game& game, const std::vector<Option>& options,
                           const std::string& configFileName, EngineConfig& config);

// The whole program with the search `engine`: start-up, then the command loop on `in`. Returns the
// exit status.
int runEngine(Engine& engine, int argc, const char* const* argv, std::istream& in);

}  // namespace tarvelo
