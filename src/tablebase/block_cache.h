// The blocks of table files that probes read, kept in a fixed number of slots with
// least-recently-used replacement. Each table side has 32 chains of its cached blocks, chosen by
// bits 13 to 17 of the index, so that finding a block walks a short chain.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tablebase/compressed_file.h"
#include "tablebase/registry.h"

namespace tarvelo {

struct CacheCounters {
  uint64_t hits = 0, loads = 0, evictions = 0;
};

class BlockCache {
 public:
  // The configured memory is reckoned at this many bytes per slot, which fixes the slot count;
  // each slot holds a block and the room a decoder may write past it.
  static constexpr size_t BYTES_PER_SLOT = 8260;
  static constexpr size_t SLOT_DATA_SIZE = TABLE_BLOCK_SIZE + BLOCK_ROOM;
  static constexpr int CHAINS = 32;

  BlockCache();

  // Room for `bytes` / 8260 blocks, all free. False when that memory cannot be had: the cache
  // then has no slots.
  bool setup(size_t bytes);
  int slotCount() const { return int(slots_.size()); }
  // Forgets every block.
  void clear();

  // The cached block of a table side that holds `index`, made the most recently used; its first
  // byte is the block's first entry. Null when the block is not cached.
  const uint8_t* find(int id, int side, uint32_t index);
  // A slot for the block holding `index`: a free one, else the least recently used block's,
  // which is dropped. -1 when there are no slots.
  int claim(int id, int side, uint32_t index);
  uint8_t* data(int slot) { return memory_.get() + size_t(slot) * SLOT_DATA_SIZE; }
  // The claimed slot now holds its block: it becomes the most recently used.
  void commit(int slot);
  // The claimed slot's block could not be read: the slot is free again.
  void release(int slot);

  const CacheCounters& counters() const { return counters_; }

  static uint32_t blockStartOf(uint32_t index) { return index & ~(TABLE_BLOCK_SIZE - 1); }

 private:
  static constexpr int32_t NONE = -1;

  struct CacheSlot {
    int id = 0, side = 0;
    uint32_t blockStart = 0;
    int32_t older = NONE;  // toward the least recently used; in the free list, the next free slot
    int32_t newer = NONE;
    int32_t chainNext = NONE, chainPrevious = NONE;
  };

  int32_t& chainHead(int id, int side, uint32_t index) {
    return chainHeads_[size_t(id)][size_t(side)][(index >> 13) % CHAINS];
  }
  void unlinkRecency(int32_t slot);
  void linkNewest(int32_t slot);
  void unlinkChain(int32_t slot);
  void linkChainHead(int32_t slot);

  std::vector<CacheSlot> slots_;
  std::unique_ptr<uint8_t[]> memory_;
  int32_t newest_ = NONE, oldest_ = NONE, free_ = NONE;
  int32_t chainHeads_[TABLE_COUNT + 1][2][CHAINS];
  CacheCounters counters_;
};

}  // namespace tarvelo
