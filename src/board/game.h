// The record of the game being played: its board, move history with take-back, repetitions and
// result, the current position from which every search starts, and the root move list of the side
// to move. What the thinking side keeps between its moves lives beside it, with the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/position.h"
#include "board/repetition.h"
#include "board/score.h"

namespace tarvelo {

// The game's own board, in the shapes of the position record.
struct Board {
  int32_t pieceSquare[32];
  int32_t squarePiece[64];
  int32_t pieceKind[33];
  int32_t castleRights[4];
  int32_t pieceValue[33];
};

// One half-move of the history: enough to take it back.
struct HistoryRecord {
  int16_t move;
  int16_t captured;      // piece index, 32 = none (for en passant the pawn taken)
  int16_t castleRights;  // the rights before the move, packed two bits a right as right + 1
};
static_assert(sizeof(HistoryRecord) == 6);

enum GameState : int { IN_PROGRESS = 0, ILLEGAL_SETUP = 1, ENDED_BY_MATE = 2, ENDED_BY_STALEMATE = 3 };

// Result codes of playMove.
enum PlayResult : int {
  PLAY_REJECTED = -2,   // leaves the mover's king attacked
  PLAY_NOT_FOUND = -1,  // no such legal move
  PLAY_OK = 0,
  PLAY_NEEDS_PROMOTION = 1,
  PLAY_MATE = 2,
  PLAY_STALEMATE = 3,
  PLAY_REPETITION = 4,
  PLAY_FIFTY_MOVES = 5,
  PLAY_DEAD_DRAW = 6,
};

// The en-passant square after `move`, judged on the board after it: the square a pawn's double
// step passed over when an enemy pawn stands beside the square it arrived on; else 0.
int enPassantTarget(const int32_t* squarePiece, const int32_t* pieceKind, Move move);

constexpr int HISTORY_START_CAPACITY = 80, HISTORY_GROWTH = 40;

// Changes of the game that state kept beside it has to follow: the transposition table, the line
// the search expects and what the thinking side keeps between its moves are not the game's to
// clear. The game marks them; whoever owns that state acts on the marks and clears them.
enum GameChange : uint8_t {
  GAME_RESTARTED = 1,   // a new game that empties the table
  POSITION_SET_UP = 2,  // the expected line and the play state belong to another position
  MOVE_TAKEN_BACK = 4,  // the table's generation starts again
  GAME_STARTED = 8,     // a new game, whether or not the table is emptied: the play state starts again
};

class Game {
 public:
  Game();

  // The start position with an empty history. The transposition table is to be emptied too
  // (GAME_RESTARTED) unless `clearHashTable` is false (the same game set up again).
  void newGame(bool clearHashTable = true);
  void buildStartMoves();
  int playMove(Move move);
  // Takes back the last half-move: 0 when done, 1 when there is nothing to take back.
  int takeBack();

  bool isIrreversible(Move move) const;
  int capturedPiece(Move move) const;
  int packCastleRights() const;
  void unpackCastleRights(int packed);

  // Copies the game's board into `pos` and back (board arrays and castling rights only).
  void positionFromGame(Position& pos) const;
  void gameFromPosition(const Position& pos);

  // Regenerates the root list for the side to move on the current board; `previousMove` is the
  // move that led here (for en passant), 0 when none. Returns the make-move result.
  uint32_t regenerateRootMoves(Move previousMove);

  // Empties the history, shrinking it back to its starting room.
  void resetHistory();

  size_t historyCapacity() const { return moveHistory.size(); }
  const HistoryRecord& historyAt(int index) const { return moveHistory[size_t(index)]; }

  Board board;
  Color sideToMove = WHITE;
  int halfMoveIndex = -1;
  int epSquare = 0;
  int gameState = IN_PROGRESS;
  Move lastPlayedMove = 0;
  // Set by every set-up, cleared by a new game: learning only credits games from the start.
  bool startedFromSetup = false;
  // The double step a set-up position was reached by (0 for none), so that taking every move
  // back still offers its en-passant capture.
  Move setupDoubleStep = NO_MOVE;
  uint8_t changesToFollow = 0;   // GameChange bits not yet acted on
  RepetitionRecord repetitions;  // the positions since the last irreversible move

  ScoredMove rootMoves[MOVE_LIST_CAPACITY];
  Position current;

 private:
  void undo(const HistoryRecord& record);
  std::vector<HistoryRecord> moveHistory;
};

}  // namespace tarvelo
