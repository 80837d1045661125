/*
 * Judges match games with the board library's `Game`. `start` checks a six-field FEN and resets
 * the game and move list. `play` checks the UCI word's form and whether its promotion letter
 * matches the move, then plays it and maps the board's result to a `GameEnd`. It also builds SAN
 * from the position before the move and marks check or mate. Once a move ends the game, `over`
 * refuses every later move. `sixFieldFen` turns FEN or EPD lines into the six fields that `start`
 * expects.
 */
#include "referee.h"

#include <sstream>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/repetition.h"
#include "board/setup.h"

namespace tarvelo::match {

namespace {

bool isNumber(const std::string& word) {
  // Capped at 9 digits so the number always fits in an `int` when `start` parses it.
  return !word.empty() && word.size() <= 9 && word.find_first_not_of("0123456789") == std::string::npos;
}

// Four squares and an optional lower-case promotion letter, as UCI writes a move.
bool isUciMoveWord(std::string_view word) {
  auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  if (word.size() != 4 && word.size() != 5) return false;
  if (!file(word[0]) || !rank(word[1]) || !file(word[2]) || !rank(word[3])) return false;
  // Only a lower-case promotion letter is accepted.
  return word.size() == 4 || std::string_view("qrbn").find(word[4]) != std::string_view::npos;
}

bool inCheck(Game& game) {
  // Reports true when making `NO_MOVE` for the side to move returns the `ILLEGAL_MARK` bit. `play`
  // uses this to add '+'.
  return (makeMoveFor(game.sideToMove, nullptr, NO_MOVE, false, game.current) & ILLEGAL_MARK) != 0;
}

}  // namespace

std::string sixFieldFen(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> fields;
  // At most six words are read. For an EPD line such as "... - bm e4;", the fifth word is not a
  // number, so the counters default to " 0 1".
  for (std::string word; fields.size() < 6 && in >> word;) fields.push_back(word);
  if (fields.size() < 4) return "";
  const bool clocks = fields.size() == 6 && isNumber(fields[4]) && isNumber(fields[5]);
  std::string text = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3];
  return text + (clocks ? " " + fields[4] + " " + fields[5] : " 0 1");
}

std::string Referee::start(const std::string& sixFields) {
  std::istringstream in(sixFields);
  std::string placement, side, castling, enPassant;
  int halfMoveClock = -1, moveNumber = 0;
  in >> placement >> side >> castling >> enPassant >> halfMoveClock >> moveNumber;
  if (!in || (side != "w" && side != "b")) return "not a six-field FEN";
  // At 100 half-moves without a capture or a pawn move the game is already drawn.
  if (halfMoveClock < 0 || halfMoveClock >= FIFTY_MOVE_DRAW || moveNumber < 1) return "impossible move counters";
  const int setup = setPositionFromText(game, sixFields);
  if (setup == SETUP_REJECTED) return "position rejected";
  if (setup == SETUP_IN_CHECK) return "the side not to move is in check";
  // Positions where the game is already over are refused, so every accepted start has a first move
  // to play.
  if (game.gameState == ENDED_BY_MATE) return "checkmate already";
  if (game.gameState == ENDED_BY_STALEMATE) return "stalemate already";
  if (insufficientMaterial(game.current)) return "insufficient material already";
  // The start position counts towards a repetition, and the fifty moves go on from its clock.
  recordPosition(*game.repetitions, game.sideToMove, true, game.current);
  // The half-move clock is set from the parsed field after setup.
  game.current.reversibleCount = halfMoveClock;
  fen = sixFields;
  startMoveNumber = moveNumber;
  startSide = game.sideToMove;
  // Clearing the move list lets one `Referee` be reused for several starts.
  played.clear();
  over = false;
  return "";
}

Referee::Judgement Referee::play(std::string_view word) {
  Judgement judgement;
  // After the game ends, or for a malformed word, an illegal judgement comes back with an empty
  // SAN.
  if (over || !isUciMoveWord(word)) return judgement;
  const Move move = parseCoordinateMove(word, game.sideToMove);
  // The board ignores a promotion letter on any other move; the protocol does not allow one.
  const int mover = game.board.squarePiece[moveFrom(move)];
  const int lastRank = game.sideToMove == WHITE ? 7 : 0;
  const bool promotes =
      mover != EMPTY && game.board.pieceKind[mover] == pawnKind(game.sideToMove) && rankOf(moveTo(move)) == lastRank;
  // For example, "e7e8" for a pawn reaching the last rank, or "e2e4q", is refused as illegal.
  if (isPromotion(move) != promotes) return judgement;

  std::string san;
  // SAN is formatted before `playMove` because it needs the position before the move.
  formatSanMove(san, move, game.rootMoves, game.current);
  const int result = game.playMove(move);
  if (result == PLAY_NOT_FOUND || result == PLAY_REJECTED || result == PLAY_NEEDS_PROMOTION) return judgement;

  judgement.legal = true;
  // The trailing blank the formatter may leave is removed before a check mark is added.
  if (!san.empty() && san.back() == ' ') san.pop_back();
  switch (result) {
    case PLAY_MATE: judgement.end = GameEnd::CHECKMATE; break;
    case PLAY_STALEMATE: judgement.end = GameEnd::STALEMATE; break;
    case PLAY_REPETITION: judgement.end = GameEnd::REPETITION; break;
    case PLAY_FIFTY_MOVES: judgement.end = GameEnd::FIFTY_MOVES; break;
    case PLAY_DEAD_DRAW: judgement.end = GameEnd::INSUFFICIENT_MATERIAL; break;
    default: break;
  }
  // '#' on mate. Otherwise '+' when the side now to move is in check, tested after the move has
  // been played.
  if (judgement.end == GameEnd::CHECKMATE)
    san += '#';
  else if (inCheck(game))
    san += '+';
  judgement.san = san;
  // The word is stored as the engine wrote it, already known to be lower case, for the next
  // position line.
  played.emplace_back(word);
  over = judgement.end != GameEnd::NONE;
  return judgement;
}

}  // namespace tarvelo::match
