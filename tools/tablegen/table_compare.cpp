/*
 * Opens both directory lists as engine tablebases. For each id and side registered in both, it
 * records the file names and sizes and counts the indices whose bytes differ.
 */
#include "table_compare.h"

#include <filesystem>

#include "table_files.h"
#include "tablebase/probe.h"

namespace tarvelo::tablegen {

std::vector<SideComparison> compareTableDirectories(const std::string& directories, const std::string& others) {
  Tablebases first, second;
  for (auto [tables, list] : {std::pair{&first, &directories}, std::pair{&second, &others}})
    if (const std::string fatal = tables->init(*list, MAX_TABLEBASE_CACHE); !fatal.empty()) throw TableError(fatal);
  std::vector<SideComparison> sides;
  for (int id = 1; id <= TABLE_COUNT; ++id)
    for (int side = 0; side < 2; ++side) {
      if (!first.files().registered(id, side) || !second.files().registered(id, side)) continue;
      SideComparison c{id, side, first.files().fileName(id, side), second.files().fileName(id, side)};
      c.fileBytes = std::filesystem::file_size(c.file);
      c.otherFileBytes = std::filesystem::file_size(c.otherFile);
      // The entry count comes from the registry, so both files are read over the same index range.
      c.entries = tablebaseRegistry()[size_t(id)].entryCount[side];
      for (uint32_t index = 0; index < c.entries; ++index)
        c.differences += first.readTableByte(id, side, index) != second.readTableByte(id, side, index);
      sides.push_back(c);
    }
  return sides;
}

}  // namespace tarvelo::tablegen
