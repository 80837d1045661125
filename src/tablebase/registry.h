// The endgame tables the engine knows: one row per material signature with its entry counts and
// index functions, and the lookup from the material of a position to the row that serves it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tablebase/indexing.h"

namespace tarvelo {

constexpr int TABLE_COUNT = 110;

// Per side to move: 0 = the side named first (".nbw" files), 1 = the side named second (".nbb").
struct TablebaseDescriptor {
  int id = 0;
  std::string name;  // "k", the first side's men, "k", the second side's men
  uint32_t entryCount[2] = {0, 0};
  IndexLayout index[2];
};

// Rows 1 to 110; row 0 ("kk") is a placeholder that no material reaches.
const std::array<TablebaseDescriptor, TABLE_COUNT + 1>& tablebaseRegistry();
// The row of a name such as "krpkr", or 0.
int tableIdOfName(std::string_view name);

// Material counts in the probe's order: White's pawns, knights, bishops, rooks and queens, then
// Black's; kings are not counted.
constexpr int MATERIAL_SLOTS = 10;
using Material = std::array<int32_t, MATERIAL_SLOTS>;
using MaterialCounts = std::span<const int32_t, MATERIAL_SLOTS>;  // a Material or the probe's array
Material materialOfName(std::string_view name);                   // the first-named side as White

// Signed row for a material: +id when the row serves it as named (White holds the men written
// first), -id when it serves it with colours exchanged, 0 when no table covers it (more than three
// men besides the kings, or a negative count). A material the same for both sides gives -id.
int materialTableId(MaterialCounts material);

// Where a position's value is kept: row, side to move in that row, and the index in its file.
struct TableEntry {
  int id;
  int side;
  uint32_t index;
};

// The probe's question before any file is read. `squares` holds per colour the 17-slot square
// lists; `side` is the side to move (0 White). No entry when no table covers the material, the
// lists do not describe a possible position of it, or the index falls outside the file.
std::optional<TableEntry> locateTableEntry(MaterialCounts material, const int32_t (&squares)[2][SQUARE_LIST_SIZE],
                                           int side, int epSquare);

// File name of one side of a table: "krk.nbw" or "krk.nbb".
std::string tableFileName(const TablebaseDescriptor& row, int side);

}  // namespace tarvelo
