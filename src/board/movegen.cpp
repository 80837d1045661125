#include "board/movegen.h"

#include <cassert>
#include <cstring>
#include <initializer_list>

#include "board/bitboards.h"
#include "board/tables.h"

namespace tarvelo {

bool insufficientMaterial(const Position& pos) {
  int count[2] = {0, 0}, last[2] = {0, 0};
  for (int c = 0; c < 2; ++c)
    for (int i = colorBase(Color(c)) + 1; i < colorBase(Color(c)) + 16; ++i)
      if (pos.pieceSquare[i] != CAPTURED) {
        ++count[c];
        last[c] = i;
      }
  if (count[0] > 1 || count[1] > 1) return false;
  if (count[0] == 0 && count[1] == 0) return true;
  auto isMinor = [&](int i) { return pos.pieceKind[i] == BISHOP || pos.pieceKind[i] == KNIGHT; };
  if (count[0] == 1 && count[1] == 1) {
    if (pos.pieceKind[last[0]] != BISHOP || pos.pieceKind[last[1]] != BISHOP) return false;
    int a = pos.pieceSquare[last[0]], b = pos.pieceSquare[last[1]];
    return ((fileOf(a) + rankOf(a)) & 1) == ((fileOf(b) + rankOf(b)) & 1);
  }
  return count[0] == 1 ? isMinor(last[0]) : isMinor(last[1]);
}

namespace {

// Removes a captured man of colour `Victim` from the counts and material; clears a castling
// right when an unmoved corner rook is taken.
template <Color Victim>
inline void removeCaptured(Position& p, int captured) {
  constexpr Color Capturer = ~Victim;
  p.pieceSquare[captured] = CAPTURED;
  int value = p.pieceValue[captured];
  p.material += Capturer == WHITE ? value : -value;
  if (p.pieceKind[captured] == pawnKind(Victim)) {
    --p.pawnCount[Victim];
  } else {
    --p.pieceCount[Victim];
    p.nonPawnMaterial[Victim] -= value;
  }
  constexpr int base = colorBase(Victim);
  if (captured == base + KING_ROOK && p.castleRights[kingSideSlot(Victim)] == RIGHT_HELD)
    p.castleRights[kingSideSlot(Victim)] = RIGHT_LOST;
  else if (captured == base + QUEEN_ROOK && p.castleRights[queenSideSlot(Victim)] == RIGHT_HELD)
    p.castleRights[queenSideSlot(Victim)] = RIGHT_LOST;
}

// The rook's half of castling.
inline void moveRook(Position& p, int rook, int from, int to) {
  p.squarePiece[from] = EMPTY;
  p.squarePiece[to] = rook;
  p.pieceSquare[rook] = to;
}

// Plays a move of `Us` on `p` (board, counts, material, castling rights). Returns the captured man.
template <Color Us>
inline int playOnBoard(Position& p, Move move) {
  constexpr Color Them = ~Us;
  constexpr int base = colorBase(Us);
  constexpr int back = Us == WHITE ? 0 : 56;  // a-file square of our back rank
  constexpr int behind = Us == WHITE ? -8 : 8;
  const int from = moveFrom(move), to = moveTo(move);

  int man = p.squarePiece[from];
  p.squarePiece[from] = EMPTY;
  int captured = p.squarePiece[to];
  p.pieceSquare[man] = to;
  p.squarePiece[to] = man;
  if (captured != EMPTY) removeCaptured<Them>(p, captured);

  int32_t& kingSide = p.castleRights[kingSideSlot(Us)];
  int32_t& queenSide = p.castleRights[queenSideSlot(Us)];
  switch (moveFlag(move)) {
    case 0:
      if (kingSide == RIGHT_HELD || queenSide == RIGHT_HELD) {
        if (man == base + KING_INDEX) {
          kingSide = queenSide = RIGHT_LOST;
        } else if (man == base + KING_ROOK && kingSide == RIGHT_HELD) {
          kingSide = RIGHT_LOST;
        } else if (man == base + QUEEN_ROOK && queenSide == RIGHT_HELD) {
          queenSide = RIGHT_LOST;
        }
      }
      break;
    case CASTLE_KING_SIDE:
      moveRook(p, base + KING_ROOK, back + 7, back + 5);
      kingSide = CASTLED;
      queenSide = RIGHT_LOST;
      break;
    case CASTLE_QUEEN_SIDE:
      moveRook(p, base + QUEEN_ROOK, back, back + 3);
      queenSide = CASTLED;
      kingSide = RIGHT_LOST;
      break;
    case EN_PASSANT:
      captured = p.squarePiece[to + behind];
      p.squarePiece[to + behind] = EMPTY;
      removeCaptured<Them>(p, captured);
      break;
    default: {  // promotions: the value comes from the game set, whatever men the set-up left
      int kind = promotionKind(move);
      int value = GameValue[kind];
      p.pieceKind[man] = kind;
      p.nonPawnMaterial[Us] += value;
      --p.pawnCount[Us];
      ++p.pieceCount[Us];
      int gain = value - p.pieceValue[man];
      p.material += Us == WHITE ? gain : -gain;
      p.pieceValue[man] = value;
      break;
    }
  }
  return captured;
}

// The men of a position as square sets, gathered once to judge the legality of all its moves
// without playing each of them on a copy.
struct MenSets {
  Bitboard occupied[2] = {0, 0};
  Bitboard kind[2][7] = {};  // by colour and kind

  explicit MenSets(const Position& p) {
    for (int i = 0; i < 32; ++i) {
      const int square = p.pieceSquare[i];
      if (square == CAPTURED) continue;
      occupied[colorOfIndex(i)] |= squareBit(square);
      kind[colorOfIndex(i)][p.pieceKind[i]] |= squareBit(square);
    }
  }
  Bitboard all() const { return occupied[WHITE] | occupied[BLACK]; }

  // The men of `By` that attack `square` when `occupancy` stands on the board.
  template <Color By>
  Bitboard attackers(int square, Bitboard occupancy) const {
    const Bitboard(&k)[7] = kind[By];
    return (knightAttacks(square) & k[KNIGHT]) | (kingAttacks(square) & k[KING]) |
           (pawnAttacks(~By, square) & k[pawnKind(By)]) | (rookAttacks(square, occupancy) & (k[ROOK] | k[QUEEN])) |
           (bishopAttacks(square, occupancy) & (k[BISHOP] | k[QUEEN]));
  }
};

// True when, in `p` after `move` of `Us`, the king of `Us` is attacked (for castling also the
// square it passed and the one it left).
template <Color Us>
inline bool kingLeftAttacked(const Position& p, const MenSets& men, Move move) {
  constexpr Color Them = ~Us;
  const Bitboard all = men.all();
  if (men.attackers<Them>(p.pieceSquare[colorBase(Us)], all)) return true;
  const Move flag = moveFlag(move);
  if (flag != CASTLE_KING_SIDE && flag != CASTLE_QUEEN_SIDE) return false;
  const int passed = flag == CASTLE_KING_SIDE ? moveTo(move) - 1 : moveTo(move) + 1;
  return men.attackers<Them>(passed, all) || men.attackers<Them>(moveFrom(move), all);
}

// Legality test of a move of `Us` on a copy; the caller's position is untouched.
template <Color Us>
inline bool isLegal(const Position& pos, Move move) {
  Position copy;
  std::memcpy(&copy, &pos, sizeof(Position));
  if (move != NO_MOVE) playOnBoard<Us>(copy, move);
  return !kingLeftAttacked<Us>(copy, MenSets(copy), move);
}

// Marks every move of `Us` in the list that would leave its king attacked; returns the number of
// legal ones. A move is judged from the position as it stands: the king must not step onto an
// attacked square, a pinned man must stay on its pin line, and in check the move must take or
// block the lone checker. Castling and en passant, where more than one man moves, are played out.
template <Color Us>
int markIllegalMoves(const Position& p, const MenSets& men, ScoredMove* begin, ScoredMove* end) {
  constexpr Color Them = ~Us;
  const Bitboard all = men.all();
  const int king = p.pieceSquare[colorBase(Us)];
  const Bitboard checkers = men.attackers<Them>(king, all);

  // Men of Us that alone stand between the king and an enemy slider, with the squares they may go to.
  Bitboard pinned = 0;
  Bitboard pinLine[64];
  const Bitboard(&their)[7] = men.kind[Them];
  Bitboard snipers =
      (rookAttacks(king, 0) & (their[ROOK] | their[QUEEN])) | (bishopAttacks(king, 0) & (their[BISHOP] | their[QUEEN]));
  for (; snipers; snipers &= snipers - 1) {
    const int sniper = lowestSquare(snipers);
    const Bitboard between = squaresBetween(king, sniper);
    const Bitboard blockers = between & all;
    if (blockers && !(blockers & (blockers - 1)) && (blockers & men.occupied[Us])) {
      pinned |= blockers;
      pinLine[lowestSquare(blockers)] = between | squareBit(sniper);
    }
  }
  // In check, a move other than the king's must take the checker or step between.
  const bool doubleCheck = checkers & (checkers - 1);
  const Bitboard answers = checkers ? checkers | squaresBetween(king, lowestSquare(checkers)) : ~Bitboard(0);

  int legal = 0;
  for (ScoredMove* w = begin; w != end; ++w) {
    const Move m = moveOf(*w);
    const int from = moveFrom(m), to = moveTo(m);
    bool ok;
    if (moveFlag(m) == CASTLE_KING_SIDE || moveFlag(m) == CASTLE_QUEEN_SIDE || moveFlag(m) == EN_PASSANT)
      ok = isLegal<Us>(p, m);
    else if (from == king)
      ok = !men.attackers<Them>(to, all ^ squareBit(king));
    else
      ok =
          !doubleCheck && (answers & squareBit(to)) && (!(pinned & squareBit(from)) || (pinLine[from] & squareBit(to)));
    if (ok)
      ++legal;
    else
      *w |= ILLEGAL_MARK;
  }
  return legal;
}

struct ListWriter {
  ScoredMove* out;
  ScoredMove* start;
  void add(Move m) {
    assert(out - start < MOVE_LIST_CAPACITY - 1);
    *out++ = m;
  }
  // A pawn move, as its four promotions when it reaches the last rank.
  void addPawnMove(int from, int to, bool promotes) {
    if (!promotes) return add(encodeMove(from, to));
    for (Move flag : {PROMOTE_QUEEN, PROMOTE_ROOK, PROMOTE_BISHOP, PROMOTE_KNIGHT}) add(encodeMove(from, to, flag));
  }
};

// Generates every pseudo-legal move of `Us` in generation order (or only captures, promotions and
// en passant). `justPlayed` is the opponent's last move, for en passant.
template <Color Us>
void generate(const Position& p, ListWriter& w, bool capturesOnly, Move justPlayed) {
  constexpr Color Them = ~Us;
  constexpr int base = colorBase(Us);
  constexpr int themMask = Us == WHITE ? 0x10 : 0x00;  // (content & 0x30) of an enemy man
  auto isEnemy = [&](int content) { return (content & 0x30) == themMask; };

  for (int i = base; i < base + 16; ++i) {
    const int from = p.pieceSquare[i];
    if (from == CAPTURED) continue;
    const int kind = p.pieceKind[i];
    if (kind == pawnKind(Us)) {
      const PawnStep* step = pawnSteps(Us, from);
      while (step->target >= 0) {
        const int to = step->target;
        const int content = p.squarePiece[to];
        if (step->flags & PAWN_PUSH) {
          if (capturesOnly) {
            // Only a promoting push counts here; the push entries are always left by their skip.
            if (content == EMPTY && (step->flags & PAWN_PROMOTES)) w.addPawnMove(from, to, true);
            step += step->skip;
          } else if (content == EMPTY) {
            w.addPawnMove(from, to, step->flags & PAWN_PROMOTES);
            ++step;
          } else {
            step += step->skip;
          }
        } else {
          if (isEnemy(content)) w.addPawnMove(from, to, step->flags & PAWN_PROMOTES);
          ++step;
        }
      }
    } else {
      const Step* step = pieceSteps(kind, from);
      while (step->target >= 0) {
        const int to = step->target;
        const int content = p.squarePiece[to];
        if (content == EMPTY) {
          if (!capturesOnly) w.add(encodeMove(from, to));
          ++step;
        } else {
          if (isEnemy(content)) w.add(encodeMove(from, to));
          step += step->skip;
        }
      }
    }
  }

  // En passant after the opponent's double step.
  if (justPlayed != NO_MOVE) {
    const int jFrom = moveFrom(justPlayed), jTo = moveTo(justPlayed);
    constexpr int theirStartRank = Them == WHITE ? 1 : 6, theirDoubleRank = Them == WHITE ? 3 : 4;
    if (p.pieceKind[p.squarePiece[jTo]] == pawnKind(Them) && rankOf(jFrom) == theirStartRank &&
        rankOf(jTo) == theirDoubleRank) {
      constexpr int forward = Us == WHITE ? 8 : -8;
      if (fileOf(jTo) > 0 && p.pieceKind[p.squarePiece[jTo - 1]] == pawnKind(Us))
        w.add(encodeMove(jTo - 1, jTo + forward, EN_PASSANT));
      if (fileOf(jTo) < 7 && p.pieceKind[p.squarePiece[jTo + 1]] == pawnKind(Us))
        w.add(encodeMove(jTo + 1, jTo + forward, EN_PASSANT));
    }
  }

  if (capturesOnly) return;
  constexpr int back = Us == WHITE ? 0 : 56;
  if (p.castleRights[kingSideSlot(Us)] == RIGHT_HELD && p.squarePiece[back + 5] == EMPTY &&
      p.squarePiece[back + 6] == EMPTY)
    w.add(Us == WHITE ? WHITE_OO : BLACK_OO);
  if (p.castleRights[queenSideSlot(Us)] == RIGHT_HELD && p.squarePiece[back + 1] == EMPTY &&
      p.squarePiece[back + 2] == EMPTY && p.squarePiece[back + 3] == EMPTY)
    w.add(Us == WHITE ? WHITE_OOO : BLACK_OOO);
}

}  // namespace

bool isAttacked(const Position& pos, int square, Color by) {
  const MenSets men(pos);
  return (by == WHITE ? men.attackers<WHITE>(square, men.all()) : men.attackers<BLACK>(square, men.all())) != 0;
}

template <Color Us>
uint32_t makeMoveInto(const Position& pos, Position& next, ScoredMove* list, Move move, bool capturesOnly,
                      Move previousMove, int* legalCount) {
  constexpr Color Them = ~Us;
  const Move played = moveOf(move);
  std::memcpy(&next, &pos, sizeof(Position));
  const int captured = played != NO_MOVE ? playOnBoard<Us>(next, played) : EMPTY;
  const MenSets men(next);
  if (kingLeftAttacked<Us>(next, men, played)) return move | ILLEGAL_MARK;
  next.lastMove = int32_t(played | uint32_t(captured) << 16);

  ListWriter writer{list, list};
  generate<Them>(next, writer, capturesOnly, played != NO_MOVE ? played : previousMove);
  const int legal = markIllegalMoves<Them>(next, men, list, writer.out);
  *writer.out = 0;
  if (legalCount) *legalCount = legal;

  if (legal == 0)
    return men.attackers<Us>(next.pieceSquare[colorBase(Them)], men.all()) ? RESULT_MATE : RESULT_STALEMATE;
  // A side with two men besides its king can still mate: most positions need no closer look.
  auto atMostOne = [](Bitboard b) { return !(b & (b - 1)); };
  if (atMostOne(men.occupied[WHITE] & ~men.kind[WHITE][KING]) &&
      atMostOne(men.occupied[BLACK] & ~men.kind[BLACK][KING]) && insufficientMaterial(next))
    return RESULT_DEAD_DRAW;
  return move;
}

template <Color Us>
uint32_t makeMove(ScoredMove* list, Move move, bool capturesOnly, Position& pos, Move previousMove, int* legalCount) {
  const Move played = moveOf(move);
  if (!list) {
    if (isLegal<Us>(pos, played)) return played == NO_MOVE ? 0 : move;
    return move | ILLEGAL_MARK;
  }
  Position next;
  const uint32_t result = makeMoveInto<Us>(pos, next, list, move, capturesOnly, previousMove, legalCount);
  if (!(result & ILLEGAL_MARK)) std::memcpy(&pos, &next, sizeof(Position));
  return result;
}

template uint32_t makeMoveInto<WHITE>(const Position&, Position&, ScoredMove*, uint32_t, bool, Move, int*);
template uint32_t makeMoveInto<BLACK>(const Position&, Position&, ScoredMove*, uint32_t, bool, Move, int*);
template uint32_t makeMove<WHITE>(ScoredMove*, uint32_t, bool, Position&, Move, int*);
template uint32_t makeMove<BLACK>(ScoredMove*, uint32_t, bool, Position&, Move, int*);

uint32_t makeMoveFor(Color us, ScoredMove* list, Move move, bool capturesOnly, Position& pos, Move previousMove,
                     int* legalCount) {
  return us == WHITE ? makeMove<WHITE>(list, move, capturesOnly, pos, previousMove, legalCount)
                     : makeMove<BLACK>(list, move, capturesOnly, pos, previousMove, legalCount);
}

}  // namespace tarvelo
