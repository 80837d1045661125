// The canonical prefix codes of compressed table files: building a decoder from code lengths,
// and reading the packed description of those lengths.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tablebase/bit_reader.h"

namespace tarvelo {

constexpr int MAX_CODE_LENGTH = 31;

// Codes of a canonical prefix code, most significant bit first: symbols ordered by length, then
// by number, each code the previous one plus 1, shifted left by the growth in length. Symbols of
// length 0 get no code (0 here). The lengths must form a code (see PrefixCode::build).
std::vector<uint32_t> canonicalCodes(std::span<const uint8_t> lengths);

class PrefixCode {
 public:
  // Builds the decoder of `lengths` (at most 1024 symbols) with `lookupBits` (at most 13) read at
  // once. False when the lengths are no complete prefix code: a length above 31, a sole code
  // longer than one bit, or codes that leave gaps or overlap. All lengths 0 build an empty code.
  bool build(std::span<const uint8_t> lengths, int lookupBits);

  // The next symbol, or -1 for an empty code. The caller checks the reader for an overrun.
  int decode(BitReader& in) const {
    if (empty_) return -1;
    const uint16_t entry = table_[in.peek(lookupBits_)];
    if (!(entry & TREE)) {
      in.skip(entry >> SYMBOL_BITS);
      return entry & SYMBOL_MASK;
    }
    in.skip(lookupBits_);
    int node = entry & ~TREE;
    for (;;) {
      const int child = tree_[size_t(2 * node) + in.take(1)];
      if (child < 0) return -child - 1;
      node = child;
    }
  }

 private:
  // A table entry is a symbol with the length of its code, or the root of a tree of longer codes.
  static constexpr uint16_t TREE = 0x8000, SYMBOL_MASK = 0x3FF;
  static constexpr int SYMBOL_BITS = 10;

  int lookupBits_ = 0;
  bool empty_ = true;
  std::vector<uint16_t> table_;
  std::vector<int16_t> tree_;  // two children per node: a node number, or -(symbol + 1)
};

// Reads a packed description of lengths.size() code lengths into `lengths`. False when the
// description is malformed: a repeat or a run of zeros past the end, an impossible repeat count,
// or a code of the description that cannot be built or decoded.
bool readCodeLengths(BitReader& in, std::span<uint8_t> lengths);

}  // namespace tarvelo
