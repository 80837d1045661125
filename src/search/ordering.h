// Ordering values for the moves of a full-width node, and the tables that remember good quiet
// moves across nodes and searches: history, killers and counter-moves, one set per colour.
#pragma once

#include <cassert>
#include <cstdint>

#include "board/search_board.h"
#include "board/types.h"

namespace tarvelo {

constexpr int KILLER_PLIES = 40;

// Ordering values (high 16 bits, compared unsigned, larger first).
constexpr uint32_t ORDER_HASH_MOVE = 0xFFFF;
constexpr uint32_t ORDER_CAPTURE_BASE = 0xFFF0;
constexpr uint32_t ORDER_PROMOTION_BASE = 0xFFFA;  // minus the move's kind field 4-7
constexpr uint32_t ORDER_COUNTER_MOVE = 0xFFE7;
constexpr uint32_t ORDER_KILLER = 0xFFE5;
constexpr uint32_t ORDER_OLD_KILLER = 0xFFE4;

// Kept by each search thread for the whole run.
struct OrderingTables {
  // Scores every entry of the 0-terminated `list` of moves for Us (read from `board`): hash
  // move, captures by gain, promotions, counter-move, killers, then history; pieces moving onto
  // a square an enemy pawn attacks, and losing captures there, get 0.
  template <Color Us>
  void orderMoves(const SearchBoard& board, ScoredMove* list, Move hashMove, Move previousMove, int ply) const;

  // A move of Us that caused a beta cutoff at `depthPlies` in a node at `ply`, entered by
  // `previousMove`.
  template <Color Us>
  void recordCutoff(Move move, int depthPlies, Move previousMove, int ply);
  // The best move of a node with an exact result: history only.
  template <Color Us>
  void recordBestMove(Move move, int depthPlies);

  // Start of a fresh search: history divided by 256, killers and counter-moves forgotten.
  void ageHistory();
  void clearCounterMoves();
  void clearKillers();
  // Everything to zero (a full reset for reproducible searches).
  void clear();

  uint32_t historyScores[2][4096] = {};    // indexed by Move & 0xFFF
  uint32_t historyMax[2] = {};             // only raised, or divided by aging
  uint16_t counterMove[2][4096] = {};      // indexed by the opponent's previous move & 0xFFF
  uint32_t killers[2][KILLER_PLIES] = {};  // newest killer in bits 0-15, the previous one above
};

}  // namespace tarvelo
