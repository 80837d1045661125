/*
 * Applies the game's pending change flags to the engine, then clears them so each change is acted
 * on once.
 */
#include "search/game_changes.h"

#include "hash/transposition.h"
#include "search/pv.h"

namespace tarvelo {

namespace {

// A take-back to within the first twenty half-moves lets the book be asked again.
constexpr int BOOK_REOPENS_BELOW_PLY = 19;

}  // namespace

void followGameChanges(Engine& engine, Game& game) {
  const uint8_t changes = game.changesToFollow;
  PlayState& play = engine.play;
  // Only a restart empties the table, and only when one is allocated.
  if ((changes & GAME_RESTARTED) && engine.table.slots) engine.table.clear();
  if (changes & GAME_STARTED) {
    play.ponder.expectedReply = 0;
    play.book = BookUse{};
  }
  if (changes & POSITION_SET_UP) {
    engine.control.setExpectedLine(PvLine{});
    play.ponder.expectedReply = play.ponder.answer = 0;
    play.book = BookUse{};
  }
  if (changes & MOVE_TAKEN_BACK) {
    // The next search then runs at generation 1, so entries stamped with any generation but 0 or 1
    // yield only their moves.
    engine.table.generation = 0;
    play.ponder.expectedReply = 0;
    if (game.halfMoveIndex <= BOOK_REOPENS_BELOW_PLY) play.book.missBudget = BOOK_MISS_BUDGET;
  }
  game.changesToFollow = 0;
}

}  // namespace tarvelo
