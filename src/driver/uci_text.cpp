/*
 * Text helpers for the UCI protocol. They split a line into words that view into it and join a run
 * of those words back with their spacing. They read and write moves in coordinate form and format
 * scores and search figures as "info" lines, which writeUciThinkingLine writes out one line per
 * call.
 */
#include "driver/uci_text.h"

#include <algorithm>
#include <cstdlib>

#include "board/notation.h"
#include "driver/output.h"
#include "search/root.h"
#include "search/search_control.h"

namespace tarvelo {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    // Blanks at the end of the line make no empty word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string_view wordsSpan(std::string_view first, std::string_view last) {
  // Both views must lie in the same string, with first before last. The result covers the original
  // spacing between them.
  return std::string_view(first.data(), size_t(last.data() + last.size() - first.data()));
}

Move parseUciMove(std::string_view word) {
  const auto inRange = [](char c, char low, char high) { return c >= low && c <= high; };
  // Only four characters, or five with a promotion letter as in "e7e8q", can be a move.
  if (word.size() != 4 && word.size() != 5) return NO_MOVE;
  if (!inRange(word[0], 'a', 'h') || !inRange(word[1], '1', '8') || !inRange(word[2], 'a', 'h') ||
      !inRange(word[3], '1', '8'))
    return NO_MOVE;
  // Only a lowercase promotion letter is accepted.
  if (word.size() == 5 && std::string_view("qrbn").find(word[4]) == std::string_view::npos) return NO_MOVE;
  // The side matters only for castling written as O-O, which this form never is.
  return parseCoordinateMove(word, WHITE);
}

std::string uciMoveText(Move move) {
  if (moveOf(move) == NO_MOVE) return "0000";
  // Flags are masked off before formatting, and the promotion letter is added from promotionKind.
  std::string text = formatCoordinateMove(move & ~FLAG_MASK);
  if (isPromotion(move)) text += "?qrbn"[promotionKind(move)];
  return text;
}

std::string uciScoreText(int score) {
  // The score is divided by 4 to get centipawns: 400 is written as "cp 100".
  if (!isMateScore(score)) return "cp " + std::to_string(score / 4);
  const int moves = movesToMate(score);
  // The sign says who mates: the count is negative when the score is negative.
  return "mate " + std::to_string(score > 0 ? moves : -moves);
}

std::string uciInfoText(const SearchInfo& info) {
  // The time is floored at 1 ms so a search reported at 0 ms does not divide by zero: 50000 nodes
  // give 50000000 nps.
  const int64_t nodesPerSecond = int64_t(info.nodes) * 1000 / std::max<int64_t>(info.milliseconds, 1);
  std::string text = "info depth " + std::to_string(info.depth);
  if (info.selectiveDepth > 0) text += " seldepth " + std::to_string(info.selectiveDepth);
  if (info.multiPv > 0) text += " multipv " + std::to_string(info.multiPv);
  text += " score " + uciScoreText(info.score) + " nodes " + std::to_string(info.nodes) + " nps " +
          std::to_string(nodesPerSecond) + " time " + std::to_string(info.milliseconds) + " hashfull " +
          std::to_string(info.hashFull);
  // " pv" is written only when the line has a first move; the loop stops at the first zero move.
  if (info.line[0]) text += " pv";
  for (Move move : info.line) {
    if (!move) break;
    text += ' ';
    text += uciMoveText(move);
  }
  return text;
}

void writeUciThinkingLine(const ThinkingFigures& figures) {
  SearchInfo info;
  info.depth = figures.depth;
  info.selectiveDepth = figures.selectiveDepth;
  info.score = figures.score;
  info.nodes = figures.nodes;
  info.milliseconds = figures.milliseconds;
  info.hashFull = figures.hashFull;
  info.multiPv = figures.multiPv;
  info.line = figures.line;
  writeUciLine(uciInfoText(info));
}

}  // namespace tarvelo
