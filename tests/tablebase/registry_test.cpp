#include "tablebase/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelo {
namespace {

TEST(TablebaseRegistry, RowsInOrderWithTheirNames) {
  const auto& rows = tablebaseRegistry();
  const std::vector<std::pair<int, std::string>> samples = {
      {0, "kk"},     {1, "kpk"},    {5, "kqk"},    {6, "kpkp"},    {7, "knkp"},   {20, "kqkq"},
      {21, "kppk"},  {23, "knnk"},  {35, "kqqk"},  {36, "kppkp"},  {40, "kppkq"}, {41, "knpkp"},
      {66, "krpkp"}, {69, "krpkr"}, {90, "kqpkq"}, {106, "kqqkp"}, {110, "kqqkq"}};
  for (const auto& [id, name] : samples) {
    EXPECT_EQ(rows[size_t(id)].name, name);
    EXPECT_EQ(rows[size_t(id)].id, id);
  }
  for (int id = 1; id <= TABLE_COUNT; ++id) EXPECT_EQ(tableIdOfName(rows[size_t(id)].name), id);
  EXPECT_EQ(tableIdOfName("kkr"), 0);
  EXPECT_EQ(tableIdOfName("kk"), 0);
  EXPECT_EQ(rows[4].entryCount[0], 27030u);
  EXPECT_EQ(rows[110].entryCount[1], 46912050u);
  EXPECT_EQ(tableFileName(rows[4], 0), "krk.nbw");
  EXPECT_EQ(tableFileName(rows[4], 1), "krk.nbb");
}

// Counts: White's pawns, knights, bishops, rooks, queens, then Black's.
TEST(MaterialTree, MaterialToSignedRow) {
  struct Case {
    Material material;
    int id;
  };
  const Case cases[] = {
      {{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 4},    // krk
      {{0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, -4},   // Black has the rook
      {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0}, -6},   // kpkp: alike for both sides, so exchanged
      {{0, 1, 0, 0, 0, 0, 1, 0, 0, 0}, -8},   // knkn
      {{0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, 19},   // kqkr
      {{0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, -19},  // krkq
      {{1, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 69},   // krpkr
      {{0, 0, 0, 1, 0, 1, 0, 0, 1, 0}, -69},  // krkrp
      {{0, 0, 0, 0, 0, 2, 0, 0, 0, 0}, -21},  // kkpp
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},    // bare kings
      {{3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},    // three pawns: no such table
      {{1, 1, 0, 0, 0, 1, 1, 0, 0, 0}, 0},    // six men
      {{0, 0, 0, 4, 0, 0, 0, 0, 0, 0}, 0},    // more than the tree admits
      {{-1, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 0},   // impossible count
  };
  for (const Case& c : cases) EXPECT_EQ(materialTableId(c.material), c.id);
  const int32_t probeCounts[MATERIAL_SLOTS] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};  // the probe's plain array
  EXPECT_EQ(materialTableId(probeCounts), 5);
}

struct Placement {
  std::vector<std::pair<char, int>> white, black;  // letter ('k', 'q', 'r', 'b', 'n', 'p') and square
};

// Material and probe lists of a placement.
struct ProbeInput {
  Material material{};
  int32_t squares[2][SQUARE_LIST_SIZE];
  explicit ProbeInput(const Placement& p) {
    for (auto& list : squares) std::fill(std::begin(list), std::end(list), -1);
    const std::string letters = "pnbrq";
    const int firstSlot[5] = {13, 10, 7, 4, 1};
    auto place = [&](const std::vector<std::pair<char, int>>& men, int color) {
      int used[5] = {};
      for (auto [letter, square] : men) {
        if (letter == 'k') {
          squares[color][KING_SLOT] = square;
          continue;
        }
        const size_t kind = letters.find(letter);
        ++material[kind + 5 * size_t(color)];
        squares[color][firstSlot[kind] + used[kind]++] = square;
      }
    };
    place(p.white, 0);
    place(p.black, 1);
  }
};

constexpr int a1 = 0, e1 = 4, e2 = 12, e7 = 52, e8 = 60, a8 = 56, d4 = 27, h8 = 63, f8 = 61, e4 = 28, d5 = 35;

// The same position with colours exchanged (ranks turned, the other side to move) is found in
// the same table entry: the named table serves the material both ways.
TEST(LocateTableEntry, ColourExchangeReachesTheSameEntry) {
  struct Case {
    const char* what;
    Placement named;
    int namedSide;
    Placement exchanged;
    int exchangedSide;
    int id, tableSide;
  };
  const Case cases[] = {
      {"kpk, pawn's side to move",
       {{{'k', e1}, {'p', e2}}, {{'k', e8}}},
       0,
       {{{'k', e1}}, {{'k', e8}, {'p', e7}}},
       1,
       1,
       0},
      {"kpk, bare king to move",
       {{{'k', e1}, {'p', e2}}, {{'k', e8}}},
       1,
       {{{'k', e1}}, {{'k', e8}, {'p', e7}}},
       0,
       1,
       1},
      {"krk, rook's side to move",
       {{{'k', e1}, {'r', a1}}, {{'k', e8}}},
       0,
       {{{'k', e1}}, {{'k', e8}, {'r', a8}}},
       1,
       4,
       0},
      {"krk, bare king to move",
       {{{'k', e1}, {'r', a1}}, {{'k', e8}}},
       1,
       {{{'k', e1}}, {{'k', e8}, {'r', a8}}},
       0,
       4,
       1},
  };
  for (const Case& c : cases) {
    const ProbeInput named(c.named), exchanged(c.exchanged);
    const auto a = locateTableEntry(named.material, named.squares, c.namedSide, -1);
    const auto b = locateTableEntry(exchanged.material, exchanged.squares, c.exchangedSide, -1);
    ASSERT_TRUE(a && b) << c.what;
    EXPECT_EQ(a->id, c.id) << c.what;
    EXPECT_EQ(b->id, c.id) << c.what;
    EXPECT_EQ(a->side, c.tableSide) << c.what;
    EXPECT_EQ(b->side, c.tableSide) << c.what;
    EXPECT_EQ(a->index, b->index) << c.what;
  }
  const ProbeInput worked({{{'k', e1}, {'p', e2}}, {{'k', e8}}});
  EXPECT_EQ(locateTableEntry(worked.material, worked.squares, 0, -1)->index, 10487u);
}

// Input that describes no position of the table answers no entry instead of reading anywhere.
TEST(LocateTableEntry, ImpossibleInputHasNoEntry) {
  struct Case {
    const char* what;
    Placement placement;
    int side;
    int epSquare;
  };
  const Case cases[] = {
      {"rook touching the king it attacks", {{{'k', d4}, {'r', e7}}, {{'k', e8}}}, 0, -1},
      {"pawn on the first rank", {{{'k', e4}, {'n', a8}}, {{'k', e8}, {'p', a1}}}, 0, -1},
      {"pawn on the last rank", {{{'k', e1}, {'p', a8}}, {{'k', e8}}}, 0, -1},
      {"kings side by side", {{{'k', e1}, {'r', a1}}, {{'k', e2}}}, 0, -1},
      {"two men on one square", {{{'k', e1}, {'r', e8}}, {{'k', e8}}}, 0, -1},
      {"square off the board", {{{'k', e1}, {'r', 64}}, {{'k', e8}}}, 0, -1},
      {"en-passant square where en passant is not indexed", {{{'k', e1}, {'p', e2}}, {{'k', e8}, {'p', d5}}}, 0, 44},
      {"index behind the end of a shorter file", {{{'k', d4}, {'r', a8}}, {{'k', h8}}}, 0, -1},
  };
  for (const Case& c : cases) {
    const ProbeInput input(c.placement);
    EXPECT_FALSE(locateTableEntry(input.material, input.squares, c.side, c.epSquare)) << c.what;
  }
}

TEST(LocateTableEntry, MissingManAndTheFilesTail) {
  ProbeInput input({{{'k', e1}, {'r', a1}}, {{'k', e8}}});
  input.squares[0][4] = -1;  // the rook's slot emptied, the material still counting it
  EXPECT_FALSE(locateTableEntry(input.material, input.squares, 0, -1));

  // The rook on f8 checks the king on h8: with White to move that cannot happen, and its index
  // lies in the six entries the file of krk does not hold.
  const IndexLayout& krk = tablebaseRegistry()[4].index[0];
  const ProbeInput tail({{{'k', d4}, {'r', f8}}, {{'k', h8}}});
  EXPECT_EQ(computeIndex(krk, tail.squares[0], tail.squares[1], -1, false), 27035);
  const ProbeInput lowest({{{'k', d4}, {'r', a8}}, {{'k', h8}}});
  EXPECT_EQ(computeIndex(krk, lowest.squares[0], lowest.squares[1], -1, false), 27030);
  // In a table where en passant cannot occur the square is ignored.
  const ProbeInput rook({{{'k', e1}, {'r', a1}}, {{'k', e8}}});
  EXPECT_TRUE(locateTableEntry(rook.material, rook.squares, 0, 20));
}

}  // namespace
}  // namespace tarvelo
