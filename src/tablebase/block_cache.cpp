/*
 * Keeps table blocks in fixed slots. Each slot is either on the free list, threaded through its
 * older link, or on both the recency list from oldest_ to newest_ and one chain of its table side.
 * A probe calls find first. On a miss it calls claim, fills data(slot), then calls commit on
 * success or release on failure. A claimed slot sits on no list until one of those two calls.
 */
#include "tablebase/block_cache.h"

#include <algorithm>
#include <new>

namespace tarvelo {

BlockCache::BlockCache() { clear(); }

bool BlockCache::setup(size_t bytes) {
  // For example 1 MiB gives 1048576 / 8260 = 126 slots, whose data takes 126 * 8228 bytes.
  const size_t count = bytes / BYTES_PER_SLOT;
  slots_.clear();
  memory_.reset();
  if (count > 0) {
    // Slot headers live apart from the data, so the data alone is carved from the memory.
    memory_.reset(new (std::nothrow) uint8_t[count * SLOT_DATA_SIZE]);
    if (!memory_) {
      // slots_ was already emptied, so this leaves free_ at NONE and claim returns NONE.
      clear();
      return false;
    }
    slots_.resize(count);
  }
  // Runs after the resize so that the free list threads every new slot.
  clear();
  return true;
}

void BlockCache::clear() {
  for (auto& table : chainHeads_)
    for (auto& side : table) std::fill(std::begin(side), std::end(side), NONE);
  newest_ = oldest_ = NONE;
  free_ = slots_.empty() ? NONE : 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    slots_[i] = CacheSlot{};
    // The free list starts as slot 0, then 1, and so on, linked through older.
    slots_[i].older = i + 1 < slots_.size() ? int32_t(i + 1) : NONE;
  }
}

const uint8_t* BlockCache::find(int id, int side, uint32_t index) {
  const uint32_t start = blockStartOf(index);
  int32_t& head = chainHead(id, side, index);
  for (int32_t slot = head; slot != NONE; slot = slots_[size_t(slot)].chainNext) {
    const CacheSlot& s = slots_[size_t(slot)];
    // A chain mixes blocks of every index sharing bits 13 to 17, so the start, table and side all
    // have to match.
    if (s.blockStart != start || s.id != id || s.side != side) continue;
    if (slot != newest_) {
      unlinkRecency(slot);
      linkNewest(slot);
    }
    if (slot != head) {
      unlinkChain(slot);
      linkChainHead(slot);
    }
    ++counters_.hits;
    return data(slot);
  }
  return nullptr;
}

int BlockCache::claim(int id, int side, uint32_t index) {
  int32_t slot = free_;
  if (slot != NONE) {
    free_ = slots_[size_t(slot)].older;
  } else if (oldest_ != NONE) {
    // Only committed slots are on the recency list, so the evicted slot is also on a chain and has
    // to leave both.
    slot = oldest_;
    unlinkRecency(slot);
    unlinkChain(slot);
    ++counters_.evictions;
  } else {
    return NONE;
  }
  CacheSlot& s = slots_[size_t(slot)];
  s = CacheSlot{};
  s.id = id;
  s.side = side;
  s.blockStart = blockStartOf(index);
  ++counters_.loads;
  return slot;
}

void BlockCache::commit(int slot) {
  linkNewest(slot);
  linkChainHead(slot);
}

void BlockCache::release(int slot) {
  slots_[size_t(slot)] = CacheSlot{};
  slots_[size_t(slot)].older = free_;
  free_ = slot;
}

void BlockCache::unlinkRecency(int32_t slot) {
  CacheSlot& s = slots_[size_t(slot)];
  (s.older != NONE ? slots_[size_t(s.older)].newer : oldest_) = s.newer;
  (s.newer != NONE ? slots_[size_t(s.newer)].older : newest_) = s.older;
  s.older = s.newer = NONE;
}

void BlockCache::linkNewest(int32_t slot) {
  CacheSlot& s = slots_[size_t(slot)];
  s.older = newest_;
  s.newer = NONE;
  (newest_ != NONE ? slots_[size_t(newest_)].newer : oldest_) = slot;
  newest_ = slot;
}

void BlockCache::unlinkChain(int32_t slot) {
  CacheSlot& s = slots_[size_t(slot)];
  (s.chainPrevious != NONE ? slots_[size_t(s.chainPrevious)].chainNext : chainHead(s.id, s.side, s.blockStart)) =
      s.chainNext;
  if (s.chainNext != NONE) slots_[size_t(s.chainNext)].chainPrevious = s.chainPrevious;
  s.chainNext = s.chainPrevious = NONE;
}

void BlockCache::linkChainHead(int32_t slot) {
  CacheSlot& s = slots_[size_t(slot)];
  int32_t& head = chainHead(s.id, s.side, s.blockStart);
  s.chainPrevious = NONE;
  s.chainNext = head;
  if (head != NONE) slots_[size_t(head)].chainPrevious = slot;
  head = slot;
}

}  // namespace tarvelo
