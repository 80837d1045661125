// A board of at most five men for building endgame tables: move and take-back generation over
// bitboards, fast enough to visit every position of a table many times.
#pragma once

#include <cstdint>

#include "tablebase/indexing.h"

namespace tarvelo::tablegen {

constexpr int MAX_MEN = 5;
constexpr int8_t KING = 6;  // beside the ManKind values 1 (pawn) to 5 (queen)

struct Man {
  int8_t square;
  int8_t kind;   // MAN_PAWN ... MAN_QUEEN, or KING
  int8_t color;  // 0 White, 1 Black
};

// men[0] is always the White king and men[1] the Black king; captures remove other men only.
struct EndgameBoard {
  int8_t count = 0;
  int8_t side = 0;  // colour to move
  Man men[MAX_MEN];

  uint64_t occupancy() const {
    uint64_t occ = 0;
    for (int i = 0; i < count; ++i) occ |= uint64_t(1) << men[i].square;
    return occ;
  }
  int manOn(int square) const {
    for (int i = 0; i < count; ++i)
      if (men[i].square == square) return i;
    return -1;
  }
};

struct EndgameMove {
  int8_t man;
  int8_t to;
  int8_t captured = -1;  // index of the man taken
  int8_t promotion = 0;  // kind a pawn becomes
  bool enPassant = false;
  bool doubleStep = false;
};

// Room for every move of five men: a queen's 27 and four promotions per pawn step are far below.
constexpr int MAX_ENDGAME_MOVES = 128;

bool squareAttacked(const EndgameBoard& board, int square, int byColor, uint64_t occupancy);
inline bool kingAttacked(const EndgameBoard& board, int color) {
  return squareAttacked(board, board.men[color].square, 1 - color, board.occupancy());
}

// Legal moves of the side to move; en-passant captures only when `epSquare` (the square a pawn
// just passed) is given. Returns the count.
int legalMoves(const EndgameBoard& board, int epSquare, EndgameMove* moves);
EndgameBoard afterMove(const EndgameBoard& board, const EndgameMove& move);

// True when an enemy pawn stands beside the square a double step landed on, so that the position
// after it is one with an en-passant capture to consider.
bool doubleStepOffersEnPassant(const EndgameBoard& after, const EndgameMove& move);
// The legal en-passant captures that answer the double step `step` in `after`. Returns the count.
int enPassantCaptures(const EndgameBoard& after, const EndgameMove& step, EndgameMove* captures);

// Positions from which the side not to move reached `board` by a move that captured nothing and
// promoted nothing, excluding double steps that would have offered an en-passant capture. Calls
// `visit(previous)` with the side to move of `previous` set.
template <typename Visit>
void forEachUnmove(const EndgameBoard& board, Visit visit);

// Implementation details shared with the template below.
namespace detail {
extern const int8_t PieceRays[7][8];  // step directions per kind, 0 ends
bool stepOnBoard(int from, int step);
uint64_t knightTargets(int square);
uint64_t kingTargets(int square);
}  // namespace detail

template <typename Visit>
void forEachUnmove(const EndgameBoard& board, Visit visit) {
  const int mover = 1 - board.side;
  const uint64_t occ = board.occupancy();
  EndgameBoard previous = board;
  previous.side = int8_t(mover);
  for (int i = 0; i < board.count; ++i) {
    const Man& man = board.men[i];
    if (man.color != mover) continue;
    const int from = man.square;
    auto place = [&](int square) {
      previous.men[i].square = int8_t(square);
      visit(previous);
      previous.men[i].square = int8_t(from);
    };
    if (man.kind == MAN_PAWN) {
      const int back = mover == 0 ? -8 : 8;
      const int single = from + back;
      if (single < 8 || single > 55 || (occ >> single & 1)) continue;
      place(single);
      const int doubleStart = from + 2 * back;
      const bool landedOnFourth = mover == 0 ? from / 8 == 3 : from / 8 == 4;
      if (landedOnFourth && !(occ >> doubleStart & 1)) {
        const EndgameMove step{int8_t(i), int8_t(from), -1, 0, false, true};
        if (!doubleStepOffersEnPassant(board, step)) place(doubleStart);
      }
      continue;
    }
    if (man.kind == MAN_KNIGHT || man.kind == KING) {
      uint64_t targets = (man.kind == KING ? detail::kingTargets(from) : detail::knightTargets(from)) & ~occ;
      while (targets) {
        place(__builtin_ctzll(targets));
        targets &= targets - 1;
      }
      continue;
    }
    for (const int8_t* step = detail::PieceRays[man.kind]; *step; ++step)
      for (int sq = from; detail::stepOnBoard(sq, *step);) {
        sq += *step;
        if (occ >> sq & 1) break;
        place(sq);
      }
  }
}

}  // namespace tarvelo::tablegen
