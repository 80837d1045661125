// Feeds arbitrary bytes to the block decoder of compressed table files. The input gives the
// decoded size and the distances, then either a code of 1024 lengths of 10 bits (so that the
// fuzzer reaches the decoder at once) or a description of the code lengths, then the block's
// compressed bits. The decoder writes into an area of exactly the block's size; it must never
// read or write outside, and a block it accepts must be its size exactly.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tablebase/bit_reader.h"
#include "tablebase/compressed_file.h"
#include "tablebase/decompress.h"

using namespace tarvelo;

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "block decoder fault: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool describedCode = data[0] & 1;
  const uint32_t decodedSize = 1 + ((uint32_t(data[1]) << 8 | data[2]) % TABLE_BLOCK_SIZE);
  BitReader in(data + 3, size - 3);

  CompressedTableInfo info;
  info.blockSize = TABLE_BLOCK_SIZE;
  info.blockBits = TABLE_BLOCK_BITS;
  for (uint32_t& distance : info.distances) distance = in.take(TABLE_BLOCK_BITS);
  if (describedCode) {
    std::vector<uint8_t> lengths(SYMBOL_COUNT);
    if (!readCodeLengths(in, lengths) || !info.mainCode.build(lengths, MAIN_LOOKUP_BITS)) return 0;
  } else if (!info.mainCode.build(std::vector<uint8_t>(SYMBOL_COUNT, 10), MAIN_LOOKUP_BITS)) {
    fail("a complete code of 10-bit lengths rejected");
  }
  if (in.overrun()) return 0;
  const size_t consumed = in.bytePosition();
  const std::vector<uint8_t> compressed(data + 3 + consumed, data + size);

  std::vector<uint8_t> out(decodedSize);
  const bool decoded = decodeBlock(info, compressed, out.data(), decodedSize);

  // The same bytes as the last block of a file, with the check value of what was decoded.
  info.blockCount = 1;
  info.lastBlockSize = decodedSize;
  info.decodedChecks = {decoded ? tableCheckValue(out) : 0};
  std::vector<uint8_t> expanded(decodedSize + BLOCK_ROOM);
  const bool stored = compressed.size() == decodedSize;
  if (expandBlock(info, 0, compressed, expanded.data())) {
    if (!decoded && !stored) fail("a block accepted by one reading and not by the other");
    if (!stored && !std::equal(out.begin(), out.end(), expanded.begin())) fail("two readings of one block differ");
  } else if (decoded && !stored) {
    fail("a decoded block fails its own check value");
  }
  return 0;
}
