// tarvelo-tools tbgen <dir> <name>...: distance-to-mate tables by retrograde analysis, written as
// plain table files (<name>.nbw, <name>.nbb) in <dir>.
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "table_options.h"
#include "tablegen/build_plan.h"
#include "tool_registry.h"

namespace tarvelo::tools {
namespace {

using namespace tablegen;

// Builds tables by retrograde analysis. runTbgen opens TableFiles in plain or compressed format
// and hands buildTables the table ids for the names and the thread count, together with two
// callbacks. One writes messages to stderr; the other runs once per finished table and prints
// printSummary for both of its sides. A TableError ends the run with status 1; otherwise the
// elapsed time goes to stderr and the status is 0.
struct TbgenOptions {
  std::string directory;
  std::vector<std::string> names;
  // hardware_concurrency() may return 0 when the count is unknown; std::max then gives one thread.
  int threads = int(std::max(1u, std::thread::hardware_concurrency()));
  bool compress = false;
};

void printSummary(const TableFiles& files, const TableGenerator& generator, int id, int side) {
  const std::string path = files.path(id, side);
  const SideSummary s = generator.summary(side);
  // Only the part after the last '/' is printed; with no '/', rfind gives npos, npos + 1 wraps to
  // 0, and the whole path is printed.
  std::printf("%s: %u entries", path.substr(path.rfind('/') + 1).c_str(),
              tablebaseRegistry()[size_t(id)].entryCount[side]);
  // The byte size is printed only for compressed files, read from the file just written.
  if (files.format() == TableFormat::COMPRESSED)
    std::printf(" in %" PRIuMAX " bytes", uintmax_t(std::filesystem::file_size(path)));
  std::printf("; won %" PRIu64 ", drawn %" PRIu64 ", lost %" PRIu64 "; longest win %d moves\n", s.won, s.drawn, s.lost,
              s.longestWinMoves);
}

int runTbgen(const TbgenOptions& options) {
  // A file-size limit then shows as a failed write, reported and cleaned up like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  // A steady clock, so changes to the wall clock cannot distort the time reported.
  const auto start = std::chrono::steady_clock::now();
  try {
    TableFiles files(options.directory, options.compress ? TableFormat::COMPRESSED : TableFormat::PLAIN);
    buildTables(
        files, tablesOfNames(options.names), options.threads,
        [](const std::string& text) { std::fprintf(stderr, "tbgen: %s\n", text.c_str()); },
        [&files](int id, const TableGenerator& generator) {
          for (int side = 0; side < 2; ++side) printSummary(files, generator, id, side);
          // Flushing after each table makes the summaries appear as tables finish, even when
          // stdout is a pipe or a file.
          std::fflush(stdout);
        });
  } catch (const TableError& error) {
    std::fprintf(stderr, "tbgen: %s\n", error.what());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "tbgen: done in %.1f s\n", seconds);
  return 0;
}

void addTbgen(CLI::App& app) {
  auto options = std::make_shared<TbgenOptions>();
  CLI::App* command = app.add_subcommand(
      "tbgen",
      "Build distance-to-mate endgame tables by retrograde analysis as plain files <name>.nbw and <name>.nbb "
      "(compressed: <name>.nbw.emd and <name>.nbb.emd), first the missing tables their captures and promotions lead "
      "into");
  command->add_option("dir", options->directory, "Directory of the table files")->required();
  command->add_option("names", options->names, "Tables such as krk or kqpkq, or the groups all3, all4, all5")
      ->required()
      ->check(tableNameValidator());
  // Thread counts outside 1 to 256 are rejected while the command line is parsed.
  command->add_option("--threads", options->threads, "Threads to use (default: one per core)")
      ->check(CLI::Range(1, 256));
  command->add_flag("--compress", options->compress,
                    "Write the files in the engine's compressed format; the tables they lead into are read in it too");
  command->callback([options] { toolExitStatus() = runTbgen(*options); });
}

RegisterTool registration("tbgen", addTbgen);

}  // namespace
}  // namespace tarvelo::tools
