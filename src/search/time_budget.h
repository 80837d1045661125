// How long one move may take, from the clock an interface gives: the xboard clock ("level",
// "time", "otim") by its rules in tenths of a second, or a UCI clock in milliseconds. Both give
// the soft and hard limits the time manager keeps.
#pragma once

#include <cstdint>

namespace tarvelo {

// The xboard clock settings.
struct TimeControl {
  int movesPerControl = 6;  // 0 = the whole game
  int baseSeconds = 60;
  int incrementSeconds = 0;
  int ownClock = 0;  // tenths of a second
  int opponentClock = 0;
};

struct MoveTimes {
  int64_t softMs, hardMs;
};

// By the xboard clock before the move after half-move `halfMoveIndex`, computed in tenths of a
// second as the protocol's engines always have; thirty days each in analysis.
MoveTimes xboardMoveTimes(bool analyzeMode, const TimeControl& control, int halfMoveIndex);

// By a UCI clock: `ownMs` left on the clock, `incrementMs` added after each move, `movesToGo`
// moves to the next control (0 = the rest of the game), and `overheadMs` kept back for the
// interface and the pipes. A share of the time left plus the increment, at most half as much
// again when the best move is in doubt, and never more than the clock holds beyond the overhead;
// at least 1 ms.
constexpr int DEFAULT_MOVES_TO_GO = 40;
MoveTimes uciMoveTimes(int64_t ownMs, int64_t incrementMs, int movesToGo, int64_t overheadMs);

}  // namespace tarvelo
