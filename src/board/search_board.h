// The board a tree search works on, and the small per-node state copied from node to node.
//
// A node receives the move that leads into it (played by the other side), makes it on the board
// and in its own SearchState, searches, and takes it back before returning. The board is changed
// in place and restored exactly; only the 27-word SearchState is copied per node.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/bitboards.h"
#include "board/position.h"
#include "board/pst.h"

namespace tarvelo {

// The scalar part of a Position (castleRights through searchMarks, without pieceValue), with the
// 64-bit keys held whole and first so that a move updates each with one operation. A child copies
// its parent's and never writes the parent's.
struct SearchState {
  uint64_t checkKey;  // the position record's two check-key words, low word first
  uint64_t pawnCheckKey;
  // Every man by its index and square. The position keys see only a man's kind and colour, but
  // the evaluation reads men by index (which rook, which knight, a promoted queen or the
  // original one), so cached evaluations are told apart by this key as well.
  uint64_t menKey;
  int32_t castleRights[4];  // WHITE_KING_SIDE, BLACK_KING_SIDE, WHITE_QUEEN_SIDE, BLACK_QUEEN_SIDE
  int32_t pieceCount[2];    // men of kinds 1-4
  int32_t pawnCount[2];
  uint32_t hashKey;
  uint32_t pawnHashKey;
  int32_t phase;
  int32_t material;  // White minus Black, kings excluded
  int32_t pstScore;
  int32_t ply;
  int32_t lastMove;  // move in bits 0-15, captured man in bits 16-23
  int32_t reversibleCount;
  int32_t pawnFiles[2];
  int32_t nonPawnMaterial[2];
  // Material-imbalance bookkeeping read by the evaluation: the parent ply of the capture that
  // left the victim's side behind its root material in whole pawns (0 = none open), and per
  // colour the plies that colour took to win such material back.
  int32_t imbalanceStartPly;
  int32_t whiteRestoreDelay;
  int32_t blackRestoreDelay;

  uint32_t checkKeyLow() const { return uint32_t(checkKey); }
  uint32_t checkKeyHigh() const { return uint32_t(checkKey >> 32); }
};
static_assert(sizeof(SearchState) == 120, "the record's 27 words and the men key");

// The draw score of a board outside any engine's search.
inline const std::atomic<int> NO_DRAW_SCORE{0};

// Values kept from the root of a search for the evaluation and the search: the root's material
// and counts, where its kings stood, and the piece-square tables built from them.
struct RootReference {
  int material = 0;
  int pieceCount[2] = {0, 0};
  int pawnCount[2] = {0, 0};
  int kingSquare[2] = {4, 60};
  PieceSquareTables pst;
};

// The board one search thread works on: the board arrays of a Position, laid out the same way,
// the squares each colour's men and pawns occupy (kept in step with them for the attack tests,
// the mobility count and pawn files), and the values fixed at the root of its search.
//
// Colour convention of the move templates: `Us` is the side to move in the node, so the entry
// move is a move of `~Us`. makeEntryMove<WHITE> plays a Black move, as a White node needs it.
struct SearchBoard {
  int32_t pieceSquare[32];  // CAPTURED for a man off the board
  int32_t squarePiece[64];  // EMPTY for an empty square
  int32_t pieceKind[33];    // slot EMPTY holds -1
  int32_t pieceValue[33];   // slot EMPTY holds 0
  Bitboard occupied[2];
  Bitboard pawns[2];  // the men of each colour that are pawns now (not promoted)
  RootReference root;
  Color rootSide = WHITE;  // side to move at the root
  // Value of a draw for the side searching, in engine units: the engine's setting, which the
  // "NAME" command may change while a search runs, hence atomic.
  const std::atomic<int>* drawScore = &NO_DRAW_SCORE;

  Bitboard allMen() const { return occupied[WHITE] | occupied[BLACK]; }

  // Takes `pos` as the root of a search for `side`: recomputes its derived fields, keeps the
  // root values, builds the piece-square tables and sets pos.pstScore from them.
  void setRoot(Position& pos, Color side);
  // Copies the board arrays of `pos` (a root set with setRoot) onto this board.
  void load(const Position& pos);
  // Recomputes the occupied and pawn squares from the arrays, for code that wrote them directly.
  void rebuildOccupancy();

  // The draw score seen from White: drawScore when White searches, its negation otherwise.
  int drawScoreForWhite() const {
    const int d = drawScore->load(std::memory_order_relaxed);
    return rootSide == WHITE ? d : -d;
  }
  // The score of a draw in a node where `side` is to move.
  int drawValue(Color side) const {
    const int d = drawScore->load(std::memory_order_relaxed);
    return side == rootSide ? d : -d;
  }

  // Makes the entry move (a move of ~Us; 0 = null move, nothing happens) and updates `state`
  // incrementally: keys, castling rights, counts, material, nonPawnMaterial, pstScore, pawnFiles
  // and the imbalance marks. ply, lastMove and reversibleCount are left to the caller, and
  // `state.ply` must still be the parent's ply here: the imbalance marks record it. Returns the
  // index of the captured man (the en-passant victim included), EMPTY for none.
  template <Color Us>
  int makeEntryMove(Move move, SearchState& state);
  // Takes the entry move back on the board arrays; `captured` is what makeEntryMove returned.
  // The SearchState needs no restoring: it belongs to the node and is discarded with it.
  template <Color Us>
  void unmakeEntryMove(Move move, int captured);
  // After makeEntryMove: true when the mover's king is attacked by a man of Us (for castling:
  // the king's destination, the square it passed, or its origin).
  template <Color Us>
  bool entryMoveIllegal(Move move) const;
  // True when the king of Us is attacked by any man of ~Us other than its king.
  template <Color Us>
  bool inCheck() const;
  // Board-only take-back and replay of the entry move of a node of Us, used around internal
  // iterative deepening: counts, keys and the rest of the SearchState are not touched.
  template <Color Us>
  void unmakeOnBoard(Move move, int captured);
  template <Color Us>
  void remakeOnBoard(Move move);
};

// The men key of a board: the word of each man on it.
uint64_t menKeyOf(const int32_t* pieceSquare);
// The SearchState holding the scalar fields of `pos`.
SearchState searchStateOf(const Position& pos);

// Which moves of Us leave its king safe, judged on the board as it stands rather than by making
// each move: the king's destination, the lone checker taken or blocked, pinned men kept on their
// lines, castling only out of check and across unattacked squares, and for en passant (two men
// leave their squares) the king's lines with both pawns gone.
template <Color Us>
struct MoveLegality {
  explicit MoveLegality(const SearchBoard& board);
  bool legal(Move move) const;

  const SearchBoard& board;
  int king;
  Bitboard checkers = 0;
  Bitboard answers = 0;  // squares a move other than the king's must reach: all of them out of check
  Bitboard pinned = 0;
  Bitboard pinLine[64];
};

}  // namespace tarvelo
