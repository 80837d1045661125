// The text of the UCI protocol: words in, moves, scores and search information out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "search/pv.h"

namespace tarvelo {

// The words of a line: any run of white space (carriage returns included) separates them.
std::vector<std::string_view> splitWords(std::string_view line);
// The text of a line from the start of word `first` to the end of word `last`, both views into
// that line (as splitWords gives them), white space between included as written.
std::string_view wordsSpan(std::string_view first, std::string_view last);

// A move word as the protocol writes it: four square characters and an optional promotion
// letter q, r, b or n. Returns 0 for anything else.
Move parseUciMove(std::string_view word);

// Coordinate text with a lower-case promotion letter ("e7e8q"); "0000" for no move.
std::string uciMoveText(Move move);

// "cp <centipawns>" (pawn = 400 inside the engine), or "mate <moves>", negative when the engine
// is the side being mated.
std::string uciScoreText(int score);

struct SearchInfo {
  int depth = 0;
  int selectiveDepth = 0;  // the deepest ply reached; 0 = none (not shown)
  int multiPv = 0;         // the rank of the line among several best ones; 0 = one line (not shown)
  int score = 0;
  uint32_t nodes = 0;
  int64_t milliseconds = 0;
  int hashFull = 0;  // thousandths
  PvLine line{};
};

// "info depth .. seldepth .. [multipv ..] score .. nodes .. nps .. time .. hashfull .. pv ..".
std::string uciInfoText(const SearchInfo& info);

// The search's thinking lines in UCI form (installed as its thinking output in UCI mode).
void writeUciThinkingLine(const ThinkingFigures& figures);

}  // namespace tarvelo
