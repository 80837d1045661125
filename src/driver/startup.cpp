#include "driver/startup.h"

#include <csignal>

#include "board/notation.h"
#include "book/builder/book_builder.h"
#include "driver/banner.h"
#include "driver/engine.h"
#include "driver/game_log.h"
#include "driver/output.h"
#include "driver/uci.h"
#include "driver/xboard_output.h"
#include "search/game_changes.h"
#include "search/pv.h"
#include "search/root.h"
#include "search/search_control.h"
#include "tablebase/probe.h"

namespace tarvelo {

namespace {

BookBuildRequest bookBuildRequest(const EngineConfig& config) {
  BookBuildRequest request;
  request.input = config.bookInput;
  request.pgn = config.bookFromPgn;
  request.create = config.bookCreate;
  request.settings.badMoveThreshold = config.badMoveThreshold;
  request.settings.checkSeconds = config.checkSeconds;
  request.settings.plyLimit = config.bookPlyLimit;
  request.settings.gameStarted = followGameChanges;
  return request;
}

// The endgame tables of the configured directories; false, after its message, when a table file
// must end the program.
bool startTablebases(const EngineConfig& config) {
  const std::string fatal = initTablebases(config.tablebasePath, config.tablebaseCacheBytes);
  if (fatal.empty()) return true;
  writeLine(fatal);
  return false;
}

}  // namespace

int runEngine(int argc, const char* const* argv, std::istream& in) {
  setBookMessageSink(writeLine);
  setThinkingOutput(writeXboardThinkingLine);
  Game game;
  // The tables' files and cache are released however the run ends.
  struct TablebaseShutdown {
    ~TablebaseShutdown() { shutdownTablebases(); }
  } tablebaseShutdown;
  GameLog log;
  log.open(argc > 0 && argv[0] ? argv[0] : "");
  // An interface's interrupt must not end the engine.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
  game.buildStartMoves();
  selectEnglishLetters();

  EngineConfig config;
  const StartMode mode = parseCommandLine(game, collectOptions(argc, argv), CONFIG_FILE_NAME, config);
  // A game file or position file on the command line was loaded into the new game.
  followGameChanges(game);
  switch (mode) {
    case StartMode::FAIL: return 1;
    case StartMode::ANALYSE:
      if (!startTablebases(config)) return 1;
      postEnabled = 1;
      think(game);
      return 0;
    case StartMode::BUILD_BOOK:
      if (!startTablebases(config)) return 1;
      return runBookBuild(game, bookBuildRequest(config));
    case StartMode::PLAY: break;
  }

  const std::string banner = unscrambleBanner(ScrambledBanner);
  writeLine(banner);
  const std::string name = banner.substr(0, ENGINE_NAME_LENGTH);
  if (!startTablebases(config)) return 1;
  // The first command chooses the protocol for the whole run.
  std::string first;
  const bool firstRead = bool(std::getline(in, first));
  if (firstRead && isUciCommand(first)) {
    UciEngine uci(game, config, defaultSearchBackend());
    uci.engineName = name;
    if (uci.handleLine(first)) uci.run(in);
    return 0;
  }
  Engine engine(game, log, defaultSearchBackend());
  engine.engineName = name;
  if (!firstRead || engine.handleLine(first, in)) engine.run(in);
  return 0;
}

}  // namespace tarvelo
