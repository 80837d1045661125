// tarvelo-tools search: one fresh search of a position with the engine's own think, printing the
// thinking lines as the engine posts them.
#include <cstdio>
#include <memory>
#include <string>

#include "board/game.h"
#include "board/notation.h"
#include "board/setup.h"
#include "driver/output.h"
#include "hash/transposition.h"
#include "search/pv.h"
#include "search/root.h"
#include "search/search_control.h"
#include "search/search_engine.h"
#include "search_options.h"
#include "search_output.h"
#include "tool_registry.h"

namespace tarvelo::tools {

namespace {

constexpr double DEFAULT_SECONDS = 5;

struct SearchCommandOptions {
  std::string fen;
  SearchOptions search;
};

int runSearch(const SearchCommandOptions& options) {
  Game game;
  Engine engine;
  if (!setUpEngine(engine, options.search, "search")) return 1;
  if (setPositionFromText(game, options.fen) != 0) {
    std::fprintf(stderr, "search: illegal position: %s\n", options.fen.c_str());
    return 1;
  }
  engine.control.post.store(1);
  engine.control.setThinkingOutput(writeToolThinkingLine);
  resetSearchState(engine);
  engine.control.stop.store(0);

  const ScoredMove result = think(engine, game, searchLimitsOf(options.search, DEFAULT_SECONDS));
  const bool found = result != 0 && result != ~ScoredMove(0);
  // A search stopped before any result has a move but no score.
  const std::string score = !found ? "0" : scoreOf(result) == NO_SCORE ? "none" : scoreText(scoreOf(result));
  writeLine("bestmove " + (found ? formatCoordinateMove(moveOf(result)) : std::string("none")) + " score " + score +
            " nodes " + std::to_string(engine.searchedNodes()));
  return 0;
}

void addSearch(CLI::App& app) {
  auto options = std::make_shared<SearchCommandOptions>();
  CLI::App* command = app.add_subcommand(
      "search",
      "Search a position afresh (no book), printing the thinking lines (depth, score, hundredths of a second, "
      "nodes, line); 5 seconds unless limited. Scores are in centipawns, mates as mate N");
  command->add_option("fen", options->fen, "Position")->required();
  addSearchOptions(command, options->search);
  command->callback([options] { toolExitStatus() = runSearch(*options); });
}

RegisterTool registration("search", addSearch);

}  // namespace

}  // namespace tarvelo::tools
