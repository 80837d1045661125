// Feeds arbitrary bytes to every set-up path: the first byte picks the path, the rest is the
// input. Every accepted set-up must leave a consistent board, and every listed move must play.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "board/game.h"
#include "board/setup.h"
#include "support/invariants.h"

using namespace tarvelo;

namespace {

void check(const Game& game) {
  std::string fault = testing::boardFault(game);
  if (!fault.empty()) {
    std::fprintf(stderr, "board fault: %s\n%s", fault.c_str(), boardDiagram(game).c_str());
    std::abort();
  }
}

// Plays (and takes back) every usable root move, checking the board after each.
void exercise(Game& game) {
  ScoredMove moves[MOVE_LIST_CAPACITY];
  int n = 0;
  for (const ScoredMove* w = game.rootMoves; *w; ++w) moves[n++] = *w;
  for (int i = 0; i < n; ++i) {
    if (!isUsable(moves[i])) continue;
    if (game.playMove(moves[i]) < 0) std::abort();  // a usable listed move is always playable
    check(game);
    if (game.takeBack() != 0) std::abort();
    check(game);
  }
}

std::string tempFile(const std::string& content) {
  static const std::string path = "/tmp/tarvelo_fuzz_" + std::to_string(getpid());
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static Game game;
  game.newGame();
  game.buildStartMoves();
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: setPositionFromText(game, input); break;
    case 1: loadPositionFile(game, tempFile(input)); break;
    case 2: {
      std::istringstream lines(input);
      editMode(game, data[0] & 4 ? BLACK : WHITE, lines);
      break;
    }
    case 3: loadGameFile(game, tempFile(input)); break;
  }
  check(game);
  if (game.gameState == IN_PROGRESS) exercise(game);
  return 0;
}
