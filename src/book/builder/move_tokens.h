// Move tokens of the builder's input: coordinate moves (which may carry a mark) and algebraic
// moves, read for the game's side to move.
#pragma once

#include <cstddef>
#include <string_view>

#include "board/game.h"

namespace tarvelo {

// Marks that steer how a move enters the book.
constexpr char MARK_NONE = 0;
constexpr char MARK_ONLY_MOVE = '!';  // the move fills all five slots
constexpr char MARK_REMOVE = '?';     // the move is taken out of its record
constexpr char MARK_SKIP = ',';       // the move is played but not stored
constexpr char MARK_PLAIN = ':';      // stored like an unmarked move

struct BookToken {
  Move move = NO_MOVE;  // 0 when no move could be read
  char mark = MARK_NONE;
  size_t end = 0;  // offset just behind the token
};

// Reads the move token that starts at or after `pos` (blanks and tabs skipped). A token of four
// characters file, digit, file, digit is coordinate text; anything else is read as algebraic
// notation from its first 15 characters. The mark is the last of "?!:," in what the parser did
// not read of the token.
BookToken parseBookMove(std::string_view line, size_t pos, const Game& game);

}  // namespace tarvelo
