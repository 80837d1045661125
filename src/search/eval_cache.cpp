/*
 * Caches static evaluations in a direct-mapped array for one search. startSearch records the draw
 * score and advances the epoch so older entries stop matching, and evaluate reuses a score only
 * when key, epoch, phase, castling and delay difference all agree.
 */
#include "search/eval_cache.h"

#include <cstring>

#include "board/repetition.h"
#include "eval/evaluate.h"

namespace tarvelo {

namespace {

uint8_t packCastling(const int32_t* rights) {
  // Each right is raised by one into two bits: rights {0, -1, 1, 2} pack to 1 + 0 + 32 + 192 =
  // 225.
  return uint8_t((rights[0] + 1) | (rights[1] + 1) << 2 | (rights[2] + 1) << 4 | (rights[3] + 1) << 6);
}

}  // namespace

void EvalCache::startSearch(const SearchBoard& board) {
  searchDrawScore = board.drawScore->load(std::memory_order_relaxed);
  // Epoch 0 is skipped after the wipe, so zeroed entries never match.
  if (++epoch == 0) {  // the epoch byte came round: entries of its first use must go
    std::memset(static_cast<void*>(entries), 0, sizeof entries);
    epoch = 1;
  }
}

template <Color Us>
int EvalCache::evaluate(const SearchBoard& board, PawnTable& pawnCache, SearchState& s) {
  // A draw score changed since startSearch bypasses the cache and stores nothing.
  if (board.drawScore->load(std::memory_order_relaxed) != searchDrawScore)
    return tarvelo::evaluate(board, pawnCache, Us, s);
  const int phase = gamePhase(s.phase, board.pieceSquare, s.castleRights, s.pieceCount, s.pawnCount);
  const int delayDifference = s.blackRestoreDelay - s.whiteRestoreDelay;
  const uint8_t castling = packCastling(s.castleRights);
  const uint64_t key = s.checkKey ^ s.menKey;
  EvalCacheEntry& e = entries[slotIndex(uint32_t(key), Us, EVAL_CACHE_MASK)];
  if (e.epoch == epoch && e.key == key && e.phase == phase && e.castling == castling &&
      e.delayDifference == delayDifference) {
    s.phase = phase;
    return e.score;
  }
  const int score = evaluateInPhase(board, pawnCache, Us, s, phase);
  // A colliding position simply overwrites the slot.
  e = {key, int16_t(score), int16_t(delayDifference), castling, uint8_t(phase), epoch};
  return score;
}

template int EvalCache::evaluate<WHITE>(const SearchBoard&, PawnTable&, SearchState&);
template int EvalCache::evaluate<BLACK>(const SearchBoard&, PawnTable&, SearchState&);

}  // namespace tarvelo
