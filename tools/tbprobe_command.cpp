// tarvelo-tools tbprobe <dir> "<FEN>": the value of a position read from plain table files.
#include <cstdio>
#include <memory>
#include <string>

#include "board/setup.h"
#include "tablegen/file_probe.h"
#include "tool_registry.h"

namespace tarvelo::tools {
namespace {

using namespace tablegen;

struct TbprobeOptions {
  std::string directory, fen;
};

int runTbprobe(const TbprobeOptions& options) {
  Game game;
  const int setup = setPositionFromText(game, options.fen);
  if (setup == SETUP_REJECTED) {
    std::fprintf(stderr, "tbprobe: position rejected: %s\n", options.fen.c_str());
    return 1;
  }
  const std::optional<EndgameBoard> board = endgameBoardOf(game);
  // A position whose side not to move is in check has no value in any table.
  if (!board || setup == SETUP_IN_CHECK) {
    std::printf("tb none\n");
    return 0;
  }
  const FileProbe probe = probeTableFiles(options.directory, *board, game.epSquare ? game.epSquare : -1);
  if (!probe.file.empty()) std::printf("file %s index %u\n", probe.file.c_str(), probe.index);
  if (!probe.outcome)
    std::printf("tb none\n");
  else if (probe.outcome->result == Outcome::DRAWN)
    std::printf("tb draw\n");
  else
    std::printf("tb %s %d\n", probe.outcome->result == Outcome::WON ? "win" : "loss", probe.outcome->moves());
  return 0;
}

void addTbprobe(CLI::App& app) {
  auto options = std::make_shared<TbprobeOptions>();
  CLI::App* command = app.add_subcommand(
      "tbprobe",
      "A position's value for the side to move from plain table files: tb win <moves>, tb loss <moves>, tb draw, "
      "or tb none when no table covers it");
  command->add_option("dir", options->directory, "Directory of the table files")->required();
  command->add_option("fen", options->fen, "Position")->required();
  command->callback([options] { toolExitStatus() = runTbprobe(*options); });
}

RegisterTool registration("tbprobe", addTbprobe);

}  // namespace
}  // namespace tarvelo::tools
