// Test helper: a temporary directory of table files with made-up contents of the right sizes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tablebase/registry.h"
#include "tablegen/table_compression.h"

namespace tarvelo {

struct TableDirectory {
  std::filesystem::path path;

  TableDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvelo-tb-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TableDirectory() { std::filesystem::remove_all(path); }
  TableDirectory(const TableDirectory&) = delete;
  TableDirectory& operator=(const TableDirectory&) = delete;

  std::string file(const std::string& name) const { return (path / name).string(); }

  // Byte i of a made-up table: every value a table holds, in long runs and a repeating pattern.
  static std::vector<uint8_t> madeUpTable(size_t entries) {
    std::vector<uint8_t> bytes(entries);
    for (size_t i = 0; i < entries; ++i) bytes[i] = uint8_t(int8_t((i / 61 + i % 7) % 253 - 126));
    return bytes;
  }
  static std::vector<uint8_t> madeUpTable(const std::string& table, int side) {
    return madeUpTable(tablebaseRegistry()[size_t(tableIdOfName(table))].entryCount[side]);
  }

  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::filesystem::create_directories((path / name).parent_path());
    std::ofstream out(path / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // A table side as a plain file "<table>.nbw" or ".nbb" (in `subdirectory`).
  void writePlain(const std::string& table, int side, const std::string& subdirectory = "") const {
    const std::string name = table + (side == 0 ? ".nbw" : ".nbb");
    write(subdirectory.empty() ? name : subdirectory + "/" + name, madeUpTable(table, side));
  }
  // A table side compressed under one of its names.
  void writeCompressed(const std::string& table, int side, const std::string& name) const {
    write(name, tablegen::compressTable(madeUpTable(table, side)));
  }
};

}  // namespace tarvelo
