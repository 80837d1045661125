// The value of a position for its side to move, and its byte in a table file.
#pragma once

#include <cstdint>
#include <optional>

namespace tarvelo::tablegen {

struct Outcome {
  enum Result : int8_t { LOST = -1, DRAWN = 0, WON = 1 } result = DRAWN;
  int plies = 0;  // odd when won, even when lost (0 = checkmated)

  int moves() const { return result == WON ? (plies + 1) / 2 : plies / 2; }
};

// File bytes: mate in N moves 127 - N, mated in N moves N - 126, draw 0, no position 127.
constexpr int8_t NO_POSITION = 127;
constexpr int MAX_WIN_MOVES = 126;
int8_t encodeOutcome(const Outcome& outcome);
std::optional<Outcome> decodeTableByte(int8_t byte);  // none for 127 and the bytes never written

// The value for the side that made a move, given the value after it for the opponent.
Outcome beforeMove(const Outcome& after);
// The better of two values for the same side: quicker wins, then draws, then slower losses.
bool better(const Outcome& a, const Outcome& b);

}  // namespace tarvelo::tablegen
