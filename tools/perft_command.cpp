// perft "<FEN>" <depth> [--divide]: leaf counts through the engine's make-move.
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "board/game.h"
#include "board/notation.h"
#include "board/perft.h"
#include "board/setup.h"
#include "tool_registry.h"

namespace tarvelo::tools {
namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr int MAX_PERFT_DEPTH = 15;  // far beyond what finishes in a day

struct PerftOptions {
  std::string fen = StartFen;
  int depth = 5;
  bool divide = false;
};

bool allDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int runPerft(PerftOptions options, bool depthGiven) {
  // "perft 5" is the initial position to depth 5; "startpos" names the initial position.
  if (!depthGiven && allDigits(options.fen)) {
    if (options.fen.size() > 2 || std::stoi(options.fen) < 1 || std::stoi(options.fen) > MAX_PERFT_DEPTH) {
      std::fprintf(stderr, "perft: depth %s is not in 1 to %d\n", options.fen.c_str(), MAX_PERFT_DEPTH);
      return 2;
    }
    options.depth = std::stoi(options.fen);
    options.fen = StartFen;
  }
  if (options.fen == "startpos") options.fen = StartFen;
  Game game;
  if (setPositionFromText(game, options.fen) != 0) {
    std::fprintf(stderr, "perft: position rejected: %s\n", options.fen.c_str());
    return 1;
  }
  const int depth = options.depth;
  const auto start = std::chrono::steady_clock::now();
  uint64_t nodes;
  if (options.divide) {
    nodes = perftDivide(game.current, game.sideToMove, game.rootMoves, depth, [](Move move, uint64_t count) {
      std::printf("%s: %" PRIu64 "\n", formatCoordinateMove(move).c_str(), count);
    });
  } else {
    nodes = perft(game.current, game.sideToMove, game.rootMoves, depth);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("Nodes searched: %" PRIu64 "\n", nodes);
  std::fflush(stdout);
  std::fprintf(stderr, "time %.3f s, %.0f nodes/s\n", seconds, seconds > 0 ? double(nodes) / seconds : 0.0);
  return 0;
}

void addPerft(CLI::App& app) {
  auto options = std::make_shared<PerftOptions>();
  CLI::App* command = app.add_subcommand("perft", "Count the leaves of the move tree through the engine's make-move");
  command->add_option("fen", options->fen, "Position, or startpos (default: the initial position); a lone number is the depth");
  CLI::Option* depth =
      command->add_option("depth", options->depth, "Depth in plies (default: 5)")->check(CLI::Range(1, MAX_PERFT_DEPTH));
  command->add_flag("--divide", options->divide, "Print the count below each root move");
  command->callback([options, depth] { toolExitStatus() = runPerft(*options, depth->count() > 0); });
}

RegisterTool registration("perft", addPerft);

}  // namespace
}  // namespace tarvelo::tools
