#include "tablegen/table_compression.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tablebase/compressed_file.h"
#include "tablebase/test_tables.h"
#include "tablegen/table_compare.h"

namespace tarvelo {
namespace {

using namespace tablegen;

std::vector<uint8_t> randomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

// Sizes around the block size, a last block of 7936 bytes, data that cannot shrink (stored
// blocks), one byte repeated (one literal and one long copy per block), and a mixture.
TEST(TableCompression, EveryShapeOfInputReadsBack) {
  struct Case {
    const char* what;
    std::vector<uint8_t> table;
  };
  std::vector<uint8_t> mixed = randomBytes(5 * 8192 + 77, 3);
  for (size_t i = 8192; i < 3 * 8192; ++i) mixed[i] = uint8_t(i / 100 % 3);
  const Case cases[] = {
      {"one byte", {42}},
      {"one block less one byte", std::vector<uint8_t>(8191, 7)},
      {"one block", std::vector<uint8_t>(8192, 0)},
      {"one block and one byte", std::vector<uint8_t>(8193, 0x80)},
      {"ten blocks, the last of 7936", std::vector<uint8_t>(81664, 0x7F)},
      {"random bytes", randomBytes(20000, 1)},
      {"random and repeating blocks", mixed},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = compressTable(c.table);
    EXPECT_EQ(decompressTable(file), c.table) << c.what;
  }

  // Random blocks are stored: their compressed length is their decoded size.
  const std::vector<uint8_t> file = compressTable(mixed);
  const HeaderResult header = readCompressedHeader(file, file.size());
  ASSERT_EQ(header.error, HEADER_OK);
  auto length = [&](uint32_t b) { return header.info->blockOffsets[b + 1] - header.info->blockOffsets[b]; };
  EXPECT_EQ(length(0), 8192u);
  EXPECT_LT(length(1), 8192u / 16);  // runs of 100 bytes: a few bits each
  EXPECT_EQ(length(5), 77u);
  EXPECT_EQ(header.info->decodedSize(5), 77u);
}

// The tables the tests play with, built plain and compressed by the build: every entry of every
// file reads the same through the engine's registry, cache and probe.
TEST(TableCompression, GeneratedTablesReadTheSameCompressed) {
  SKIP_WITHOUT_TEST_TABLES();
  const std::string tables = TARVELO_TEST_TABLES;
  const std::vector<SideComparison> sides = compareTableDirectories(tables + "/plain", tables + "/compressed");
  ASSERT_EQ(sides.size(), 16u);
  uint64_t plainBytes = 0, compressedBytes = 0;
  for (const SideComparison& side : sides) {
    EXPECT_EQ(side.differences, 0u) << side.file;
    EXPECT_EQ(side.fileBytes, side.entries) << side.file;
    EXPECT_NE(side.otherFile.find(".emd"), std::string::npos) << side.otherFile;
    plainBytes += side.fileBytes;
    compressedBytes += side.otherFileBytes;
  }
  EXPECT_LT(compressedBytes, plainBytes / 2);
  std::printf("compressed: %.1f%% of %llu bytes\n", 100.0 * double(compressedBytes) / double(plainBytes),
              static_cast<unsigned long long>(plainBytes));
}

}  // namespace
}  // namespace tarvelo
