// tarvelo-tools tbprobe <dir> "<FEN>": the value of a position and the best move by the tables,
// read from plain or compressed table files through the engine's registry, cache and probe.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "board/setup.h"
#include "tablebase/registration.h"
#include "tablegen/file_probe.h"
#include "tool_registry.h"

namespace tarvelo::tools {
namespace {

using namespace tablegen;

struct TbprobeOptions {
  std::string directory, fen;
};

std::string describe(const Outcome& outcome) {
  if (outcome.result == Outcome::DRAWN) return "draw";
  return std::string(outcome.result == Outcome::WON ? "win " : "loss ") + std::to_string(outcome.moves());
}

int runTbprobe(const TbprobeOptions& options) {
  Game game;
  const int setup = setPositionFromText(game, options.fen);
  if (setup == SETUP_REJECTED) {
    std::fprintf(stderr, "tbprobe: position rejected: %s\n", options.fen.c_str());
    return 1;
  }
  // A directory that is not there would only read as "no table": say what is wrong instead.
  for (const std::string& directory : splitDirectoryList(options.directory)) {
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error) ||
        access(directory.c_str(), R_OK | X_OK) != 0) {
      std::fprintf(stderr, "tbprobe: cannot read the directory %s\n", directory.empty() ? "." : directory.c_str());
      return 1;
    }
  }
  Tablebases tables;
  if (const std::string fatal = tables.init(options.directory, MIN_TABLEBASE_CACHE); !fatal.empty()) {
    std::printf("%s\n", fatal.c_str());
    return 1;
  }
  const std::optional<EndgameBoard> board = endgameBoardOf(game);
  // A position whose side not to move is in check has no value in any table.
  if (!board || setup == SETUP_IN_CHECK) {
    std::printf("tb none\n");
    return 0;
  }
  const int epSquare = game.epSquare ? game.epSquare : -1;
  const TableProbe probe = probeTables(tables, *board, epSquare);
  if (!probe.file.empty()) std::printf("file %s index %u\n", probe.file.c_str(), probe.index);
  if (probe.outcome)
    if (const std::optional<TableMove> best = bestMoveByTables(tables, *board, epSquare))
      std::printf("bestmove %s (%s)\n", moveText(*board, best->move).c_str(), describe(best->outcome).c_str());
  std::printf("tb %s\n", probe.outcome ? describe(*probe.outcome).c_str() : "none");
  return 0;
}

void addTbprobe(CLI::App& app) {
  auto options = std::make_shared<TbprobeOptions>();
  CLI::App* command = app.add_subcommand(
      "tbprobe",
      "A position's value for the side to move from plain or compressed table files, read as the engine reads "
      "them, and the best move by the tables: the last line is tb win <moves>, tb loss <moves>, tb draw, or tb none "
      "when no table covers it");
  command->add_option("dir", options->directory, "Directories of the table files, separated by ',', ';' or ':'")
      ->required();
  command->add_option("fen", options->fen, "Position")->required();
  command->callback([options] { toolExitStatus() = runTbprobe(*options); });
}

RegisterTool registration("tbprobe", addTbprobe);

}  // namespace
}  // namespace tarvelo::tools
