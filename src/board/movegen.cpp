#include "board/movegen.h"

#include <cstring>

#include "board/bitboards.h"
#include "board/generate.h"
#include "board/search_board.h"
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

// The game record keeps material, counts and a promoted man's value in the game's own values;
// the search board makes the move in search values, so these few fields follow here.
template <Color Us>
void updateGameValues(const Position& before, Position& after, Move move, int captured) {
  constexpr int sign = Us == WHITE ? 1 : -1;
  if (captured != EMPTY) {
    const int value = before.pieceValue[captured];
    after.material += sign * value;
    if (before.pieceKind[captured] == pawnKind(~Us)) {
      --after.pawnCount[~Us];
    } else {
      --after.pieceCount[~Us];
      after.nonPawnMaterial[~Us] -= value;
    }
  }
  if (isPromotion(move)) {
    const int man = after.squarePiece[moveTo(move)], value = GameValue[promotionKind(move)];
    after.nonPawnMaterial[Us] += value;
    --after.pawnCount[Us];
    ++after.pieceCount[Us];
    after.material += sign * (value - before.pieceValue[man]);
    after.pieceValue[man] = value;
  }
}

// The moves a captures-only list keeps: captures, promotions and en passant.
inline bool takesOrPromotes(Move move, const int32_t* squarePiece) {
  return isPromotion(move) || moveFlag(move) == EN_PASSANT ||
         (moveFlag(move) == 0 && squarePiece[moveTo(move)] != EMPTY);
}

// Neither side has more than one man besides its king: the only material that can be dead.
inline bool fewMenLeft(const SearchBoard& board) {
  const Bitboard kings =
      squareBit(board.pieceSquare[colorBase(WHITE)]) | squareBit(board.pieceSquare[colorBase(BLACK)]);
  auto atMostOne = [](Bitboard b) { return !(b & (b - 1)); };
  return atMostOne(board.occupied[WHITE] & ~kings) && atMostOne(board.occupied[BLACK] & ~kings);
}

// Loads `pos` on `board` and makes `move` of Us there (the state follows); false when the move
// leaves the king of Us attacked.
template <Color Us>
bool playOn(SearchBoard& board, SearchState& state, int& captured, const Position& pos, Move move) {
  board.load(pos);
  state = searchStateOf(pos);
  captured = board.makeEntryMove<~Us>(move, state);
  return !board.entryMoveIllegal<~Us>(move);
}

}  // namespace

// The move is made on a search board of this call's own, never one a search is using, with the
// generator and the legality judge of the tree.
template <Color Us>
uint32_t makeMoveInto(const Position& pos, Position& next, ScoredMove* list, Move move, bool capturesOnly,
                      Move previousMove, int* legalCount) {
  constexpr Color Them = ~Us;
  const Move played = moveOf(move);
  SearchBoard board{};
  SearchState state;
  int captured;
  if (!playOn<Us>(board, state, captured, pos, played)) return move | ILLEGAL_MARK;

  std::memcpy(&next, &pos, sizeof(Position));
  std::memcpy(next.pieceSquare, board.pieceSquare, sizeof next.pieceSquare);
  std::memcpy(next.squarePiece, board.squarePiece, sizeof next.squarePiece);
  std::memcpy(next.pieceKind, board.pieceKind, sizeof next.pieceKind);
  std::memcpy(next.castleRights, state.castleRights, sizeof next.castleRights);
  updateGameValues<Us>(pos, next, played, captured);
  next.lastMove = int32_t(played | uint32_t(captured) << 16);

  ScoredMove* const end = list + generateMoves<Them>(board, list, state, played != NO_MOVE ? played : previousMove);
  ScoredMove* kept = list;
  for (const ScoredMove* w = list; w != end; ++w)
    if (!capturesOnly || takesOrPromotes(*w, board.squarePiece)) *kept++ = *w;
  *kept = 0;
  const MoveLegality<Them> legality(board);
  int legal = 0;
  for (ScoredMove* w = list; w != kept; ++w)
    if (legality.legal(moveOf(*w)))
      ++legal;
    else
      *w |= ILLEGAL_MARK;
  if (legalCount) *legalCount = legal;

  if (legal == 0) return legality.checkers ? RESULT_MATE : RESULT_STALEMATE;
  if (fewMenLeft(board) && insufficientMaterial(next)) return RESULT_DEAD_DRAW;
  return move;
}

template <Color Us>
uint32_t makeMove(ScoredMove* list, Move move, bool capturesOnly, Position& pos, Move previousMove, int* legalCount) {
  const Move played = moveOf(move);
  if (!list) {
    SearchBoard board{};
    SearchState state;
    int captured;
    if (!playOn<Us>(board, state, captured, pos, played)) return move | ILLEGAL_MARK;
    return played == NO_MOVE ? 0 : move;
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
