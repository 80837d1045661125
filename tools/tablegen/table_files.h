// Table files on disk: their bytes, reading the tables a capture or a promotion leads into, and
// writing new files so that a failure never leaves a partial file under a table's name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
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

// How table files are kept: plain ("krk.nbw"), or compressed in the engine's format
// ("krk.nbw.emd").
enum class TableFormat { PLAIN, COMPRESSED };

class TableFiles {
 public:
  explicit TableFiles(std::string directory, TableFormat format = TableFormat::PLAIN)
      : directory_(std::move(directory)), format_(format) {}

  std::string path(int id, int side) const;
  TableFormat format() const { return format_; }
  // Both files are there in the directory's format and hold the registry's number of entries.
  bool complete(int id) const;
  // Keeps a table's bytes in memory for `outcomeOf` (read from disk unless given).
  void load(int id);
  void keep(int id, int side, std::vector<int8_t> bytes);
  // Drops the tables not listed.
  void keepOnly(const std::vector<int>& ids);

  // The value of a position a capture or a promotion reached, from the loaded tables. Bare kings
  // are a draw. Throws when the table is not loaded or has no value there.
  Outcome outcomeOf(const EndgameBoard& board) const;

  // Writes a table file (compressing it in that format) under a temporary name and renames it
  // into place.
  void write(int id, int side, const std::vector<int8_t>& bytes) const;
  // Throws unless a file can be created in the directory.
  void checkWritable() const;

 private:
  // The table's bytes from its file; throws when the file is missing or not the table's.
  std::vector<int8_t> read(int id, int side) const;

  std::string directory_;
  TableFormat format_;
  std::array<std::array<std::vector<int8_t>, 2>, TABLE_COUNT + 1> loaded_;
};

// Writes `bytes` to `path` under a temporary name and renames it into place, so that a failure
// (a full disk, say) never leaves a partial file. Throws TableError.
void writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace tarvelo::tablegen
