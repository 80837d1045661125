// Other ways into a game than playing from the start: a position text, the edit mode, position
// files, game files; and the board diagram.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "board/game.h"

namespace tarvelo {

constexpr int SETUP_REJECTED = -2;
constexpr int SETUP_IN_CHECK = 0x8000;  // set up, but the side not to move is in check

// Placement rules giving every man its fixed index. Return the index, or -1.
int placePiece(Board& board, Color color, int kind, int square);
int placePawn(Board& board, Color color, int square);
void clearSquare(Board& board, int square);
void clearBoard(Board& board);
// Rights from the placement: a king on its square with a rook in a corner; a king without any
// right counts as castled on its wing.
void deriveCastleRights(Board& board);
// A king left without any right counts as castled on the wing it stands on.
void markCastledWithoutRights(Board& board, Color color);

// Six-field position text. 0, SETUP_REJECTED (the game is untouched) or SETUP_IN_CHECK.
int setPositionFromText(Game& game, std::string_view text);
// Makes the game start from its board with `side` to move; `lastDoubleStep` is a pawn double step
// that an en-passant capture may answer (0 for none). 0 or SETUP_IN_CHECK.
int finishSetup(Game& game, Color side, Move lastDoubleStep = NO_MOVE);
// Reads edit commands from `in` until "." or the end of input.
void editMode(Game& game, Color side, std::istream& in);
enum class PositionFileResult { LOADED, CANNOT_OPEN, REJECTED };
// A rejected file leaves the game untouched.
PositionFileResult loadPositionFile(Game& game, const std::string& fileName);
// 0, the first non-zero play result, or -10 (cannot open, or a rejected "[FEN" line).
int loadGameFile(Game& game, const std::string& fileName);
// Eight lines of eight characters, rank 8 first: French letters, lower case White.
std::string boardDiagram(const Game& game);

}  // namespace tarvelo
