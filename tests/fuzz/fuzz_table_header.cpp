// Feeds arbitrary bytes to the compressed table reader as a file. A header it accepts must
// describe blocks inside the file; every block must then decode or fail cleanly, and the same
// bytes registered as a table file must answer every probe with a value or with "no value".
// When the first byte is odd the header's check value is made right first, so that the fuzzer
// gets past it to the fields behind.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tablebase/compressed_file.h"
#include "tablebase/decompress.h"
#include "tablebase/probe.h"

using namespace tarvelo;

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "table header fault: %s\n", what);
  std::abort();
}

uint32_t bigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

void fixCheckValue(std::vector<uint8_t>& file) {
  if (file.size() < FIXED_HEADER_SIZE) return;
  const uint64_t length = bigEndian32(file, 64);
  if (length < FIXED_HEADER_SIZE + 4 || length > file.size()) return;
  const uint32_t check = tableCheckValue(std::span(file).first(length - 4));
  for (int i = 0; i < 4; ++i) file[length - 4 + size_t(i)] = uint8_t(check >> (24 - 8 * i));
}

// The table side whose entry count the header gives, if any.
bool sideWithEntries(uint64_t entries, int& id, int& side) {
  for (id = 1; id <= TABLE_COUNT; ++id)
    for (side = 0; side < 2; ++side)
      if (tablebaseRegistry()[size_t(id)].entryCount[side] == entries) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if (data[0] & 1) fixCheckValue(file);

  const HeaderResult header = readCompressedHeader(file, file.size());
  if (header.error != HEADER_OK) {
    if (header.info) fail("a rejected header with decoding data");
    return 0;
  }
  const CompressedTableInfo& info = *header.info;
  if (info.blockCount == 0 || info.blockOffsets.size() != info.blockCount + 1) fail("block count");
  if (info.blockSize != TABLE_BLOCK_SIZE) fail("a block size the reader cannot hold");
  if (info.lastBlockSize == 0 || info.lastBlockSize > info.blockSize) fail("last block size");
  for (uint32_t b = 0; b < info.blockCount; ++b)
    if (info.blockOffsets[b] > info.blockOffsets[b + 1] || info.blockOffsets[b + 1] > file.size() ||
        info.blockOffsets[b + 1] - info.blockOffsets[b] > info.blockSize)
      fail("a block outside the file or longer than a block");

  // Each block decoded into an area of exactly its size: the sanitizer sees any write beyond.
  const uint32_t blocks = std::min<uint32_t>(info.blockCount, 16);
  std::vector<std::vector<uint8_t>> decoded(blocks);
  for (uint32_t b = 0; b < blocks; ++b) {
    const std::span<const uint8_t> compressed =
        std::span(file).subspan(size_t(info.blockOffsets[b]), size_t(info.blockOffsets[b + 1] - info.blockOffsets[b]));
    std::vector<uint8_t> exact(info.decodedSize(b));
    decodeBlock(info, compressed, exact.data(), uint32_t(exact.size()));
    std::vector<uint8_t> out(info.decodedSize(b) + BLOCK_ROOM);
    if (expandBlock(info, b, compressed, out.data())) decoded[b].assign(out.begin(), out.begin() + exact.size());
  }

  // The same bytes as a registered file, read through the cache and the probe.
  int id = 0, side = 0;
  if (!sideWithEntries(info.entryCount(), id, side)) return 0;
  static const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("tarvelo_fuzz_tables_" + std::to_string(getpid()));
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);
  const std::string name = tablebaseRegistry()[size_t(id)].name + (side == 0 ? ".nbw.emd" : ".nbb.emd");
  std::ofstream(directory / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  Tablebases tables;
  if (!tables.init(directory.string(), 0).empty()) return 0;
  // A block that decodes gives its bytes until the side is given up over another block; one
  // that does not gives "no value".
  for (uint32_t b = 0; b < blocks; ++b)
    for (uint32_t offset : {0u, info.decodedSize(b) - 1}) {
      const int8_t byte = tables.readTableByte(id, side, b * info.blockSize + offset);
      if (decoded[b].empty() ? byte != TABLE_BYTE_NO_VALUE
                             : byte != int8_t(decoded[b][offset]) &&
                                   (byte != TABLE_BYTE_NO_VALUE || tables.files().registered(id, side)))
        fail("the probe read another byte than the block decodes to");
    }
  if (tables.readTableByte(id, side, uint32_t(info.entryCount())) != TABLE_BYTE_NO_VALUE)
    fail("a value behind the table's end");
  return 0;
}
