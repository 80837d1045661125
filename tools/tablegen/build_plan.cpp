/*
 * Works out which endgame tables to build and builds them. Names become table ids through the
 * registry. tablesReachedFrom lists the tables one capture or promotion leads into. buildOrder
 * places those dependencies depth first, so every table it lists comes after the tables of the
 * list it leads into. buildTables then walks that order, loading each table's dependencies from
 * its files before generating the table and writing its two files.
 */
#include "build_plan.h"

#include <algorithm>
#include <cstdlib>

#include "tablebase/registry.h"

namespace tarvelo::tablegen {
namespace {

// Material holds five slots per side from pawn to queen, the second side's slots offset by five;
// these are the first side's ends of that range.
constexpr int PAWN_SLOT = 0, QUEEN_SLOT = 4;

void addTableOf(const Material& material, std::vector<int>& ids) {
  // The sign of the id is dropped, so both signs name one table. Id 0 gives no table and is
  // skipped, as are repeats.
  const int id = std::abs(materialTableId(material));
  if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

}  // namespace

std::vector<int> tablesOfNames(const std::vector<std::string>& names) {
  std::vector<int> ids;
  auto add = [&](int id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  for (const std::string& name : names) {
    if (name == "all3" || name == "all4" || name == "all5") {
      // The digit of "all3", "all4" or "all5" is compared with the length of each registry name.
      // For example "all3" picks every three-letter name such as krk.
      const size_t men = size_t(name[3] - '0');
      for (int id = 1; id <= TABLE_COUNT; ++id)
        if (tablebaseRegistry()[size_t(id)].name.size() == men) add(id);
    } else if (const int id = tableIdOfName(name)) {
      add(id);
    } else {
      throw TableError("unknown table name '" + name + "' (expected names such as krk or kqpkq, or all3, all4, all5)");
    }
  }
  return ids;
}

std::vector<int> tablesReachedFrom(int id) {
  const Material material = materialOfName(tablebaseRegistry()[size_t(id)].name);
  std::vector<int> ids;
  // One capture: any non-empty slot, of either side, loses one man.
  for (size_t slot = 0; slot < material.size(); ++slot) {
    if (material[slot] == 0) continue;
    Material captured = material;
    --captured[slot];
    addTableOf(captured, ids);
  }
  for (size_t side = 0; side < 2; ++side) {
    const size_t pawn = PAWN_SLOT + 5 * side;
    if (material[pawn] == 0) continue;
    // A pawn of this side may become any of the side's slots after the pawn, up to the queen. Each
    // promotion is also combined with capturing one enemy man of any kind.
    for (size_t piece = pawn + 1; piece <= QUEEN_SLOT + 5 * side; ++piece) {
      Material promoted = material;
      --promoted[pawn];
      ++promoted[piece];
      addTableOf(promoted, ids);
      const size_t enemy = 5 * (1 - side);
      for (size_t slot = enemy; slot < enemy + 5; ++slot) {
        if (promoted[slot] == 0) continue;
        Material both = promoted;
        --both[slot];
        addTableOf(both, ids);
      }
    }
  }
  return ids;
}

std::vector<int> buildOrder(const std::vector<int>& requested, const std::function<bool(int)>& complete) {
  std::vector<int> order;
  // Indexed by table id 1 to TABLE_COUNT; slot 0 is unused.
  std::vector<bool> placed(TABLE_COUNT + 1, false);
  std::function<void(int)> place = [&](int id) {
    if (placed[size_t(id)]) return;
    // Marking before recursing keeps a table from being visited twice and ends any loop in the
    // graph.
    placed[size_t(id)] = true;
    for (int reached : tablesReachedFrom(id)) {
      const bool wanted = std::find(requested.begin(), requested.end(), reached) != requested.end();
      // A requested table is placed even when complete, so it is rebuilt. Any other table is
      // placed only when it is missing.
      if (wanted || !complete(reached)) place(reached);
    }
    // Pushed only after everything it reaches has been pushed, which gives the dependencies-first
    // order.
    order.push_back(id);
  };
  for (int id : requested) place(id);
  return order;
}

void buildTables(TableFiles& files, const std::vector<int>& requested, int threads, const ProgressReport& progress,
                 const std::function<void(int id, const TableGenerator&)>& finished) {
  // Checked once, before any table is generated.
  files.checkWritable();
  for (int id : buildOrder(requested, [&](int id) { return files.complete(id); })) {
    const std::vector<int> reached = tablesReachedFrom(id);
    // The generator for `id` needs exactly the tables its captures and promotions reach, so only
    // those are kept and loaded. Each was either already complete or written earlier in this loop.
    files.keepOnly(reached);
    for (int table : reached) files.load(table);
    TableGenerator generator(id, files, threads, progress);
    generator.solve();
    // One file per side to move.
    for (int side = 0; side < 2; ++side) files.write(id, side, generator.fileBytes(side));
    if (finished) finished(id, generator);
  }
}

}  // namespace tarvelo::tablegen
