/*
 * Lays out the fixed pool of principal-variation chains, reads the root line from it and forgets
 * it, and formats scores and thinking lines as text.
 */
#include "search/pv.h"

#include <cstdio>
#include <cstdlib>

#include "board/notation.h"
#include "board/score.h"

namespace tarvelo {

namespace {

void appendMoves(std::string& out, const PvLine& line, int limit) {
  for (int i = 0; i < limit && line[size_t(i)] != 0; ++i) {
    out += formatCoordinateMove(line[size_t(i)]);
    out += ' ';
  }
}

}  // namespace

PvChains::PvChains() {
  int16_t index = 0;
  // Chain p gets PV_PLIES - p consecutive nodes: ply 0 holds indices 0 to 39, ply 1 starts at 40
  // with 39, filling all 820 slots; each chain's last node links to -1.
  for (int ply = 0; ply < PV_PLIES; ++ply) {
    head[size_t(ply)] = index;
    for (int k = 0; k < PV_PLIES - ply; ++k, ++index)
      pool[size_t(index)] = {int16_t(k + 1 < PV_PLIES - ply ? index + 1 : -1), 0};
  }
}

PvLine rootLine(const PvChains& chains) {
  PvLine line{};
  int n = 0;
  // The walk ends at a -1 link, a 0 move, or after 39 moves.
  for (int16_t i = chains.head[0]; i >= 0 && n < PV_MAX_MOVES; i = chains.pool[size_t(i)].next) {
    Move move = chains.pool[size_t(i)].move;
    if (move == 0) break;
    line[size_t(n++)] = move;
  }
  return line;
}

void clearChains(PvChains& chains) {
  // Zeroing the first move of each chain is enough, because readers stop at a 0 move.
  for (int16_t h : chains.head) chains.pool[size_t(h)].move = 0;
}

std::string formatScore(int score) {
  char text[32];
  const int magnitude = std::abs(score);
  const char sign = score > 0 ? '+' : '-';
  if (score == NO_SCORE) return " ";
  if (magnitude == INFINITE_SCORE) {
    std::snprintf(text, sizeof text, "%cINF ", sign);
  } else if (magnitude > MATE_THRESHOLD) {
    std::snprintf(text, sizeof text, "%cMAT%d ", sign, movesToMate(magnitude));
  } else {
    // Scores are in units of a quarter-hundredth of a pawn: 100 prints "+0.25 ".
    std::snprintf(text, sizeof text, "%+4.2f ", double(score) / 400.0);
  }
  return text;
}

std::string thinkingLineText(const ThinkingFigures& figures) {
  // Zero seconds shows as 1; the figure is then printed in hundredths, and the score divided by 4.
  const int seconds = figures.seconds == 0 ? 1 : figures.seconds;
  char text[64];
  std::snprintf(text, sizeof text, "%d %3d %5u %7u ", figures.depth, figures.score / 4, unsigned(seconds * 100),
                unsigned(figures.nodes));
  return text + thinkingLineMoves(figures);
}

std::string thinkingLineMoves(const ThinkingFigures& figures) {
  std::string out;
  appendMoves(out, figures.line, PV_MAX_MOVES);
  return out;
}

}  // namespace tarvelo
