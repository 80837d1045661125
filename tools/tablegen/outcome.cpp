/*
 * Converts values to and from file bytes and compares them. A mate in N moves becomes 127 - N (126
 * for a win in one ply) and a loss becomes N - 126 (-126 when checkmated). decodeTableByte
 * reverses this, recovering plies as 2N - 1 or 2N.
 */
#include "outcome.h"

namespace tarvelo::tablegen {

int8_t encodeOutcome(const Outcome& outcome) {
  switch (outcome.result) {
    case Outcome::WON: return int8_t(127 - outcome.moves());
    case Outcome::LOST: return int8_t(outcome.moves() - 126);
    default: return 0;
  }
}

std::optional<Outcome> decodeTableByte(int8_t byte) {
  if (byte == 0) return Outcome{};
  if (byte >= 1 && byte <= MAX_WIN_MOVES) return Outcome{Outcome::WON, 2 * (127 - byte) - 1};
  if (byte >= -126 && byte <= -1) return Outcome{Outcome::LOST, 2 * (byte + 126)};
  return std::nullopt;
}

Outcome beforeMove(const Outcome& after) {
  if (after.result == Outcome::DRAWN) return Outcome{};
  return Outcome{after.result == Outcome::LOST ? Outcome::WON : Outcome::LOST, after.plies + 1};
}

bool better(const Outcome& a, const Outcome& b) {
  // Relies on the enum order LOST < DRAWN < WON.
  if (a.result != b.result) return a.result > b.result;
  if (a.result == Outcome::WON) return a.plies < b.plies;
  if (a.result == Outcome::LOST) return a.plies > b.plies;
  return false;
}

}  // namespace tarvelo::tablegen
