// One game of a match between two UCI engines, judged move by move by the referee, with the
// clocks, the limits per move and the optional adjudication.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "referee.h"
#include "time_control.h"
#include "uci_player.h"

namespace tarvelo::match {

// What each move may use: a clock, or a fixed time, node count or depth.
struct MoveLimits {
  std::optional<TimeControl> clock;
  int64_t movetimeMs = 0;
  int64_t nodes = 0;
  int depth = 0;
  int64_t marginMs = 50;  // how far a clock may go below zero before the flag falls
};

// Each rule is off while its move count is 0.
struct Adjudication {
  int drawMoves = 0, drawCp = 0;      // a draw after that many moves of each side with |score| <= drawCp
  int resignMoves = 0, resignCp = 0;  // a win when both engines see one side ahead by >= resignCp that long
  int maxMoves = 0;                   // a draw after that many moves of each side
};

enum class Result { WHITE_WINS, BLACK_WINS, DRAW };

enum class Termination {
  CHECKMATE,
  STALEMATE,
  REPETITION,
  FIFTY_MOVES,
  INSUFFICIENT_MATERIAL,
  DRAW_ADJUDICATION,
  RESIGN_ADJUDICATION,
  MAXIMUM_LENGTH,
  TIME_FORFEIT,
  ILLEGAL_MOVE,
  CRASH,
  NO_ANSWER,
};

const char* resultText(Result result);  // "1-0", "0-1", "1/2-1/2"
const char* terminationText(Termination termination);

// A fault of the engine that lost by it: an illegal move, a crash or no answer (a time forfeit
// is a result of the game, not a fault).
constexpr bool isEngineFault(Termination t) {
  return t == Termination::ILLEGAL_MOVE || t == Termination::CRASH || t == Termination::NO_ANSWER;
}

struct PlayedMove {
  std::string san;
  std::optional<int> scoreCp;  // from the mover's side
  int depth = 0;
  int64_t elapsedMs = 0;
};

struct GameRecord {
  std::string fen;
  int firstMoveNumber = 1;
  Color firstMover = WHITE;
  std::vector<PlayedMove> moves;
  Result result = Result::DRAW;
  Termination termination = Termination::MAXIMUM_LENGTH;
  // The illegal move as the engine wrote it, or how a crashed engine ended.
  std::string detail;
};

// The termination with its detail: "illegal move e2e5", "crash, exit status 1".
std::string reasonText(const GameRecord& record);

// Plays a game from the six-field FEN `fen` (accepted by the referee) between `white` and
// `black`, both started.
GameRecord playGame(UciPlayer& white, UciPlayer& black, const std::string& fen, const MoveLimits& limits,
                    const Adjudication& adjudication);

}  // namespace tarvelo::match
