// A match game in PGN, started from its FEN, with each move's score, depth and time as a comment.
#pragma once

#include <string>

#include "match_game.h"

namespace tarvelo::match {

struct PgnHeader {
  std::string event, date;  // date as PGN writes it: "2024.05.31"
  int round = 1;
  std::string white, black;
  std::string timeControl;  // the TimeControl tag: "40/10", "10+0.1", or "-" for none
};

std::string pgnText(const PgnHeader& header, const GameRecord& record);

// "+0.35", "-1.20", "+M3" (mate in 3), "-M2" (mated in 2), from centipawns as UciPlayer reports them.
std::string scoreText(int scoreCp);

}  // namespace tarvelo::match
