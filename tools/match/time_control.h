// The limits a match gives each move: a chess clock (moves per period, or the whole game, with an
// increment) and the clock of each side during a game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelo::match {

struct TimeControl {
  int moves = 0;  // moves per period, repeating; 0: the base time is for the whole game
  int64_t baseMs = 0;
  int64_t incrementMs = 0;
};

// "[moves/]time[+increment]": "40/10" (40 moves in 10 s, repeating), "10+0.1" (10 s, 0.1 s a move
// added), "5" (5 s for the game). Times in seconds, with up to three decimals, or as
// minutes:seconds. Nothing for any other text.
std::optional<TimeControl> parseTimeControl(std::string_view text);

// The control as a PGN TimeControl tag writes it: "40/10", "10+0.1", "5".
std::string timeControlTag(const TimeControl& control);

// One side's clock: the time left, and the moves left in the period.
class GameClock {
 public:
  explicit GameClock(const TimeControl& control) : control(control), leftMs(control.baseMs) {}

  int64_t remainingMs() const { return leftMs; }
  // Moves to play before the next period's time is added; 0 for a control without periods.
  int movesToGo() const { return control.moves > 0 ? control.moves - movesInPeriod : 0; }

  // Charges a move that took `elapsedMs` and credits the increment (and the next period's time
  // when the period is complete). False when the time left fell below -marginMs: a forfeit.
  bool charge(int64_t elapsedMs, int64_t marginMs);

 private:
  TimeControl control;
  int64_t leftMs;
  int movesInPeriod = 0;
};

}  // namespace tarvelo::match
