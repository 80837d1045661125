// The UCI "go" command: what it asks for, and the limits of the search that answers it, on the
// engine's own time budget.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/types.h"
#include "search/limits.h"

namespace tarvelo {

// Times in milliseconds; -1 = not given.
struct GoRequest {
  int whiteTime = -1, blackTime = -1;
  int whiteIncrement = 0, blackIncrement = 0;
  int movesToGo = 0;  // 0 = the rest of the game
  int moveTime = -1;
  int depth = -1, mate = -1, nodes = -1;
  bool infinite = false, ponder = false;
  std::vector<Move> searchMoves;  // empty: every move
};

// Reads the words after "go". Returns what is wrong with them (an unknown word, a missing or
// malformed number), or an empty text when the request is good.
std::string parseGo(const std::vector<std::string_view>& words, GoRequest& request);

// What the engine's UCI options add to every "go".
struct GoSettings {
  int moveOverheadMs = 30;  // kept back from every clock
  bool analyseMode = false;  // every search is an analysis
  int multiPv = 1;
};

// The clock of the side to move gives the time by the UCI budget in milliseconds, less the move
// overhead; a move time is the time to take; without either the search runs until stopped or
// until a depth, node or mate limit ends it. "infinite" and analyse mode make it an analysis,
// "ponder" a search of the opponent's time: neither consults the book.
SearchLimits searchLimits(const GoRequest& request, Color sideToMove, const GoSettings& settings = {});

}  // namespace tarvelo
