#include "search/game_changes.h"

#include "hash/transposition.h"
#include "search/pv.h"

namespace tarvelo {

void followGameChanges(Game& game) {
  if ((game.changesToFollow & GAME_RESTARTED) && MainTable.slots) clearTable();
  if (game.changesToFollow & POSITION_SET_UP) setExpectedLine(PvLine{});
  if (game.changesToFollow & MOVE_TAKEN_BACK) MainTable.generation = 0;
  game.changesToFollow = 0;
}

}  // namespace tarvelo
