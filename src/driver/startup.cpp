#include "driver/startup.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "board/notation.h"
#include "book/book_file.h"
#include "book/builder/book_builder.h"
#include "driver/banner.h"
#include "driver/xboard_driver.h"
#include "driver/game_log.h"
#include "driver/options.h"
#include "driver/output.h"
#include "driver/uci.h"
#include "driver/xboard_output.h"
#include "search/game_changes.h"
#include "search/pv.h"
#include "search/root.h"
#include "search/search_control.h"
#include "tablebase/registration.h"

namespace tarvelo {

namespace {

// The builder's search of the position after a new move, with the engine's time control: its
// score for the side to move.
int timedCheckSearch(Engine& engine, Game& game, int checkSeconds) {
  engine.control.stop.store(0, std::memory_order_relaxed);
  engine.control.post.store(0, std::memory_order_relaxed);
  game.lastPlayedMove = 0;  // no pondering result may be reused
  SearchLimits limits;
  limits.softMs = limits.hardMs = std::min(int64_t(checkSeconds) * 1000, UNLIMITED_MS);
  return scoreOf(think(engine, game, limits));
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
  request.settings.gameStarted = [&engine](Game& game) { followGameChanges(engine, game); };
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

// The usage that --help prints: the letters come from the option table.
std::string helpText() {
  return "Usage: tarvelo [options]\n"
         "A chess engine. A chess interface starts it and talks to it over standard input and output in the\n"
         "xboard protocol (version 2), or in UCI when its first command is \"uci\"; \"help\" lists the commands.\n"
         "\n"
         "Options, each value written straight after its letter:\n" +
         commandLineUsage() +
         "  --help       print this and exit\n"
         "  --version    print the name and version and exit\n"
         "\n"
         "The configuration tarvelo.cfg and the opening book Tarvelo.bo2 (or Mini.bo2) are read from the\n"
         "working directory, or from the program's directory when the working directory has none. The game\n"
         "log is the program's name with .log added.";
}

// The directory of the program as it was started: where the game log goes, and where the
// configuration and the book are looked for when the working directory has none. Empty when the
// program was named without a directory (found through PATH): the working directory then.
std::string programDirectory(std::string_view invocation) {
  const size_t slash = invocation.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(invocation.substr(0, slash == 0 ? 1 : slash));
}

bool readable(const std::string& path) { return std::ifstream(path).is_open(); }

std::string inDirectory(const std::string& directory, std::string_view name) {
  return directory.empty() ? std::string(name) : directory + "/" + std::string(name);
}

// "the working directory (/home/x)" and, when the program lives elsewhere, "or <dir>".
std::string placesLooked(const std::string& programDir) {
  std::error_code error;
  const std::string here = std::filesystem::current_path(error).string();
  std::string text = "the working directory (" + here + ")";
  if (!programDir.empty()) text += " or beside the program (" + programDir + ")";
  return text;
}

// The files start-up looks for, and what it has to say about those it did not find.
struct StartupFiles {
  std::string configPath;  // empty: none found
  std::optional<std::string> bookDirectory;
};

StartupFiles findStartupFiles(const std::string& programDir) {
  StartupFiles found;
  for (const std::string& directory : {std::string(), programDir}) {
    if (found.configPath.empty() && readable(inDirectory(directory, CONFIG_FILE_NAME)))
      found.configPath = inDirectory(directory, CONFIG_FILE_NAME);
    if (!found.bookDirectory && (readable(bookPath(directory, BOOK_FILE_NAME)) ||
                                 readable(bookPath(directory, FALLBACK_BOOK_FILE_NAME))))
      found.bookDirectory = directory;
    if (programDir.empty()) break;
  }
  return found;
}

std::vector<std::string> startupNotes(const StartupFiles& found, const std::string& programDir,
                                      const EngineConfig& config) {
  std::vector<std::string> notes;
  if (found.configPath.empty())
    notes.push_back(std::string("no configuration file ") + CONFIG_FILE_NAME + " in " + placesLooked(programDir) +
                    ": the defaults are used");
  if (!found.bookDirectory)
    notes.push_back(std::string("no opening book ") + BOOK_FILE_NAME + " or " + FALLBACK_BOOK_FILE_NAME + " in " +
                    placesLooked(programDir) + ": playing without a book");
  for (const std::string& note : missingTableDirectories(config.tablebasePath)) notes.push_back(note);
  return notes;
}

}  // namespace

int runEngine(Engine& engine, int argc, const char* const* argv, std::istream& in) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      writeLine(arg == "--help" ? helpText() : std::string(ENGINE_NAME));
      return 0;
    }
  }
  setBookMessageSink(writeLine);
  engine.control.setThinkingOutput(writeXboardThinkingLine);
  Game game;
  GameLog log;
  const std::string invocation = argc > 0 && argv[0] ? argv[0] : "";
  log.open(invocation);
  // An interface's interrupt must not end the engine.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
  game.buildStartMoves();
  selectEnglishLetters();

  const std::string programDir = programDirectory(invocation);
  const StartupFiles files = findStartupFiles(programDir);
  engine.bookDirectory = files.bookDirectory.value_or("");
  EngineConfig config;
  const StartMode mode = parseCommandLine(engine, game, collectOptions(argc, argv), files.configPath, config);
  // A game file or position file on the command line was loaded into the new game.
  followGameChanges(engine, game);
  switch (mode) {
    case StartMode::FAIL: return 1;
    case StartMode::ANALYSE: {
      if (!startTablebases(engine, config)) return 1;
      engine.control.post = 1;
      SearchLimits limits;
      limits.softMs = limits.hardMs = config.analysisMs;
      think(engine, game, limits);
      return 0;
    }
    case StartMode::BUILD_BOOK:
      if (!startTablebases(engine, config)) return 1;
      return runBookBuild(game, bookBuildRequest(engine, config));
    case StartMode::PLAY: break;
  }

  const std::string banner = unscrambleBanner(ScrambledBanner);
  writeLine(banner);
  const std::string name = banner.substr(0, ENGINE_NAME_LENGTH);
  if (!startTablebases(engine, config)) return 1;
  const std::vector<std::string> notes = startupNotes(files, programDir, config);
  // The first command chooses the protocol for the whole run.
  std::string first;
  const bool firstRead = bool(std::getline(in, first));
  if (firstRead && isUciCommand(first)) {
    UciDriver uci(engine, game, config, defaultSearchBackend(engine));
    uci.engineName = name;
    uci.startupNotes = notes;
    if (uci.handleLine(first)) uci.run(in);
    return 0;
  }
  // Interfaces pass standard error over, a person at a terminal sees it.
  for (const std::string& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
  XboardDriver xboard(engine, game, log, defaultSearchBackend(engine));
  xboard.engineName = name;
  if (!firstRead || xboard.handleLine(first, in)) xboard.run(in);
  return 0;
}

}  // namespace tarvelo
