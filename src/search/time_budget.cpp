/*
 * Turns clock settings into the soft and hard limits of one move. The xboard rules work in tenths
 * of a second, saturate to 32 bits and convert to milliseconds only at the end, while the UCI rule
 * works in milliseconds directly.
 */
#include "search/time_budget.h"

#include <algorithm>
#include <climits>

#include "search/limits.h"

namespace tarvelo {

namespace {

constexpr int64_t ANALYSIS_TENTHS = UNLIMITED_MS / 100;
constexpr int64_t MS_PER_TENTH = 100;

// The rules count in 32 bits; a huge clock saturates instead of wrapping.
int64_t saturate(int64_t tenths) { return std::clamp<int64_t>(tenths, INT_MIN, INT_MAX); }

MoveTimes inMilliseconds(int64_t targetTenths, int64_t maxTenths) {
  return {saturate(targetTenths) * MS_PER_TENTH, saturate(maxTenths) * MS_PER_TENTH};
}

}  // namespace

MoveTimes xboardMoveTimes(bool analyzeMode, const TimeControl& c, int halfMoveIndex) {
  if (analyzeMode) return inMilliseconds(ANALYSIS_TENTHS, ANALYSIS_TENTHS);
  const int64_t own = c.ownClock, increment = int64_t(c.incrementSeconds) * 10;
  if (c.movesPerControl > 0) {
    // Moves left in this control: e.g. 40 per control at half-move 10 gives 40 - 5 % 40 = 35.
    const int64_t movesLeft = c.movesPerControl - (halfMoveIndex / 2) % c.movesPerControl;
    // 20 tenths are held back before the clock is shared out.
    const int64_t per = std::max<int64_t>(1, (own - 20) / movesLeft);
    // Twice the control's average; e.g. 40 moves in 300 s gives 3000 / 40 * 2 = 150 tenths.
    const int64_t average = (int64_t(c.baseSeconds) * 10 / c.movesPerControl) * 2;
    const int64_t target = saturate(std::max<int64_t>(1, std::min(average, per)));
    // The hard limit is half as much again, except on the last move of the control.
    return inMilliseconds(target, movesLeft > 1 ? target + target / 2 : target);
  }
  // Sudden death of at most seven minutes without increment spends a fortieth of the clock: e.g.
  // 1200 tenths gives 30 soft and 45 hard.
  if (c.incrementSeconds == 0 && c.baseSeconds <= 420) {
    const int64_t t = saturate(std::max<int64_t>(1, own / 40));
    return inMilliseconds(t, t > 1 ? t + t / 2 : t);
  }
  const int64_t reserve = c.incrementSeconds > 0 ? 100 : 0;
  const int64_t available = own - reserve;
  int64_t target = std::max<int64_t>(1, available / 40) + increment;
  int64_t max = target + target / 2;
  // When the hard limit would reach what is left after the reserve, both limits become that rest.
  if (max >= available) target = max = std::max<int64_t>(1, available);
  // At or below the reserve, with an increment smaller than the clock, only the increment is
  // spent.
  if (own <= reserve && increment < own) target = max = std::max<int64_t>(1, increment);
  return inMilliseconds(target, max);
}

MoveTimes uciMoveTimes(int64_t ownMs, int64_t incrementMs, int movesToGo, int64_t overheadMs) {
  // e.g. 10000 ms with 100 ms overhead, 40 to go and no increment: available 9900, soft 247, hard
  // min(370, 9900) = 370.
  const int64_t available = std::max<int64_t>(0, ownMs - std::max<int64_t>(0, overheadMs));
  const int64_t moves = movesToGo > 0 ? movesToGo : DEFAULT_MOVES_TO_GO;
  const int64_t soft = available / moves + std::max<int64_t>(0, incrementMs);
  // The increment arrives only after the move: the clock holds no more than `available` now.
  const int64_t hard = std::min(moves > 1 ? soft + soft / 2 : soft, available);
  // The soft limit never exceeds the hard one, and both are at least 1 ms even on an empty clock.
  return {std::max<int64_t>(1, std::min(soft, hard)), std::max<int64_t>(1, hard)};
}

}  // namespace tarvelo
