/*
 * Turns one blank-separated token of an input line into a move and an optional mark, read for the
 * game's side to move. Coordinate text goes to parseCoordinateMove, and anything else goes to
 * parseSanMove together with the game's root moves.
 */
#include "book/builder/move_tokens.h"

#include <algorithm>

#include "board/notation.h"

namespace tarvelo {

namespace {

constexpr size_t ALGEBRAIC_TOKEN_LENGTH = 15;

bool isFileLetter(char c) { return (c >= 'a' && c <= 'h') || (c >= 'A' && c <= 'H'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isCoordinateToken(std::string_view token) {
  return token.size() >= 4 && isFileLetter(token[0]) && isDigit(token[1]) && isFileLetter(token[2]) &&
         isDigit(token[3]);
}

}  // namespace

BookToken parseBookMove(std::string_view line, size_t pos, const Game& game) {
  pos = std::min(line.find_first_not_of(" \t", pos), line.size());
  BookToken token;
  token.end = std::min(line.find_first_of(" \t", pos), line.size());
  // When no token is left, the result is NO_MOVE with end at the line's end, which ends the
  // builder's loop over a line.
  if (pos == line.size()) return token;
  const std::string_view text = line.substr(pos, token.end - pos);

  size_t markFrom = 0;
  if (isCoordinateToken(text)) {
    token.move = parseCoordinateMove(text, game.sideToMove);
  } else {
    // Algebraic text is cut to 15 characters, and a mark counts only past that cut; e.g. "Nf3!"
    // carries no mark, while "e2e4!" carries '!'.
    markFrom = std::min(text.size(), ALGEBRAIC_TOKEN_LENGTH);
    token.move = parseSanMove(text.substr(0, markFrom), game.sideToMove, game.rootMoves, game.current);
  }
  const size_t markAt = text.find_last_of("?!:,");
  if (markAt != std::string_view::npos && markAt >= markFrom) token.mark = text[markAt];
  return token;
}

}  // namespace tarvelo
