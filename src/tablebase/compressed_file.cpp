/*
 * Checks and unpacks the headers of compressed table files. The descriptor version reads the fixed
 * 80 bytes, lets fixedHeaderLength vet them and give H, grows its buffer to H, reads the rest and
 * hands the bytes to the span version. That version vets the fixed part again and compares the
 * check value. It then reads the per-block check values, the bit stream of lengths and distances,
 * and the prefix code, and turns the compressed lengths into file offsets starting at H. Every
 * failure maps to one HeaderError class, allocation failure included.
 */
#include "tablebase/compressed_file.h"

#include <algorithm>
#include <new>

#include "tablebase/file_io.h"

namespace tarvelo {

namespace {

constexpr uint8_t DISTANCES_FIELD = DISTANCE_COUNT;
constexpr int MAX_BLOCK_BITS = 16;
constexpr size_t CHECK_VALUE_SIZE = 4;
// 84 bytes: the fixed part and the check value, so H - 4 never falls before byte 80.
constexpr size_t SMALLEST_HEADER = FIXED_HEADER_SIZE + CHECK_VALUE_SIZE;
// No table needs a header near this size; a larger claim is a broken file, not an allocation.
constexpr int64_t MAX_HEADER_SIZE = int64_t(1) << 24;

struct CheckTable {
  uint32_t entries[256];
  constexpr CheckTable() : entries() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
  }
};
constexpr CheckTable CHECK_TABLE;

uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Reads the block lengths, the distances and the code; false when the header is broken.
bool readHeaderStreams(std::span<const uint8_t> header, CompressedTableInfo& info, std::vector<uint32_t>& lengths) {
  // For example, 3 blocks of 13 bits: the fields start at 80 + 24 = 104 and take (28 * 13 + 7) / 8
  // = 46 bytes. The code then starts at 150, and H - 4 must be at least 150.
  const size_t streamStart = FIXED_HEADER_SIZE + 8 * size_t(info.blockCount);
  const size_t streamEnd = header.size() - CHECK_VALUE_SIZE;
  const uint64_t fieldBytes = (uint64_t(info.blockCount + 1 + DISTANCE_COUNT) * uint64_t(info.blockBits) + 7) / 8;
  // This also keeps codeStart within streamEnd, so the code reader's size cannot wrap.
  if (streamStart + fieldBytes > streamEnd) return false;

  BitReader fields(header.data() + streamStart, streamEnd - streamStart);
  auto field = [&] {
    const uint32_t value = fields.take(info.blockBits);
    return value == 0 ? info.blockSize : value;
  };
  lengths.resize(info.blockCount);
  for (uint32_t& length : lengths) length = field();
  info.lastBlockSize = field();
  // Distances use take directly, so a zero distance stays zero rather than becoming a whole block.
  for (uint32_t& distance : info.distances) distance = fields.take(info.blockBits);

  const size_t codeStart = streamStart + size_t(fieldBytes);
  BitReader code(header.data() + codeStart, streamEnd - codeStart);
  uint8_t codeLengths[SYMBOL_COUNT];
  return readCodeLengths(code, codeLengths) && info.mainCode.build(codeLengths, MAIN_LOOKUP_BITS);
}

}  // namespace

uint32_t tableCheckValue(std::span<const uint8_t> bytes, uint32_t crc) {
  for (uint8_t byte : bytes) crc = CHECK_TABLE.entries[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  return crc;
}

int64_t fixedHeaderLength(std::span<const uint8_t> first80) {
  // Errors come back negated so that any non-negative result is a length; callers negate them
  // again.
  if (first80.size() < FIXED_HEADER_SIZE) return -HEADER_READ_ERROR;
  // The banner is followed by zero bytes up to the identification's 64.
  for (size_t i = 0; i < IDENTIFICATION_SIZE; ++i) {
    const uint8_t expected = i < sizeof(COMPRESSED_TABLE_BANNER) - 1 ? uint8_t(COMPRESSED_TABLE_BANNER[i]) : 0;
    if (first80[i] != expected) return -HEADER_READ_ERROR;
  }
  const int64_t length = bigEndian32(&first80[64]);
  // Block bits of at most 16 keep every field within what BitReader can take at once.
  if (length < int64_t(SMALLEST_HEADER) || length > MAX_HEADER_SIZE || first80[70] > MAX_BLOCK_BITS ||
      first80[71] != DISTANCES_FIELD || bigEndian32(&first80[76]) != FORMAT_TAG)
    return -HEADER_BROKEN;
  return length;
}

HeaderResult readCompressedHeader(std::span<const uint8_t> bytes, uint64_t fileSize) {
  const int64_t length = fixedHeaderLength(bytes.first(std::min(bytes.size(), FIXED_HEADER_SIZE)));
  if (length < 0) return {int(-length), nullptr};
  // Fewer bytes than the header claims is what a short read of its rest leaves, and is reported
  // under that read's class.
  if (bytes.size() < uint64_t(length)) return {HEADER_OUT_OF_MEMORY, nullptr};
  const std::span<const uint8_t> header = bytes.first(size_t(length));
  // The check covers all but the last 4 bytes, which hold it.
  if (tableCheckValue(header.first(header.size() - CHECK_VALUE_SIZE)) !=
      bigEndian32(&header[header.size() - CHECK_VALUE_SIZE]))
    return {HEADER_BROKEN, nullptr};

  try {
    auto info = std::make_unique<CompressedTableInfo>();
    info->blockBits = header[70];
    info->blockSize = uint32_t(1) << info->blockBits;
    info->blockCount = bigEndian32(&header[72]);
    // Zero blocks would make entryCount wrap. The 8n bound together with H of at most 2^24 caps n
    // near 2^21, which keeps the field arithmetic in readHeaderStreams from overflowing.
    if (info->blockCount == 0 || FIXED_HEADER_SIZE + 8 * uint64_t(info->blockCount) > header.size())
      return {HEADER_BROKEN, nullptr};
    std::vector<uint32_t> lengths;
    if (!readHeaderStreams(header, *info, lengths)) return {HEADER_BROKEN, nullptr};

    info->decodedChecks.resize(info->blockCount);
    for (uint32_t b = 0; b < info->blockCount; ++b)
      info->decodedChecks[b] = bigEndian32(&header[FIXED_HEADER_SIZE + 8 * size_t(b)]);
    info->blockOffsets.resize(size_t(info->blockCount) + 1);
    info->blockOffsets[0] = uint64_t(length);
    for (uint32_t b = 0; b < info->blockCount; ++b) info->blockOffsets[b + 1] = info->blockOffsets[b] + lengths[b];
    // Offsets are cumulative from H: for example H = 200 and lengths 50 and 30 give 200, 250 and
    // 280, and 280 must not exceed the file size.
    if (info->blockOffsets.back() > fileSize) return {HEADER_BROKEN, nullptr};
    return {HEADER_OK, std::move(info)};
  } catch (const std::bad_alloc&) {
    return {HEADER_OUT_OF_MEMORY, nullptr};
  }
}

HeaderResult readCompressedHeader(int fd, uint64_t fileSize) {
  std::vector<uint8_t> header(FIXED_HEADER_SIZE);
  if (readAt(fd, header.data(), header.size(), 0) != header.size()) return {HEADER_READ_ERROR, nullptr};
  const int64_t length = fixedHeaderLength(header);
  if (length < 0) return {int(-length), nullptr};
  try {
    header.resize(size_t(length));
  } catch (const std::bad_alloc&) {
    return {HEADER_OUT_OF_MEMORY, nullptr};
  }
  const size_t rest = header.size() - FIXED_HEADER_SIZE;
  // Trims the buffer to what was actually read, so a short read reaches the span version as too
  // few bytes.
  header.resize(FIXED_HEADER_SIZE + readAt(fd, header.data() + FIXED_HEADER_SIZE, rest, FIXED_HEADER_SIZE));
  return readCompressedHeader(header, fileSize);
}

}  // namespace tarvelo
