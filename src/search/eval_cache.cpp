#include "search/eval_cache.h"

#include <cstring>

#include "board/repetition.h"
#include "eval/evaluate.h"

namespace tarvelo {

namespace {

// 2^14 entries, 256 KiB: small enough to stay in the processor's second-level cache (larger
// tables measured no faster).
constexpr uint32_t EVAL_CACHE_MASK = (1u << 14) - 1;
EvalCacheEntry EvalCache[EVAL_CACHE_MASK + 1];
uint8_t currentEpoch = 0;
int searchDrawScore = 0;

uint8_t packCastling(const int32_t* rights) {
  return uint8_t((rights[0] + 1) | (rights[1] + 1) << 2 | (rights[2] + 1) << 4 | (rights[3] + 1) << 6);
}

}  // namespace

void startEvalCacheSearch() {
  searchDrawScore = drawScore.load(std::memory_order_relaxed);
  if (++currentEpoch == 0) {  // the epoch byte came round: entries of its first use must go
    std::memset(static_cast<void*>(EvalCache), 0, sizeof EvalCache);
    currentEpoch = 1;
  }
}

template <Color Us>
int cachedEvaluate(SearchState& s) {
  if (drawScore.load(std::memory_order_relaxed) != searchDrawScore) return evaluate(Us, s);
  const int phase = gamePhase(s.phase, searchBoard.pieceSquare, s.castleRights, s.pieceCount, s.pawnCount);
  const int delayDifference = s.blackRestoreDelay - s.whiteRestoreDelay;
  const uint8_t castling = packCastling(s.castleRights);
  const uint64_t key = s.checkKey ^ s.menKey;
  EvalCacheEntry& e = EvalCache[slotIndex(uint32_t(key), Us, EVAL_CACHE_MASK)];
  if (e.epoch == currentEpoch && e.key == key && e.phase == phase && e.castling == castling &&
      e.delayDifference == delayDifference) {
    s.phase = phase;
    return e.score;
  }
  const int score = evaluateInPhase(Us, s, phase);
  e = {key, int16_t(score), int16_t(delayDifference), castling, uint8_t(phase), currentEpoch};
  return score;
}

template int cachedEvaluate<WHITE>(SearchState&);
template int cachedEvaluate<BLACK>(SearchState&);

}  // namespace tarvelo
