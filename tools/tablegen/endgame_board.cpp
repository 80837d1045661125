/*
 * Generates moves on boards of at most five men for the table builder. Static attack tables, built
 * once at program start, let attacks() test one man against one square, with sliders blocked by
 * the given occupancy. legalMoves goes through the men of the side to move and produces candidate
 * moves with pawnMoves or pieceMoves. Each candidate passes through addIfLegal, which rebuilds the
 * occupancy after the move and checks the mover's king. afterMove applies a move, and the
 * en-passant helpers rerun legalMoves with the passed square.
 */
#include "endgame_board.h"

#include <cstdlib>

namespace tarvelo::tablegen {
namespace detail {

// Rows are indexed by man kind: the diagonals for 3, the files and ranks for 4, both for 5. A zero
// ends a row.
const int8_t PieceRays[7][8] = {
    {}, {}, {}, {7, 9, -7, -9}, {1, -1, 8, -8}, {1, -1, 8, -8, 7, 9, -7, -9}, {},
};

// Rejects steps off the board and steps that wrap to the other edge. For example, from h1 (7) a
// step of 1 lands on 8, a2, whose file differs by 7, so it is rejected.
bool stepOnBoard(int from, int step) {
  const int to = from + step;
  return to >= 0 && to < 64 && std::abs((to & 7) - (from & 7)) <= 1;
}

namespace {

struct AttackTables {
  // pawn[colour][square] holds the two capture squares, one rank up for colour 0 and one rank down
  // for colour 1.
  uint64_t knight[64], king[64], pawn[2][64];
  uint64_t between[64][64];
  int8_t line[64][64];  // MAN_ROOK or MAN_BISHOP when a slider of that kind could join the squares

  AttackTables() {
    for (int sq = 0; sq < 64; ++sq) {
      knight[sq] = king[sq] = pawn[0][sq] = pawn[1][sq] = 0;
      const int f = sq & 7, r = sq >> 3;
      for (int to = 0; to < 64; ++to) {
        const int df = std::abs((to & 7) - f), dr = std::abs((to >> 3) - r);
        if ((df == 1 && dr == 2) || (df == 2 && dr == 1)) knight[sq] |= uint64_t(1) << to;
        if (df <= 1 && dr <= 1 && to != sq) king[sq] |= uint64_t(1) << to;
        if (df == 1 && (to >> 3) == r + 1) pawn[0][sq] |= uint64_t(1) << to;
        if (df == 1 && (to >> 3) == r - 1) pawn[1][sq] |= uint64_t(1) << to;
        between[sq][to] = 0;
        line[sq][to] = 0;
      }
      for (const int8_t* step = PieceRays[MAN_QUEEN]; *step; ++step) {
        uint64_t passed = 0;
        // Walks each of the eight queen rays to the edge. between[sq][to] is set to the squares
        // passed so far, before `to` is added, so it excludes both ends. For example, a1 to a4
        // gives a2 and a3.
        for (int to = sq; stepOnBoard(to, *step);) {
          to += *step;
          between[sq][to] = passed;
          // Steps of 1 or 8 run along a rank or file; steps of 7 or 9 run along a diagonal.
          line[sq][to] = int8_t(std::abs(*step) == 1 || std::abs(*step) == 8 ? MAN_ROOK : MAN_BISHOP);
          passed |= uint64_t(1) << to;
        }
      }
    }
  }
};

// Built once during static initialisation and only read afterwards.
const AttackTables Attacks;

}  // namespace

uint64_t knightTargets(int square) { return Attacks.knight[square]; }
uint64_t kingTargets(int square) { return Attacks.king[square]; }

}  // namespace detail

namespace {

using detail::Attacks;

bool attacks(const Man& man, int target, uint64_t occupancy) {
  switch (man.kind) {
    case MAN_PAWN: return Attacks.pawn[man.color][man.square] >> target & 1;
    case MAN_KNIGHT: return Attacks.knight[man.square] >> target & 1;
    case KING: return Attacks.king[man.square] >> target & 1;
    default: {
      const int line = Attacks.line[man.square][target];
      // A rook cannot use a diagonal line, nor a bishop a straight one, while a queen may use
      // either.
      if (line == 0 || (man.kind != MAN_QUEEN && man.kind != line)) return false;
      // Since between excludes both ends, whatever stands on the target does not block the attack.
      return (Attacks.between[man.square][target] & occupancy) == 0;
    }
  }
}

// Adds a move if it does not leave the mover's own king attacked.
void addIfLegal(const EndgameBoard& board, const EndgameMove& move, EndgameMove* moves, int& count) {
  const Man& mover = board.men[move.man];
  // The mover leaves its square and occupies `to`.
  uint64_t occupancy = (board.occupancy() & ~(uint64_t(1) << mover.square)) | uint64_t(1) << move.to;
  // The captured man's square is cleared, which for en passant is not `to`. Or-ing in `to` keeps
  // `to` set when the captured square is `to` itself.
  if (move.captured >= 0) occupancy &= ~(uint64_t(1) << board.men[move.captured].square) | uint64_t(1) << move.to;
  // This relies on men[0] and men[1] being the kings of colours 0 and 1.
  const int king = mover.kind == KING ? move.to : board.men[board.side].square;
  for (int i = 0; i < board.count; ++i)
    if (board.men[i].color != board.side && i != move.captured && attacks(board.men[i], king, occupancy)) return;
  moves[count++] = move;
}

void addPawnMove(const EndgameBoard& board, EndgameMove move, EndgameMove* moves, int& count) {
  const int rank = move.to >> 3;
  // A pawn reaching the last rank gives four moves, one for each promotion kind.
  if (rank == 0 || rank == 7) {
    for (int8_t kind : {MAN_QUEEN, MAN_ROOK, MAN_BISHOP, MAN_KNIGHT}) {
      move.promotion = kind;
      addIfLegal(board, move, moves, count);
    }
  } else {
    addIfLegal(board, move, moves, count);
  }
}

void pawnMoves(const EndgameBoard& board, int i, int epSquare, uint64_t occ, EndgameMove* moves, int& count) {
  const Man& pawn = board.men[i];
  const int forward = pawn.color == 0 ? 8 : -8;
  const int one = pawn.square + forward;
  // The double step is tried only when the single-step square is empty and the pawn stands on its
  // start rank.
  if (!(occ >> one & 1)) {
    addPawnMove(board, {int8_t(i), int8_t(one)}, moves, count);
    const int startRank = pawn.color == 0 ? 1 : 6;
    const int two = one + forward;
    if ((pawn.square >> 3) == startRank && !(occ >> two & 1)) {
      EndgameMove step{int8_t(i), int8_t(two)};
      step.doubleStep = true;
      addIfLegal(board, step, moves, count);
    }
  }
  uint64_t targets = Attacks.pawn[pawn.color][pawn.square];
  while (targets) {
    const int to = __builtin_ctzll(targets);
    targets &= targets - 1;
    const int victim = board.manOn(to);
    if (victim >= 0 && board.men[victim].color != pawn.color) {
      addPawnMove(board, {int8_t(i), int8_t(to), int8_t(victim)}, moves, count);
    } else if (to == epSquare) {
      EndgameMove capture{int8_t(i), int8_t(to), int8_t(board.manOn(to - forward))};
      capture.enPassant = true;
      // If no man stands on that square, no en-passant capture is offered.
      if (capture.captured >= 0) addIfLegal(board, capture, moves, count);
    }
  }
}

void pieceMoves(const EndgameBoard& board, int i, uint64_t occ, EndgameMove* moves, int& count) {
  const Man& man = board.men[i];
  auto target = [&](int to) {
    // The man on `to` is looked up only when the square is occupied. The king and knight targets
    // may include own men, which are dropped here.
    const int victim = (occ >> to & 1) ? board.manOn(to) : -1;
    if (victim >= 0 && board.men[victim].color == man.color) return;
    addIfLegal(board, {int8_t(i), int8_t(to), int8_t(victim)}, moves, count);
  };
  if (man.kind == MAN_KNIGHT || man.kind == KING) {
    uint64_t targets = man.kind == KING ? Attacks.king[man.square] : Attacks.knight[man.square];
    while (targets) {
      target(__builtin_ctzll(targets));
      targets &= targets - 1;
    }
    return;
  }
  for (const int8_t* step = detail::PieceRays[man.kind]; *step; ++step)
    for (int sq = man.square; detail::stepOnBoard(sq, *step);) {
      sq += *step;
      target(sq);
      // A ray ends at the first occupied square; an enemy man there was added as a capture.
      if (occ >> sq & 1) break;
    }
}

}  // namespace

bool squareAttacked(const EndgameBoard& board, int square, int byColor, uint64_t occupancy) {
  for (int i = 0; i < board.count; ++i)
    if (board.men[i].color == byColor && attacks(board.men[i], square, occupancy)) return true;
  return false;
}

// With epSquare -1 no pawn target matches, so no en-passant move is made.
int legalMoves(const EndgameBoard& board, int epSquare, EndgameMove* moves) {
  int count = 0;
  const uint64_t occ = board.occupancy();
  for (int i = 0; i < board.count; ++i) {
    if (board.men[i].color != board.side) continue;
    if (board.men[i].kind == MAN_PAWN)
      pawnMoves(board, i, epSquare, occ, moves, count);
    else
      pieceMoves(board, i, occ, moves, count);
  }
  return count;
}

EndgameBoard afterMove(const EndgameBoard& board, const EndgameMove& move) {
  EndgameBoard after = board;
  after.side = int8_t(1 - board.side);
  after.men[move.man].square = move.to;
  // Zero means no promotion.
  if (move.promotion) after.men[move.man].kind = move.promotion;
  // The mover is updated first, so that when it is itself the last man, its copy into the freed
  // slot carries its new square. Any man indices into `board` may differ in `after`.
  if (move.captured >= 0) {
    after.men[move.captured] = after.men[after.count - 1];  // never a king: men 0 and 1 stay
    --after.count;
  }
  return after;
}

// This only checks that an enemy pawn stands beside the landing square; it does not check whether
// the capture is legal.
bool doubleStepOffersEnPassant(const EndgameBoard& after, const EndgameMove& move) {
  if (!move.doubleStep) return false;
  const int mover = after.men[move.man].color;
  for (int i = 0; i < after.count; ++i) {
    const Man& man = after.men[i];
    if (man.kind == MAN_PAWN && man.color != mover && (man.square >> 3) == (move.to >> 3) &&
        std::abs((man.square & 7) - (move.to & 7)) == 1)
      return true;
  }
  return false;
}

int enPassantCaptures(const EndgameBoard& after, const EndgameMove& step, EndgameMove* captures) {
  // The passed square is one rank behind the landing square. For example, White e2-e4 lands on 28,
  // giving 20, e3.
  const int passed = step.to + (after.men[step.man].color == 0 ? -8 : 8);
  EndgameMove moves[MAX_ENDGAME_MOVES];
  // All legal moves are generated with en passant enabled, and only the en-passant ones are kept,
  // so pins and checks are already accounted for.
  const int count = legalMoves(after, passed, moves);
  int found = 0;
  for (int m = 0; m < count; ++m)
    if (moves[m].enPassant) captures[found++] = moves[m];
  return found;
}

}  // namespace tarvelo::tablegen
