#include "search/game_changes.h"

#include "hash/transposition.h"
#include "search/pv.h"

namespace tarvelo {

void followGameChanges(TranspositionTable& table, Game& game) {
  if ((game.changesToFollow & GAME_RESTARTED) && table.slots) table.clear();
  if (game.changesToFollow & POSITION_SET_UP) setExpectedLine(PvLine{});
  if (game.changesToFollow & MOVE_TAKEN_BACK) table.generation = 0;
  game.changesToFollow = 0;
}

}  // namespace tarvelo
