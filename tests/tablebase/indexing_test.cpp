#include "tablebase/indexing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tablebase/registry.h"
#include "tablegen/table_files.h"
#include "tablegen/work_layout.h"

namespace tarvelo {
namespace {

using tablegen::EndgameBoard;
using tablegen::WorkLayout;

TEST(IndexTables, RangeTotals) {
  const IndexTables& t = indexTables();
  const ManOffsets &pawn = t.withPawns, &pawnless = t.pawnless;
  const uint32_t oneWithPawns[6] = {84012, 81664, 102748, 106500, 105684, 100212};
  const uint32_t onePawnless[6] = {0, 0, 26282, 27243, 27036, 25635};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(pawn.oneMan[k][KING_PAIRS], oneWithPawns[k]) << "kind " << k;
    if (k >= MAN_KNIGHT) {
      EXPECT_EQ(pawnless.oneMan[k][KING_PAIRS_PAWNLESS], onePawnless[k]) << "kind " << k;
    }
  }
  struct Two {
    int k, j;
    uint32_t withPawns, pawnless;
  };
  const Two two[] = {
      {0, 0, 1912372, 0},       {1, 1, 1806671, 0},       {2, 1, 4648581, 0},       {2, 2, 2874826, 735304},
      {3, 1, 4817128, 0},       {3, 2, 6062284, 1550621}, {3, 3, 3087990, 789885},  {4, 1, 4779624, 0},
      {4, 2, 6014436, 1538479}, {4, 3, 6233400, 1594560}, {4, 4, 3039726, 777639},  {5, 1, 4533584, 0},
      {5, 2, 5706344, 1459616}, {5, 3, 5912880, 1512507}, {5, 4, 5866128, 1500642}, {5, 5, 2732826, 699072}};
  for (const Two& c : two) {
    EXPECT_EQ(pawn.twoMen[c.k][c.j][KING_PAIRS], c.withPawns) << c.k << "," << c.j;
    if (c.pawnless) {
      EXPECT_EQ(pawnless.twoMen[c.k][c.j][KING_PAIRS_PAWNLESS], c.pawnless) << c.k << "," << c.j;
    }
  }
  int pairs = 0, pawnlessPairs = 0;
  for (int s = 0; s < 64; ++s)
    for (int n = 0; n < 64; ++n) {
      pairs += t.kingPairIndex[s][n] >= 0;
      pawnlessPairs += t.kingPairIndexPawnless[s][n] >= 0;
    }
  EXPECT_EQ(pairs, KING_PAIRS);
  EXPECT_EQ(pawnlessPairs, KING_PAIRS_PAWNLESS);
}

// Square lists in the probe's layout from a board (White first).
struct Lists {
  int32_t squares[2][SQUARE_LIST_SIZE];
  int used[tablegen::MAX_MEN];  // slots in use, counted through both lists
  int count = 0;
  explicit Lists(const EndgameBoard& board) {
    Material material;
    tablegen::describeBoard(board, material, squares);
    for (int slot = 0; slot < 2 * SQUARE_LIST_SIZE; ++slot)
      if (squares[slot / SQUARE_LIST_SIZE][slot % SQUARE_LIST_SIZE] >= 0) used[count++] = slot;
  }
  // The square lists of the same men seen through one of the board's symmetries.
  void transformed(int transform, int32_t (&image)[2][SQUARE_LIST_SIZE]) const {
    std::copy(&squares[0][0], &squares[0][0] + 2 * SQUARE_LIST_SIZE, &image[0][0]);
    for (int i = 0; i < count; ++i) {
      const int list = used[i] / SQUARE_LIST_SIZE, slot = used[i] % SQUARE_LIST_SIZE;
      image[list][slot] = tablegen::transformSquare(transform, squares[list][slot]);
    }
  }
};

TEST(Indexing, WorkedExampleKingAndPawn) {
  int32_t white[SQUARE_LIST_SIZE], black[SQUARE_LIST_SIZE];
  std::fill(std::begin(white), std::end(white), -1);
  std::fill(std::begin(black), std::end(black), -1);
  white[KING_SLOT] = 4;             // e1
  white[FirstSlot[MAN_PAWN]] = 12;  // e2
  black[KING_SLOT] = 60;            // e8
  const IndexLayout& kpk = tablebaseRegistry()[1].index[0];
  EXPECT_EQ(computeIndex(kpk, white, black, -1, false), 10487);
}

// Every table's entry count against its index range: the files of 24 sides stop short of the
// range (their tail holds no possible position), those with pawns on both sides go beyond it by
// an en-passant region, all others fill it exactly.
TEST(Indexing, FileSizesAgainstIndexRanges) {
  const std::unordered_map<std::string, std::array<int64_t, 2>> shorter = {
      {"krk", {-6, 0}},      {"kqk", {-6, 0}},      {"krkp", {-96, 0}},    {"kqkp", {-96, 0}},    {"kbnk", {-1, 0}},
      {"krpk", {-94, 0}},    {"krrk", {-339, 0}},   {"kqpk", {-94, 0}},    {"kqrk", {-366, 0}},   {"kqqk", {-333, 0}},
      {"kppkr", {0, -2256}}, {"kppkq", {0, -2256}}, {"kbnkp", {-48, 0}},   {"kbnkn", {-60, 0}},   {"kbnkb", {-60, 0}},
      {"kbnkr", {-60, 0}},   {"kbnkq", {-60, 0}},   {"krrkp", {-5616, 0}}, {"kqrkp", {-5904, 0}}, {"kqrkn", {-60, 0}},
      {"kqrkb", {-60, 0}},   {"kqrkr", {-60, 0}},   {"kqrkq", {-60, 0}},   {"kqqkp", {-5520, 0}}};
  int shortSides = 0;
  for (int id = 1; id <= TABLE_COUNT; ++id) {
    const TablebaseDescriptor& row = tablebaseRegistry()[size_t(id)];
    for (int side = 0; side < 2; ++side) {
      const int64_t difference = int64_t(row.entryCount[side]) - int64_t(row.index[side].range());
      if (row.index[side].bothSidesHavePawns) {
        EXPECT_GT(difference, 0) << row.name << " side " << side;
        continue;
      }
      const auto it = shorter.find(row.name);
      EXPECT_EQ(difference, it == shorter.end() ? 0 : it->second[size_t(side)]) << row.name << " side " << side;
      shortSides += difference < 0;
    }
  }
  EXPECT_EQ(shortSides, 24);
}

// A diagonal reflection leaves both kings where they are: the index may then keep the two
// reflections apart.
bool kingsShareADiagonal(const EndgameBoard& board) {
  const int a = board.men[0].square, b = board.men[1].square;
  const bool mainDiagonal = (a & 7) == (a >> 3) && (b & 7) == (b >> 3);
  const bool otherDiagonal = (a & 7) + (a >> 3) == 7 && (b & 7) + (b >> 3) == 7;
  return mainDiagonal || otherDiagonal;
}

// Checks one legal position class (all its symmetric images) of one side of a table; an empty
// answer when it passes. `owner` records per index the class that took it first, and
// `largestIndex` the largest index seen.
template <typename Owner>
std::string checkClass(const TablebaseDescriptor& row, int side, const WorkLayout& work, const EndgameBoard& board,
                       uint64_t classNumber, Owner& owner, int64_t& largestIndex) {
  auto where = [&] { return row.name + " side " + std::to_string(side) + " class " + std::to_string(classNumber); };
  const IndexLayout& layout = row.index[side];
  int64_t indices[8];
  int distinct = 0;
  const Lists identity(board);
  int32_t image[2][SQUARE_LIST_SIZE];
  for (int t = 0; t < work.symmetryCount(); ++t) {
    identity.transformed(t, image);
    const int64_t index = computeIndex(layout, image[0], image[1], -1, false);
    if (index < 0 || index >= int64_t(row.entryCount[side]))
      return where() + ": index " + std::to_string(index) + " outside the file";
    if (std::find(indices, indices + distinct, index) == indices + distinct) indices[distinct++] = index;
    largestIndex = std::max(largestIndex, index);
  }
  const int allowed = !work.hasPawns() && kingsShareADiagonal(board) ? 2 : 1;
  if (distinct > allowed) return where() + ": symmetric twins have " + std::to_string(distinct) + " indices";
  for (int i = 0; i < distinct; ++i)
    if (owner.claim(indices[i], classNumber) != classNumber)
      return where() + ": shares index " + std::to_string(indices[i]) + " with another class";
  return {};
}

// Which position class took each index first: one slot per index for whole tables (claimed by
// several threads), a map for samples. `claim` returns the owner after the claim.
struct DenseOwner {
  std::vector<uint64_t> slots;
  explicit DenseOwner(uint32_t size) : slots(size, ~uint64_t(0)) {}
  uint64_t claim(int64_t index, uint64_t value) {
    uint64_t expected = ~uint64_t(0);
    std::atomic_ref<uint64_t>(slots[size_t(index)]).compare_exchange_strong(expected, value);
    return expected == ~uint64_t(0) ? value : expected;
  }
};

struct SparseOwner {
  std::unordered_map<int64_t, uint64_t> slots;
  uint64_t claim(int64_t index, uint64_t value) { return slots.try_emplace(index, value).first->second; }
};

bool legalFor(EndgameBoard& board, int side) {
  board.side = int8_t(side);
  return !tablegen::kingAttacked(board, 1 - side);
}

// Sanitizer builds look for memory errors, which every 20th class finds as well as all of them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t CLASS_STRIDE = 20;
#else
constexpr uint64_t CLASS_STRIDE = 1;
#endif

class ExhaustiveIndexing : public testing::TestWithParam<int> {};

// Every legal position of a 3- or 4-man table, in every symmetric form: it has an index inside
// the file, its symmetric twins share that index, and no other position does.
TEST_P(ExhaustiveIndexing, LegalPositionsFillTheFileWithoutCollisions) {
  const TablebaseDescriptor& row = tablebaseRegistry()[size_t(GetParam())];
  const WorkLayout work(row.name);
  for (int side = 0; side < 2; ++side) {
    DenseOwner owner(row.entryCount[side]);
    std::mutex merge;
    std::string failure;
    int64_t largestIndex = -1;
    auto worker = [&](uint64_t first, uint64_t step) {
      int64_t largest = -1;
      EndgameBoard board;
      for (uint64_t number = first; number < work.size(); number += step) {
        if (!work.decode(number, board) || !legalFor(board, side)) continue;
        std::string problem = checkClass(row, side, work, board, number, owner, largest);
        if (!problem.empty()) {
          std::lock_guard lock(merge);
          if (failure.empty()) failure = problem;
          return;
        }
      }
      std::lock_guard lock(merge);
      largestIndex = std::max(largestIndex, largest);
    };
    std::thread helper(worker, CLASS_STRIDE, 2 * CLASS_STRIDE);
    worker(0, 2 * CLASS_STRIDE);
    helper.join();
    ASSERT_EQ(failure, "");
    // A file as long as its index range is filled to the top (krkn, White to move: 27036 x 61 - 1;
    // kpk: 81663 and 84011).
    if (CLASS_STRIDE == 1 && row.entryCount[side] == row.index[side].range()) {
      EXPECT_EQ(largestIndex, int64_t(row.entryCount[side]) - 1);
      if (row.name == "kpk") {
        EXPECT_EQ(largestIndex, side == 0 ? 81663 : 84011);
      }
    }
  }
}

std::vector<int> tablesWithMen(size_t nameLength) {
  std::vector<int> ids;
  for (int id = 1; id <= TABLE_COUNT; ++id)
    if (tablebaseRegistry()[size_t(id)].name.size() == nameLength) ids.push_back(id);
  return ids;
}

std::string tableName(const testing::TestParamInfo<int>& info) { return tablebaseRegistry()[size_t(info.param)].name; }

INSTANTIATE_TEST_SUITE_P(ThreeMen, ExhaustiveIndexing, testing::ValuesIn(tablesWithMen(3)), tableName);
INSTANTIATE_TEST_SUITE_P(FourMen, ExhaustiveIndexing, testing::ValuesIn(tablesWithMen(4)), tableName);

class SampledIndexing : public testing::TestWithParam<int> {};

// The same checks on a random sample of each 5-man table.
TEST_P(SampledIndexing, LegalPositionsFillTheFileWithoutCollisions) {
  constexpr int SAMPLE = 4000;
  const TablebaseDescriptor& row = tablebaseRegistry()[size_t(GetParam())];
  const WorkLayout work(row.name);
  std::mt19937_64 random{uint64_t(GetParam())};
  for (int side = 0; side < 2; ++side) {
    SparseOwner owner;
    int64_t largestIndex = -1;
    EndgameBoard board;
    for (int found = 0; found < SAMPLE;) {
      const uint64_t number = random() % work.size();
      if (!work.decode(number, board) || !legalFor(board, side)) continue;
      ASSERT_EQ(checkClass(row, side, work, board, number, owner, largestIndex), "");
      ++found;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FiveMen, SampledIndexing, testing::ValuesIn(tablesWithMen(5)), tableName);

}  // namespace
}  // namespace tarvelo
