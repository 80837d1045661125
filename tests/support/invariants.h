// Consistency checks of a game's board and root list, shared by tests and fuzzers.
#pragma once

#include <string>

#include "board/game.h"
#include "board/movegen.h"

namespace tarvelo::testing {

// Empty string when the board is consistent, else the first broken rule.
inline std::string boardFault(const Game& game) {
  const Board& b = game.board;
  // How many live men claim each square, so that duplicates and ghosts can both be found.
  int named[64] = {};
  for (int i = 0; i < 32; ++i) {
    int s = b.pieceSquare[i];
    if (s == CAPTURED) continue;
    if (s < 0 || s > 63) return "man " + std::to_string(i) + " off the board";
    if (b.squarePiece[s] != i) return "square " + std::to_string(s) + " does not name man " + std::to_string(i);
    if (++named[s] > 1) return "two men on square " + std::to_string(s);
    int kind = b.pieceKind[i];
    if (kind < KING || kind > BLACK_PAWN) return "bad kind of man " + std::to_string(i);
    // Only slots 0 and 16 (i & 15 == 0) may hold the KING kind, and each king slot must hold it.
    if ((kind == KING) != ((i & 15) == 0)) return "king kind outside the king slot";
    if (kind == WHITE_PAWN && i > 15) return "black man of white pawn kind";
    if (kind == BLACK_PAWN && i < 16) return "white man of black pawn kind";
    if ((kind == WHITE_PAWN || kind == BLACK_PAWN) && (rankOf(s) == 0 || rankOf(s) == 7)) return "pawn on a last rank";
  }
  // A square that names a man although no live man stands on it.
  for (int s = 0; s < 64; ++s)
    if (b.squarePiece[s] != EMPTY && !named[s]) return "ghost man on square " + std::to_string(s);
  if (b.pieceKind[EMPTY] != -1) return "sentinel kind changed";
  // An illegal set-up only needs an empty root list, so the king and castling checks that follow
  // are skipped.
  if (game.gameState == ILLEGAL_SETUP) return game.rootMoves[0] == 0 ? "" : "moves listed for an illegal set-up";
  if (b.pieceSquare[0] == CAPTURED || b.pieceSquare[16] == CAPTURED) return "a king is missing";
  for (Color c : {WHITE, BLACK}) {
    // back is the first square of the side's home rank (0 or 56): a held right needs the king on
    // back + 4 and the rook on back + 7 or back.
    int back = c == WHITE ? 0 : 56, base = colorBase(c);
    if (b.castleRights[kingSideSlot(c)] == RIGHT_HELD &&
        (b.pieceSquare[base] != back + 4 || b.pieceSquare[base + KING_ROOK] != back + 7))
      return "king-side right without king and rook at home";
    if (b.castleRights[queenSideSlot(c)] == RIGHT_HELD &&
        (b.pieceSquare[base] != back + 4 || b.pieceSquare[base + QUEEN_ROOK] != back))
      return "queen-side right without king and rook at home";
  }
  // Every usable root move is made by a man of the side to move.
  for (const ScoredMove* w = game.rootMoves; *w; ++w) {
    // A list that reaches MOVE_LIST_CAPACITY - 1 entries before its zero terminator counts as
    // overflowing.
    if (w - game.rootMoves >= MOVE_LIST_CAPACITY - 1) return "root list overflow";
    int man = b.squarePiece[moveFrom(*w)];
    if (man == EMPTY || colorOfIndex(man) != game.sideToMove) return "root move by a man not of the side to move";
  }
  return "";
}

}  // namespace tarvelo::testing
