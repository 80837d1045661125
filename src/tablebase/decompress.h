// Decoding the blocks of compressed table files.
#pragma once

#include <cstdint>
#include <span>

#include "tablebase/compressed_file.h"

namespace tarvelo {

// Decodes a block's compressed bytes into `size` bytes at `out`. Symbols below 256 are literal
// bytes; the others copy earlier bytes of the block from one of the file's distances. False on
// malformed input: the bytes end inside a symbol, a copy reaches before the block's first byte,
// or the code is empty. Nothing outside the input or the `size` output bytes is touched.
bool decodeBlock(const CompressedTableInfo& info, std::span<const uint8_t> compressed, uint8_t* out, uint32_t size);

// Block `block` of a file from its compressed bytes: copied when they are as many as the
// decoded bytes (a block that did not shrink is stored), decoded otherwise, and accepted only
// when the result matches the block's check value.
bool expandBlock(const CompressedTableInfo& info, uint32_t block, std::span<const uint8_t> compressed, uint8_t* out);

}  // namespace tarvelo
