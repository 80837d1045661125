// How the companion program shows scores and thinking lines: centipawns, or "mate N" (negative
// when the side to move is mated).
#pragma once

#include <string>

#include "board/score.h"
#include "driver/output.h"
#include "search/pv.h"
#include "search/root.h"

namespace tarvelo::tools {

inline std::string scoreText(int score) {
  if (!isMateScore(score)) return std::to_string(score / 4);
  const int moves = movesToMate(score);
  return "mate " + std::to_string(score > 0 ? moves : -moves);
}

// "<depth> <score> <hundredths> <nodes> <moves>", the xboard thinking line with the score as above.
inline void writeToolThinkingLine(const ThinkingFigures& figures) {
  const int seconds = figures.seconds == 0 ? 1 : figures.seconds;
  writeLine(std::to_string(figures.depth) + " " + scoreText(figures.score) + " " + std::to_string(seconds * 100) + " " +
            std::to_string(figures.nodes) + " " + thinkingLineMoves(figures));
}

}  // namespace tarvelo::tools
