/*
 * Keeps one game log file per run and appends the game's text to it: a header with the event and
 * the local date, one formatted line per move, then the result. When the file could not be opened,
 * every write and flush does nothing. The header and the result are flushed at once; move lines
 * wait for a flush from the caller.
 */
#include "driver/game_log.h"

#include <ctime>

#include "board/notation.h"

namespace tarvelo {

void GameLog::open(std::string_view invocationName) {
  close();
  // An empty invocation name still gives a file name, "tarvelo.log".
  const std::string name = std::string(invocationName.empty() ? "tarvelo" : invocationName) + ".log";
  // "a+" appends, so earlier games stay in the file; when fopen fails, file stays null and the log
  // is silently off.
  file = std::fopen(name.c_str(), "a+");
}

void GameLog::close() {
  if (file) std::fclose(file);
  file = nullptr;
}

void GameLog::write(std::string_view text) {
  if (file) std::fwrite(text.data(), 1, text.size(), file);
}

void GameLog::flush() {
  if (file) std::fflush(file);
}

void GameLog::writeHeader() {
  write("[Event \"Computer chess game\"]\n");
  const std::time_t now = std::time(nullptr);
  std::tm local;
  // When the local time cannot be converted, the header goes out without a Date line.
  if (localtime_r(&now, &local)) {
    char date[48];
    std::snprintf(date, sizeof date, "[Date \"%d.%02d.%02d\"]\n", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    write(date);
  }
  flush();
}

void GameLog::writeResult(std::string_view result) {
  write(result);
  write("\n");
  flush();
}

std::string formatMoveLine(const Game& game, Move move, std::string_view summary) {
  // Move number from the half-move index: index 0 gives 1, indexes 1 and 2 give 2, and indexes 3
  // and 4 give 3.
  std::string line = std::to_string((game.halfMoveIndex + 1) / 2 + 1);
  line += game.sideToMove == WHITE ? ".   " : "... ";
  Position before{};
  // The board before the move is rebuilt from the game, because the algebraic move is written
  // against the position it is played from.
  game.positionFromGame(before);
  formatSanMove(line, move, game.rootMoves, before);
  line += "({";
  line += summary;
  line += "})\n";
  return line;
}

}  // namespace tarvelo
