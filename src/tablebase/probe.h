// The search's question to the endgame tables: the exact value of a position with few men, read
// from the registered files through a cache of their blocks.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "tablebase/block_cache.h"
#include "tablebase/registration.h"
#include "tablebase/registry.h"

namespace tarvelo {

// The probe's scale counts whole moves, not the search's plies: a won position scores
// TABLEBASE_WON_ORIGIN - moves to mate, a lost one moves to be mated - TABLEBASE_LOST_ORIGIN, a
// draw 0, and TABLEBASE_NO_VALUE means no table answers. The search turns it into mate
// distances of its own scale.
constexpr int TABLEBASE_NO_VALUE = 32767;
// A table byte v scores TABLEBASE_SCORE_BASE + v when won (v = 127 - moves to mate) and
// v - TABLEBASE_SCORE_BASE when lost (v = moves to be mated - 126).
constexpr int TABLEBASE_SCORE_BASE = 32640;
constexpr int TABLEBASE_WON_ORIGIN = TABLEBASE_SCORE_BASE + 127;
constexpr int TABLEBASE_LOST_ORIGIN = TABLEBASE_SCORE_BASE + 126;
constexpr int tablebaseMovesToMate(int score) { return TABLEBASE_WON_ORIGIN - score; }
constexpr int tablebaseMovesToMated(int score) { return score + TABLEBASE_LOST_ORIGIN; }
constexpr int tablebaseLostIn(int moves) { return moves - TABLEBASE_LOST_ORIGIN; }
constexpr int8_t TABLE_BYTE_NO_VALUE = 127;

// The cache is given at least 1 MiB and at most 64 MiB.
constexpr int64_t MIN_TABLEBASE_CACHE = 1048576, MAX_TABLEBASE_CACHE = 67108864;

// A table byte on the probe's scale: 0 draw, above 0 won, below 0 lost, TABLEBASE_NO_VALUE for 127.
int scoreOfTableByte(int8_t byte);

// The probe's description of a position, filled by the caller from its board.
struct ProbeInput {
  // White's pawns, knights, bishops, rooks and queens, then Black's; kings are not counted.
  int32_t material[MATERIAL_SLOTS];
  // Per colour 17 squares (-1 = empty): king 0, queens 1-3, rooks 4-6, bishops 7-9, knights
  // 10-12, pawns 13-16, each man in piece-index order into the first free slot of its kind.
  int32_t squares[2][SQUARE_LIST_SIZE];
};

// The endgame tables one engine probes: the registered files and a cache of their blocks.
class Tablebases {
 public:
  // Registers the tables of a directory list and sets up a cache of `cacheBytes`, held to
  // 1 MiB to 64 MiB. Returns the message that must end the program, or an empty text.
  std::string init(std::string_view directories, int64_t cacheBytes);
  // Registers again from a directory list (see RegisteredTables); the cache is emptied.
  std::string registerTablebases(std::string_view directories);
  // A cache of `bytes` / 8260 blocks; false (and no cache) when the memory cannot be had.
  bool setupBlockCache(size_t bytes);
  // Closes the files and releases the cache.
  void shutdown();

  // The value for `side` to move (0 White) of the position given by its material and square
  // lists; TABLEBASE_NO_VALUE when no registered table holds it.
  int probe(MaterialCounts material, const int32_t (&squares)[2][SQUARE_LIST_SIZE], int side, int epSquare);
  // The same for the position `input` describes (en-passant square -1 for none).
  int probe(const ProbeInput& input, int side, int epSquare) {
    return probe(input.material, input.squares, side, epSquare);
  }
  // The value of one entry of a table, as `probe` gives it.
  int probeEntry(const TableEntry& entry);
  // The table's byte at `index`, or 127 when it cannot be had. A side whose file cannot be read
  // or decoded any more is unregistered: every later read of it gives 127 at once.
  int8_t readTableByte(int id, int side, uint32_t index);

  RegisteredTables& files() { return files_; }
  const BlockCache& cache() const { return cache_; }

 private:
  RegisteredTables files_;
  BlockCache cache_;
  // Search threads probe at once; the cache and the open files serve one at a time.
  std::mutex probing_;
};

}  // namespace tarvelo
