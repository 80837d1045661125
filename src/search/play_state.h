// What the thinking side keeps between its moves in the game it plays, beside the game's record:
// the reply it expects and what pondering found against it, and how the book has served.
#pragma once

#include "board/score.h"
#include "board/types.h"
#include "book/book_probe.h"

namespace tarvelo {

struct PonderRecord {
  Move expectedReply = 0;  // the opponent's move the last search expects
  Move answer = 0;         // the best answer pondering found to it (0: none yet)
  int tenths = 0;          // how long that pondering took
  int depth = 0;           // the last iteration it completed
  int score = -INFINITE_SCORE;
};

struct PlayState {
  PonderRecord ponder;
  BookUse book;
};

}  // namespace tarvelo
