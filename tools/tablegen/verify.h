// Checks a table file against the rules of chess alone: each position's value must be the best
// its moves reach (checkmate lost at once, stalemate drawn). Table values that pass this for every
// position, with correct smaller tables, are the true distances to mate; a sample finds most
// faults. Every value is read through the engine's own index functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table_files.h"

namespace tarvelo::tablegen {

struct VerifyReport {
  uint64_t checked = 0, wrong = 0;
  std::vector<std::string> examples;  // the first few wrong positions, described
};

// Positions of one side of table `id` (all of them when `sample` is 0, else that many at random).
// The table and those its captures and promotions lead into must be loaded in `files`.
VerifyReport verifyTable(const TableFiles& files, int id, int side, uint64_t sample, uint64_t seed, int threads);

}  // namespace tarvelo::tablegen
