// Book learning: when a game's result arrives, the moves the engine played from the book's
// positions are credited with it, so that winning moves are chosen more often.
#pragma once

#include <string>

#include <cstdio>
#include <string_view>

#include "board/game.h"
#include "book/book_file.h"

namespace tarvelo {

// Results from the engine's point of view, as points added to a slot.
constexpr int LEARN_LOSS = 0, LEARN_DRAW = 1, LEARN_WIN = 2;

// Adds one game with `result` to a slot; each field stops at its ceiling.
void creditSlot(BookSlot& slot, int result);

// Credits `move` in the record of `key` in `book` (open for update). Nothing is created: a key or
// move the book does not hold changes nothing. True when a slot was credited.
bool updateBookSlot(std::FILE* book, std::string_view key, Move move, int result);

// Replays the game from the initial position and credits each of the engine's own moves up to
// `lastBookPly`, the last one the book supplied (-1: none). A game that began from a set-up
// position teaches nothing, and the replay stops at the first move that is not legal where it is
// replayed. The book is the one in `bookDirectory` (empty: the working directory).
void learnFromResult(const Game& game, int lastBookPly, int result, Color engineSide,
                     const std::string& bookDirectory = {});

}  // namespace tarvelo
