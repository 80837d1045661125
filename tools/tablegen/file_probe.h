// Reading a position's value straight from plain table files, as `tarvelo-tools tbprobe` does.
#pragma once

#include <optional>
#include <string>

#include "board/game.h"
#include "endgame_board.h"
#include "outcome.h"

namespace tarvelo::tablegen {

// The men of a game's position with its side to move, when there are at most five.
std::optional<EndgameBoard> endgameBoardOf(const Game& game);

struct FileProbe {
  std::string file;  // the file read, empty when no table covers the material
  uint32_t index = 0;
  std::optional<Outcome> outcome;  // none: no table, no file, or no value at that index
};

// The value for the side to move from the files in `directory`. An en-passant capture open in
// the position (`epSquare` >= 0), which the files do not index, is weighed against their value.
FileProbe probeTableFiles(const std::string& directory, const EndgameBoard& board, int epSquare);

}  // namespace tarvelo::tablegen
