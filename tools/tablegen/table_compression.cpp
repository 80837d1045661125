/*
 * Packs a table into the engine's compressed format and unpacks it. compressTable splits the table
 * into blocks of 2^blockBits bytes and picks one set of copy distances from a sample of blocks. It
 * parses each block into literals and copies, builds one Huffman code for all blocks, and stores a
 * block raw when coding does not shrink it. The header carries block sizes, distances, the
 * described code lengths, and check values of each block before and after coding. decompressTable
 * reads a file back through the engine's own header reader and block expander.
 */
#include "table_compression.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <queue>

#include "bit_writer.h"
#include "tablebase/compressed_file.h"
#include "tablebase/decompress.h"
#include "tablebase/registry.h"

namespace tarvelo::tablegen {
namespace {

// Longest code the writer makes: the format allows 31 bits, shorter codes decode faster.
constexpr int MAX_WRITTEN_CODE_LENGTH = 24;
constexpr int MIN_MATCH = 2;
// Blocks sampled to choose the distances, and how far back each position looks for them.
constexpr size_t DISTANCE_SAMPLE_BLOCKS = 96;
constexpr int MATCH_CHAIN_LIMIT = 48;
constexpr uint32_t LAST_SHORT_CLASS = 14;

void putBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

// Code lengths of a Huffman code for the counts, at most `maxLength` bits. A code is made for at
// least two symbols, since a code of one symbol takes no bits and cannot end a block's stream.
std::vector<uint8_t> huffmanLengths(std::vector<uint64_t> counts, int maxLength) {
  const size_t n = counts.size();
  std::vector<uint8_t> lengths(n, 0);
  // All counts zero gives all lengths zero. Otherwise, while fewer than two symbols are used, the
  // lowest-numbered unused symbols get a count of 1.
  if (std::all_of(counts.begin(), counts.end(), [](uint64_t c) { return c == 0; })) return lengths;
  for (size_t s = 0; std::count_if(counts.begin(), counts.end(), [](uint64_t c) { return c > 0; }) < 2; ++s)
    if (counts[s] == 0) counts[s] = 1;
  for (;;) {
    // Nodes 0..n-1 are symbols; internal nodes follow, each with its parent recorded.
    std::vector<int> parent(2 * n, -1);
    using Item = std::pair<uint64_t, int>;
    // A min-heap of (count, node): equal counts go to the lower node number, so the same counts
    // always give the same code.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (size_t s = 0; s < n; ++s)
      if (counts[s] > 0) queue.push({counts[s], int(s)});
    int next = int(n);
    while (queue.size() > 1) {
      const Item a = queue.top();
      queue.pop();
      const Item b = queue.top();
      queue.pop();
      parent[size_t(a.second)] = parent[size_t(b.second)] = next;
      queue.push({a.first + b.first, next++});
    }
    int longest = 0;
    for (size_t s = 0; s < n; ++s) {
      if (counts[s] == 0) continue;
      int depth = 0;
      for (int node = int(s); parent[size_t(node)] >= 0; node = parent[size_t(node)]) ++depth;
      lengths[s] = uint8_t(depth);
      longest = std::max(longest, depth);
    }
    // Halving with rounding up keeps every used count at 1 or more (1 stays 1, 3 becomes 2) and
    // evens the counts out, which makes the deepest codes shorter; the tree is rebuilt until it
    // fits.
    if (longest <= maxLength) return lengths;
    // Flatten the counts until the code fits.
    for (uint64_t& c : counts)
      if (c > 0) c = (c + 1) / 2;
  }
}

struct Match {
  uint32_t length = 0;
  int distance = 0;  // number of the distance
};

// The longest copy at `position` of a block from one of the distances.
Match longestMatch(const uint8_t* block, uint32_t size, uint32_t position, const std::vector<uint32_t>& distances) {
  Match best;
  for (size_t d = 0; d < distances.size(); ++d) {
    const uint32_t distance = distances[d];
    if (distance > position) break;             // distances are sorted
    if (position + best.length == size) break;  // nothing can be longer
    const uint8_t* from = block + position - distance;
    // A candidate can beat the best only if it also matches at the best length, so this single
    // byte test rules most of them out.
    if (from[best.length] != block[position + best.length]) continue;
    uint32_t length = 0;
    while (position + length < size && from[length] == block[position + length]) ++length;
    if (length > best.length) best = {length, int(d)};
  }
  return best;
}

// The distances that long copies use most often in a sample of the blocks, found by looking back
// along chains of earlier positions with the same three bytes.
std::vector<uint32_t> chooseDistances(std::span<const uint8_t> table, uint32_t blockSize) {
  const size_t blocks = (table.size() + blockSize - 1) / blockSize;
  // Every step-th block is sampled, about DISTANCE_SAMPLE_BLOCKS of them; with fewer blocks than
  // that every block is used.
  const size_t step = std::max<size_t>(1, blocks / DISTANCE_SAMPLE_BLOCKS);
  std::map<uint32_t, uint64_t> gain;
  std::vector<int32_t> previous(blockSize), head(1 << 16);
  for (size_t b = 0; b < blocks; b += step) {
    const uint8_t* block = table.data() + b * blockSize;
    const uint32_t size = uint32_t(std::min<size_t>(blockSize, table.size() - b * blockSize));
    // head is reset for each block. previous is not, but it is reached only through heads set in
    // this block.
    std::fill(head.begin(), head.end(), -1);
    auto hash = [&](uint32_t p) { return (uint32_t(block[p]) * 251 + block[p + 1] * 17 + block[p + 2]) & 0xFFFF; };
    for (uint32_t position = 0; position + 2 < size;) {
      uint32_t bestLength = 0, bestDistance = 0;
      int chain = 0;
      for (int32_t candidate = head[hash(position)]; candidate >= 0 && chain < MATCH_CHAIN_LIMIT;
           candidate = previous[size_t(candidate)], ++chain) {
        uint32_t length = 0;
        while (position + length < size && block[size_t(candidate) + length] == block[position + length]) ++length;
        if (length > bestLength) {
          bestLength = length;
          bestDistance = position - uint32_t(candidate);
        }
      }
      // Only matches of three or more bytes count: each adds its length to its distance's gain,
      // and every position it covers still enters the chains.
      const uint32_t advance = bestLength >= 3 ? bestLength : 1;
      if (bestLength >= 3) gain[bestDistance] += bestLength;
      for (uint32_t p = position; p < position + advance && p + 2 < size; ++p) {
        const uint32_t h = hash(p);
        previous[p] = head[h];
        head[h] = int32_t(p);
      }
      position += advance;
    }
  }
  std::vector<std::pair<uint64_t, uint32_t>> ranked;
  for (const auto& [distance, total] : gain) ranked.push_back({total, distance});
  std::sort(ranked.begin(), ranked.end(), std::greater<>());
  std::vector<uint32_t> distances;
  for (const auto& [total, distance] : ranked) {
    if (distances.size() == DISTANCE_COUNT) break;
    distances.push_back(distance);
  }
  // Unused places take the nearest distances not chosen yet.
  for (uint32_t d = 1; distances.size() < DISTANCE_COUNT; ++d)
    if (std::find(distances.begin(), distances.end(), d) == distances.end()) distances.push_back(d);
  // Ascending order, which longestMatch needs to stop early.
  std::sort(distances.begin(), distances.end());
  return distances;
}

// A copy's length as one of 32 classes and the extra bits that pick the length inside it.
struct LengthCode {
  uint32_t lengthClass, extra;
  int extraBits;
};

// Lengths up to 15 are class length - 1 with no extra bits. A longer length takes class 14 + e
// with e extra bits, covering 2^e + 14 to 2^(e+1) + 13. Examples: 16 is class 15 with extra 0, 17
// is class 15 with extra 1, 18 is class 16 with extra 0.
LengthCode lengthCode(uint32_t length) {
  if (length <= LAST_SHORT_CLASS + 1) return {length - 1, 0, 0};
  int extraBits = 1;
  while ((uint64_t(1) << (extraBits + 1)) + LAST_SHORT_CLASS <= length) ++extraBits;
  return {LAST_SHORT_CLASS + uint32_t(extraBits), length - ((uint32_t(1) << extraBits) + LAST_SHORT_CLASS), extraBits};
}

struct Token {
  uint16_t symbol;
  uint32_t extra;
  int8_t extraBits;
};

// Literal bytes and copies, longest copy first unless the next position starts a longer one.
std::vector<Token> parseBlock(const uint8_t* block, uint32_t size, const std::vector<uint32_t>& distances) {
  std::vector<Token> tokens;
  for (uint32_t position = 0; position < size;) {
    Match match = longestMatch(block, size, position, distances);
    // Lazy choice: when the next position starts a copy more than one byte longer, this byte goes
    // out as a literal. Example: a copy of 3 here and one of 5 at the next position.
    if (match.length >= MIN_MATCH && position + 1 < size &&
        longestMatch(block, size, position + 1, distances).length > match.length + 1)
      match.length = 0;
    if (match.length < MIN_MATCH) {
      tokens.push_back({block[position++], 0, 0});
      continue;
    }
    const LengthCode code = lengthCode(match.length);
    // Copy symbols follow the literals. The distance number picks a group of LENGTH_CLASSES
    // symbols and the length class picks one inside it.
    tokens.push_back({uint16_t(LITERAL_COUNT + match.distance * LENGTH_CLASSES + int(code.lengthClass)), code.extra,
                      int8_t(code.extraBits)});
    position += match.length;
  }
  return tokens;
}

// The description of code lengths that readCodeLengths reads.
void describeCodeLengths(BitWriter& out, const std::vector<uint8_t>& lengths) {
  // All-zero lengths are written as a single 1 bit; otherwise a 0 bit comes first.
  if (std::all_of(lengths.begin(), lengths.end(), [](uint8_t l) { return l == 0; })) {
    out.put(1, 1);
    return;
  }
  out.put(0, 1);
  // Short lists get a 5-bit width that holds the largest length, then each length in that width,
  // with a 4-bit count of up to 15 further zeros after each zero. Example: 3,0,0,0,2 gives width
  // 2, then 3, 0, count 2, then 2.
  if (lengths.size() <= 128) {
    int width = 1;
    while ((1 << width) <= *std::max_element(lengths.begin(), lengths.end())) ++width;
    out.put(uint32_t(width), 5);
    for (size_t i = 0; i < lengths.size();) {
      out.put(lengths[i], width);
      if (lengths[i++] != 0) continue;
      size_t zeros = 0;
      while (zeros < 15 && i + zeros < lengths.size() && lengths[i + zeros] == 0) ++zeros;
      out.put(zeros, 4);
      i += zeros;
    }
    return;
  }
  // Runs of three or more equal lengths become one repeat: a length symbol and a count symbol.
  struct Run {
    uint8_t length;
    uint32_t count;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i < lengths.size();) {
    size_t count = 1;
    while (i + count < lengths.size() && lengths[i + count] == lengths[i]) ++count;
    if (count < 3) count = 1;
    runs.push_back({lengths[i], uint32_t(count)});
    i += count;
  }
  // r = count - 2 below 32 is its own symbol. A larger r takes symbol 32 + e, with e extra bits
  // for r - 31 in [2^e, 2^(e+1)). Example: r = 32 is symbol 32 with no bits; r = 33 is symbol 33
  // with a 1-bit extra of 0.
  auto countSymbol = [](uint32_t count, uint32_t& extra, int& extraBits) {
    const uint32_t r = count - 2;
    extraBits = 0;
    if (r < 32) return r;
    while ((uint32_t(1) << (extraBits + 1)) <= r - 31) ++extraBits;
    extra = r - 31 - (uint32_t(1) << extraBits);
    return 32 + uint32_t(extraBits);
  };
  std::vector<uint64_t> lengthCounts(64, 0), repeatCounts(64, 0);
  for (const Run& run : runs) {
    if (run.count == 1) {
      ++lengthCounts[run.length];
      continue;
    }
    uint32_t extra = 0;
    int extraBits = 0;
    // Symbols 0-31 are single lengths and 32-63 are lengths that start a repeat, so lengths must
    // stay below 32.
    ++lengthCounts[32 + run.length];
    ++repeatCounts[countSymbol(run.count, extra, extraBits)];
  }
  std::vector<uint8_t> described = huffmanLengths(lengthCounts, MAX_CODE_LENGTH);
  const std::vector<uint8_t> repeatLengths = huffmanLengths(repeatCounts, MAX_CODE_LENGTH);
  described.insert(described.end(), repeatLengths.begin(), repeatLengths.end());
  // The 128 lengths of the two codes are described by this same function through its short-list
  // branch, so the recursion ends there.
  describeCodeLengths(out, described);
  const std::vector<uint32_t> lengthCodes = canonicalCodes(std::span(described).first(64));
  const std::vector<uint32_t> repeatCodes = canonicalCodes(std::span(described).subspan(64));
  for (const Run& run : runs) {
    const uint32_t symbol = run.count == 1 ? run.length : 32 + run.length;
    out.put(lengthCodes[symbol], described[symbol]);
    if (run.count == 1) continue;
    uint32_t extra = 0;
    int extraBits = 0;
    const uint32_t repeat = countSymbol(run.count, extra, extraBits);
    out.put(repeatCodes[repeat], described[64 + repeat]);
    out.put(extra, extraBits);
  }
}

// Entries of the largest table: no compressed table decodes to more.
uint64_t largestTable() {
  uint64_t largest = 0;
  for (const TablebaseDescriptor& row : tablebaseRegistry())
    largest = std::max({largest, uint64_t(row.entryCount[0]), uint64_t(row.entryCount[1])});
  return largest;
}

}  // namespace

std::vector<uint8_t> compressTable(std::span<const uint8_t> table, int blockBits) {
  const uint32_t blockSize = uint32_t(1) << blockBits;
  const uint32_t blockCount = uint32_t((table.size() + blockSize - 1) / blockSize);
  const uint32_t lastSize = uint32_t(table.size() - size_t(blockCount - 1) * blockSize);
  auto blockBytes = [&](uint32_t b) {
    return table.subspan(size_t(b) * blockSize, b + 1 == blockCount ? lastSize : blockSize);
  };

  const std::vector<uint32_t> distances = chooseDistances(table, blockSize);
  std::vector<std::vector<Token>> parsed(blockCount);
  std::vector<uint64_t> counts(SYMBOL_COUNT, 0);
  for (uint32_t b = 0; b < blockCount; ++b) {
    const std::span<const uint8_t> block = blockBytes(b);
    parsed[b] = parseBlock(block.data(), uint32_t(block.size()), distances);
    for (const Token& token : parsed[b]) ++counts[token.symbol];
  }
  const std::vector<uint8_t> lengths = huffmanLengths(counts, MAX_WRITTEN_CODE_LENGTH);
  const std::vector<uint32_t> codes = canonicalCodes(lengths);

  std::vector<std::vector<uint8_t>> stored(blockCount);
  for (uint32_t b = 0; b < blockCount; ++b) {
    BitWriter out;
    for (const Token& token : parsed[b]) {
      out.put(codes[token.symbol], lengths[token.symbol]);
      out.put(token.extra, token.extraBits);
    }
    const std::span<const uint8_t> block = blockBytes(b);
    // A block that does not shrink is stored: its length equal to its decoded size says so.
    if (out.bytes().size() < block.size())
      stored[b] = out.bytes();
    else
      stored[b].assign(block.begin(), block.end());
  }

  BitWriter stream;
  // Stored sizes are written modulo the block size, so a full raw block is written as 0. The last
  // block's decoded size follows in the same way.
  for (uint32_t b = 0; b < blockCount; ++b) stream.put(stored[b].size() % blockSize, blockBits);
  stream.put(lastSize % blockSize, blockBits);
  for (uint32_t distance : distances) stream.put(distance, blockBits);
  stream.alignToByte();
  describeCodeLengths(stream, lengths);

  std::vector<uint8_t> file(IDENTIFICATION_SIZE, 0);
  std::memcpy(file.data(), COMPRESSED_TABLE_BANNER, sizeof(COMPRESSED_TABLE_BANNER) - 1);
  // The header size is counted ahead: the fixed part, eight check bytes per block, the bit stream,
  // and the four-byte check written after it.
  const size_t headerSize = FIXED_HEADER_SIZE + 8 * size_t(blockCount) + stream.bytes().size() + 4;
  putBigEndian32(file, uint32_t(headerSize));
  file.insert(file.end(), {0, 0, uint8_t(blockBits), uint8_t(DISTANCE_COUNT)});
  putBigEndian32(file, blockCount);
  putBigEndian32(file, FORMAT_TAG);
  for (uint32_t b = 0; b < blockCount; ++b) {
    putBigEndian32(file, tableCheckValue(blockBytes(b)));
    putBigEndian32(file, tableCheckValue(stored[b]));
  }
  file.insert(file.end(), stream.bytes().begin(), stream.bytes().end());
  // This check covers every header byte written so far; the block data follows it.
  putBigEndian32(file, tableCheckValue(file));
  for (const std::vector<uint8_t>& block : stored) file.insert(file.end(), block.begin(), block.end());
  return file;
}

std::optional<std::vector<uint8_t>> decompressTable(std::span<const uint8_t> file) {
  const HeaderResult header = readCompressedHeader(file, file.size());
  if (header.error != HEADER_OK) return std::nullopt;
  const CompressedTableInfo& info = *header.info;
  // A block size other than TABLE_BLOCK_SIZE, or more entries than any registered table, is
  // rejected before the table is allocated.
  if (info.blockSize != TABLE_BLOCK_SIZE || info.entryCount() > largestTable()) return std::nullopt;
  std::vector<uint8_t> table(info.entryCount());
  for (uint32_t b = 0; b < info.blockCount; ++b) {
    const std::span<const uint8_t> compressed =
        file.subspan(info.blockOffsets[b], info.blockOffsets[b + 1] - info.blockOffsets[b]);
    if (!expandBlock(info, b, compressed, table.data() + size_t(b) * info.blockSize)) return std::nullopt;
  }
  return table;
}

}  // namespace tarvelo::tablegen
