#include "search/ordering.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "board/search_board.h"

namespace tarvelo {

OrderingTables orderingTables;

namespace {

// History values are shifted so that they stay below 32768, beneath every special value.
int historyShiftFor(uint32_t historyMax) { return std::max(0, int(std::bit_width(historyMax)) - 15); }

// A square that a pawn of Us's opponent attacks.
template <Color Us>
inline bool enemyPawnAttacks(int square) {
  return pawnAttacks(Us, square) & searchBoard.pawns[~Us];
}

constexpr int PAWN_VALUE_LIMIT = 512;

}  // namespace

template <Color Us>
void orderMoves(ScoredMove* list, Move hashMove, Move previousMove, int ply) {
  assert(ply >= 0 && ply < KILLER_PLIES);
  const Move counter = previousMove ? orderingTables.counterMove[Us][previousMove & 0xFFF] : 0;
  const uint32_t killers = orderingTables.killers[Us][ply];
  const uint32_t* history = orderingTables.historyScores[Us];
  const int shift = historyShiftFor(orderingTables.historyMax[Us]);
  const int32_t* squarePiece = searchBoard.squarePiece;
  const int32_t* value = searchBoard.pieceValue;

  for (ScoredMove* w = list; *w; ++w) {
    const Move m = moveOf(*w);
    const int to = moveTo(m);
    const int moverValue = value[squarePiece[moveFrom(m)]];
    uint32_t order;
    if (m == hashMove) {
      order = ORDER_HASH_MOVE;
    } else if (isPromotion(m)) {
      order = ORDER_PROMOTION_BASE - (m >> 12 & 7);
    } else if (squarePiece[to] == EMPTY) {
      if (moverValue > PAWN_VALUE_LIMIT && enemyPawnAttacks<Us>(to))
        order = 0;
      else if (m == counter)
        order = ORDER_COUNTER_MOVE;
      else if (m == moveOf(killers))
        order = ORDER_KILLER;
      else if (m == killers >> 16)
        order = ORDER_OLD_KILLER;
      else
        order = history[m & 0xFFF] >> shift;
    } else {
      const int gain = (value[squarePiece[to]] - moverValue) / PAWN_VALUE;
      order = gain < 0 && enemyPawnAttacks<Us>(to) ? 0 : uint32_t(int(ORDER_CAPTURE_BASE) + gain);
    }
    *w = m | order << 16;
  }
}

template <Color Us>
void recordBestMove(Move move, int depthPlies) {
  uint32_t& entry = orderingTables.historyScores[Us][move & 0xFFF];
  entry += uint32_t(depthPlies * depthPlies);
  orderingTables.historyMax[Us] = std::max(orderingTables.historyMax[Us], entry);
}

template <Color Us>
void recordCutoff(Move move, int depthPlies, Move previousMove, int ply) {
  assert(ply >= 0 && ply < KILLER_PLIES);
  recordBestMove<Us>(move, depthPlies);
  orderingTables.counterMove[Us][previousMove & 0xFFF] = uint16_t(move);
  uint32_t& killers = orderingTables.killers[Us][ply];
  killers = killers << 16 | moveOf(move);
}

template void orderMoves<WHITE>(ScoredMove*, uint32_t, uint32_t, int);
template void orderMoves<BLACK>(ScoredMove*, uint32_t, uint32_t, int);
template void recordCutoff<WHITE>(uint32_t, int, uint32_t, int);
template void recordCutoff<BLACK>(uint32_t, int, uint32_t, int);
template void recordBestMove<WHITE>(uint32_t, int);
template void recordBestMove<BLACK>(uint32_t, int);

void ageHistory() {
  for (int c = 0; c < 2; ++c) {
    orderingTables.historyMax[c] >>= 8;
    for (uint32_t& h : orderingTables.historyScores[c]) h >>= 8;
  }
}

void clearCounterMoves() { std::memset(orderingTables.counterMove, 0, sizeof orderingTables.counterMove); }

void clearKillers() { std::memset(orderingTables.killers, 0, sizeof orderingTables.killers); }

void clearOrderingTables() { std::memset(&orderingTables, 0, sizeof orderingTables); }

}  // namespace tarvelo
