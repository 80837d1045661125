#include "tablebase/prefix_code.h"

#include <algorithm>

namespace tarvelo {

namespace {

constexpr size_t MAX_SYMBOLS = 1024;
constexpr int MAX_LOOKUP_BITS = 13;

// Lengths are described directly up to this many symbols; longer descriptions run-length code
// them with two small codes, themselves described directly.
constexpr size_t DIRECT_DESCRIPTION_LIMIT = 128;
constexpr size_t SMALL_CODE_SYMBOLS = 64;
constexpr int SMALL_CODE_LOOKUP_BITS = 8;
constexpr int FIRST_REPEAT_SYMBOL = 32;
// A longer repeat is 2^e plus e bits; no repeat needs more than 1024 lengths.
constexpr int MAX_REPEAT_EXPONENT = 10;

}  // namespace

std::vector<uint32_t> canonicalCodes(std::span<const uint8_t> lengths) {
  uint32_t countOfLength[MAX_CODE_LENGTH + 1] = {};
  for (uint8_t length : lengths)
    if (length > 0 && length <= MAX_CODE_LENGTH) ++countOfLength[length];
  uint32_t nextCode[MAX_CODE_LENGTH + 1] = {};
  uint32_t code = 0;
  for (int length = 1; length <= MAX_CODE_LENGTH; ++length) {
    code = (code + countOfLength[length - 1]) << 1;
    nextCode[length] = code;
  }
  std::vector<uint32_t> codes(lengths.size(), 0);
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const uint8_t length = lengths[symbol];
    if (length > 0 && length <= MAX_CODE_LENGTH) codes[symbol] = nextCode[length]++;
  }
  return codes;
}

bool PrefixCode::build(std::span<const uint8_t> lengths, int lookupBits) {
  if (lengths.size() > MAX_SYMBOLS || lookupBits < 1 || lookupBits > MAX_LOOKUP_BITS) return false;
  uint32_t countOfLength[MAX_CODE_LENGTH + 1] = {};
  size_t used = 0, lastUsed = 0;
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    if (lengths[symbol] > MAX_CODE_LENGTH) return false;
    if (lengths[symbol] == 0) continue;
    ++countOfLength[lengths[symbol]];
    ++used;
    lastUsed = symbol;
  }
  lookupBits_ = lookupBits;
  table_.assign(size_t(1) << lookupBits, 0);
  tree_.clear();
  empty_ = used == 0;
  if (empty_) return true;
  if (used == 1) {
    // A code of one symbol: every lookup yields it and takes no bits.
    if (lengths[lastUsed] != 1) return false;
    std::fill(table_.begin(), table_.end(), uint16_t(lastUsed));
    return true;
  }
  // The code must be complete: the lengths add up, level by level from the longest, to one root.
  uint64_t open = 0;
  for (int length = MAX_CODE_LENGTH; length >= 1; --length) {
    open += countOfLength[length];
    if (open % 2 != 0) return false;
    open /= 2;
  }
  if (open != 1) return false;

  const std::vector<uint32_t> codes = canonicalCodes(lengths);
  auto newNode = [this] {
    tree_.push_back(0);
    tree_.push_back(0);
    return int16_t(tree_.size() / 2 - 1);
  };
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const int length = lengths[symbol];
    if (length == 0) continue;
    const uint32_t code = codes[symbol];
    if (length <= lookupBits) {
      const uint32_t first = code << (lookupBits - length), last = (code + 1) << (lookupBits - length);
      std::fill(table_.begin() + first, table_.begin() + last, uint16_t(symbol | uint32_t(length) << SYMBOL_BITS));
      continue;
    }
    // Longer codes continue bit by bit in a tree behind their first `lookupBits` bits. A child is
    // always made after its parent, so 0 never names a child and marks an empty one.
    uint16_t& entry = table_[code >> (length - lookupBits)];
    if (!(entry & TREE)) entry = uint16_t(TREE | uint16_t(newNode()));
    int node = entry & ~TREE;
    for (int bit = length - lookupBits - 1; bit > 0; --bit) {
      const size_t child = size_t(2 * node) + (code >> bit & 1);
      if (tree_[child] == 0) {
        const int16_t made = newNode();
        tree_[child] = made;
      }
      node = tree_[child];
    }
    tree_[size_t(2 * node) + (code & 1)] = int16_t(-int(symbol) - 1);
  }
  return true;
}

bool readCodeLengths(BitReader& in, std::span<uint8_t> lengths) {
  if (in.take(1)) {
    std::fill(lengths.begin(), lengths.end(), 0);
    return !in.overrun();
  }
  const size_t count = lengths.size();
  if (count <= DIRECT_DESCRIPTION_LIMIT) {
    const int width = int(in.take(5));
    for (size_t i = 0; i < count;) {
      const uint32_t length = in.take(width);
      if (length > MAX_CODE_LENGTH) return false;
      lengths[i++] = uint8_t(length);
      if (length != 0) continue;
      const size_t zeros = in.take(4);
      if (zeros > count - i) return false;
      std::fill_n(lengths.begin() + ptrdiff_t(i), zeros, 0);
      i += zeros;
    }
    return !in.overrun();
  }

  uint8_t described[DIRECT_DESCRIPTION_LIMIT];
  if (!readCodeLengths(in, described)) return false;
  PrefixCode lengthCode, repeatCode;
  if (!lengthCode.build(std::span(described, SMALL_CODE_SYMBOLS), SMALL_CODE_LOOKUP_BITS) ||
      !repeatCode.build(std::span(described + SMALL_CODE_SYMBOLS, SMALL_CODE_SYMBOLS), SMALL_CODE_LOOKUP_BITS))
    return false;
  for (size_t i = 0; i < count;) {
    const int symbol = lengthCode.decode(in);
    if (symbol < 0 || in.overrun()) return false;
    if (symbol < FIRST_REPEAT_SYMBOL) {
      lengths[i++] = uint8_t(symbol);
      continue;
    }
    int64_t repeat = repeatCode.decode(in);
    if (repeat < 0 || in.overrun()) return false;
    if (repeat >= FIRST_REPEAT_SYMBOL) {
      const int exponent = int(repeat) - FIRST_REPEAT_SYMBOL;
      if (exponent > MAX_REPEAT_EXPONENT) return false;
      repeat = (int64_t(1) << exponent) + in.take(exponent) + 31;
    }
    repeat += 2;
    if (repeat > int64_t(count - i)) return false;
    std::fill_n(lengths.begin() + ptrdiff_t(i), repeat, uint8_t(symbol - FIRST_REPEAT_SYMBOL));
    i += size_t(repeat);
  }
  return !in.overrun();
}

}  // namespace tarvelo
