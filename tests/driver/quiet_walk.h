// Test helper: a sequence of reversible half-moves that never repeats a position, for reaching
// the fifty-move rule without a threefold repetition on the way.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "board/game.h"
#include "board/notation.h"
#include "board/repetition.h"

namespace tarvelo {

inline std::string boardKey(const Game& g) {
  std::string key(65, ' ');
  for (int sq = 0; sq < 64; ++sq) key[size_t(sq)] = char('A' + g.board.squarePiece[sq]);
  key[64] = char('0' + g.sideToMove);
  return key;
}

// Depth-first: `count` half-moves without captures, pawn moves or castling from `game`'s
// position, ending in a position that `finalOk` accepts.
inline bool quietWalkFrom(const Game& game, int count, std::set<std::string>& seen, std::vector<std::string>& moves,
                          const std::function<bool(const Game&)>& finalOk) {
  if (count == 0) return finalOk(game);
  for (const ScoredMove* w = game.rootMoves; *w; ++w) {
    if (!isUsable(*w) || game.isIrreversible(moveOf(*w))) continue;
    Game next = game;
    const int code = next.playMove(moveOf(*w));
    if ((code != PLAY_OK && code != PLAY_FIFTY_MOVES) || !seen.insert(boardKey(next)).second) continue;
    moves.push_back(formatCoordinateMove(*w));
    if (quietWalkFrom(next, count - 1, seen, moves, finalOk)) return true;
    moves.pop_back();
  }
  return false;
}

// The walk plays on copies of the game, each with its own record of repetitions.
inline std::vector<std::string> quietWalk(const Game& game, int count,
                                          const std::function<bool(const Game&)>& finalOk) {
  std::set<std::string> seen{boardKey(game)};
  std::vector<std::string> moves;
  quietWalkFrom(game, count, seen, moves, finalOk);
  return moves;
}

}  // namespace tarvelo
