#include "tablebase/probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "board/setup.h"
#include "tablebase/table_directory.h"
#include "tablegen/build_plan.h"
#include "tablegen/file_probe.h"

namespace tarvelo {
namespace {

const int KRK = tableIdOfName("krk"), KQKR = tableIdOfName("kqkr"), KPPKP = tableIdOfName("kppkp");

TEST(TableScore, BytesOnTheProbesScale) {
  const std::pair<int8_t, int> cases[] = {{0, 0},       {5, 32645},     {-5, -32645},  {126, 32766}, {-126, -32766},
                                          {127, 32767}, {-127, -32640}, {-128, 32640}, {1, 32641},   {-1, -32641}};
  for (auto [byte, score] : cases) EXPECT_EQ(scoreOfTableByte(byte), score) << int(byte);
}

TEST(BlockCache, SlotsFromTheConfiguredSize) {
  TableDirectory directory;
  Tablebases tables;
  const std::pair<int64_t, int> sizes[] = {
      {0, 126}, {1048576, 126}, {16 * 1048576, 2031}, {100 * 1048576, 8124}, {int64_t(1) << 40, 8124}};
  for (auto [bytes, slots] : sizes) {
    ASSERT_EQ(tables.init(directory.path.string(), bytes), "");
    EXPECT_EQ(tables.cache().slotCount(), slots) << bytes;
  }
}

// Plain and compressed files behave alike.
class CacheOfFiles : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam())
      directory.writeCompressed("kqkr", 0, "kqkr.nbw.emd");
    else
      directory.writePlain("kqkr", 0);
    directory.writePlain("kqkr", 1);
    ASSERT_EQ(tables.init(directory.path.string(), 1048576), "");
  }
  // Reads an entry of a block of kqkr (White to move) and checks it against the file's contents.
  void read(uint32_t block, uint32_t offset = 5) {
    const uint32_t index = block * 8192 + offset;
    EXPECT_EQ(tables.readTableByte(KQKR, 0, index), int8_t(expected[index])) << index;
  }
  TableDirectory directory;
  Tablebases tables;
  const std::vector<uint8_t> expected = TableDirectory::madeUpTable("kqkr", 0);
};

TEST_P(CacheOfFiles, LeastRecentlyUsedBlockMakesRoom) {
  ASSERT_EQ(tables.cache().slotCount(), 126);
  for (uint32_t block = 0; block < 126; ++block) read(block);
  EXPECT_EQ(tables.cache().counters().loads, 126u);
  read(0, 8191);  // block 0 used again: block 1 is now the least recently used
  read(126);      // the 127th block
  EXPECT_EQ(tables.cache().counters().loads, 127u);
  EXPECT_EQ(tables.cache().counters().evictions, 1u);
  read(0);
  EXPECT_EQ(tables.cache().counters().loads, 127u);  // block 0 stayed
  read(1);
  EXPECT_EQ(tables.cache().counters().loads, 128u);  // block 1 was the one that went
  EXPECT_EQ(tables.cache().counters().evictions, 2u);
}

TEST_P(CacheOfFiles, OneReadPerBlockAndSide) {
  read(40, 0);
  read(40, 8191);
  EXPECT_EQ(tables.cache().counters().loads, 1u);
  EXPECT_EQ(tables.cache().counters().hits, 1u);
  // The same index of the other side is another block.
  EXPECT_EQ(tables.readTableByte(KQKR, 1, 40 * 8192), int8_t(TableDirectory::madeUpTable("kqkr", 1)[40 * 8192]));
  EXPECT_EQ(tables.cache().counters().loads, 2u);
  // Every entry of the last block, and none behind the table's end.
  const uint32_t entries = uint32_t(expected.size());
  for (uint32_t index = entries / 8192 * 8192; index < entries; ++index)
    ASSERT_EQ(tables.readTableByte(KQKR, 0, index), int8_t(expected[index])) << index;
  EXPECT_EQ(tables.readTableByte(KQKR, 0, entries), TABLE_BYTE_NO_VALUE);
  EXPECT_EQ(tables.readTableByte(KQKR, 0, 0xFFFFFFFF), TABLE_BYTE_NO_VALUE);
}

// A file that disappears, or stops reading as it did, gives no value from then on, also for
// blocks still in the cache, until the tables are registered again.
TEST_P(CacheOfFiles, VanishedFileGivesNoValueFromThenOn) {
  read(3);
  std::filesystem::remove(directory.path / (GetParam() ? "kqkr.nbw.emd" : "kqkr.nbw"));
  tables.files().closeFiles();  // as a failed open elsewhere would
  EXPECT_EQ(tables.readTableByte(KQKR, 0, 9 * 8192), TABLE_BYTE_NO_VALUE);
  if (GetParam())
    directory.writeCompressed("kqkr", 0, "kqkr.nbw.emd");
  else
    directory.writePlain("kqkr", 0);
  EXPECT_EQ(tables.readTableByte(KQKR, 0, 9 * 8192), TABLE_BYTE_NO_VALUE);
  EXPECT_EQ(tables.readTableByte(KQKR, 0, 3 * 8192 + 5), TABLE_BYTE_NO_VALUE);
  EXPECT_FALSE(tables.files().registered(KQKR, 0));
  // The other side was not touched...
  EXPECT_EQ(tables.readTableByte(KQKR, 1, 7), int8_t(TableDirectory::madeUpTable("kqkr", 1)[7]));
  ASSERT_EQ(tables.registerTablebases(directory.path.string()), "");
  read(9);  // ...and registering again finds the file
}

TEST_P(CacheOfFiles, TruncatedFileGivesNoValue) {
  read(2);
  const std::filesystem::path file = directory.path / (GetParam() ? "kqkr.nbw.emd" : "kqkr.nbw");
  std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
  EXPECT_EQ(tables.readTableByte(KQKR, 0, 150 * 8192), TABLE_BYTE_NO_VALUE);
  EXPECT_EQ(tables.readTableByte(KQKR, 0, 2 * 8192 + 5), TABLE_BYTE_NO_VALUE);
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, CacheOfFiles, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "compressed" : "plain"; });

// A damaged block of a compressed file fails its check value: no value, never a wrong one.
TEST(CompressedProbe, DamagedBlockGivesNoValue) {
  TableDirectory directory;
  const std::vector<uint8_t> table = TableDirectory::madeUpTable("kqkr", 0);
  std::vector<uint8_t> file = tablegen::compressTable(table);
  const HeaderResult header = readCompressedHeader(file, file.size());
  ASSERT_EQ(header.error, HEADER_OK);
  const uint64_t start = header.info->blockOffsets[7], end = header.info->blockOffsets[8];
  file[size_t((start + end) / 2)] ^= 0x10;
  directory.write("kqkr.nbw.emd", file);
  Tablebases tables;
  ASSERT_EQ(tables.init(directory.path.string(), 0), "");
  EXPECT_EQ(tables.readTableByte(KQKR, 0, 6 * 8192 + 1), int8_t(table[6 * 8192 + 1]));
  EXPECT_EQ(tables.readTableByte(KQKR, 0, 7 * 8192 + 1), TABLE_BYTE_NO_VALUE);
  EXPECT_FALSE(tables.files().registered(KQKR, 0));
}

// The part of the last block behind the table's end holds no values.
TEST(CompressedProbe, LastBlockEndsInNoValues) {
  TableDirectory directory;
  directory.writeCompressed("krk", 0, "krk.nbw.emd");
  directory.writePlain("krk", 1);
  RegisteredTables files;
  ASSERT_EQ(files.registerTablebases(directory.path.string()), "");
  for (int side = 0; side < 2; ++side) {
    const uint32_t entries = tablebaseRegistry()[size_t(KRK)].entryCount[side];
    std::vector<uint8_t> block(BlockCache::SLOT_DATA_SIZE, 0);
    ASSERT_TRUE(files.readBlock(KRK, side, entries / 8192 * 8192, block.data()));
    for (uint32_t i = entries % 8192; i < 8192; ++i) ASSERT_EQ(block[i], 127) << side << " " << i;
  }
}

// Seven entries of kppkp with Black to move are answered without the table; a sparse file of
// zeros (draws) stands in for the 89 MB one.
TEST(Probe, LongestLossesOfKppkp) {
  TableDirectory directory;
  for (int side = 0; side < 2; ++side) {
    std::ofstream(directory.path / (side == 0 ? "kppkp.nbw" : "kppkp.nbb"));
    std::filesystem::resize_file(directory.path / (side == 0 ? "kppkp.nbw" : "kppkp.nbb"),
                                 tablebaseRegistry()[size_t(KPPKP)].entryCount[side]);
  }
  Tablebases tables;
  ASSERT_EQ(tables.init(directory.path.string(), 0), "");
  for (uint32_t index : {56802428u, 56811076u, 56849992u, 56858640u, 59592489u, 67775659u, 71071628u}) {
    EXPECT_EQ(tables.probeEntry({KPPKP, 1, index}), -32639) << index;
    EXPECT_EQ(tables.probeEntry({KPPKP, 0, index}), 0) << index;
    EXPECT_EQ(tables.probeEntry({KPPKP, 1, index + 1}), 0) << index;
  }
}

// Real tables: krk built here. A position and its colour-exchanged twin read the same entry.
TEST(Probe, PositionsThroughTheProbeInput) {
  TableDirectory directory;
  tablegen::TableFiles files(directory.path.string());
  tablegen::buildTables(files, {KRK}, 1, {});
  Tablebases tables;
  ASSERT_EQ(tables.init(directory.path.string(), 0), "");
  struct Case {
    const char* fen;
    int score;
  };
  const Case cases[] = {
      {"8/8/8/8/8/2k5/1R6/K7 w - - 0 1", 32640 + 127 - 16},   // the longest win: mate in 16
      {"k7/1r6/2K5/8/8/8/8/8 b - - 0 1", 32640 + 127 - 16},   // the same with colours exchanged
      {"8/3R1k2/8/8/8/8/8/1K6 b - - 0 1", 16 - 126 - 32640},  // the longest loss
      {"1k6/8/8/8/8/8/3r1K2/8 w - - 0 1", 16 - 126 - 32640},  {"k7/1R6/1K6/8/8/8/8/8 b - - 0 1", 0},  // stalemate
      {"k7/2K5/8/8/8/8/8/R7 b - - 0 1", -126 - 32640},                                                // checkmated
      {"8/8/8/3k4/8/8/1Q6/K7 w - - 0 1", TABLEBASE_NO_VALUE},                                         // no kqk file
  };
  Game game;
  for (const Case& c : cases) {
    ASSERT_EQ(setPositionFromText(game, c.fen), 0) << c.fen;
    const tablegen::EndgameBoard board = *tablegen::endgameBoardOf(game);
    Material material;
    ProbeInput input;
    tablegen::describeBoard(board, material, input.squares);
    std::copy(material.begin(), material.end(), input.material);
    EXPECT_EQ(tables.probe(input, game.sideToMove, -1), c.score) << c.fen;
  }
  tables.shutdown();
  const ProbeInput krk{{0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
                       {{4, -1, -1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                        {60, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}}};
  EXPECT_EQ(tables.probe(krk, WHITE, -1), TABLEBASE_NO_VALUE);
}

}  // namespace
}  // namespace tarvelo
