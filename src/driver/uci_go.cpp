/*
 * Turns the words after "go" into a GoRequest and then into SearchLimits. parseGo reads flag
 * words, move lists and keyword-number pairs, and returns at the first error with the request
 * partly filled. searchLimits starts from unlimited limits and adds the depth, mate, node and
 * move-list limits. Only for a search that is not infinite does it also set a millisecond budget,
 * from movetime or from the clock of the side to move.
 */
#include "driver/uci_go.h"

#include <algorithm>

#include "driver/numbers.h"
#include "search/time_budget.h"
#include "driver/uci_text.h"
#include "search/root.h"
#include "search/search_control.h"

namespace tarvelo {

namespace {

// A number that is the whole word: an optional sign and digits, saturated to 32 bits.
bool wholeNumber(std::string_view word, int& value) {
  size_t used = 0;
  value = readInt(word, &used);
  // The number must fill the whole word: "12" passes, while "12x" and an empty word fail.
  return used != 0 && used == word.size();
}

}  // namespace

std::string parseGo(const std::vector<std::string_view>& words, GoRequest& request) {
  struct NumberField {
    std::string_view name;
    // A member pointer lets one loop write any of the table's number fields.
    int GoRequest::*field;
  };
  static constexpr NumberField NUMBERS[] = {
      {"wtime", &GoRequest::whiteTime},     {"btime", &GoRequest::blackTime},     {"winc", &GoRequest::whiteIncrement},
      {"binc", &GoRequest::blackIncrement}, {"movestogo", &GoRequest::movesToGo}, {"movetime", &GoRequest::moveTime},
      {"depth", &GoRequest::depth},         {"mate", &GoRequest::mate},           {"nodes", &GoRequest::nodes},
  };
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "infinite") {
      request.infinite = true;
      continue;
    }
    if (word == "ponder") {
      request.ponder = true;
      continue;
    }
    if (word == "searchmoves") {
      // Words are taken as moves while they parse as one. The first word that does not is read
      // again by the main loop, so "searchmoves e2e4 d2d4 depth 5" also sets the depth.
      for (; i + 1 < words.size() && parseUciMove(words[i + 1]) != NO_MOVE; ++i)
        request.searchMoves.push_back(parseUciMove(words[i + 1]));
      if (request.searchMoves.empty()) return "go: searchmoves needs moves";
      continue;
    }
    const auto number =
        std::find_if(std::begin(NUMBERS), std::end(NUMBERS), [&](const NumberField& f) { return f.name == word; });
    if (number == std::end(NUMBERS)) return "go: unknown parameter " + std::string(word);
    int value = 0;
    // A keyword at the end of the line, or one followed by a word that is not a number, is an
    // error.
    if (i + 1 == words.size() || !wholeNumber(words[i + 1], value))
      return "go: " + std::string(word) + " needs a whole number";
    ++i;
    // A clock may have run below zero on the interface's side; every other number counts up.
    const bool isClock = number->field == &GoRequest::whiteTime || number->field == &GoRequest::blackTime;
    if (value < 0 && !isClock) return "go: " + std::string(word) + " cannot be negative";
    // A negative clock is stored as 0, so the clock still counts as given and gets the smallest
    // budget rather than none.
    request.*number->field = std::max(value, 0);
  }
  return {};
}

SearchLimits searchLimits(const GoRequest& request, Color sideToMove, const GoSettings& settings) {
  SearchLimits limits = SearchLimits::unlimited();
  limits.searchMoves = request.searchMoves;
  limits.multiPv = settings.multiPv;
  limits.analysis = request.infinite || settings.analyseMode;
  // The book is skipped for analysis and for pondering.
  limits.consultBook = !limits.analysis && !request.ponder;
  // At least one iteration; a mate in n moves takes n moves of the side to move and n - 1 replies.
  if (request.depth >= 0) limits.maxDepth = std::max(request.depth, 1);
  // mate 3 gives depth 2 * 3 - 1 = 5, and mate 0 gives 1. Capping at MAX_ITERATION_DEPTH first
  // keeps the doubling in range. With depth also given, the smaller limit wins.
  if (request.mate >= 0)
    limits.maxDepth = std::min(limits.maxDepth, std::max(2 * std::min(request.mate, MAX_ITERATION_DEPTH) - 1, 1));
  if (request.nodes >= 0) limits.nodes = uint64_t(request.nodes);
  // An infinite search ignores every clock and move time.
  if (request.infinite) return limits;

  const int ownTime = sideToMove == WHITE ? request.whiteTime : request.blackTime;
  limits.millisecondClock = request.moveTime >= 0 || ownTime >= 0;
  if (request.moveTime >= 0) {
    // movetime 0 becomes 1 ms, with soft and hard limits the same.
    limits.softMs = limits.hardMs = std::max(1, request.moveTime);
  } else if (ownTime >= 0) {
    const int increment = sideToMove == WHITE ? request.whiteIncrement : request.blackIncrement;
    // The increment and movestogo apply as given for the side to move, with the overhead from the
    // settings.
    const MoveTimes times = uciMoveTimes(ownTime, increment, request.movesToGo, settings.moveOverheadMs);
    limits.softMs = times.softMs;
    limits.hardMs = times.hardMs;
  }
  return limits;
}

}  // namespace tarvelo
