// Make-move of the game side: plays a move on a copy of a position, rejects it when it leaves the
// mover's king attacked, and generates the other side's moves with every illegal one marked. It
// works through the search board's make-move, generator and legality judge, on a board of its own.
#pragma once

#include "board/position.h"

namespace tarvelo {

// Plays `move` (a move of `Us`) on `pos` and, with a list, generates the other side's replies.
// Without a list this is only a legality test and `pos` is left alone; move 0 then asks whether
// `Us` is in check now (result 0x8000 when it is). With a list the result is the move, the move
// with bit 15 set (illegal, nothing written), RESULT_MATE, RESULT_STALEMATE or RESULT_DEAD_DRAW.
// `previousMove` stands in for the move just played when `move` is 0: it lets a set-up or a
// take-back regenerate an en-passant capture. `legalCount`, when given, receives the number of
// legal words generated.
template <Color Us>
uint32_t makeMove(ScoredMove* list, Move move, bool capturesOnly, Position& pos, Move previousMove = 0,
                  int* legalCount = nullptr);

// makeMove with a list, writing the position after the move into `next` (another record) instead
// of replacing `pos`: one copy less for a caller that keeps the position before the move anyway.
// After an illegal move `next` holds no meaningful position.
template <Color Us>
uint32_t makeMoveInto(const Position& pos, Position& next, ScoredMove* list, Move move, bool capturesOnly,
                      Move previousMove = 0, int* legalCount = nullptr);

inline uint32_t makeWhiteMove(ScoredMove* list, Move move, bool capturesOnly, Position& pos) {
  return makeMove<WHITE>(list, move, capturesOnly, pos);
}
inline uint32_t makeBlackMove(ScoredMove* list, Move move, bool capturesOnly, Position& pos) {
  return makeMove<BLACK>(list, move, capturesOnly, pos);
}

// Dispatch on a run-time colour.
uint32_t makeMoveFor(Color us, ScoredMove* list, Move move, bool capturesOnly, Position& pos, Move previousMove = 0,
                     int* legalCount = nullptr);

// Neither side can mate: bare kings, one minor piece, or one bishop each on same-coloured squares.
bool insufficientMaterial(const Position& pos);

}  // namespace tarvelo
