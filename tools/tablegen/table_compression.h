// Writing table files in the engine's compressed format, and reading them whole through the
// engine's own header reader and block decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tarvelo::tablegen {

// The compressed file of a table's bytes: blocks of 8192 bytes, each parsed into literal bytes
// and copies from 24 distances chosen for the whole file, written with one prefix code of 1024
// symbols; a block that does not shrink is stored as it is. The engine reads only blocks of
// 2^13 bytes; other sizes make files it must refuse.
std::vector<uint8_t> compressTable(std::span<const uint8_t> table, int blockBits = 13);

// The table bytes of a compressed file; none when the engine's reader rejects the header or a
// block.
std::optional<std::vector<uint8_t>> decompressTable(std::span<const uint8_t> file);

}  // namespace tarvelo::tablegen
