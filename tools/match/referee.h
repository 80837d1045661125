// The referee of a match game: the engine's own board library judges every move (legality) and
// every position reached (mate, stalemate, threefold repetition, fifty moves, insufficient
// material), and writes each move in standard algebraic notation for the record.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "board/game.h"

namespace tarvelo::match {

enum class GameEnd { NONE, CHECKMATE, STALEMATE, REPETITION, FIFTY_MOVES, INSUFFICIENT_MATERIAL };

// The six FEN fields of a start position: four read from `line` (a FEN or an EPD record), the
// half-move clock and move number from the next two when they are numbers, else 0 and 1. Empty
// when the line has fewer than four fields.
std::string sixFieldFen(std::string_view line);

class Referee {
 public:
  // Starts a game from a six-field FEN; empty when accepted, else the reason it is not: a
  // position the board refuses, the side not to move in check, or a game already over.
  std::string start(const std::string& fen);

  struct Judgement {
    bool legal = false;
    GameEnd end = GameEnd::NONE;  // how the game ends with this move, if it does
    std::string san;              // with "+" or "#"; empty for an illegal move
  };
  // Plays a UCI move word ("e2e4", "e7e8q") of the side to move.
  Judgement play(std::string_view word);

  Color sideToMove() const { return game.sideToMove; }
  const std::string& startFen() const { return fen; }
  // The move number of the start position (its sixth FEN field).
  int firstMoveNumber() const { return startMoveNumber; }
  Color firstMover() const { return startSide; }
  // The moves played, as UCI words (promotion letters in lower case).
  const std::vector<std::string>& moves() const { return played; }

 private:
  Game game;
  std::string fen;
  int startMoveNumber = 1;
  Color startSide = WHITE;
  std::vector<std::string> played;
  bool over = false;
};

}  // namespace tarvelo::match
