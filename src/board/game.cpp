/*
 * Keeps the game's own board and history and moves them forward and back. playMove matches a
 * requested move against rootMoves, saves what is needed to undo it, makes it on `current` through
 * makeMoveFor (which also refills rootMoves for the opponent), then copies the board back and
 * judges mate, stalemate, dead draw, repetition and fifty moves. takeBack pops one HistoryRecord,
 * restores the squares with undo, unpacks the castling rights and rebuilds the root list from the
 * move before. positionFromGame and gameFromPosition copy only the board arrays and castling
 * rights, so the counters in `current` are left alone by them.
 */
#include "board/game.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "board/movegen.h"
#include "board/repetition.h"
#include "board/tables.h"

namespace tarvelo {

Game::Game() : moveHistory(HISTORY_START_CAPACITY) {
  // A zeroed list reads as empty, because the scans over rootMoves stop at the first 0 word; it
  // stays so until buildStartMoves fills it.
  std::memset(rootMoves, 0, sizeof rootMoves);
  std::memset(&current, 0, sizeof current);
  initTables();
  newGame();
}

void Game::newGame(bool clearHashTable) {
  Position start;
  setInitialPosition(start);
  gameFromPosition(start);
  sideToMove = WHITE;
  lastPlayedMove = 0;
  gameState = IN_PROGRESS;
  current.material = current.phase = 0;
  current.pieceCount[0] = current.pieceCount[1] = current.pawnCount[0] = current.pawnCount[1] = 0;
  current.reversibleCount = 0;
  halfMoveIndex = -1;
  resetHistory();
  epSquare = 0;
  startedFromSetup = false;
  setupDoubleStep = NO_MOVE;
  changesToFollow |= GAME_STARTED;
  if (clearHashTable) changesToFollow |= GAME_RESTARTED;
  clearRepetitions(*repetitions);
  std::srand(unsigned(std::time(nullptr)));
}

void Game::resetHistory() {
  halfMoveIndex = -1;
  // The history is emptied by halfMoveIndex = -1 alone; the vector keeps HISTORY_START_CAPACITY
  // entries and is cut back only when it has grown past them.
  if (moveHistory.size() > HISTORY_START_CAPACITY) {
    moveHistory.resize(HISTORY_START_CAPACITY);
    moveHistory.shrink_to_fit();
  }
}

void Game::positionFromGame(Position& pos) const {
  std::memcpy(pos.pieceSquare, board.pieceSquare, sizeof board.pieceSquare);
  std::memcpy(pos.squarePiece, board.squarePiece, sizeof board.squarePiece);
  std::memcpy(pos.pieceKind, board.pieceKind, sizeof board.pieceKind);
  std::memcpy(pos.castleRights, board.castleRights, sizeof board.castleRights);
  std::memcpy(pos.pieceValue, board.pieceValue, sizeof board.pieceValue);
}

void Game::gameFromPosition(const Position& pos) {
  std::memcpy(board.pieceSquare, pos.pieceSquare, sizeof board.pieceSquare);
  std::memcpy(board.squarePiece, pos.squarePiece, sizeof board.squarePiece);
  std::memcpy(board.pieceKind, pos.pieceKind, sizeof board.pieceKind);
  std::memcpy(board.castleRights, pos.castleRights, sizeof board.castleRights);
  std::memcpy(board.pieceValue, pos.pieceValue, sizeof board.pieceValue);
}

uint32_t Game::regenerateRootMoves(Move previousMove) {
  positionFromGame(current);
  // The opponent of the side to move "plays" NO_MOVE, so the list generated for the side to move
  // is filled; with no move made, previousMove is the entry move that decides en passant.
  return makeMoveFor(~sideToMove, rootMoves, NO_MOVE, false, current, previousMove);
}

void Game::buildStartMoves() { regenerateRootMoves(NO_MOVE); }

bool Game::isIrreversible(Move move) const {
  int mover = board.squarePiece[moveFrom(move)];
  int kind = board.pieceKind[mover];
  // Pawn moves, captures and every flagged move (castling, en passant, promotion) count as
  // irreversible.
  return kind == WHITE_PAWN || kind == BLACK_PAWN || board.squarePiece[moveTo(move)] != EMPTY || moveFlag(move) != 0;
}

int enPassantTarget(const int32_t* squarePiece, const int32_t* pieceKind, Move move) {
  const int from = moveFrom(move), to = moveTo(move);
  const int kind = pieceKind[squarePiece[to]];
  // Only a pawn moving 16 squares qualifies; from 12 to 28 it gives min(12, 28) + 8 = 20, the
  // square passed over.
  if ((kind != WHITE_PAWN && kind != BLACK_PAWN) || std::abs(from - to) != 16) return 0;
  const int enemyPawn = kind == WHITE_PAWN ? BLACK_PAWN : WHITE_PAWN;
  const bool beside = (fileOf(to) > 0 && pieceKind[squarePiece[to - 1]] == enemyPawn) ||
                      (fileOf(to) < 7 && pieceKind[squarePiece[to + 1]] == enemyPawn);
  return beside ? std::min(from, to) + 8 : 0;
}

int Game::capturedPiece(Move move) const {
  int to = moveTo(move);
  // The pawn taken en passant stands one rank behind the target square, seen from the mover.
  if (moveFlag(move) == EN_PASSANT) return board.squarePiece[sideToMove == WHITE ? to - 8 : to + 8];
  return board.squarePiece[to];
}

int Game::packCastleRights() const {
  const int32_t* r = board.castleRights;
  // Each right is stored as right + 1 in two bits, so a right of -1 packs as 0 and 0 as 1.
  return (r[WHITE_KING_SIDE] + 1) | (r[WHITE_QUEEN_SIDE] + 1) << 2 | (r[BLACK_KING_SIDE] + 1) << 4 |
         (r[BLACK_QUEEN_SIDE] + 1) << 6;
}

void Game::unpackCastleRights(int packed) {
  board.castleRights[WHITE_KING_SIDE] = (packed & 3) - 1;
  board.castleRights[WHITE_QUEEN_SIDE] = (packed >> 2 & 3) - 1;
  board.castleRights[BLACK_KING_SIDE] = (packed >> 4 & 3) - 1;
  board.castleRights[BLACK_QUEEN_SIDE] = (packed >> 6 & 3) - 1;
}

int Game::playMove(Move move) {
  const Move given = moveOf(move);
  const ScoredMove* found = nullptr;
  for (const ScoredMove* w = rootMoves; *w; ++w)
    if (!isMarkedIllegal(*w) && (*w & 0xFFF) == (given & 0xFFF)) {
      found = w;
      break;
    }
  if (!found) return PLAY_NOT_FOUND;
  // A promotion needs the exact word, piece included, or the caller is asked for the piece.
  if (isPromotion(*found)) {
    if (!isPromotion(given)) return PLAY_NEEDS_PROMOTION;
    found = nullptr;
    for (const ScoredMove* w = rootMoves; *w; ++w)
      if (!isMarkedIllegal(*w) && moveOf(*w) == given) {
        found = w;
        break;
      }
    if (!found) return PLAY_NOT_FOUND;
  }

  const Move entry = moveOf(*found);
  const int k = halfMoveIndex;
  // The record is built before the move, because capturedPiece and packCastleRights read the board
  // as it is now.
  const HistoryRecord record{int16_t(entry), int16_t(capturedPiece(entry)), int16_t(packCastleRights())};
  const bool irreversible = isIrreversible(entry);
  positionFromGame(current);
  const uint32_t result = makeMoveFor(sideToMove, rootMoves, entry, false, current);
  // An illegal move leaves `current`, the history and the side to move unchanged.
  if (result & ILLEGAL_MARK) return PLAY_REJECTED;

  halfMoveIndex = k + 1;
  // When the index reaches the end of the vector it grows by HISTORY_GROWTH entries.
  if (size_t(halfMoveIndex) == moveHistory.size()) moveHistory.resize(moveHistory.size() + HISTORY_GROWTH);
  moveHistory[size_t(halfMoveIndex)] = record;
  lastPlayedMove = entry;
  gameFromPosition(current);
  epSquare = enPassantTarget(board.squarePiece, board.pieceKind, entry);
  sideToMove = ~sideToMove;

  if (result & RESULT_MATE) {
    gameState = ENDED_BY_MATE;
    return PLAY_MATE;
  }
  if (result & RESULT_STALEMATE) {
    gameState = ENDED_BY_STALEMATE;
    return PLAY_STALEMATE;
  }
  // Mate, stalemate and a dead draw return before recordPosition, so that position is never
  // recorded.
  if (result & RESULT_DEAD_DRAW) return PLAY_DEAD_DRAW;
  int count = recordPosition(*repetitions, sideToMove, irreversible, current);
  if (count == 3) return PLAY_REPETITION;
  if (count == FIFTY_MOVE_DRAW) return PLAY_FIFTY_MOVES;
  return PLAY_OK;
}

void Game::undo(const HistoryRecord& record) {
  const Move move = uint16_t(record.move);
  const int from = moveFrom(move), to = moveTo(move);
  const int man = board.squarePiece[to];
  board.squarePiece[from] = man;
  board.pieceSquare[man] = from;
  board.squarePiece[to] = EMPTY;
  // Flipped first, so sideToMove names the side that made the move, on which the back rank, the
  // piece base and the en-passant direction depend.
  sideToMove = ~sideToMove;
  const int back = sideToMove == WHITE ? 0 : 56, base = colorBase(sideToMove);
  auto put = [&](int piece, int square) {
    board.squarePiece[square] = piece;
    board.pieceSquare[piece] = square;
  };
  switch (moveFlag(move)) {
    case 0:
      if (record.captured != EMPTY) put(record.captured, to);
      break;
    case CASTLE_KING_SIDE:
      // Castling put the rook beside the king (back + 5 or back + 3); it goes back to its corner.
      board.squarePiece[back + 5] = EMPTY;
      put(base + KING_ROOK, back + 7);
      break;
    case CASTLE_QUEEN_SIDE:
      board.squarePiece[back + 3] = EMPTY;
      put(base + QUEEN_ROOK, back);
      break;
    case EN_PASSANT: put(record.captured, sideToMove == WHITE ? to - 8 : to + 8); break;
    default:  // promotion, with or without a capture
      // The promoted man becomes a pawn again, kind and value both.
      board.pieceKind[man] = pawnKind(sideToMove);
      board.pieceValue[man] = GameValue[WHITE_PAWN];
      if (record.captured != EMPTY) put(record.captured, to);
      break;
  }
}

int Game::takeBack() {
  if (halfMoveIndex < 0) return 1;
  const HistoryRecord record = moveHistory[size_t(halfMoveIndex)];
  undo(record);
  --halfMoveIndex;
  // The record holds the rights from before the move.
  unpackCastleRights(record.castleRights);
  // Positions from before the taken-back move are not restored, so repetition counting starts
  // again from here.
  clearRepetitions(*repetitions);
  current.reversibleCount = 0;
  gameState = IN_PROGRESS;

  // The move that led here decides en passant, both for the list and for the book's key.
  const Move previous = halfMoveIndex >= 0 ? Move(uint16_t(moveHistory[size_t(halfMoveIndex)].move)) : setupDoubleStep;
  epSquare = previous != NO_MOVE ? enPassantTarget(board.squarePiece, board.pieceKind, previous) : 0;
  regenerateRootMoves(previous);
  lastPlayedMove = 0;
  changesToFollow |= MOVE_TAKEN_BACK;
  return 0;
}

}  // namespace tarvelo
