// Move text in and out: coordinate notation (protocol, files, thinking lines) and standard
// algebraic notation (game log out, book builder in).
#pragma once

#include <string>
#include <string_view>

#include "board/position.h"

namespace tarvelo {

// Piece letters of the output, indexed by kind: French until English is selected.
extern const char* pieceLetters;
void selectEnglishLetters();

void toUpperAscii(std::string& text);

// Returns the move, or 0 when the text is not a move. Only castling depends on the side.
Move parseCoordinateMove(std::string_view text, Color side);
// Four square characters, plus the promotion letter in upper case.
std::string formatCoordinateMove(Move move);

// 'K' 0, 'Q' 1, 'R' 2, 'B' 3, 'N' 4, anything else -1.
int pieceKindFromLetter(char letter);

// Looks the text up in `list` (generated for `pos`, the side to move being `side`); 0 when it
// matches no move or several.
Move parseSanMove(std::string_view text, Color side, const ScoredMove* list, const Position& pos);
// Appends the move's algebraic text and one blank to `out`; appends nothing when the move is
// not in the list. `pos` is the position before the move.
void formatSanMove(std::string& out, Move move, const ScoredMove* list, const Position& pos);

}  // namespace tarvelo
