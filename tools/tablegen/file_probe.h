// A position's value and best move read from table files through the engine's own registry,
// block cache and probe, as `tarvelo-tools tbprobe` reads them.
#pragma once

#include <optional>
#include <string>

#include "board/game.h"
#include "endgame_board.h"
#include "outcome.h"
#include "tablebase/probe.h"

namespace tarvelo::tablegen {

// The men of a game's position with its side to move, when there are at most five.
std::optional<EndgameBoard> endgameBoardOf(const Game& game);

// The value a score of the engine's probe stands for; none for no value.
std::optional<Outcome> outcomeOfProbeScore(int score);

struct TableProbe {
  std::string file;  // the registered file read, empty when no table covers the material
  uint32_t index = 0;
  std::optional<Outcome> outcome;  // none: no table, no file, or no value at that index
};

// The value for the side to move. An en-passant capture open in the position (`epSquare` >= 0),
// which the files do not index, is weighed against their value.
TableProbe probeTables(Tablebases& tables, const EndgameBoard& board, int epSquare);

struct TableMove {
  EndgameMove move;
  Outcome outcome;  // the value for the side that plays it
};

// The move with the best value by the tables (the quickest win, else a draw, else the slowest
// loss); none when no move leads to a position the tables know.
std::optional<TableMove> bestMoveByTables(Tablebases& tables, const EndgameBoard& board, int epSquare);

// Coordinate text of a move, as the engine writes it ("e7e8Q").
std::string moveText(const EndgameBoard& board, const EndgameMove& move);

}  // namespace tarvelo::tablegen
