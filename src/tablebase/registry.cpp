/*
 * Builds the rows of every endgame table once, with names, per-side entry counts and index
 * layouts, and maps a position's material to the row that serves it. tableNames yields the names
 * in an order that must match the rows of EntryCounts, and buildRegistry joins the two in a
 * function-local static. MaterialTree turns each name into counts, packs them into a base-4 key
 * and stores +id for the material as named and -id for it with colours exchanged. locateTableEntry
 * chains that lookup, the colour swap and computeIndex to give a position's row, side and index.
 */
#include "tablebase/registry.h"

namespace tarvelo {
namespace {

// Men in the order the rows run through them.
constexpr char MenOrder[] = "pnbrq";

// Entry counts per row, White to move then Black to move; row 0 is the placeholder.
constexpr uint32_t EntryCounts[TABLE_COUNT + 1][2] = {
    {0, 0},
    // three men
    {81664, 84012},
    {26282, 28644},
    {27243, 28644},
    {27030, 28644},
    {25629, 28644},
    // one man each
    {3863492, 3863492},
    {4931904, 4981504},
    {1603202, 1603202},
    {5112000, 4981504},
    {1661823, 1603202},
    {1661823, 1661823},
    {5072736, 4981504},
    {1649196, 1603202},
    {1649196, 1661823},
    {1649196, 1649196},
    {4810080, 4981504},
    {1563735, 1603202},
    {1563735, 1661823},
    {1563735, 1649196},
    {1563735, 1563735},
    // two men against the bare king
    {1806671, 1912372},
    {4648581, 5124732},
    {735304, 873642},
    {4817128, 5124732},
    {1550620, 1747284},
    {789885, 873642},
    {4779530, 5124732},
    {1538479, 1747284},
    {1594560, 1747284},
    {777300, 873642},
    {4533490, 5124732},
    {1459616, 1747284},
    {1512507, 1747284},
    {1500276, 1747284},
    {698739, 873642},
    // two men against one
    {84219361, 89391280},
    {108400260, 115899744},
    {108400260, 120132000},
    {108400260, 119209296},
    {108400260, 113036880},
    {219921779, 231758952},
    {278914860, 295914240},
    {278914860, 306720000},
    {278914860, 304369920},
    {278914860, 288610560},
    {137991648, 149445120},
    {44118240, 48096060},
    {44118240, 49854690},
    {44118240, 49475880},
    {44118240, 46912050},
    {227896016, 231758952},
    {289027680, 295914240},
    {289027680, 306720000},
    {289027680, 304369920},
    {289027680, 288610560},
    {290989584, 298890240},
    {93037200, 96192120},
    {93037200, 99709380},
    {93037200, 98951760},
    {93037200, 93824100},
    {148223520, 149445120},
    {47393100, 48096060},
    {47393100, 49854690},
    {47393100, 49475880},
    {47393100, 46912050},
    {226121876, 231758952},
    {286777440, 295914240},
    {286777440, 306720000},
    {286777440, 304369920},
    {286777440, 288610560},
    {288692928, 298890240},
    {92308740, 96192120},
    {92308740, 99709380},
    {92308740, 98951760},
    {92308740, 93824100},
    {299203200, 298890240},
    {95673600, 96192120},
    {95673600, 99709380},
    {95673600, 98951760},
    {95673600, 93824100},
    {145901232, 149445120},
    {46658340, 48096060},
    {46658340, 49854690},
    {46658340, 49475880},
    {46658340, 46912050},
    {214481388, 231758952},
    {272015040, 295914240},
    {272015040, 306720000},
    {272015040, 304369920},
    {272015040, 288610560},
    {273904512, 298890240},
    {87576960, 96192120},
    {87576960, 99709380},
    {87576960, 98951760},
    {87576960, 93824100},
    {283818240, 298890240},
    {90750420, 96192120},
    {90750420, 99709380},
    {90750420, 98951760},
    {90750420, 93824100},
    {281568240, 298890240},
    {90038460, 96192120},
    {90038460, 99709380},
    {90038460, 98951760},
    {90038460, 93824100},
    {131170128, 149445120},
    {41944320, 48096060},
    {41944320, 49854690},
    {41944320, 49475880},
    {41944320, 46912050},
};

// Names in row order: one man; one man each; two men against the bare king; two against one.
std::vector<std::string> tableNames() {
  // Row 0 is "kk"; then come five one-man names, "kpk" to "kqk" in MenOrder order, so "krk" is row
  // 4.
  std::vector<std::string> names = {"kk"};
  for (int x = 0; x < 5; ++x) names.push_back(std::string("k") + MenOrder[x] + "k");
  // y never passes x, so the man later in MenOrder is named first: x = 1, y = 0 gives "knkp".
  // These 15 names fill rows 6 to 20.
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y <= x; ++y) names.push_back(std::string("k") + MenOrder[x] + "k" + MenOrder[y]);
  std::vector<std::string> pairs;
  // The same 15 pairs serve the last two groups: "kXYk" fills rows 21 to 35, then each pair
  // against each of five men gives 75 names, 111 in all.
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y <= x; ++y) pairs.push_back(std::string(1, MenOrder[x]) + MenOrder[y]);
  for (const std::string& pair : pairs) names.push_back("k" + pair + "k");
  for (const std::string& pair : pairs)
    for (int z = 0; z < 5; ++z) names.push_back("k" + pair + "k" + MenOrder[z]);
  return names;
}

uint32_t materialKey(MaterialCounts material) {
  uint32_t key = 0;
  // Slot 9 ends as the most significant base-4 digit and slot 0 as the least. "krk" has one white
  // rook in slot 3, giving 4^3 = 64. A count of 4 or more would spill into the next digit.
  for (int i = MATERIAL_SLOTS - 1; i >= 0; --i) key = key * 4 + uint32_t(material[size_t(i)]);
  return key;
}

// Guards materialKey: a negative count is refused, and a total of at most three keeps each count
// at most 3, so the key stays below 4^10, the leaf array's size.
bool fitsTree(MaterialCounts material) {
  int total = 0;
  for (int32_t count : material) {
    if (count < 0) return false;
    total += count;
  }
  return total <= 3;
}

// The material tree: a node at any depth admits the counts up to three men besides the kings, so
// every leaf fits one base-4 key.
class MaterialTree {
 public:
  // All leaves start at 0, so any material without a named table reads as 0.
  MaterialTree() : leaves_(size_t(1) << (2 * MATERIAL_SLOTS), 0) {
    const auto& rows = tablebaseRegistry();
    for (int id = 1; id <= TABLE_COUNT; ++id) {
      const Material named = materialOfName(rows[size_t(id)].name);
      Material exchanged;
      // Swapping slots 0-4 with 5-9 gives the same men with colours exchanged. For "krk" the rook
      // moves to slot 8, and key 4^8 = 65536 holds -4.
      for (int i = 0; i < 5; ++i) {
        exchanged[size_t(i)] = named[size_t(i + 5)];
        exchanged[size_t(i + 5)] = named[size_t(i)];
      }
      leaves_[materialKey(named)] = int8_t(id);
      leaves_[materialKey(exchanged)] = int8_t(-id);  // replaces +id when both sides are alike
    }
  }
  // fitsTree runs first, so materialKey is only reached with counts that fit the leaf array.
  int lookup(MaterialCounts material) const { return fitsTree(material) ? leaves_[materialKey(material)] : 0; }

 private:
  std::vector<int8_t> leaves_;
};

std::array<TablebaseDescriptor, TABLE_COUNT + 1> buildRegistry() {
  std::array<TablebaseDescriptor, TABLE_COUNT + 1> rows;
  const std::vector<std::string> names = tableNames();
  // Row 0 gets its name and zero counts but no index layout, because makeIndexLayout runs only
  // from row 1.
  for (int id = 0; id <= TABLE_COUNT; ++id) {
    TablebaseDescriptor& row = rows[size_t(id)];
    row.id = id;
    row.name = names[size_t(id)];
    for (int side = 0; side < 2; ++side) {
      row.entryCount[side] = EntryCounts[id][side];
      if (id > 0) row.index[side] = makeIndexLayout(row.name, side);
    }
  }
  return rows;
}

}  // namespace

const std::array<TablebaseDescriptor, TABLE_COUNT + 1>& tablebaseRegistry() {
  // Built on the first call; the language initialises a local static once, even with concurrent
  // first callers.
  static const std::array<TablebaseDescriptor, TABLE_COUNT + 1> rows = buildRegistry();
  return rows;
}

// The search starts at row 1, so "kk" and unknown names both give 0.
int tableIdOfName(std::string_view name) {
  const auto& rows = tablebaseRegistry();
  for (int id = 1; id <= TABLE_COUNT; ++id)
    if (rows[size_t(id)].name == name) return id;
  return 0;
}

Material materialOfName(std::string_view name) {
  Material material{};
  // With no second 'k', secondKing is npos, no letter is skipped and every man counts for White.
  const size_t secondKing = name.find('k', 1);
  for (size_t i = 1; i < name.size(); ++i) {
    if (i == secondKing) continue;
    const std::string_view order = MenOrder;
    const size_t kind = order.find(name[i]);
    // Tracing "krpkr": 'r' goes to slot 3, 'p' to slot 0, and the 'r' after the second king to
    // slot 3 + 5 = 8.
    ++material[(kind == std::string_view::npos ? 0 : kind) + (i > secondKing ? 5 : 0)];  // other letters: pawns
  }
  return material;
}

int materialTableId(MaterialCounts material) {
  // The tree's constructor reads tablebaseRegistry, so the registry is built before the tree.
  static const MaterialTree tree;
  return tree.lookup(material);
}

std::optional<TableEntry> locateTableEntry(MaterialCounts material, const int32_t (&squares)[2][SQUARE_LIST_SIZE],
                                           int side, int epSquare) {
  const int leaf = materialTableId(material);
  if (leaf == 0) return std::nullopt;
  // A negative leaf means the row's first-named side is Black here, so the row's side to move
  // flips and the square lists swap. With Black holding the lone rook and White to move, the entry
  // is row 4, side 1, with Black's squares first.
  const bool exchanged = leaf < 0;
  const int id = exchanged ? -leaf : leaf;
  const int tableSide = exchanged ? 1 - side : side;
  const int32_t* first = squares[exchanged ? 1 : 0];
  const int32_t* second = squares[exchanged ? 0 : 1];
  const TablebaseDescriptor& row = tablebaseRegistry()[size_t(id)];
  const int64_t index = computeIndex(row.index[tableSide], first, second, epSquare, exchanged);
  // A negative index, or one at or past this side's entry count, yields no entry instead of a read
  // outside the file.
  if (index < 0 || index >= int64_t(row.entryCount[tableSide])) return std::nullopt;
  return TableEntry{id, tableSide, uint32_t(index)};
}

std::string tableFileName(const TablebaseDescriptor& row, int side) { return row.name + (side == 0 ? ".nbw" : ".nbb"); }

}  // namespace tarvelo
