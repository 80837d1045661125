// The game log: a header per game, one line per half-move, the result. Appended to, never
// truncated. When the file cannot be opened the engine runs without a log.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "board/game.h"

namespace tarvelo {

class GameLog {
 public:
  GameLog() = default;
  GameLog(const GameLog&) = delete;
  GameLog& operator=(const GameLog&) = delete;
  ~GameLog() { close(); }

  // Opens "<invocation name>.log" for appending.
  void open(std::string_view invocationName);
  void close();
  bool isOpen() const { return file != nullptr; }

  void writeHeader();
  void writeResult(std::string_view result);
  void write(std::string_view text);
  void flush();

 private:
  std::FILE* file = nullptr;
};

// The move line for `move` in the game as it stands before the move: number, periods, the
// algebraic move, and the search summary between "({" and "})".
std::string formatMoveLine(const Game& game, Move move, std::string_view summary);

}  // namespace tarvelo
