// Comparing two directories of table files entry by entry, as the engine reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvelo::tablegen {

struct SideComparison {
  int id = 0, side = 0;
  std::string file, otherFile;
  uint64_t fileBytes = 0, otherFileBytes = 0;
  uint64_t entries = 0, differences = 0;
};

// Every table side registered in both directory lists, each entry read through the engine's
// registry, block cache and probe from both. Throws TableError when a directory list holds a
// file that registration rejects.
std::vector<SideComparison> compareTableDirectories(const std::string& directories, const std::string& others);

}  // namespace tarvelo::tablegen
