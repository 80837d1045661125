/*
 * Gives each move of a full-width node an ordering value in its high 16 bits and keeps the
 * per-colour tables those values draw on. orderMoves reads the hash move, the counter-move to the
 * previous move, the two killers of the ply and the history score. recordCutoff and recordBestMove
 * feed those tables after a node, and ageHistory and the clear functions reset them between
 * searches. History values are shifted down by the largest history entry so they stay beneath the
 * special values.
 */
#include "search/ordering.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "board/search_board.h"

namespace tarvelo {

namespace {

// History values are shifted so that they stay below 32768, beneath every special value.
int historyShiftFor(uint32_t historyMax) { return std::max(0, int(std::bit_width(historyMax)) - 15); }

// A square that a pawn of Us's opponent attacks.
template <Color Us>
inline bool enemyPawnAttacks(const SearchBoard& board, int square) {
  return pawnAttacks(Us, square) & board.pawns[~Us];
}

// Movers valued above this lose their quiet-move order on a square an enemy pawn attacks; movers
// at or below it keep theirs.
constexpr int PAWN_VALUE_LIMIT = 512;

}  // namespace

template <Color Us>
void OrderingTables::orderMoves(const SearchBoard& board, ScoredMove* list, Move hashMove, Move previousMove,
                                int ply) const {
  assert(ply >= 0 && ply < KILLER_PLIES);
  // A previous move of 0 means none, so no counter-move can match.
  const Move counter = previousMove ? counterMove[Us][previousMove & 0xFFF] : 0;
  const uint32_t nodeKillers = killers[Us][ply];
  const uint32_t* history = historyScores[Us];
  // With historyMax 100000, bit_width is 17 and the shift 2, so the largest entry orders at 25000;
  // any maximum below 32768 gives shift 0.
  const int shift = historyShiftFor(historyMax[Us]);
  const int32_t* squarePiece = board.squarePiece;
  const int32_t* value = board.pieceValue;

  for (ScoredMove* w = list; *w; ++w) {
    const Move m = moveOf(*w);
    const int to = moveTo(m);
    const int moverValue = value[squarePiece[moveFrom(m)]];
    uint32_t order;
    // The hash move ranks first whatever kind of move it is.
    if (m == hashMove) {
      order = ORDER_HASH_MOVE;
    } else if (isPromotion(m)) {
      // The kind field runs 4 to 7, giving 0xFFF6 down to 0xFFF3, so a lower kind orders first.
      order = ORDER_PROMOTION_BASE - (m >> 12 & 7);
    } else if (squarePiece[to] == EMPTY) {
      if (moverValue > PAWN_VALUE_LIMIT && enemyPawnAttacks<Us>(board, to))
        order = 0;
      else if (m == counter)
        order = ORDER_COUNTER_MOVE;
      else if (m == moveOf(nodeKillers))
        order = ORDER_KILLER;
      else if (m == nodeKillers >> 16)
        order = ORDER_OLD_KILLER;
      else
        order = history[m & 0xFFF] >> shift;
    } else {
      // The division truncates toward zero, so a capture losing less than one pawn of value gets
      // gain 0 and is not treated as losing.
      const int gain = (value[squarePiece[to]] - moverValue) / PAWN_VALUE;
      order = gain < 0 && enemyPawnAttacks<Us>(board, to) ? 0 : uint32_t(int(ORDER_CAPTURE_BASE) + gain);
    }
    *w = m | order << 16;
  }
}

template <Color Us>
void OrderingTables::recordBestMove(Move move, int depthPlies) {
  uint32_t& entry = historyScores[Us][move & 0xFFF];
  // Deeper results weigh more: a move at depth 6 adds 36.
  entry += uint32_t(depthPlies * depthPlies);
  historyMax[Us] = std::max(historyMax[Us], entry);
}

template <Color Us>
void OrderingTables::recordCutoff(Move move, int depthPlies, Move previousMove, int ply) {
  assert(ply >= 0 && ply < KILLER_PLIES);
  recordBestMove<Us>(move, depthPlies);
  // Overwrites whatever counter-move that previous move had.
  counterMove[Us][previousMove & 0xFFF] = uint16_t(move);
  uint32_t& nodeKillers = killers[Us][ply];
  // The former newest killer moves to bits 16-31 and the older one falls off the 32-bit word;
  // recording the same move twice fills both halves with it.
  nodeKillers = nodeKillers << 16 | moveOf(move);
}

// The templates are defined here, so both colours are instantiated explicitly for callers in other
// files.
template void OrderingTables::orderMoves<WHITE>(const SearchBoard&, ScoredMove*, uint32_t, uint32_t, int) const;
template void OrderingTables::orderMoves<BLACK>(const SearchBoard&, ScoredMove*, uint32_t, uint32_t, int) const;
template void OrderingTables::recordCutoff<WHITE>(uint32_t, int, uint32_t, int);
template void OrderingTables::recordCutoff<BLACK>(uint32_t, int, uint32_t, int);
template void OrderingTables::recordBestMove<WHITE>(uint32_t, int);
template void OrderingTables::recordBestMove<BLACK>(uint32_t, int);

void OrderingTables::ageHistory() {
  for (int c = 0; c < 2; ++c) {
    // The maximum is divided with the entries so the shift in orderMoves stays matched to them.
    historyMax[c] >>= 8;
    for (uint32_t& h : historyScores[c]) h >>= 8;
  }
}

void OrderingTables::clearCounterMoves() { std::memset(counterMove, 0, sizeof counterMove); }

void OrderingTables::clearKillers() { std::memset(killers, 0, sizeof killers); }

// Assigning a value-initialized object zeroes every array through the default member initializers.
void OrderingTables::clear() { *this = OrderingTables{}; }

}  // namespace tarvelo
