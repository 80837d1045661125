#include <gtest/gtest.h>

#include "board/game.h"
#include "board/tables.h"

namespace tarvelo {
namespace {

TEST(Tables, StartPositionKeys) {
  Game game;
  Position pos = game.current;
  game.positionFromGame(pos);
  computeKeys(pos);
  EXPECT_EQ(pos.hashKey, 0x1A03DE3Eu);
  EXPECT_EQ(pos.checkKey64(), 0xC40BCBC3CDE755BFull);
  EXPECT_EQ(pos.pawnHashKey, 0x2794FCE7u);
  EXPECT_EQ(pos.pawnCheckKey64(), 0x86D13A2EABE35A4Eull);
}

}  // namespace
}  // namespace tarvelo
