#include "board/generate.h"

#include <array>
#include <cassert>

#include "board/bitboards.h"
#include "board/tables.h"

namespace tarvelo {

namespace {

// (content & 0x30) of an enemy man of Us: Black men are 16-31, White men 0-15, empty is 32.
template <Color Us>
constexpr int enemyMask = Us == WHITE ? 0x10 : 0x00;

template <Color Us>
inline bool isEnemy(int content) {
  return (content & 0x30) == enemyMask<Us>;
}

// The squares of the opponent's pawn double step that `entryMove` made, if it made one.
template <Color Us>
inline bool wasDoubleStep(const SearchBoard& board, uint32_t entryMove) {
  constexpr Color Them = ~Us;
  if (entryMove == NO_MOVE) return false;
  const int from = moveFrom(entryMove), to = moveTo(entryMove);
  constexpr int startRank = Them == WHITE ? 1 : 6, doubleRank = Them == WHITE ? 3 : 4;
  return board.pieceKind[board.squarePiece[to]] == pawnKind(Them) && rankOf(from) == startRank &&
         rankOf(to) == doubleRank;
}

// Appends one word; a list never holds more than the pseudo-legal moves of a position.
inline void append(ScoredMove*& out, [[maybe_unused]] const ScoredMove* list, ScoredMove word) {
  assert(out - list < MOVE_LIST_CAPACITY - 1);
  *out++ = word;
}

template <Color Us>
inline void addEnPassant(const SearchBoard& board, ScoredMove*& out, const ScoredMove* list, uint32_t entryMove,
                         uint32_t order) {
  const int to = moveTo(entryMove);
  constexpr int forward = Us == WHITE ? 8 : -8;
  const int32_t* squarePiece = board.squarePiece;
  const int32_t* kind = board.pieceKind;
  if (fileOf(to) > 0 && kind[squarePiece[to - 1]] == pawnKind(Us))
    append(out, list, encodeMove(to - 1, to + forward, EN_PASSANT) | order << 16);
  if (fileOf(to) < 7 && kind[squarePiece[to + 1]] == pawnKind(Us))
    append(out, list, encodeMove(to + 1, to + forward, EN_PASSANT) | order << 16);
}

// A pawn move, as its four promotions when it reaches the last rank.
inline void addPawnMove(ScoredMove*& out, const ScoredMove* list, int from, int to, bool promotes) {
  if (!promotes) return append(out, list, encodeMove(from, to));
  for (Move flag : {PROMOTE_QUEEN, PROMOTE_ROOK, PROMOTE_BISHOP, PROMOTE_KNIGHT})
    append(out, list, encodeMove(from, to, flag));
}

// Place of the step from `from` to `to` among a man's steps: the rays (and king steps) run
// +8, -8, +1, -1, +7, -7, +9, -9 and the knight's jumps +10, -10, +17, -17, +15, -15, +6, -6.
constexpr auto RankOfStep = [] {
  std::array<int8_t, 35> rank{};
  constexpr int Rays[8] = {8, -8, 1, -1, 7, -7, 9, -9}, Jumps[8] = {10, -10, 17, -17, 15, -15, 6, -6};
  for (int i = 0; i < 8; ++i) {
    rank[Rays[i] + 17] = int8_t(i);
    rank[Jumps[i] + 17] = int8_t(i);
  }
  return rank;
}();
inline int stepRank(int from, int to) { return RankOfStep[direction(from, to) + 17]; }

}  // namespace

template <Color Us>
int generateMoves(const SearchBoard& b, ScoredMove* list, const SearchState& state, uint32_t entryMove) {
  constexpr int base = colorBase(Us);
  ScoredMove* out = list;
  for (int i = base; i < base + 16; ++i) {
    const int from = b.pieceSquare[i];
    if (from == CAPTURED) continue;
    const int kind = b.pieceKind[i];
    if (kind == pawnKind(Us)) {
      for (const PawnStep* step = pawnSteps(Us, from); step->target >= 0;) {
        const int to = step->target, content = b.squarePiece[to];
        if (step->flags & PAWN_PUSH) {
          if (content != EMPTY) {
            step += step->skip;  // a blocked push also blocks the double step
            continue;
          }
          addPawnMove(out, list, from, to, step->flags & PAWN_PROMOTES);
        } else if (isEnemy<Us>(content)) {
          addPawnMove(out, list, from, to, step->flags & PAWN_PROMOTES);
        }
        ++step;
      }
    } else {
      for (const Step* step = pieceSteps(kind, from); step->target >= 0;) {
        const int to = step->target, content = b.squarePiece[to];
        if (content == EMPTY) {
          append(out, list, encodeMove(from, to));
          ++step;
        } else {
          if (isEnemy<Us>(content)) append(out, list, encodeMove(from, to));
          step += step->skip;
        }
      }
    }
  }
  if (wasDoubleStep<Us>(b, entryMove)) addEnPassant<Us>(b, out, list, entryMove, 0);

  constexpr int back = Us == WHITE ? 0 : 56;
  if (state.castleRights[kingSideSlot(Us)] == RIGHT_HELD && b.squarePiece[back + 5] == EMPTY &&
      b.squarePiece[back + 6] == EMPTY)
    append(out, list, Us == WHITE ? WHITE_OO : BLACK_OO);
  if (state.castleRights[queenSideSlot(Us)] == RIGHT_HELD && b.squarePiece[back + 1] == EMPTY &&
      b.squarePiece[back + 2] == EMPTY && b.squarePiece[back + 3] == EMPTY)
    append(out, list, Us == WHITE ? WHITE_OOO : BLACK_OOO);
  *out = 0;
  return int(out - list);
}

template <Color Us>
int generateCaptures(const SearchBoard& b, ScoredMove* list, uint32_t entryMove, bool withEnPassant) {
  constexpr int base = colorBase(Us);
  constexpr int enemyKing = colorBase(~Us);
  const Bitboard all = b.allMen(), theirs = b.occupied[~Us];
  ScoredMove* out = list;
  auto captureOrder = [&](int victim, int attacker) {
    return uint32_t((b.pieceValue[victim] - b.pieceValue[attacker]) / PAWN_VALUE + 10);
  };
  for (int i = base; i < base + 16; ++i) {
    const int from = b.pieceSquare[i];
    if (from == CAPTURED) continue;
    const int kind = b.pieceKind[i];
    if (kind == pawnKind(Us)) {
      // Only a push onto the last rank counts, and only as a queen; it comes before the
      // captures, which come from the lower square up, as in the pawn's step list.
      constexpr int forward = Us == WHITE ? 8 : -8;
      const bool promotes = rankOf(from) == (Us == WHITE ? 6 : 1);
      const ScoredMove promotion = uint32_t(QUIESCENCE_PROMOTION_ORDER) << 16 | PROMOTE_QUEEN;
      if (promotes && b.squarePiece[from + forward] == EMPTY)
        append(out, list, encodeMove(from, from + forward) | promotion);
      for (Bitboard targets = pawnAttacks(Us, from) & theirs; targets; targets &= targets - 1) {
        const int to = lowestSquare(targets), content = b.squarePiece[to];
        if (content == enemyKing) return -1;
        append(out, list, encodeMove(from, to) | (promotes ? promotion : captureOrder(content, i) << 16));
      }
    } else {
      Bitboard targets = pieceAttacks(kind, from, all) & theirs;
      if (!targets) continue;
      if (targets & squareBit(b.pieceSquare[enemyKing])) return -1;
      if (!(targets & (targets - 1))) {
        const int to = lowestSquare(targets);
        append(out, list, encodeMove(from, to) | captureOrder(b.squarePiece[to], i) << 16);
        continue;
      }
      // At most one capture per ray (or jump), emitted in the order of the man's step list.
      ScoredMove byStep[8] = {};
      for (; targets; targets &= targets - 1) {
        const int to = lowestSquare(targets);
        byStep[stepRank(from, to)] = encodeMove(from, to) | captureOrder(b.squarePiece[to], i) << 16;
      }
      for (ScoredMove w : byStep)
        if (w) append(out, list, w);
    }
  }
  if (withEnPassant && wasDoubleStep<Us>(b, entryMove))
    addEnPassant<Us>(b, out, list, entryMove, QUIESCENCE_EN_PASSANT_ORDER);
  *out = 0;
  return int(out - list);
}

template int generateMoves<WHITE>(const SearchBoard&, ScoredMove*, const SearchState&, uint32_t);
template int generateMoves<BLACK>(const SearchBoard&, ScoredMove*, const SearchState&, uint32_t);
template int generateCaptures<WHITE>(const SearchBoard&, ScoredMove*, uint32_t, bool);
template int generateCaptures<BLACK>(const SearchBoard&, ScoredMove*, uint32_t, bool);

}  // namespace tarvelo
