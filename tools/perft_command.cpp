// perft "<FEN>" <depth> [--divide]: leaf counts through the engine's make-move.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/game.h"
#include "board/notation.h"
#include "board/perft.h"
#include "board/setup.h"
#include "tool_registry.h"

namespace tarvelo::tools {
namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

int runPerft(int argc, char** argv) {
  std::string fen = StartFen;
  int depth = 5;
  bool divide = false;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--divide"))
      divide = true;
    else if (positional++ == 0)
      fen = argv[i];
    else
      depth = std::atoi(argv[i]);
  }
  Game game;
  if (setPositionFromText(game, fen) != 0) {
    std::fprintf(stderr, "perft: position rejected: %s\n", fen.c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  uint64_t nodes;
  if (divide) {
    nodes = perftDivide(game.current, game.sideToMove, game.rootMoves, depth, [](Move move, uint64_t count) {
      std::printf("%s: %" PRIu64 "\n", formatCoordinateMove(move).c_str(), count);
    });
  } else {
    nodes = perft(game.current, game.sideToMove, game.rootMoves, depth);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("Nodes searched: %" PRIu64 "\n", nodes);
  std::fprintf(stderr, "time %.3f s, %.0f nodes/s\n", seconds, seconds > 0 ? double(nodes) / seconds : 0.0);
  return 0;
}

RegisterTool registration("perft", runPerft, "perft [\"<FEN>\" [depth]] [--divide]   leaf counts (default: start, 5)");

}  // namespace
}  // namespace tarvelo::tools
