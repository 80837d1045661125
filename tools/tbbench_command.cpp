// tarvelo-tools tbbench <dirs>: table entries read per second through the engine's registry,
// block cache and probe, from a cold cache (every read loads its block) and a warm one (every
// read finds it).
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tablebase/probe.h"
#include "tool_registry.h"

namespace tarvelo::tools {
namespace {

struct TbbenchOptions {
  std::string directories;
  int cacheMegabytes = 16;
  int rounds = 20;
};

// Reads every entry once and returns the reads per second.
double readsPerSecond(Tablebases& tables, const std::vector<TableEntry>& entries, int rounds) {
  int64_t sum = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r)
    for (const TableEntry& entry : entries) sum += tables.probeEntry(entry);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (sum == 42) std::printf(" ");  // keeps the reads from being optimised away
  return double(entries.size()) * rounds / seconds;
}

int runTbbench(const TbbenchOptions& options) {
  Tablebases tables;
  if (const std::string fatal = tables.init(options.directories, int64_t(options.cacheMegabytes) * 1048576);
      !fatal.empty()) {
    std::printf("%s\n", fatal.c_str());
    return 1;
  }
  std::vector<std::pair<int, int>> sides;
  for (int id = 1; id <= TABLE_COUNT; ++id)
    for (int side = 0; side < 2; ++side)
      if (tables.files().registered(id, side)) sides.emplace_back(id, side);
  if (sides.empty()) {
    std::printf("tbbench: no table files in %s\n", options.directories.c_str());
    return 1;
  }
  // One entry in each of as many distinct blocks as the cache holds, spread over every file.
  std::mt19937 random(1);
  std::vector<TableEntry> entries;
  for (int i = 0; i < tables.cache().slotCount(); ++i) {
    const auto [id, side] = sides[size_t(i) % sides.size()];
    const uint32_t count = tablebaseRegistry()[size_t(id)].entryCount[side];
    entries.push_back({id, side, uint32_t(random() % count)});
  }

  // Cold: the cache emptied before each round (the files stay in the system's page cache).
  double cold = 0;
  for (int r = 0; r < options.rounds; ++r) {
    tables.registerTablebases(options.directories);
    cold += readsPerSecond(tables, entries, 1) / options.rounds;
  }
  const CacheCounters afterCold = tables.cache().counters();
  const double warm = readsPerSecond(tables, entries, options.rounds * 50);
  const CacheCounters& afterWarm = tables.cache().counters();
  std::printf("%zu table files, cache of %d blocks, %zu reads a round\n", sides.size(), tables.cache().slotCount(),
              entries.size());
  std::printf("cold cache: %.0f reads/s (%llu blocks loaded for %llu reads)\n", cold,
              static_cast<unsigned long long>(afterCold.loads),
              static_cast<unsigned long long>(entries.size() * size_t(options.rounds)));
  std::printf("warm cache: %.0f reads/s (%llu blocks loaded)\n", warm,
              static_cast<unsigned long long>(afterWarm.loads - afterCold.loads));
  return 0;
}

void addTbbench(CLI::App& app) {
  auto options = std::make_shared<TbbenchOptions>();
  CLI::App* command = app.add_subcommand(
      "tbbench",
      "Table entries read per second through the engine's registry, block cache and probe, from a cold cache "
      "(each read loads its block) and from a warm one");
  command->add_option("dirs", options->directories, "Table directories, separated by ',', ';' or ':'")->required();
  command->add_option("--cache", options->cacheMegabytes, "Cache size in megabytes (default 16)")
      ->check(CLI::Range(1, 64));
  command->add_option("--rounds", options->rounds, "Rounds of reads (default 20)")->check(CLI::Range(1, 1000));
  command->callback([options] { toolExitStatus() = runTbbench(*options); });
}

RegisterTool registration("tbbench", addTbbench);

}  // namespace
}  // namespace tarvelo::tools
