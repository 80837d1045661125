/*
 * Implements the shared table's sizing, epoch clearing and generation ageing, depth-preferring
 * stores, probes that turn an entry into a cutoff or a move hint, and seeding of an expected line
 * as hints. Stores and probes work on a HashEntry copy loaded from a slot, and the accessors make
 * entries of another epoch read as empty.
 */
#include "hash/transposition.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "board/movegen.h"
#include "board/repetition.h"
#include "board/score.h"
#include "hash/table_memory.h"

namespace tarvelo {

void TranspositionTable::clear() {
  // Zeroing a table of tens of megabytes at every new game and bench position would cost more
  // than a search at low depth; a new epoch empties it at once. Only when the epoch byte comes
  // round again are the entries really zeroed, so that no old entry can pass for a current one.
  if (++epoch == 0 && slots) std::memset(static_cast<void*>(slots), 0, sizeof(HashSlot) * (size_t(mask) + 1));
  generation = 0;
}

void TranspositionTable::nextGeneration() {
  if (++generation == 0) generation = 1;
}

int TranspositionTable::hashFullPermill() const {
  // The first 1000 slots are sampled, so each counted slot is one thousandth.
  static_assert((1 << MIN_HASH_BITS) >= 1000, "every table has 1000 slots to sample");
  if (!slots) return 0;
  int used = 0;
  for (int i = 0; i < 1000; ++i) {
    const HashEntry e = slots[i].load();
    if (entryBound(e) != BOUND_EMPTY && e.generation == generation) ++used;
  }
  return used;
}

void TranspositionTable::release() {
  std::free(slots);
  slots = nullptr;
  mask = 0;
  bits = 0;
  generation = 0;
  epoch = 0;
}

int TranspositionTable::allocate(int wanted) {
  release();
  // For example, 30 is capped to 24, and 10 falls below the configured minimum and becomes 21.
  int used = wanted < MIN_CONFIGURED_HASH_BITS ? DEFAULT_HASH_BITS : std::min(wanted, MAX_HASH_BITS);
  HashSlot* memory = nullptr;
  for (;;) {
    memory = static_cast<HashSlot*>(allocateTableMemory(sizeof(HashSlot) << used));
    // Each failure halves the request, down to MIN_HASH_BITS; -1 comes only if that fails too.
    if (memory || used <= MIN_HASH_BITS) break;
    --used;
  }
  if (!memory) return -1;
  // Zeroing gives every slot epoch 0, the epoch release just set, and bound 0, so each reads as
  // empty.
  std::memset(static_cast<void*>(memory), 0, sizeof(HashSlot) << used);
  slots = memory;
  mask = (1u << used) - 1;
  bits = used;
  return bits;
}

bool TranspositionTable::storeEntry(HashEntry& slot, uint32_t keyLo, uint32_t keyHi, int score, Move move, int bound,
                                    int depth, int ply) const {
  // Only a deeper entry of the current generation is kept; an equal depth, an older generation or
  // another epoch is overwritten.
  if (entryBound(slot) != BOUND_EMPTY && entryDepth(slot) > (depth & 63) && slot.generation == generation) return false;
  HashEntry& e = currentEntry(slot);
  e.keyLo = keyLo;
  e.keyHi = keyHi;
  e.score = int16_t(score);
  e.move = uint16_t(move);
  e.boundAndDepth = uint8_t(bound | (depth & 31) << 3);
  // Depth 40 splits into 8 in the bound byte and 1 here; ply 70 is stored as 6.
  e.depthAndPly = uint8_t((e.depthAndPly & 0x80) | (ply & 63) << 1 | (depth >> 5 & 1));
  e.generation = generation;
  return true;
}

ProbeResult TranspositionTable::probeEntry(const HashEntry& e, uint32_t keyLo, uint32_t keyHi, int depth, int ply,
                                           int alpha, int beta) const {
  ProbeResult r;
  if (!entryMatches(e, keyLo, keyHi)) return r;
  r.outcome = PROBE_MOVE;
  r.move = entryMove(e);
  const uint8_t previous = uint8_t(generation - 1);
  // The move comes back even from a too shallow entry; a score needs enough depth and this or the
  // previous generation (generation 1 accepts 0).
  if (entryDepth(e) < depth || (e.generation != generation && e.generation != previous)) return r;
  const int score = e.score;
  switch (entryBound(e)) {
    case BOUND_EXACT:
      // A winning mate stored at ply 4 and found again at ply 10 loses 6 points.
      r.outcome = PROBE_RESULT;
      // Mate distances were counted from the root of the search that stored them.
      r.score = score < -MATE_THRESHOLD  ? score + (ply - entryPly(e))
                : score > MATE_THRESHOLD ? score - (ply - entryPly(e))
                                         : score;
      break;
    case BOUND_LOWER:
      if (score >= beta) {
        r.outcome = PROBE_RESULT;
        r.score = score;
      }
      break;
    case BOUND_UPPER:
      if (score <= alpha) {
        r.outcome = PROBE_RESULT;
        r.score = score;
      } else if (score < beta) {
        // Inside the window the upper bound gives no cutoff, only the null-move flag.
        r.forbidNullMove = true;
      }
      break;
    default: break;
  }
  return r;
}

namespace {

bool isUsableIn(const ScoredMove* list, Move move) {
  for (; *list; ++list)
    if (isUsable(*list) && moveOf(*list) == move) return true;
  return false;
}

}  // namespace

void TranspositionTable::seedPrincipalVariation(Color side, const Position& pos, const ScoredMove* rootList,
                                                const uint32_t* line) {
  if (!slots || line[0] == 0) return;
  Position copy;
  std::memcpy(&copy, &pos, sizeof copy);
  // Two buffers alternate: the list being checked comes from the previous move while makeMoveFor
  // fills the other.
  ScoredMove scratch[2][MOVE_LIST_CAPACITY];
  const ScoredMove* legal = rootList;
  for (int i = 0; i < 40 && line[i] != 0; ++i) {
    const Move move = moveOf(line[i]);
    if (!isUsableIn(legal, move)) return;
    computeKeys(copy);
    HashSlot& slot = hashSlot(copy.hashKey, side);
    HashEntry e = slot.load();
    // A current entry keeps its score and depth bits; only bound, key, move and generation change.
    currentEntry(e);
    e.boundAndDepth = uint8_t((e.boundAndDepth & ~7) | BOUND_HINT);
    e.keyLo = copy.checkKey[0];
    e.keyHi = copy.checkKey[1];
    e.move = uint16_t(move);
    e.generation = generation;
    slot.store(e);
    ScoredMove* replies = scratch[i & 1];
    // An illegal move ends the seeding; otherwise its replies become the next legal list and the
    // side flips.
    if (makeMoveFor(side, replies, move, false, copy) & ILLEGAL_MARK) return;
    legal = replies;
    side = ~side;
  }
}

}  // namespace tarvelo
