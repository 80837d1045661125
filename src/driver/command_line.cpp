#include <fstream>

#include "board/setup.h"
#include "driver/numbers.h"
#include "driver/output.h"
#include "driver/startup.h"
#include "hash/transposition.h"
#include "search/search_control.h"

namespace tarvelo {

StartMode parseCommandLine(Game& game, const std::vector<Option>& options, const std::string& configFileName,
                           EngineConfig& config) {
  if (std::ifstream file(configFileName); file.is_open()) readConfig(file, config);
  setDrawScore(config.drawScore);

  bool analysis = false, tablesAllocated = false;
  for (const Option& option : options) {
    if (applySettingOption(option, config)) continue;
    switch (option.letter) {
      case 't':
        if (const int seconds = readInt(option.value); seconds > 0) {
          config.checkSeconds = seconds;
          game.targetTime = game.maxTime = saturate(int64_t(seconds) * 10);
        } else {
          writeLine("temps??");
        }
        break;
      case 'f':
        // A game file is replayed with the tables in place (the size known so far).
        if (allocateTables(config.hashBits) < 0) return StartMode::FAIL;
        tablesAllocated = true;
        if (loadGameFile(game, option.value) < 0) {
          writeLine("fichier??");
          return StartMode::FAIL;
        }
        analysis = true;
        break;
      case 'p':
        if (loadPositionFile(game, option.value) < 0) {
          writeLine("fichier??");
          return StartMode::FAIL;
        }
        analysis = true;
        break;
      default: break;
    }
  }
  if (!tablesAllocated && allocateTables(config.hashBits) < 0) return StartMode::FAIL;
  if (analysis) return StartMode::ANALYSE;
  if (config.bookBuild) return StartMode::BUILD_BOOK;
  return StartMode::PLAY;
}

}  // namespace tarvelo
