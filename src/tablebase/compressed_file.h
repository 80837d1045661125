// Compressed table files (".emd"): the fixed header, the check value, and what the reader keeps
// of a header to find and decode each block. Numbers in the file are big-endian.
//
//   0   64   identification: the banner below and 4 zero bytes
//   64  4    header length H, this table and the final check value included
//   68  2    unused
//   70  1    log2 of the block size (13: blocks of 8192 decoded bytes)
//   71  1    number of match distances, 24
//   72  4    number of blocks n
//   76  4    format tag
//   80  8n   per block the check values of its decoded and of its compressed bytes
//   ...      bit stream: n + 1 lengths (compressed length of each block, then the decoded length
//            of the last one; 0 stands for a whole block), the 24 distances; from the next whole
//            byte the description of the 1024 code lengths
//   H-4 4    check value of bytes 0 to H-5
//   H   ...  the compressed blocks, one after the other
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tablebase/prefix_code.h"

namespace tarvelo {

// Our own identification: 60 ASCII characters ending in a carriage return and a line feed.
constexpr char COMPRESSED_TABLE_BANNER[] = "Tarvelo endgame table: LZ matches and one prefix code     \r\n";
static_assert(sizeof(COMPRESSED_TABLE_BANNER) - 1 == 60);
constexpr size_t IDENTIFICATION_SIZE = 64;
constexpr size_t FIXED_HEADER_SIZE = 80;
constexpr uint32_t FORMAT_TAG = 4194805;
constexpr int DISTANCE_COUNT = 24;
constexpr int SYMBOL_COUNT = 1024;  // 256 literal bytes, then 24 distances x 32 length classes
constexpr int LITERAL_COUNT = 256;
constexpr int LENGTH_CLASSES = 32;
constexpr int MAIN_LOOKUP_BITS = 13;
constexpr int TABLE_BLOCK_BITS = 13;
constexpr uint32_t TABLE_BLOCK_SIZE = 8192;
// Decoders may be handed output areas this much larger than a block.
constexpr size_t BLOCK_ROOM = 36;

// CRC-32 with the reflected polynomial 0xEDB88320, starting from `crc` (0 for a new value) and
// without the final complement, so not zlib's value.
uint32_t tableCheckValue(std::span<const uint8_t> bytes, uint32_t crc = 0);

struct CompressedTableInfo {
  PrefixCode mainCode;
  std::array<uint32_t, DISTANCE_COUNT> distances{};
  std::vector<uint64_t> blockOffsets;   // n + 1: block b lies between offsets b and b + 1
  std::vector<uint32_t> decodedChecks;  // check value of each block's decoded bytes
  int blockBits = 0;
  uint32_t blockSize = 0, lastBlockSize = 0, blockCount = 0;

  uint32_t decodedSize(uint32_t block) const { return block + 1 == blockCount ? lastBlockSize : blockSize; }
  uint64_t entryCount() const { return uint64_t(blockCount - 1) * blockSize + lastBlockSize; }
};

// Classes of header errors, as the registration reports them.
enum HeaderError : int { HEADER_OK = 0, HEADER_READ_ERROR = 2, HEADER_OUT_OF_MEMORY = 5, HEADER_BROKEN = 6 };

struct HeaderResult {
  int error = HEADER_OK;
  std::unique_ptr<CompressedTableInfo> info;  // set when error is HEADER_OK
};

// Checks the first 80 bytes and returns the header length H, or the error (negated).
int64_t fixedHeaderLength(std::span<const uint8_t> first80);

// Reads the header at the start of `bytes`, which hold at least the header of a file of
// `fileSize` bytes (the whole file, or what a reader read of it). A header that does not fit in
// its H bytes, or blocks that run past the end of the file, make a broken file.
HeaderResult readCompressedHeader(std::span<const uint8_t> bytes, uint64_t fileSize);

// The same from an open file descriptor, reading from its start.
HeaderResult readCompressedHeader(int fd, uint64_t fileSize);

}  // namespace tarvelo
