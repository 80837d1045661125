#include "tablebase/decompress.h"

#include <algorithm>
#include <cstring>

namespace tarvelo {

namespace {

// Length classes up to this one stand for lengths 1 to 15; each class above doubles the range
// and adds as many bits as it lies above it.
constexpr uint32_t LAST_SHORT_CLASS = 14;

}  // namespace

bool decodeBlock(const CompressedTableInfo& info, std::span<const uint8_t> compressed, uint8_t* out, uint32_t size) {
  BitReader in(compressed.data(), compressed.size());
  uint32_t position = 0;
  while (position < size) {
    const int symbol = info.mainCode.decode(in);
    if (symbol < 0) return false;
    if (symbol < LITERAL_COUNT) {
      out[position++] = uint8_t(symbol);
    } else {
      const uint32_t match = uint32_t(symbol - LITERAL_COUNT);
      const uint32_t lengthClass = match % LENGTH_CLASSES, distance = info.distances[match / LENGTH_CLASSES];
      const int extraBits = int(lengthClass) - int(LAST_SHORT_CLASS);
      const uint64_t length =
          extraBits <= 0 ? lengthClass + 1 : (uint64_t(1) << extraBits) + in.take(extraBits) + LAST_SHORT_CLASS;
      if (distance == 0 || distance > position) return false;
      // A copy may overlap the bytes it writes: it repeats them.
      const uint32_t end = uint32_t(std::min<uint64_t>(size, position + length));
      for (; position < end; ++position) out[position] = out[position - distance];
    }
    if (in.overrun()) return false;
  }
  return true;
}

bool expandBlock(const CompressedTableInfo& info, uint32_t block, std::span<const uint8_t> compressed, uint8_t* out) {
  const uint32_t size = info.decodedSize(block);
  if (compressed.size() == size)
    std::memcpy(out, compressed.data(), size);
  else if (!decodeBlock(info, compressed, out, size))
    return false;
  return tableCheckValue(std::span<const uint8_t>(out, size)) == info.decodedChecks[block];
}

}  // namespace tarvelo
