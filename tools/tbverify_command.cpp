// tarvelo-tools tbverify <dir> <name>... [--sample N]: checks table files against the rules of
// chess: every position's value must be the best its moves reach.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "table_options.h"
#include "tablegen/build_plan.h"
#include "tablegen/verify.h"
#include "tool_registry.h"

namespace tarvelo::tools {
namespace {

using namespace tablegen;

// Verifies the named tables one at a time. For each table, tablesReachedFrom lists the tables its
// captures and promotions lead into. TableFiles is narrowed with keepOnly to that list plus the
// table itself, and each of them is loaded. verifyTable then checks both sides, covering all
// positions or a seeded sample, on the given threads. For each side, the counts of checked and
// wrong positions and the example lines are printed; the status is 1 on any wrong position or on a
// TableError.
struct TbverifyOptions {
  std::string directory;
  std::vector<std::string> names;
  uint64_t sample = 0;
  uint64_t seed = 1;
  int threads = int(std::max(1u, std::thread::hardware_concurrency()));
};

int runTbverify(const TbverifyOptions& options) {
  uint64_t wrong = 0;
  try {
    TableFiles files(options.directory);
    for (int id : tablesOfNames(options.names)) {
      std::vector<int> needed = tablesReachedFrom(id);
      // The table's own values are needed too, since a position's moves can stay within the same
      // material.
      needed.push_back(id);
      files.keepOnly(needed);
      for (int table : needed) files.load(table);
      for (int side = 0; side < 2; ++side) {
        // A sample of 0, the default, checks every position of the side.
        const VerifyReport report = verifyTable(files, id, side, options.sample, options.seed, options.threads);
        std::printf("%s: %" PRIu64 " positions checked, %" PRIu64 " wrong\n",
                    tableFileName(tablebaseRegistry()[size_t(id)], side).c_str(), report.checked, report.wrong);
        for (const std::string& example : report.examples) std::printf("  %s\n", example.c_str());
        // Flushing after each side lets progress show while later tables are still being checked.
        std::fflush(stdout);
        wrong += report.wrong;
      }
    }
  } catch (const TableError& error) {
    std::fprintf(stderr, "tbverify: %s\n", error.what());
    return 1;
  }
  // A wrong position in any table makes the status 1.
  return wrong == 0 ? 0 : 1;
}

void addTbverify(CLI::App& app) {
  auto options = std::make_shared<TbverifyOptions>();
  CLI::App* command = app.add_subcommand(
      "tbverify",
      "Check table files against the rules of chess: each position's value must be the best its moves reach "
      "(the tables its captures and promotions lead into must be there too); status 1 when one is wrong");
  command->add_option("dir", options->directory, "Directory of the table files")->required();
  command->add_option("names", options->names, "Tables such as krk or kqpkq, or the groups all3, all4, all5")
      ->required()
      ->check(tableNameValidator());
  // The same seed selects the same sample, so a failing run can be repeated.
  command->add_option("--sample", options->sample, "Check N random positions per side instead of all");
  command->add_option("--seed", options->seed, "Seed of the random sample (default: 1)");
  command->add_option("--threads", options->threads, "Threads to use (default: one per core)")
      ->check(CLI::Range(1, 256));
  command->callback([options] { toolExitStatus() = runTbverify(*options); });
}

RegisterTool registration("tbverify", addTbverify);

}  // namespace
}  // namespace tarvelo::tools
