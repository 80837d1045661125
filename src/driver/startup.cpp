#include "driver/startup.h"

#include <algorithm>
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

namespace tarvelo {

namespace {

// The builder's search of the position after a new move, with the engine's time control: its
// score for the side to move.
int timedCheckSearch(Engine& engine, Game& game, int checkSeconds) {
  abortSearch.store(0, std::memory_order_relaxed);
  postEnabled.store(0, std::memory_order_relaxed);
  game.lastPlayedMove = 0;  // no pondering result may be reused
  game.targetTime = game.maxTime = int(std::min<int64_t>(int64_t(checkSeconds) * 10, UNLIMITED_TENTHS));
  return scoreOf(think(engine, game));
}

BookBuildRequest bookBuildRequest(Engine& engine, const EngineConfig& config) {
  BookBuildRequest request;
  request.input = config.bookInput;
  request.pgn = config.bookFromPgn;
  request.create = config.bookCreate;
  request.settings.badMoveThreshold = config.badMoveThreshold;
  request.settings.plyLimit = config.bookPlyLimit;
  request.settings.checkSearch = [&engine, seconds = config.checkSeconds](Game& game) {
    return timedCheckSearch(engine, game, seconds);
  };
  request.settings.gameStarted = [&engine](Game& game) { followGameChanges(engine.table, game); };
  return request;
}

// The endgame tables of the configured directories; false, after its message, when a table file
// must end the program.
bool startTablebases(Engine& engine, const EngineConfig& config) {
  const std::string fatal = engine.tablebases.init(config.tablebasePath, config.tablebaseCacheBytes);
  if (fatal.empty()) return true;
  writeLine(fatal);
  return false;
}

}  // namespace

int runEngine(Engine& engine, int argc, const char* const* argv, std::istream& in) {
  setBookMessageSink(writeLine);
  setThinkingOutput(writeXboardThinkingLine);
  Game game;
  GameLog log;
  log.open(argc > 0 && argv[0] ? argv[0] : "");
  // An interface's interrupt must not end the engine.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
  game.buildStartMoves();
  selectEnglishLetters();

  EngineConfig config;
  const StartMode mode = parseCommandLine(engine, game, collectOptions(argc, argv), CONFIG_FILE_NAME, config);
  // A game file or position file on the command line was loaded into the new game.
  followGameChanges(engine.table, game);
  switch (mode) {
    case StartMode::FAIL: return 1;
    case StartMode::ANALYSE:
      if (!startTablebases(engine, config)) return 1;
      postEnabled = 1;
      think(engine, game);
      return 0;
    case StartMode::BUILD_BOOK:
      if (!startTablebases(engine, config)) return 1;
      return runBookBuild(game, bookBuildRequest(engine, config));
    case StartMode::PLAY: break;
  }

  const std::string banner = unscrambleBanner(ScrambledBanner);
  writeLine(banner);
  const std::string name = banner.substr(0, ENGINE_NAME_LENGTH);
  if (!startTablebases(engine, config)) return 1;
  // The first command chooses the protocol for the whole run.
  std::string first;
  const bool firstRead = bool(std::getline(in, first));
  if (firstRead && isUciCommand(first)) {
    UciEngine uci(engine, game, config, defaultSearchBackend(engine));
    uci.engineName = name;
    if (uci.handleLine(first)) uci.run(in);
    return 0;
  }
  XboardEngine xboard(engine, game, log, defaultSearchBackend(engine));
  xboard.engineName = name;
  if (!firstRead || xboard.handleLine(first, in)) xboard.run(in);
  return 0;
}

}  // namespace tarvelo
