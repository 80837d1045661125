// tarvelo-tools tbcompare <dirs> <other dirs>: two sets of table files (say plain and compressed)
// read entry by entry as the engine reads them.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "tablegen/table_compare.h"
#include "tablegen/table_files.h"
#include "tool_registry.h"

namespace tarvelo::tools {
namespace {

using namespace tablegen;

// Compares two lists of table directories. compareTableDirectories reads every table found in
// both, entry by entry as the engine reads it, and returns one SideComparison per side file.
// runTbcompare prints each comparison, sums bytes, entries and differences, and returns 0 only
// when some table was found and no entry differs. addTbcompare binds the two lists to the
// subcommand, whose callback leaves its status in toolExitStatus(); the static registration adds
// the subcommand to toolRegistry() before main runs.
struct TbcompareOptions {
  std::string directories, others;
};

int runTbcompare(const TbcompareOptions& options) {
  std::vector<SideComparison> sides;
  try {
    sides = compareTableDirectories(options.directories, options.others);
  } catch (const TableError& error) {
    // Errors go to stdout with status 1.
    std::printf("%s\n", error.what());
    return 1;
  }
  uint64_t bytes = 0, otherBytes = 0, entries = 0, differences = 0;
  for (const SideComparison& c : sides) {
    std::printf("%s (%" PRIu64 " bytes) and %s (%" PRIu64 " bytes): %" PRIu64 " entries, %" PRIu64 " differ\n",
                c.file.c_str(), c.fileBytes, c.otherFile.c_str(), c.otherFileBytes, c.entries, c.differences);
    bytes += c.fileBytes;
    otherBytes += c.otherFileBytes;
    entries += c.entries;
    differences += c.differences;
  }
  // The empty case is tested after the loop, which prints nothing when there is no comparison.
  if (sides.empty()) {
    std::printf("no table is in both\n");
    return 1;
  }
  std::printf("%zu table files, %" PRIu64 " entries: %" PRIu64 " bytes and %" PRIu64 " bytes (%.1f%%); %" PRIu64
              " entries differ\n",
              sides.size(), entries, bytes, otherBytes, 100.0 * double(otherBytes) / double(bytes), differences);
  return differences == 0 ? 0 : 1;
}

void addTbcompare(CLI::App& app) {
  // Shared ownership keeps the options alive for the callback, which runs after parsing has filled
  // them.
  auto options = std::make_shared<TbcompareOptions>();
  CLI::App* command = app.add_subcommand(
      "tbcompare",
      "Read every entry of the tables found in both directory lists (plain or compressed) as the engine reads "
      "them, and count those that differ; status 1 when any does or no table is in both");
  command->add_option("dirs", options->directories, "Table directories, separated by ',', ';' or ':'")->required();
  command->add_option("others", options->others, "The other table directories")->required();
  command->callback([options] { toolExitStatus() = runTbcompare(*options); });
}

RegisterTool registration("tbcompare", addTbcompare);

}  // namespace
}  // namespace tarvelo::tools
