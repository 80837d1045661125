/*
 * The search's incremental board: man and square arrays with occupancy and pawn bitboards, plus a
 * SearchState per node holding keys, material, piece-square score, counts, pawn files and castling
 * rights. setRoot fixes the root figures and tables the incremental updates measure against; load
 * and searchStateOf turn a Position into a board and a state. makeEntryMove<Us> plays the move of
 * ~Us that enters a node of Us on board and state together, and unmakeEntryMove restores only the
 * board, as the caller plays on a copy of the state. entryMoveIllegal judges a move after it is
 * made; MoveLegality judges Us's moves before making them, from checkers and pins found once per
 * node.
 */
#include "board/search_board.h"

#include <array>
#include <cstring>

#include "board/tables.h"

namespace tarvelo {


void SearchBoard::setRoot(Position& pos, Color side) {
  // Derived fields are recomputed first, so root material and counts match the board.
  recomputeDerived(pos);
  root.material = pos.material;
  for (int c = 0; c < 2; ++c) {
    root.pieceCount[c] = pos.pieceCount[c];
    root.pawnCount[c] = pos.pawnCount[c];
  }
  // Men 0 and 16 are the kings; these squares stay the tables' points of attraction for the whole
  // search.
  root.kingSquare[WHITE] = pos.pieceSquare[0];
  root.kingSquare[BLACK] = pos.pieceSquare[16];
  root.pst.build(root.kingSquare[WHITE], root.kingSquare[BLACK]);
  // pstScore is recomputed with the new tables, since the incremental updates add differences of
  // these tables.
  pos.pstScore = root.pst.sum(pos);
  rootSide = side;
}

// Only the four man arrays come over; castling, keys and counts go to the SearchState through
// searchStateOf.
void SearchBoard::load(const Position& pos) {
  std::memcpy(pieceSquare, pos.pieceSquare, sizeof pieceSquare);
  std::memcpy(squarePiece, pos.squarePiece, sizeof squarePiece);
  std::memcpy(pieceKind, pos.pieceKind, sizeof pieceKind);
  std::memcpy(pieceValue, pos.pieceValue, sizeof pieceValue);
  rebuildOccupancy();
}

void SearchBoard::rebuildOccupancy() {
  occupied[WHITE] = occupied[BLACK] = pawns[WHITE] = pawns[BLACK] = 0;
  for (int i = 0; i < 32; ++i) {
    if (pieceSquare[i] == CAPTURED) continue;
    const Color c = colorOfIndex(i);
    occupied[c] |= squareBit(pieceSquare[i]);
    // Only men of their colour's pawn kind enter the pawn bitboard, so a promoted man is left out.
    if (pieceKind[i] == pawnKind(c)) pawns[c] |= squareBit(pieceSquare[i]);
  }
}

namespace {

// Random words for the men key, one per man and square, made at compile time (splitmix64).
constexpr auto ManWords = [] {
  std::array<uint64_t, 32 * 64> words{};
  uint64_t state = 0x2545F4914F6CDD1Dull;
  for (uint64_t& word : words) {
    uint64_t z = state += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    word = z ^ (z >> 31);
  }
  return words;
}();

// One word per man index and square, at man * 64 + square.
inline uint64_t manWord(int man, int square) { return ManWords[man * 64 + square]; }

}  // namespace

// Depends only on which man stands where, not on its kind, so a promotion leaves it unchanged and
// makeEntryMove has no promotion step for it.
uint64_t menKeyOf(const int32_t* pieceSquare) {
  uint64_t key = 0;
  for (int i = 0; i < 32; ++i)
    if (pieceSquare[i] != CAPTURED) key ^= manWord(i, pieceSquare[i]);
  return key;
}

// The two 32-bit key halves become one 64-bit key, and the three search marks become the imbalance
// start ply and the two restore delays.
SearchState searchStateOf(const Position& pos) {
  SearchState s;
  std::memcpy(s.castleRights, pos.castleRights, sizeof s.castleRights);
  std::memcpy(s.pieceCount, pos.pieceCount, sizeof s.pieceCount);
  std::memcpy(s.pawnCount, pos.pawnCount, sizeof s.pawnCount);
  s.hashKey = pos.hashKey;
  s.checkKey = pos.checkKey64();
  s.pawnHashKey = pos.pawnHashKey;
  s.pawnCheckKey = pos.pawnCheckKey64();
  s.phase = pos.phase;
  s.material = pos.material;
  s.pstScore = pos.pstScore;
  s.ply = pos.ply;
  s.lastMove = pos.lastMove;
  s.reversibleCount = pos.reversibleCount;
  std::memcpy(s.pawnFiles, pos.pawnFiles, sizeof s.pawnFiles);
  std::memcpy(s.nonPawnMaterial, pos.nonPawnMaterial, sizeof s.nonPawnMaterial);
  s.imbalanceStartPly = pos.searchMarks[0];
  s.whiteRestoreDelay = pos.searchMarks[1];
  s.blackRestoreDelay = pos.searchMarks[2];
  // The Position holds no men key, so it is computed from the squares.
  s.menKey = menKeyOf(pos.pieceSquare);
  return s;
}

namespace {

// One index moves the 32-bit hash key and the 64-bit check key together.
inline void toggleKeys(SearchState& s, int index) {
  s.hashKey ^= Tables.zobrist32[index];
  s.checkKey ^= Tables.zobrist64[index];
}

inline void togglePawnKeys(SearchState& s, int index) {
  s.pawnHashKey ^= Tables.zobrist32[index];
  s.pawnCheckKey ^= Tables.zobrist64[index];
}

// Changes castling flags of one side, keeping the castling word of the keys in step.
template <Color Side>
inline void setCastleFlags(SearchState& s, int kingSide, int queenSide) {
  // The old castling word leaves the keys before the flags change and the new one enters after:
  // White holding both rights (word 3) and losing O-O swaps word 3 for word 1.
  toggleKeys(s, keyIndex(colorBase(Side), CASTLE_KEY_KIND, castleKeyRights(s.castleRights, Side)));
  s.castleRights[kingSideSlot(Side)] = kingSide;
  s.castleRights[queenSideSlot(Side)] = queenSide;
  toggleKeys(s, keyIndex(colorBase(Side), CASTLE_KEY_KIND, castleKeyRights(s.castleRights, Side)));
}

// The piece-square table of a colour, and the sign its values carry in pstScore.
template <Color Side>
inline const int (&pstOf(const SearchBoard& B))[7][64] {
  if constexpr (Side == WHITE)
    return B.root.pst.white;
  else
    return B.root.pst.black;
}
template <Color Side>
constexpr int SIGN = Side == WHITE ? 1 : -1;

// Squares a1 to a8; shifting by the file number gives that file.
constexpr Bitboard FILE_A = 0x0101010101010101ull;

// Clears the file bit of `Side` when its last pawn has left that file.
template <Color Side>
inline void leaveFile(const SearchBoard& B, SearchState& s, int file) {
  // Must run after the pawn bitboard has been updated for the move.
  if (!(B.pawns[Side] & FILE_A << file)) s.pawnFiles[Side] &= ~(1 << file);
}

// Takes a man of `Victim` off `square` in the state (the board is done by the caller).
template <Color Victim>
inline void removeFromState(SearchBoard& B, SearchState& s, int victim, int square) {
  // Kind and value are read before anything changes.
  const int kind = B.pieceKind[victim], value = B.pieceValue[victim];
  s.material -= SIGN<Victim> * value;
  const int index = keyIndex(victim, kind, square);
  toggleKeys(s, index);
  s.menKey ^= manWord(victim, square);
  s.pstScore -= SIGN<Victim> * pstOf<Victim>(B)[kind][square];
  // A pawn leaves the pawn count, pawn keys, pawn bitboard and perhaps its file; any other man
  // leaves the piece count and non-pawn material.
  if (kind == pawnKind(Victim)) {
    --s.pawnCount[Victim];
    togglePawnKeys(s, index);
    B.pawns[Victim] ^= squareBit(square);
    leaveFile<Victim>(B, s, fileOf(square));
  } else {
    --s.pieceCount[Victim];
    s.nonPawnMaterial[Victim] -= value;
  }
}

// The a-file square of a side's back rank.
template <Color Side>
constexpr int BACK_RANK = Side == WHITE ? 0 : 56;

// The board only; keys, men key and score are the caller's.
template <Color Side>
inline void moveRook(SearchBoard& B, int rook, int from, int to) {
  B.squarePiece[from] = EMPTY;
  B.squarePiece[to] = rook;
  B.pieceSquare[rook] = to;
  B.occupied[Side] ^= squareBit(from) | squareBit(to);
}

}  // namespace

template <Color Us>
int SearchBoard::makeEntryMove(Move move, SearchState& s) {
  SearchBoard& B = *this;
  constexpr Color Them = ~Us;  // the mover
  constexpr int base = colorBase(Them);
  constexpr int back = BACK_RANK<Them>;
  // A null move changes nothing and captures nothing.
  if (move == NO_MOVE) return EMPTY;
  const int from = moveFrom(move), to = moveTo(move);
  const int mover = B.squarePiece[from];
  const int kind = B.pieceKind[mover];
  // The victim is read before the mover overwrites its square.
  int victim = B.squarePiece[to];

  B.squarePiece[from] = EMPTY;
  B.squarePiece[to] = mover;
  B.pieceSquare[mover] = to;
  B.occupied[Them] ^= squareBit(from) | squareBit(to);
  s.menKey ^= manWord(mover, from) ^ manWord(mover, to);
  // Indices use the mover's kind before the move; a promotion swaps the kind at `to` below.
  const int fromIndex = keyIndex(mover, kind, from), toIndex = keyIndex(mover, kind, to);
  toggleKeys(s, fromIndex);
  toggleKeys(s, toIndex);
  const bool pawnMove = kind == pawnKind(Them);
  // A pawn's move enters the pawn keys too; a promotion takes it out again below.
  if (pawnMove) {
    togglePawnKeys(s, fromIndex);
    togglePawnKeys(s, toIndex);
    B.pawns[Them] ^= squareBit(from) | squareBit(to);
  }
  // The score changes by the old kind's table difference; a promotion corrects it at the target.
  s.pstScore += SIGN<Them> * (pstOf<Them>(B)[kind][to] - pstOf<Them>(B)[kind][from]);

  if (victim != EMPTY) {
    B.pieceSquare[victim] = CAPTURED;
    B.occupied[Us] ^= squareBit(to);
    removeFromState<Us>(B, s, victim, to);
    constexpr int usBase = colorBase(Us);
    // Taking a rook by its man index ends the matching held right of its owner.
    if (victim == usBase + KING_ROOK && s.castleRights[kingSideSlot(Us)] == RIGHT_HELD)
      setCastleFlags<Us>(s, RIGHT_LOST, s.castleRights[queenSideSlot(Us)]);
    else if (victim == usBase + QUEEN_ROOK && s.castleRights[queenSideSlot(Us)] == RIGHT_HELD)
      setCastleFlags<Us>(s, s.castleRights[kingSideSlot(Us)], RIGHT_LOST);
    // A capturing pawn changes file: its target file is set, and its start file cleared if no pawn
    // of the mover is left there.
    if (pawnMove) {
      s.pawnFiles[Them] |= 1 << fileOf(to);
      leaveFile<Them>(B, s, fileOf(from));
    }
    // A capture that puts the material off the root's in whole pawns against Us opens an
    // imbalance; one that does not closes an open one into the mover's restore delay.
    const bool behind = Us == WHITE ? s.material / PAWN_VALUE < B.root.material / PAWN_VALUE
                                    : s.material / PAWN_VALUE > B.root.material / PAWN_VALUE;
    if (behind) {
      s.imbalanceStartPly = s.ply;  // still the parent's ply: the node sets its own later
    } else if (s.imbalanceStartPly != 0) {
      int& delay = Them == WHITE ? s.whiteRestoreDelay : s.blackRestoreDelay;
      // The plies the imbalance lasted, less one, go to the mover: opened at ply 4 and closed at
      // ply 7, the delay grows by 2.
      delay += s.ply - s.imbalanceStartPly - 1;
      s.imbalanceStartPly = 0;
    }
  }

  // The mover's rights, read after the capture step, which only touched the victim's.
  const int kingSide = s.castleRights[kingSideSlot(Them)], queenSide = s.castleRights[queenSideSlot(Them)];
  switch (moveFlag(move)) {
    case 0:
      // A king move drops each held right, a rook move from its home index its own; lost or
      // castled values stay.
      if (kingSide == RIGHT_HELD || queenSide == RIGHT_HELD) {
        if (mover == base + KING_INDEX)
          setCastleFlags<Them>(s, kingSide == RIGHT_HELD ? RIGHT_LOST : kingSide,
                               queenSide == RIGHT_HELD ? RIGHT_LOST : queenSide);
        else if (mover == base + KING_ROOK && kingSide == RIGHT_HELD)
          setCastleFlags<Them>(s, RIGHT_LOST, queenSide);
        else if (mover == base + QUEEN_ROOK && queenSide == RIGHT_HELD)
          setCastleFlags<Them>(s, kingSide, RIGHT_LOST);
      }
      break;
    // The king is already moved above; here the rook goes from the h- or a-file to f or d with its
    // keys, men word and score, and the used side becomes CASTLED, the other lost.
    case CASTLE_KING_SIDE:
    case CASTLE_QUEEN_SIDE: {
      const bool short_ = moveFlag(move) == CASTLE_KING_SIDE;
      const int rook = base + (short_ ? KING_ROOK : QUEEN_ROOK);
      const int rookFrom = back + (short_ ? 7 : 0), rookTo = back + (short_ ? 5 : 3);
      moveRook<Them>(B, rook, rookFrom, rookTo);
      s.menKey ^= manWord(rook, rookFrom) ^ manWord(rook, rookTo);
      toggleKeys(s, keyIndex(rook, ROOK, rookFrom));
      toggleKeys(s, keyIndex(rook, ROOK, rookTo));
      s.pstScore += SIGN<Them> * (pstOf<Them>(B)[ROOK][rookTo] - pstOf<Them>(B)[ROOK][rookFrom]);
      if (short_)
        setCastleFlags<Them>(s, CASTLED, RIGHT_LOST);
      else
        setCastleFlags<Them>(s, RIGHT_LOST, CASTLED);
      break;
    }
    case EN_PASSANT: {
      // The captured pawn stands one rank behind the target from the mover's side: to - 8 for a
      // White mover.
      const int square = to + (Them == WHITE ? -8 : 8);
      // The target was empty, so the victim becomes the pawn taken en passant, which is also what
      // the move returns.
      victim = B.squarePiece[square];
      B.squarePiece[square] = EMPTY;
      B.pieceSquare[victim] = CAPTURED;
      B.occupied[Us] ^= squareBit(square);
      removeFromState<Us>(B, s, victim, square);
      s.pawnFiles[Them] |= 1 << fileOf(to);
      leaveFile<Them>(B, s, fileOf(from));
      break;
    }
    default: {
      // Promotion values come from the search set by kind: the men that start as queen, rook,
      // bishop and knight may be gone after a set-up.
      const int newKind = promotionKind(move), value = SearchValue[newKind];
      B.pieceKind[mover] = newKind;
      B.pieceValue[mover] = value;
      s.nonPawnMaterial[Them] += value;
      // The pawn's PAWN_VALUE is replaced by the new piece's value.
      s.material += SIGN<Them> * (value - PAWN_VALUE);
      s.pstScore += SIGN<Them> * (pstOf<Them>(B)[newKind][to] - pstOf<Them>(B)[kind][to]);
      // The pawn word at the target leaves both keys and the new kind's word enters; the pawn keys
      // only lose it.
      toggleKeys(s, toIndex);
      toggleKeys(s, keyIndex(mover, newKind, to));
      togglePawnKeys(s, toIndex);  // only pawns belong to the pawn keys
      --s.pawnCount[Them];
      ++s.pieceCount[Them];
      B.pawns[Them] ^= squareBit(to);
      // The pawn bit set at the target above is cleared, and the file freed if no pawn is left on
      // it.
      leaveFile<Them>(B, s, fileOf(to));
      break;
    }
  }
  // The captured man or EMPTY, to be handed back to unmakeEntryMove.
  return victim;
}

template <Color Us>
void SearchBoard::unmakeOnBoard(Move move, int captured) {
  SearchBoard& B = *this;
  constexpr Color Them = ~Us;
  constexpr int base = colorBase(Them);
  constexpr int back = BACK_RANK<Them>;
  if (move == NO_MOVE) return;
  const int from = moveFrom(move), to = moveTo(move);
  const int mover = B.squarePiece[to];
  B.squarePiece[from] = mover;
  B.pieceSquare[mover] = from;
  B.squarePiece[to] = EMPTY;
  B.occupied[Them] ^= squareBit(from) | squareBit(to);
  // After a promotion the mover's kind is still the new piece, so this is skipped and the
  // promotion case restores the pawn bit on `from` alone.
  if (B.pieceKind[mover] == pawnKind(Them)) B.pawns[Them] ^= squareBit(from) | squareBit(to);
  switch (moveFlag(move)) {
    case 0: break;
    case CASTLE_KING_SIDE: moveRook<Them>(B, base + KING_ROOK, back + 5, back + 7); break;
    case CASTLE_QUEEN_SIDE: moveRook<Them>(B, base + QUEEN_ROOK, back + 3, back); break;
    case EN_PASSANT: {
      const int square = to + (Them == WHITE ? -8 : 8);
      B.squarePiece[square] = captured;
      B.pieceSquare[captured] = square;
      B.occupied[Us] ^= squareBit(square);
      B.pawns[Us] ^= squareBit(square);
      // The taken pawn was not on `to`, so the restoring of a capture below is skipped.
      return;
    }
    default:
      B.pieceKind[mover] = pawnKind(Them);
      B.pieceValue[mover] = PAWN_VALUE;
      B.pawns[Them] ^= squareBit(from);
      break;
  }
  // The captured man goes back on the target with its bits.
  if (captured != EMPTY) {
    B.squarePiece[to] = captured;
    B.pieceSquare[captured] = to;
    B.occupied[Us] ^= squareBit(to);
    if (B.pieceKind[captured] == pawnKind(Us)) B.pawns[Us] ^= squareBit(to);
  }
}

template <Color Us>
void SearchBoard::unmakeEntryMove(Move move, int captured) {
  // The state needs no undoing: the caller made the move on its own copy.
  unmakeOnBoard<Us>(move, captured);
}

template <Color Us>
void SearchBoard::remakeOnBoard(Move move) {
  SearchBoard& B = *this;
  constexpr Color Them = ~Us;
  constexpr int base = colorBase(Them);
  constexpr int back = BACK_RANK<Them>;
  if (move == NO_MOVE) return;
  const int from = moveFrom(move), to = moveTo(move);
  const int mover = B.squarePiece[from];
  const int victim = B.squarePiece[to];
  if (victim != EMPTY) {
    B.pieceSquare[victim] = CAPTURED;
    B.occupied[Us] ^= squareBit(to);
    if (B.pieceKind[victim] == pawnKind(Us)) B.pawns[Us] ^= squareBit(to);
  }
  B.squarePiece[from] = EMPTY;
  B.squarePiece[to] = mover;
  B.pieceSquare[mover] = to;
  B.occupied[Them] ^= squareBit(from) | squareBit(to);
  if (B.pieceKind[mover] == pawnKind(Them)) B.pawns[Them] ^= squareBit(from) | squareBit(to);
  switch (moveFlag(move)) {
    case 0: break;
    case CASTLE_KING_SIDE: moveRook<Them>(B, base + KING_ROOK, back + 7, back + 5); break;
    case CASTLE_QUEEN_SIDE: moveRook<Them>(B, base + QUEEN_ROOK, back, back + 3); break;
    case EN_PASSANT: {
      const int square = to + (Them == WHITE ? -8 : 8);
      // The pawn's man index is read from its square before the square is cleared.
      B.pieceSquare[B.squarePiece[square]] = CAPTURED;
      B.squarePiece[square] = EMPTY;
      B.occupied[Us] ^= squareBit(square);
      B.pawns[Us] ^= squareBit(square);
      break;
    }
    default:
      B.pieceKind[mover] = promotionKind(move);
      B.pieceValue[mover] = SearchValue[promotionKind(move)];
      B.pawns[Them] ^= squareBit(to);
      break;
  }
}

namespace {

// The men of `By` (its king included only when `withKing`) that attack `target` with `occupancy`
// on the board: the squares from which each kind would attack it, looked up from the target.
template <Color By, bool withKing>
inline Bitboard attackersOf(const SearchBoard& B, int target, Bitboard occupancy) {
  // Works back from the target: each kind's attack set from the target, cut to men of By, keeps
  // the squares whose man has that kind.
  const Bitboard by = B.occupied[By];
  auto holding = [&B](Bitboard squares, auto isAttacker) {
    Bitboard found = 0;
    for (; squares; squares &= squares - 1)
      if (isAttacker(B.pieceKind[B.squarePiece[lowestSquare(squares)]])) found |= squares & -squares;
    return found;
  };
  // A pawn of By attacks the target from the squares a pawn of the other colour on the target
  // would attack.
  Bitboard found =
      holding(rookAttacks(target, occupancy) & by, [](int kind) { return kind == QUEEN || kind == ROOK; }) |
      holding(bishopAttacks(target, occupancy) & by, [](int kind) { return kind == QUEEN || kind == BISHOP; }) |
      holding(knightAttacks(target) & by, [](int kind) { return kind == KNIGHT; }) |
      holding(pawnAttacks(~By, target) & by, [](int kind) { return kind == pawnKind(By); });
  // The king is added from its man index; without it, only men that can give check remain.
  if (withKing) found |= kingAttacks(target) & squareBit(B.pieceSquare[colorBase(By)]);
  return found;
}

template <Color By, bool withKing>
inline bool attacked(const SearchBoard& B, int target) {
  return attackersOf<By, withKing>(B, target, B.allMen()) != 0;
}

}  // namespace

template <Color Us>
bool SearchBoard::entryMoveIllegal(Move move) const {
  const SearchBoard& B = *this;
  constexpr Color Them = ~Us;
  const int king = B.pieceSquare[colorBase(Them)];
  if (attacked<Us, true>(B, king)) return true;
  const Move flag = moveFlag(move);
  if (flag != CASTLE_KING_SIDE && flag != CASTLE_QUEEN_SIDE) return false;
  const int passed = flag == CASTLE_KING_SIDE ? moveTo(move) - 1 : moveTo(move) + 1;
  return attacked<Us, true>(B, passed) || attacked<Us, true>(B, moveFrom(move));
}

template <Color Us>
bool SearchBoard::inCheck() const {
  return attacked<~Us, false>(*this, pieceSquare[colorBase(Us)]);
}

// Found once before Us's moves are judged: the king's checkers, the targets that answer a check,
// and Us's men pinned to the king with the line each may keep to.
template <Color Us>
MoveLegality<Us>::MoveLegality(const SearchBoard& board) : board(board), king(board.pieceSquare[colorBase(Us)]) {
  const SearchBoard& B = board;
  constexpr Color Them = ~Us;
  const Bitboard all = B.allMen();
  checkers = attackersOf<Them, false>(B, king, all);
  const Bitboard first = checkers & -checkers;
  // No check allows any target; a double check allows none, so only king moves remain; one checker
  // may be captured or blocked on the squares between.
  answers = !checkers                     ? ~Bitboard(0)
            : (checkers & (checkers - 1)) ? 0
                                          : checkers | squaresBetween(king, lowestSquare(first));
  // Men of Us that alone stand between the king and an enemy slider pointing at it.
  for (int i = colorBase(Them) + 1; i < colorBase(Them) + 16; ++i) {
    // The loop starts after the enemy king's index; only queens, rooks and bishops can pin.
    const int square = B.pieceSquare[i], kind = B.pieceKind[i];
    if (square == CAPTURED || kind < QUEEN || kind > BISHOP) continue;
    const Bitboard reach = kind == ROOK     ? rookAttacks(square, 0)
                           : kind == BISHOP ? bishopAttacks(square, 0)
                                            : queenAttacks(square, 0);
    // Reach on an empty board only tests that king and slider share a line.
    if (!(reach & squareBit(king))) continue;
    const Bitboard between = squaresBetween(king, square), blockers = between & all;
    // A pin needs exactly one man between them, and that man must be Us's.
    if (blockers && !(blockers & (blockers - 1)) && (blockers & B.occupied[Us])) {
      pinned |= blockers;
      // The pinned man may move along the line up to and including the pinner's square.
      pinLine[lowestSquare(blockers)] = between | squareBit(square);
    }
  }
}

template <Color Us>
bool MoveLegality<Us>::legal(Move move) const {
  const SearchBoard& B = board;
  constexpr Color Them = ~Us;
  const int from = moveFrom(move), to = moveTo(move);
  const Move flag = moveFlag(move);
  if (flag == CASTLE_KING_SIDE || flag == CASTLE_QUEEN_SIDE) {
    // The rook's move opens or closes no line to the squares the king crosses: they are judged
    // as the board stands.
    const int passed = flag == CASTLE_KING_SIDE ? to - 1 : to + 1;
    return !attacked<Them, true>(B, from) && !attacked<Them, true>(B, passed) && !attacked<Them, true>(B, to);
  }
  // A king move is judged with the king off the board, so a slider checking along the line still
  // sees the square behind it.
  if (from == king) return !attackersOf<Them, true>(B, to, B.allMen() ^ squareBit(king));
  if (flag == EN_PASSANT) {
    const int victim = to + (Us == WHITE ? -8 : 8);
    // Both pawns leave and the target fills, which also finds a slider on the rank behind two
    // pawns that vanish together.
    const Bitboard after = (B.allMen() ^ squareBit(from) ^ squareBit(victim)) | squareBit(to);
    // The captured pawn is still in the enemy bitboard, so it is masked out of the attackers.
    return !(attackersOf<Them, true>(B, king, after) & ~squareBit(victim));
  }
  // Any other move must answer a check and keep a pinned man on its line.
  return (answers & squareBit(to)) && (!(pinned & squareBit(from)) || (pinLine[from] & squareBit(to)));
}

// The templates are defined only in this file, so each colour is instantiated here for its
// callers.
template int SearchBoard::makeEntryMove<WHITE>(Move, SearchState&);
template int SearchBoard::makeEntryMove<BLACK>(Move, SearchState&);
template void SearchBoard::unmakeEntryMove<WHITE>(Move, int);
template void SearchBoard::unmakeEntryMove<BLACK>(Move, int);
template bool SearchBoard::entryMoveIllegal<WHITE>(Move) const;
template bool SearchBoard::entryMoveIllegal<BLACK>(Move) const;
template bool SearchBoard::inCheck<WHITE>() const;
template bool SearchBoard::inCheck<BLACK>() const;
template struct MoveLegality<WHITE>;
template struct MoveLegality<BLACK>;
template void SearchBoard::unmakeOnBoard<WHITE>(Move, int);
template void SearchBoard::unmakeOnBoard<BLACK>(Move, int);
template void SearchBoard::remakeOnBoard<WHITE>(Move);
template void SearchBoard::remakeOnBoard<BLACK>(Move);

}  // namespace tarvelo
