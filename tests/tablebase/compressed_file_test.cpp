#include "tablebase/compressed_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tablebase/decompress.h"
#include "tablegen/bit_writer.h"
#include "tablegen/table_compression.h"

namespace tarvelo {
namespace {

using tablegen::BitWriter;

std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(TableCheckValue, CheckValueOfTheTestVector) {
  EXPECT_EQ(tableCheckValue(bytesOf("123456789")), 0x2DFD2D88u);
  EXPECT_EQ(tableCheckValue(bytesOf("6789"), tableCheckValue(bytesOf("12345"))), 0x2DFD2D88u);
  EXPECT_EQ(tableCheckValue(bytesOf("")), 0u);
}

// A file's decoding data made by hand: every symbol of the main code 10 bits long, so that a
// symbol's code is its number.
struct HandMadeBlock {
  CompressedTableInfo info;
  BitWriter bits;
  HandMadeBlock() {
    info.mainCode.build(std::vector<uint8_t>(SYMBOL_COUNT, 10), MAIN_LOOKUP_BITS);
    for (int d = 0; d < DISTANCE_COUNT; ++d) info.distances[size_t(d)] = uint32_t(d + 1);
    info.blockSize = TABLE_BLOCK_SIZE;
  }
  void literal(char byte) { bits.put(uint8_t(byte), 10); }
  // A copy of `length` bytes from `distance` back (distance d is distance number d - 1).
  void copy(uint32_t distance, uint32_t length) {
    uint32_t lengthClass = length - 1, extra = 0;
    int extraBits = 0;
    if (length > 15) {
      extraBits = 1;
      while ((1u << (extraBits + 1)) + 14 <= length) ++extraBits;
      lengthClass = 14 + uint32_t(extraBits);
      extra = length - ((1u << extraBits) + 14);
    }
    bits.put(LITERAL_COUNT + (distance - 1) * LENGTH_CLASSES + lengthClass, 10);
    bits.put(extra, extraBits);
  }
  // The decoded text, or "<error>".
  std::string decode(uint32_t size) {
    std::string out(size, '\0');
    if (!decodeBlock(info, bits.bytes(), reinterpret_cast<uint8_t*>(out.data()), size)) return "<error>";
    return out;
  }
};

TEST(DecodeBlock, LiteralsAndCopies) {
  HandMadeBlock literals;
  for (char c : std::string("table")) literals.literal(c);
  EXPECT_EQ(literals.decode(5), "table");

  HandMadeBlock run;  // distance 1, length 20: the previous byte twenty times more
  run.literal('x');
  run.copy(1, 20);
  EXPECT_EQ(run.decode(21), std::string(21, 'x'));

  HandMadeBlock overlap;  // a copy that overlaps the bytes it writes repeats them
  for (char c : std::string("abc")) overlap.literal(c);
  overlap.copy(3, 7);
  overlap.literal('!');
  EXPECT_EQ(overlap.decode(11), "abcabcabca!");

  HandMadeBlock clipped;  // a copy stops at the end of the block
  clipped.literal('z');
  clipped.copy(1, 5000);
  EXPECT_EQ(clipped.decode(100), std::string(100, 'z'));

  HandMadeBlock longest;  // the longest length class, with 17 extra bits
  longest.literal('q');
  longest.copy(1, (1u << 17) + 14);
  EXPECT_EQ(longest.decode(8192), std::string(8192, 'q'));
}

TEST(DecodeBlock, MalformedBlocksFailWithoutReadingOutside) {
  HandMadeBlock beforeStart;  // a copy from before the block's first byte
  beforeStart.literal('a');
  beforeStart.copy(2, 3);
  EXPECT_EQ(beforeStart.decode(4), "<error>");

  HandMadeBlock fromNothing;
  fromNothing.copy(1, 3);
  EXPECT_EQ(fromNothing.decode(3), "<error>");

  HandMadeBlock zeroDistance;
  zeroDistance.info.distances[0] = 0;
  zeroDistance.literal('a');
  zeroDistance.copy(1, 2);
  EXPECT_EQ(zeroDistance.decode(3), "<error>");

  HandMadeBlock tooShort;  // the bits end before the block is full
  tooShort.literal('a');
  EXPECT_EQ(tooShort.decode(2), "<error>");

  HandMadeBlock empty;
  empty.info.mainCode.build(std::vector<uint8_t>(SYMBOL_COUNT, 0), MAIN_LOOKUP_BITS);
  EXPECT_EQ(empty.decode(1), "<error>");
}

TEST(DecodeBlock, StoredBlocksAndCheckValues) {
  CompressedTableInfo info;
  info.blockSize = TABLE_BLOCK_SIZE;
  info.blockCount = 2;
  info.lastBlockSize = 5;
  const std::string last = "12345";
  info.decodedChecks = {0, tableCheckValue(bytesOf(last))};
  uint8_t out[5 + BLOCK_ROOM];
  // As many bytes as the block decodes to: stored, copied as they are.
  ASSERT_TRUE(expandBlock(info, 1, bytesOf(last), out));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 5), last);
  info.decodedChecks[1] ^= 1;
  EXPECT_FALSE(expandBlock(info, 1, bytesOf(last), out));
}

uint32_t bigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}
void setBigEndian32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
}
// Makes the header's check value right again after a change.
void fixCheckValue(std::vector<uint8_t>& file) {
  const size_t length = bigEndian32(file, 64);
  setBigEndian32(file, length - 4, tableCheckValue(std::span(file).first(length - 4)));
}

// A table of 81664 bytes (kpk with White to move has as many): ten blocks, the last of 7936.
std::vector<uint8_t> sampleTable() {
  std::vector<uint8_t> table(81664);
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint8_t((i / 61) % 7 * 3 + (i % 61 < 30 ? 1 : 0));
  return table;
}

TEST(CompressedHeader, HeaderOfAWrittenFile) {
  const std::vector<uint8_t> file = tablegen::compressTable(sampleTable());
  const HeaderResult header = readCompressedHeader(file, file.size());
  ASSERT_EQ(header.error, HEADER_OK);
  EXPECT_EQ(header.info->blockCount, 10u);
  EXPECT_EQ(header.info->lastBlockSize, 81664u - 9 * 8192);
  EXPECT_EQ(header.info->decodedSize(9), 7936u);
  EXPECT_EQ(header.info->decodedSize(3), 8192u);
  EXPECT_EQ(header.info->entryCount(), 81664u);
  EXPECT_EQ(header.info->blockOffsets.front(), bigEndian32(file, 64));
  EXPECT_EQ(header.info->blockOffsets.back(), file.size());
  EXPECT_EQ(std::string(file.begin(), file.begin() + 60), COMPRESSED_TABLE_BANNER);
}

TEST(CompressedHeader, BrokenHeadersAreRejectedByClass) {
  const std::vector<uint8_t> good = tablegen::compressTable(sampleTable());
  const size_t headerLength = bigEndian32(good, 64);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    int error;
  };
  const Case cases[] = {
      {"shorter than 80 bytes", [](std::vector<uint8_t>& f) { f.resize(79); }, HEADER_READ_ERROR},
      {"another banner", [](std::vector<uint8_t>& f) { f[3] ^= 0x20; }, HEADER_READ_ERROR},
      {"no zero bytes behind the banner", [](std::vector<uint8_t>& f) { f[62] = 1; }, HEADER_READ_ERROR},
      {"byte 71 is 23", [](std::vector<uint8_t>& f) { f[71] = 23; }, HEADER_BROKEN},
      {"header length 83", [](std::vector<uint8_t>& f) { setBigEndian32(f, 64, 83); }, HEADER_BROKEN},
      {"header length beyond any table", [](std::vector<uint8_t>& f) { setBigEndian32(f, 64, 1u << 30); },
       HEADER_BROKEN},
      {"block size 2^17", [](std::vector<uint8_t>& f) { f[70] = 17; }, HEADER_BROKEN},
      {"another format tag", [](std::vector<uint8_t>& f) { setBigEndian32(f, 76, 4194804); }, HEADER_BROKEN},
      {"a changed header byte", [](std::vector<uint8_t>& f) { f[90] ^= 1; }, HEADER_BROKEN},
      {"the file ends inside the header", [&](std::vector<uint8_t>& f) { f.resize(headerLength - 1); },
       HEADER_OUT_OF_MEMORY},
      {"more blocks than the header holds",
       [](std::vector<uint8_t>& f) {
         setBigEndian32(f, 72, 1000);
         fixCheckValue(f);
       },
       HEADER_BROKEN},
      {"blocks that run past the end of the file", [&](std::vector<uint8_t>& f) { f.resize(f.size() - 1); },
       HEADER_BROKEN},
      {"code lengths that make no code",
       [&](std::vector<uint8_t>& f) {
         // Ten blocks: 11 lengths and 24 distances of 13 bits come before the description.
         const size_t description = 80 + 8 * 10 + (35 * 13 + 7) / 8;
         std::fill(f.begin() + ptrdiff_t(description), f.begin() + ptrdiff_t(headerLength - 4), 0);
         fixCheckValue(f);
       },
       HEADER_BROKEN},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    c.change(file);
    EXPECT_EQ(readCompressedHeader(file, file.size()).error, c.error) << c.what;
  }
}

}  // namespace
}  // namespace tarvelo
