#include <fstream>

#include "board/setup.h"
#include "book/builder/book_builder.h"
#include "driver/numbers.h"
#include "driver/output.h"
#include "driver/startup.h"
#include "search/search_control.h"

namespace tarvelo {

StartMode parseCommandLine(Engine& engine, Game& game, const std::vector<Option>& options,
                           const std::string& configFileName, EngineConfig& config) {
  if (std::ifstream file(configFileName); file.is_open()) {
    readConfig(file, config);
    // A configuration found beside the program names its table directories from there.
    const size_t slash = configFileName.rfind('/');
    if (slash != std::string::npos && !config.tablebasePath.empty())
      config.tablebasePath = tablePathFrom(configFileName.substr(0, slash), config.tablebasePath);
  }
  engine.setDrawScore(config.drawScore);
  engine.threads.setCount(config.threads);

  bool analysis = false, tablesAllocated = false;
  for (const Option& option : options) {
    if (applySettingOption(option, config)) continue;
    switch (option.letter) {
      case 't':
        if (const int seconds = readInt(option.value); seconds > 0) {
          config.checkSeconds = seconds;
          config.analysisMs = int64_t(seconds) * 1000;
        } else {
          writeLine("temps??");
        }
        break;
      case 'f':
        // A game file is replayed with the tables in place (the size known so far).
        if (engine.table.allocate(config.hashBits) < 0) return StartMode::FAIL;
        tablesAllocated = true;
        if (loadGameFile(game, option.value) < 0) {
          writeLine("fichier??");
          return StartMode::FAIL;
        }
        analysis = true;
        break;
      case 'p':
        if (loadPositionFile(game, option.value) != PositionFileResult::LOADED) {
          writeLine("fichier??");
          return StartMode::FAIL;
        }
        analysis = true;
        break;
      default: break;
    }
  }
  // The check searches off, a book build searches nothing: its new games then need not clear a
  // table for every line.
  const bool buildOnly = config.bookBuild && !analysis;
  const bool searches = !buildOnly || config.badMoveThreshold < CHECK_OFF_THRESHOLD;
  if (!tablesAllocated && searches && engine.table.allocate(config.hashBits) < 0) return StartMode::FAIL;
  if (config.bookBuild) engine.bookDisabled = true;
  if (analysis) return StartMode::ANALYSE;
  if (buildOnly) return StartMode::BUILD_BOOK;
  return StartMode::PLAY;
}

}  // namespace tarvelo
