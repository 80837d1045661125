// The clock settings the interface sends ("level", "time", "otim") and the thinking-time budget
// computed from them before every search.
#pragma once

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

// The text after "LEVEL": "moves minutes increment" or "moves minutes:seconds increment".
// Returns false when too few numbers were read; the fields read before that keep their values.
bool parseLevel(std::string_view text, TimeControl& control);

// The text after "TIME"/"OTIM" in hundredths of a second; 0 leaves the clock as it was.
void setClock(std::string_view text, int& clock);

}  // namespace tarvelo
