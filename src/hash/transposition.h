// The main transposition table, its generation counter and its epoch.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "board/position.h"
#include "board/repetition.h"

namespace tarvelo {

// One entry as read from the table. The epoch byte makes clearing the table cheap: an entry of
// an older epoch reads as empty (all zero).
struct HashEntry {
  uint32_t keyLo;
  uint32_t keyHi;
  int16_t score;
  uint16_t move;
  uint8_t boundAndDepth;  // bits 0-2 bound type, bits 3-7 depth bits 0-4
  uint8_t depthAndPly;    // bit 0 depth bit 5, bits 1-6 ply modulo 64, bit 7 never written by a store
  uint8_t generation;
  uint8_t epoch;
};
static_assert(sizeof(HashEntry) == 16);

// A slot of the table: sixteen bytes, so that four share a cache line and none straddles two.
// Search threads read and write slots without a lock, each of the two words whole; the key is
// stored folded with the data word, so an entry whose words come from two different writes no
// longer matches its key and reads as a miss instead of lending one position another's result.
struct HashSlot {
  std::atomic<uint64_t> keyXorData;
  std::atomic<uint64_t> data;

  HashEntry load() const {
    const uint64_t d = data.load(std::memory_order_relaxed);
    const uint64_t words[2] = {keyXorData.load(std::memory_order_relaxed) ^ d, d};
    HashEntry e;
    std::memcpy(&e, words, sizeof e);
    return e;
  }
  void store(const HashEntry& e) {
    uint64_t words[2];
    std::memcpy(words, &e, sizeof words);
    data.store(words[1], std::memory_order_relaxed);
    keyXorData.store(words[0] ^ words[1], std::memory_order_relaxed);
  }
};
static_assert(sizeof(HashSlot) == 16);

enum Bound : int { BOUND_EMPTY = 0, BOUND_LOWER = 1, BOUND_UPPER = 2, BOUND_EXACT = 3, BOUND_HINT = 4 };

// Sizes asked for run from MIN_CONFIGURED_HASH_BITS to MAX_HASH_BITS (smaller requests get the
// default); when memory is short the allocation falls back as far as MIN_HASH_BITS.
constexpr int MIN_HASH_BITS = 13, MIN_CONFIGURED_HASH_BITS = 19, MAX_HASH_BITS = 24, DEFAULT_HASH_BITS = 21;

// What a probe yields.
enum ProbeOutcome : int {
  PROBE_MISS = 0,    // no entry for this position
  PROBE_MOVE = 1,    // only a move to try first (it may be 0)
  PROBE_RESULT = 2,  // `score` is the node's result
};
struct ProbeResult {
  ProbeOutcome outcome = PROBE_MISS;
  int score = 0;
  Move move = 0;
  bool forbidNullMove = false;  // an upper bound below beta: a null move would not fail high
};

// The table all search threads share, owned by the engine. Its generation and epoch change only
// between searches.
class TranspositionTable {
 public:
  TranspositionTable() = default;
  ~TranspositionTable() { release(); }
  TranspositionTable(const TranspositionTable&) = delete;
  TranspositionTable& operator=(const TranspositionTable&) = delete;

  // Allocates (or reallocates) the table, emptied. Returns the bits in use or -1.
  int allocate(int wanted);
  void release();
  // Empties the table (by starting a new epoch; every 256th time by zeroing it) and resets the
  // generation.
  void clear();
  // Advances the generation once per search; it skips 0 when it wraps.
  void nextGeneration();
  // How full the table is, in thousandths: the share of its first 1000 slots written by the
  // current search.
  int hashFullPermill() const;

  // The slot of a position: the side to move is the lowest bit of the slot number.
  HashSlot& hashSlot(uint32_t hashKey, int side) const { return slots[slotIndex(hashKey, side, mask)]; }

  // Field access: an entry of an older epoch reads as all zero.
  bool isCurrent(const HashEntry& e) const { return e.epoch == epoch; }
  int entryBound(const HashEntry& e) const { return isCurrent(e) ? e.boundAndDepth & 7 : BOUND_EMPTY; }
  int entryDepth(const HashEntry& e) const {
    return isCurrent(e) ? (e.depthAndPly & 1) * 32 + (e.boundAndDepth >> 3) : 0;
  }
  int entryPly(const HashEntry& e) const { return isCurrent(e) ? (e.depthAndPly >> 1) & 63 : 0; }
  uint32_t entryMove(const HashEntry& e) const { return isCurrent(e) ? e.move : 0; }
  bool entryMatches(const HashEntry& e, uint32_t keyLo, uint32_t keyHi) const {
    return entryBound(e) != BOUND_EMPTY && e.keyHi == keyHi && e.keyLo == keyLo;
  }
  // The entry made current for writing: one left from an older epoch is zeroed first.
  HashEntry& currentEntry(HashEntry& e) const {
    if (!isCurrent(e)) e = HashEntry{0, 0, 0, 0, 0, 0, 0, epoch};
    return e;
  }

  // Writes a search result unless the slot holds a deeper entry of the current generation. Depth
  // is in whole plies and kept to its six stored bits; the ply is stored modulo 64; bit 7 of the
  // ply byte is left alone. Mate scores are stored as the search produced them. Returns whether
  // the entry was written.
  bool storeEntry(HashEntry& e, uint32_t keyLo, uint32_t keyHi, int score, Move move, int bound, int depth,
                  int ply) const;
  void storeEntry(HashSlot& slot, uint32_t keyLo, uint32_t keyHi, int score, Move move, int bound, int depth,
                  int ply) const {
    HashEntry e = slot.load();
    if (storeEntry(e, keyLo, keyHi, score, move, bound, depth, ply)) slot.store(e);
  }

  // What the entry yields for a node of `depth` plies at `ply` with the window alpha..beta.
  ProbeResult probeEntry(const HashEntry& e, uint32_t keyLo, uint32_t keyHi, int depth, int ply, int alpha,
                         int beta) const;
  ProbeResult probeEntry(const HashSlot& slot, uint32_t keyLo, uint32_t keyHi, int depth, int ply, int alpha,
                         int beta) const {
    return probeEntry(slot.load(), keyLo, keyHi, depth, ply, alpha, beta);
  }

  // Writes the moves of `line` (0-terminated, at most 40) into the table as move hints for the
  // positions along it, starting from `pos` with `side` to move. A move that is not a usable word
  // of the position's legal list (`rootList` for the first one) ends the seeding, so a stale line
  // never moves a man that is not there.
  void seedPrincipalVariation(Color side, const Position& pos, const ScoredMove* rootList, const uint32_t* line);

  HashSlot* slots = nullptr;
  uint32_t mask = 0;
  int bits = 0;
  uint8_t generation = 0;
  uint8_t epoch = 0;  // entries stamped with another epoch count as cleared
};

}  // namespace tarvelo
