// Table files on disk: their bytes, reading the tables a capture or a promotion leads into, and
// writing new files so that a failure never leaves a partial file under a table's name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "endgame_board.h"
#include "outcome.h"
#include "tablebase/registry.h"

namespace tarvelo::tablegen {

struct TableError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The material and the probe's 17-slot square lists of a board (White first).
void describeBoard(const EndgameBoard& board, Material& material, int32_t (&squares)[2][SQUARE_LIST_SIZE]);

class TableFiles {
 public:
  explicit TableFiles(std::string directory) : directory_(std::move(directory)) {}

  std::string path(int id, int side) const;
  // Both files are there with the registry's size.
  bool complete(int id) const;
  // Keeps a table's bytes in memory for `outcomeOf` (read from disk unless given).
  void load(int id);
  void keep(int id, int side, std::vector<int8_t> bytes);
  // Drops the tables not listed.
  void keepOnly(const std::vector<int>& ids);

  // The value of a position a capture or a promotion reached, from the loaded tables. Bare kings
  // are a draw. Throws when the table is not loaded or has no value there.
  Outcome outcomeOf(const EndgameBoard& board) const;

  // Writes a table file under a temporary name and renames it into place.
  void write(int id, int side, const std::vector<int8_t>& bytes) const;
  // Throws unless a file can be created in the directory.
  void checkWritable() const;

 private:
  std::string directory_;
  std::array<std::array<std::vector<int8_t>, 2>, TABLE_COUNT + 1> loaded_;
};

// One byte of a table file, or none when the file or the byte is missing.
std::optional<int8_t> readTableByte(const std::string& path, uint32_t index);

}  // namespace tarvelo::tablegen
