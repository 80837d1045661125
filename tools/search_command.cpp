// tarvelo-tools search: one fresh search of a position with the engine's own think, printing the
// thinking lines as the engine posts them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/game.h"
#include "board/notation.h"
#include "board/setup.h"
#include "book/book_probe.h"
#include "driver/output.h"
#include "hash/transposition.h"
#include "search/root.h"
#include "search/search_control.h"
#include "search_options.h"
#include "tool_registry.h"

namespace tarvelo::tools {

namespace {

int runSearch(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: search \"<FEN>\" [--depth N] [--time <seconds>] [--hash <bits>]\n");
    return 2;
  }
  SearchOptions options;
  if (!parseSearchOptions("search", argc, argv, 2, options)) return 2;
  const int depth = options.depth, hashBits = options.hashBits;
  double seconds = options.seconds;
  if (depth <= 0 && seconds <= 0) seconds = 5;

  Game game;
  if (allocateTables(hashBits) < 0) {
    std::fprintf(stderr, "search: cannot allocate the hash tables\n");
    return 1;
  }
  if (setPositionFromText(game, argv[1]) == SETUP_REJECTED) {
    std::fprintf(stderr, "search: illegal position\n");
    return 1;
  }
  bookDisabled = true;
  postEnabled.store(1);
  resetSearchState(game);
  game.maxDepth = depth > 0 ? depth : 999;
  game.targetTime = game.maxTime = seconds > 0 ? std::max(1, int(seconds * 10)) : UNLIMITED_TENTHS;
  abortSearch.store(0);

  const ScoredMove result = think(game);
  const bool found = result != 0 && result != ~ScoredMove(0);
  writeLine("bestmove " + (found ? formatCoordinateMove(result & 0xFFFF) : std::string("none")) + " score " +
            std::to_string(found ? scoreOf(result) : 0) + " nodes " + std::to_string(nodeCount.load()));
  return 0;
}

RegisterTool reg("search", runSearch, "search \"<FEN>\" [--depth N] [--time <seconds>] [--hash <bits>]");

}  // namespace

}  // namespace tarvelo::tools
