#include "hash/transposition.h"

#include <cstdlib>
#include <new>

#include "board/movegen.h"
#include "board/repetition.h"
#include "board/score.h"
#include "hash/table_memory.h"

namespace tarvelo {

TranspositionTable MainTable;

void clearTable() {
  // Zeroing a table of tens of megabytes at every new game and bench position would cost more
  // than a search at low depth; a new epoch empties it at once. Only when the epoch byte comes
  // round again are the entries really zeroed, so that no old entry can pass for a current one.
  if (++MainTable.epoch == 0 && MainTable.slots)
    std::memset(static_cast<void*>(MainTable.slots), 0, sizeof(HashSlot) * (size_t(MainTable.mask) + 1));
  MainTable.generation = 0;
}

void nextGeneration() {
  if (++MainTable.generation == 0) MainTable.generation = 1;
}

int hashFullPermill() {
  static_assert((1 << MIN_HASH_BITS) >= 1000, "every table has 1000 slots to sample");
  if (!MainTable.slots) return 0;
  int used = 0;
  for (int i = 0; i < 1000; ++i) {
    const HashEntry e = MainTable.slots[i].load();
    if (entryBound(e) != BOUND_EMPTY && e.generation == MainTable.generation) ++used;
  }
  return used;
}

void freeTables() {
  std::free(MainTable.slots);
  MainTable = {};
}

int allocateTables(int bits) {
  freeTables();
  if (bits < MIN_CONFIGURED_HASH_BITS) bits = DEFAULT_HASH_BITS;
  if (bits > MAX_HASH_BITS) bits = MAX_HASH_BITS;
  HashSlot* slots = nullptr;
  for (;;) {
    slots = static_cast<HashSlot*>(allocateTableMemory(sizeof(HashSlot) << bits));
    if (slots || bits <= MIN_HASH_BITS) break;
    --bits;
  }
  if (!slots) return -1;
  std::memset(static_cast<void*>(slots), 0, sizeof(HashSlot) << bits);
  MainTable = {slots, (1u << bits) - 1, bits, 0, 0};
  return bits;
}

bool storeEntry(HashEntry& slot, uint32_t keyLo, uint32_t keyHi, int score, Move move, int bound, int depth, int ply) {
  if (entryBound(slot) != BOUND_EMPTY && entryDepth(slot) > (depth & 63) && slot.generation == MainTable.generation)
    return false;
  HashEntry& e = currentEntry(slot);
  e.keyLo = keyLo;
  e.keyHi = keyHi;
  e.score = int16_t(score);
  e.move = uint16_t(move);
  e.boundAndDepth = uint8_t(bound | (depth & 31) << 3);
  e.depthAndPly = uint8_t((e.depthAndPly & 0x80) | (ply & 63) << 1 | (depth >> 5 & 1));
  e.generation = MainTable.generation;
  return true;
}

ProbeResult probeEntry(const HashEntry& e, uint32_t keyLo, uint32_t keyHi, int depth, int ply, int alpha, int beta) {
  ProbeResult r;
  if (!entryMatches(e, keyLo, keyHi)) return r;
  r.outcome = PROBE_MOVE;
  r.move = entryMove(e);
  const uint8_t previous = uint8_t(MainTable.generation - 1);
  if (entryDepth(e) < depth || (e.generation != MainTable.generation && e.generation != previous)) return r;
  const int score = e.score;
  switch (entryBound(e)) {
    case BOUND_EXACT:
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

void seedPrincipalVariation(Color side, const Position& pos, const ScoredMove* rootList, const uint32_t* line) {
  if (!MainTable.slots || line[0] == 0) return;
  Position copy;
  std::memcpy(&copy, &pos, sizeof copy);
  ScoredMove scratch[2][MOVE_LIST_CAPACITY];
  const ScoredMove* legal = rootList;
  for (int i = 0; i < 40 && line[i] != 0; ++i) {
    const Move move = moveOf(line[i]);
    if (!isUsableIn(legal, move)) return;
    computeKeys(copy);
    HashSlot& slot = hashSlot(copy.hashKey, side);
    HashEntry e = slot.load();
    currentEntry(e);
    e.boundAndDepth = uint8_t((e.boundAndDepth & ~7) | BOUND_HINT);
    e.keyLo = copy.checkKey[0];
    e.keyHi = copy.checkKey[1];
    e.move = uint16_t(move);
    e.generation = MainTable.generation;
    slot.store(e);
    ScoredMove* replies = scratch[i & 1];
    if (makeMoveFor(side, replies, move, false, copy) & ILLEGAL_MARK) return;
    legal = replies;
    side = ~side;
  }
}

}  // namespace tarvelo
