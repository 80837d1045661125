// The clock settings the interface sends ("level", "time", "otim") and the thinking-time budget
// computed from them before every search.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvelo {

struct TimeControl {
  int movesPerControl = 6;  // 0 = the whole game
  int baseSeconds = 60;
  int incrementSeconds = 0;
  int ownClock = 0;  // tenths of a second
  int opponentClock = 0;
};

struct TimeBudget {
  int targetTime;  // tenths of a second
  int maxTime;
};

constexpr int ANALYSIS_TENTHS = 25920000;  // 30 days

TimeBudget computeTimeBudget(bool analyzeMode, const TimeControl& control, int halfMoveIndex);

// The time of one move by a UCI clock, in milliseconds: `ownMs` left on the clock, `incrementMs`
// added after each move, `movesToGo` moves to the next control (0 = the rest of the game), and
// `overheadMs` kept back for the interface and the pipes. A share of the time left plus the
// increment, at most half as much again when the best move is in doubt, and never more than the
// clock holds beyond the overhead; at least 1 ms.
struct MoveTimes {
  int64_t softMs, hardMs;
};
constexpr int DEFAULT_MOVES_TO_GO = 40;
MoveTimes uciClockBudget(int64_t ownMs, int64_t incrementMs, int movesToGo, int64_t overheadMs);

// The text after "LEVEL": "moves minutes increment" or "moves minutes:seconds increment".
// Returns false when too few numbers were read; the fields read before that keep their values.
bool parseLevel(std::string_view text, TimeControl& control);

// The text after "TIME"/"OTIM" in hundredths of a second; 0 leaves the clock as it was.
void setClock(std::string_view text, int& clock);

}  // namespace tarvelo
