/*
 * Reads the clock settings sent as "level", "time" and "otim" text into a TimeControl and turns
 * that control into a thinking budget in tenths of a second. It also gives a separate millisecond
 * budget for a UCI clock. parseLevel fills the control field by field through a small scanner.
 * setClock updates one clock. computeTimeBudget reads the whole control and picks one of three
 * rules: moves per control, short sudden death, or increment play.
 */
#include "driver/time_budget.h"

#include <algorithm>
#include <cstdint>

#include "driver/numbers.h"

namespace tarvelo {

namespace {

// A small scanf: '%' reads an integer (after optional blanks), ' ' skips any blanks, any other
// character must match. Returns how many integers were read before the first mismatch.
int scanIntegers(std::string_view text, std::string_view format, int* const* fields) {
  size_t pos = 0;
  int converted = 0;
  for (char f : format) {
    if (f == '%') {
      size_t used = 0;
      const int value = readInt(text.substr(pos), &used);
      // No digits here ends the scan, so the fields after this one keep their earlier values and
      // the count tells the caller how many were set.
      if (used == 0) break;
      *fields[converted++] = value;
      pos += used;
    } else if (f == ' ') {
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    } else {
      if (pos >= text.size() || text[pos] != f) break;
      ++pos;
    }
  }
  return converted;
}

}  // namespace

bool parseLevel(std::string_view text, TimeControl& control) {
  // Reset first, so a level with no third number plays without increment.
  control.incrementSeconds = 0;
  int minutes = 0;
  if (text.find(':') != std::string_view::npos) {
    int* fields[] = {&control.movesPerControl, &minutes, &control.baseSeconds, &control.incrementSeconds};
    // For "40 5:30 2" all four fields are read and 4 is returned; fewer than 3 means the seconds
    // after the colon were missing. Here the base becomes 30 + 5 * 60 = 330 seconds.
    if (scanIntegers(text, "% %:% %", fields) <= 2) return false;
    control.baseSeconds = saturate(int64_t(control.baseSeconds) + int64_t(minutes) * 60);
    return true;
  }
  int* fields[] = {&control.movesPerControl, &minutes, &control.incrementSeconds};
  // "40 5" reads two fields and is accepted with no increment; "40" alone is refused.
  if (scanIntegers(text, "% % %", fields) <= 1) return false;
  control.baseSeconds = saturate(int64_t(minutes) * 60);
  return true;
}

void setClock(std::string_view text, int& clock) {
  // Hundredths to tenths, truncating: 12345 becomes 1234. A value of 0 keeps the old clock.
  if (int v = readInt(text)) clock = v / 10;
}

TimeBudget computeTimeBudget(bool analyzeMode, const TimeControl& c, int halfMoveIndex) {
  if (analyzeMode) return {ANALYSIS_TENTHS, ANALYSIS_TENTHS};
  const int64_t own = c.ownClock, increment = int64_t(c.incrementSeconds) * 10;
  if (c.movesPerControl > 0) {
    // This is the moves still to play in the current control, from 1 to movesPerControl. For
    // example, 40 per control at half-move 30 is 15 moves made, so 25 are left.
    const int64_t movesLeft = c.movesPerControl - (halfMoveIndex / 2) % c.movesPerControl;
    // Two seconds (20 tenths) are kept back and the rest is shared over the moves left. With a
    // clock of 3000 that gives 2980 / 25 = 119.
    const int64_t per = std::max<int64_t>(1, (own - 20) / movesLeft);
    // This is twice the control's average per move: a 300 s base over 40 moves gives 150. The
    // target is min(150, 119) = 119.
    const int64_t average = (int64_t(c.baseSeconds) * 10 / c.movesPerControl) * 2;
    const int target = saturate(std::max<int64_t>(1, std::min(average, per)));
    // The maximum is half as much again (119 + 59 = 178), except on the last move before the
    // control, where the target is the limit.
    return {target, movesLeft > 1 ? saturate(int64_t(target) + target / 2) : target};
  }
  // Sudden death of at most 7 minutes without increment uses 1/40 of the clock: 1200 tenths gives
  // 30, with a maximum of 45.
  if (c.incrementSeconds == 0 && c.baseSeconds <= 420) {
    const int t = saturate(std::max<int64_t>(1, own / 40));
    return {t, t > 1 ? t + t / 2 : t};
  }
  const int64_t reserve = c.incrementSeconds > 0 ? 100 : 0;
  const int64_t available = own - reserve;
  // With a 2 s increment and a clock of 3000: 100 is kept back, 2900 / 40 = 72, plus 20 makes 92,
  // and the maximum is 138.
  int64_t target = std::max<int64_t>(1, available / 40) + increment;
  int64_t max = target + target / 2;
  // When even the maximum would reach what is available, both are cut to it, and never below 1.
  if (max >= available) target = max = std::max<int64_t>(1, available);
  // At or under the reserve, only the increment is spent, when the clock still holds more than it.
  if (own <= reserve && increment < own) target = max = std::max<int64_t>(1, increment);
  return {saturate(target), saturate(max)};
}

MoveTimes uciClockBudget(int64_t ownMs, int64_t incrementMs, int movesToGo, int64_t overheadMs) {
  // A negative overhead counts as none, and the time available never goes below 0.
  const int64_t available = std::max<int64_t>(0, ownMs - std::max<int64_t>(0, overheadMs));
  const int64_t moves = movesToGo > 0 ? movesToGo : DEFAULT_MOVES_TO_GO;
  // With 60000 ms, a 1000 ms increment and a 30 ms overhead over 40 moves: 59970 / 40 + 1000 =
  // 2499 soft, and hard is min(3748, 59970) = 3748.
  const int64_t soft = available / moves + std::max<int64_t>(0, incrementMs);
  // The increment arrives only after the move: the clock holds no more than `available` now.
  const int64_t hard = std::min(moves > 1 ? soft + soft / 2 : soft, available);
  // Soft never exceeds hard, and both are at least 1 ms, even on an empty clock.
  return {std::max<int64_t>(1, std::min(soft, hard)), std::max<int64_t>(1, hard)};
}

}  // namespace tarvelo
