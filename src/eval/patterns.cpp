#include "eval/patterns.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <initializer_list>

#include "board/tables.h"
#include "eval/board_view.h"

namespace tarvelo {

using namespace view;

namespace {

// Every pattern below is written for Us seen from White's side; `bothSides` adds White's value
// and subtracts Black's mirrored one.
template <template <Color> class Term, typename... Args>
inline int bothSides(const SearchBoard& board, const Args&... args) {
  return Term<WHITE>{{board}}.value(args...) - Term<BLACK>{{board}}.value(args...);
}

template <Color Us>
struct Opening : Side<Us> {
  using S = Side<Us>;
  int value() const {
    int v = 0;
    if (S::ours(C_BISHOP, C1) && S::ours(D_PAWN, D2) && S::occupied(D3)) v -= 70;
    if (S::ours(F_BISHOP, F1) && S::ours(E_PAWN, E2) && S::occupied(E3)) v -= 70;
    if (S::ours(B_KNIGHT, B1) && S::occupied(C3)) v -= 50;
    if (S::ours(G_KNIGHT, G1) && S::occupied(F3)) v -= 50;
    return v;
  }
};

template <Color Us>
int minorsAtHome(const Side<Us>& side) {
  return side.ours(C_BISHOP, C1) + side.ours(F_BISHOP, F1) + side.ours(B_KNIGHT, B1) + side.ours(G_KNIGHT, G1);
}

template <Color Us>
struct EarlyQueen : Side<Us> {
  using S = Side<Us>;
  int value(const SearchState& s) const {
    const int queen = S::ourSquare(QUEEN_ROLE);
    if (queen == CAPTURED || S::rank(queen) < 2 || minorsAtHome<Us>(*this) < 2) return 0;
    return -12 * s.pieceCount[S::Them];
  }
};

// A knight of Us on `square`, supported by a pawn on one of `support`, that no enemy pawn on
// `chasers` can drive away.
template <Color Us>
bool outpost(const Side<Us>& side, int square, std::initializer_list<int> support, std::initializer_list<int> chasers) {
  if (!side.ourKnightOn(square)) return false;
  bool supported = false;
  for (int p : support) supported |= side.ourPawnOn(p);
  if (!supported) return false;
  for (int p : chasers)
    if (side.theirPawnOn(p)) return false;
  return true;
}

template <Color Us>
struct Development : Side<Us> {
  using S = Side<Us>;
  int value(const SearchState& s) const {
    int v = 0;
    const int kingSide = s.castleRights[kingSideSlot(Us)], queenSide = s.castleRights[queenSideSlot(Us)];
    if (kingSide != RIGHT_HELD || queenSide != RIGHT_HELD) {
      if (kingSide == CASTLED)
        v += 150;
      else if (queenSide == CASTLED)
        v += 100;
      else
        v -= (kingSide == RIGHT_LOST ? 75 : 0) + (queenSide == RIGHT_LOST ? 50 : 0);
    }
    // Rooks shut in by their own men.
    if (S::ours(H_ROOK, G1) || S::ours(H_ROOK, H1)) {
      if (S::ours(KING_ROLE, F1) || S::ours(KING_ROLE, G1)) v -= 32;
      if (S::ours(F_BISHOP, F1)) v -= 32;
      if (S::ours(G_KNIGHT, G1)) v -= 32;
    }
    if (S::ours(A_ROOK, A1) || S::ours(A_ROOK, B1)) {
      if (S::ours(KING_ROLE, B1) || S::ours(KING_ROLE, C1)) v -= 32;
      if (S::ours(C_BISHOP, C1)) v -= 32;
      if (S::ours(B_KNIGHT, B1)) v -= 32;
    }
    if (S::ours(F_BISHOP, G2) && S::ourPawnOn(G3) && distance(S::ourSquare(KING_ROLE), S::at(G2)) == 1) v += 20;
    if (S::ours(F_BISHOP, D3) && S::ours(D_PAWN, D2)) v -= 25;
    if (S::ours(C_BISHOP, E3) && S::ours(E_PAWN, E2)) v -= 25;
    if (outpost<Us>(*this, D6, {E5, C5}, {E7, C7})) v += 100;
    if (outpost<Us>(*this, E6, {D5, F5}, {D7, F7})) v += 100;
    if (outpost<Us>(*this, D5, {E4, C4}, {E6, C6, E7, C7})) v += 50;
    if (outpost<Us>(*this, E5, {D4, F4}, {D6, F6, D7, F7})) v += 50;
    return v;
  }
};

template <Color Us>
struct Trapped : Side<Us> {
  using S = Side<Us>;
  // A bishop on h7 or a7 shut in by a pawn chain, the king or its own men.
  bool cornerBishop(int role, int square, int pawnSquare, int guardSquare, int guardPawn, int knightSquare) const {
    if (!S::ours(role, square) || !S::theirPawnOn(pawnSquare)) return false;
    const int guard = S::theirRoleOn(guardSquare);
    return guard == guardPawn || guard == C_BISHOP || guard == F_BISHOP || guard == KING_ROLE ||
           S::theirKnightOn(knightSquare);
  }
  int value() const {
    int v = 0;
    if (cornerBishop(F_BISHOP, H7, G6, F7, F_PAWN, E7)) v -= 475;
    if (cornerBishop(C_BISHOP, A7, B6, C7, C_PAWN, D7)) v -= 475;
    if (S::ours(F_BISHOP, B3) && S::ours(A_PAWN, A2) && S::ours(C_PAWN, C2) && S::theirPawnOn(B5) && S::theirPawnOn(C4))
      v -= 475;
    if (S::ours(C_BISHOP, G3) && S::ours(F_PAWN, F2) && S::ours(H_PAWN, H2) && S::theirPawnOn(F4) && S::theirPawnOn(G5))
      v -= 475;
    if (S::ours(F_BISHOP, H3) && S::ours(G_PAWN, G2) && S::theirPawnOn(G4) &&
        (S::theirPawnOn(F5) || S::theirPawnOn(H5)))
      v -= 475;

    if (S::ourKnightOn(H7) && S::theirs(G_PAWN, G7) && (S::theirPawnOn(F6) || S::theirs(H_PAWN, H6))) v -= 120;
    if (S::ourKnightOn(A7) && S::theirs(B_PAWN, B7) && (S::theirPawnOn(C6) || S::theirs(A_PAWN, A6))) v -= 120;
    if (S::ourKnightOn(A4) && S::ourPawnOn(C3) && S::ours(B_PAWN, B2) && (S::theirPawnOn(B6) || S::theirPawnOn(D6)) &&
        (S::theirs(A_PAWN, A7) || S::theirs(C_PAWN, C7)))
      v -= 120;
    if (S::ourKnightOn(G7) && S::theirs(F_PAWN, F7) && S::theirPawnOn(G6)) v -= 120;
    if (S::ourKnightOn(B7) && S::theirs(C_PAWN, C7) && S::theirPawnOn(B6)) v -= 120;
    if (S::ourKnightOn(F7) && S::theirs(G_PAWN, G7) && S::theirs(C_PAWN, C7) && S::theirPawnOn(F6)) v -= 120;
    if (S::ourKnightOn(C7) && S::theirs(B_PAWN, B7) && S::theirs(F_PAWN, F7) && S::theirPawnOn(C6)) v -= 120;
    if (S::ourKnightOn(H6) && S::theirs(F_PAWN, F7) && S::theirs(G_PAWN, G6) && S::theirs(H_PAWN, H5)) v -= 120;
    if (S::ourKnightOn(A6) && S::theirs(C_PAWN, C7) && S::theirs(B_PAWN, B6) && S::theirs(A_PAWN, A5)) v -= 120;
    // An enemy rook in the corner, locked in by our knight.
    if (S::theirRookOn(A7) && S::ourKnightOn(B6) && S::theirPawnOn(A6) && S::theirs(B_PAWN, B7)) v += 120;
    if (S::theirRookOn(H7) && S::ourKnightOn(G6) && S::theirPawnOn(H6) && S::theirs(G_PAWN, G7)) v += 120;
    return v;
  }
};

template <Color Us>
struct OpenFiles : Side<Us> {
  using S = Side<Us>;
  int value(int pawnFiles) const {
    int v = 0;
    for (int role : {A_ROOK, H_ROOK, QUEEN_ROLE}) {
      const int square = S::ourSquare(role);
      if (square != CAPTURED && !(pawnFiles & (1 << fileOf(square)))) v += role == QUEEN_ROLE ? 19 : 38;
    }
    return v;
  }
};

// Pressure of Us against the enemy king.
template <Color Us>
struct KingAttack : Side<Us> {
  using S = Side<Us>;
  int value(const SearchState& s) const {
    if (s.nonPawnMaterial[Us] <= 5200 && !S::ourOnBoard(QUEEN_ROLE)) return 0;
    const int king = S::theirSquare(KING_ROLE);
    const int kingFile = fileOf(king);
    const int k = kingFile == 0 ? king + 1 : kingFile == 7 ? king - 1 : king;
    const int pawnFiles = s.pawnFiles[WHITE] | s.pawnFiles[BLACK];
    int v = 0;
    for (int file : {fileOf(k), fileOf(k) - 1, fileOf(k) + 1}) {
      if (pawnFiles & (1 << file)) continue;
      int count = 0;
      for (int role : {QUEEN_ROLE, A_ROOK, H_ROOK}) {
        const int square = S::ourSquare(role);
        if (square != CAPTURED && fileOf(square) == file && S::rank(square) < S::rank(k)) ++count;
      }
      v += 80 + 80 * (count < 2 ? count : 2);
    }
    // The enemy king's distance from its own back rank.
    const int kingRank = 7 - S::rank(k);
    if (kingRank > 0) v += 10 * kingRank;

    const int theirQueen = S::theirSquare(QUEEN_ROLE);
    if (theirQueen != CAPTURED) {
      if (kingFile >= 5 && fileOf(theirQueen) <= 1) v += 59;
      if (kingFile <= 2 && fileOf(theirQueen) >= 6) v += 59;
    }

    const bool ourQueen = S::ourOnBoard(QUEEN_ROLE);
    if (kingFile <= 3) {
      if (!shelterIntact(A_PAWN, B_PAWN, C_PAWN, false)) v += 60;
      if (!S::theirs(B_PAWN, B7) && ourQueen && (S::ourPawnOn(C6) || S::ourBishopOn(C6))) v += 100;
    } else {
      if (!shelterIntact(F_PAWN, G_PAWN, H_PAWN, true)) v += 60;
      if (!S::theirs(G_PAWN, G7) && ourQueen && (S::ourPawnOn(F6) || S::ourBishopOn(F6))) v += 100;
    }
    return v;
  }

  // The enemy's three pawns of one wing, each still on its own file, with two neighbours level
  // (or, on the king side, the fianchetto f7, g6, h7 with the f8-bishop on g7).
  bool shelterIntact(int outer, int middle, int inner, bool kingSide) const {
    const int a = S::theirSquare(outer), b = S::theirSquare(middle), c = S::theirSquare(inner);
    if (a == CAPTURED || b == CAPTURED || c == CAPTURED) return false;
    if (fileOf(a) != outer - A_PAWN || fileOf(b) != middle - A_PAWN || fileOf(c) != inner - A_PAWN) return false;
    if (rankOf(b) == rankOf(c) || rankOf(a) == rankOf(b)) return true;
    return kingSide && S::theirs(F_PAWN, F7) && S::theirs(G_PAWN, G6) && S::theirs(H_PAWN, H7) &&
           S::theirs(F_BISHOP, G7);
  }
};

// Two squares on one rank or file with only empty squares between them.
bool openLine(const SearchBoard& board, int from, int to) {
  const int d = direction(from, to);
  if (d == 0 || directionClass(d < 0 ? -d : d) != LINE) return false;
  for (int s = from + d; s != to; s += d)
    if (board.squarePiece[s] != EMPTY) return false;
  return true;
}

template <Color Us>
struct RooksAndBishops : Side<Us> {
  using S = Side<Us>;
  int value() const {
    int v = 0;
    if (S::ourOnBoard(A_ROOK) && S::ourOnBoard(H_ROOK) &&
        openLine(this->board, S::ourSquare(A_ROOK), S::ourSquare(H_ROOK)))
      v += 40;
    if (S::ourOnBoard(C_BISHOP) && S::ourOnBoard(F_BISHOP)) v += 133;
    return v;
  }
};

template <Color Us>
struct SeventhRank : Side<Us> {
  using S = Side<Us>;
  int value() const {
    int v = 0;
    for (int role : {QUEEN_ROLE, A_ROOK, H_ROOK}) {
      const int square = S::ourSquare(role);
      if (square != CAPTURED && S::rank(square) >= 6) v += 50;
    }
    // An enemy rook that took our rook's pawn and is shut in by pawn and bishop.
    if (S::theirRookOn(H2) && S::ourPawnOn(H3) && S::ourBishopOn(G2)) v += 200;
    if (S::theirRookOn(A2) && S::ourPawnOn(A3) && S::ourBishopOn(B2)) v += 200;
    return v;
  }
};

template <Color Us>
struct Mobility : Side<Us> {
  // Squares each piece of the first set (queen, rooks, bishops, knights; not promoted men) reaches
  // that are empty or hold an enemy man; a piece that reaches no empty square costs 8. Those men
  // keep their indices and kinds for the whole game (a set-up gives extra pieces pawn slots), so
  // each is read by its index.
  int value() const {
    const SearchBoard& b = this->board;
    const Bitboard all = b.allMen(), notOurs = ~b.occupied[Us];
    constexpr int base = colorBase(Us);
    int v = 0;
    auto count = [&](Bitboard reached) {
      v += countSquares(reached & notOurs);
      if (!(reached & ~all)) v -= 8;
    };
    auto square = [&](int role) { return b.pieceSquare[base + role]; };
    if (square(QUEEN_ROLE) != CAPTURED) count(queenAttacks(square(QUEEN_ROLE), all));
    for (int role : {A_ROOK, H_ROOK})
      if (square(role) != CAPTURED) count(rookAttacks(square(role), all));
    for (int role : {C_BISHOP, F_BISHOP})
      if (square(role) != CAPTURED) count(bishopAttacks(square(role), all));
    for (int role : {B_KNIGHT, G_KNIGHT})
      if (square(role) != CAPTURED) count(knightAttacks(square(role)));
    return v;
  }
};

// Phase 3 rules for the passers and pawns of Us.
template <Color Us>
struct Endgame : Side<Us> {
  using S = Side<Us>;
  void add(const SearchState& s, Color side, int ourPassed, EndgameTerms& t) const {
    constexpr Color Them = S::Them;
    if (s.pawnCount[Us] == 1 && s.pawnCount[Them] == 0) {
      int p = S::ourBase + A_PAWN;
      while (this->board.pieceSquare[p] == CAPTURED) ++p;
      const int square = this->board.pieceSquare[p];
      t.positional +=
          S::sign * 16 * (distance(S::theirSquare(KING_ROLE), square) - distance(S::ourSquare(KING_ROLE), square));
    }
    // A bishop that controls the promotion square of a rook pawn the enemy cannot stop by pawns.
    if (S::ourOnBoard(F_BISHOP) && (s.pawnFiles[Us] & 0x01) && !(s.pawnFiles[Them] & 0x03))
      t.positional += S::sign * 80;
    if (S::ourOnBoard(C_BISHOP) && (s.pawnFiles[Us] & 0x80) && !(s.pawnFiles[Them] & 0xC0))
      t.positional += S::sign * 80;

    if (ourPassed == 0) return;
    const int R = S::rank(ourPassed), file = fileOf(ourPassed);
    // Rooks behind the passer.
    for (int role : {A_ROOK, H_ROOK}) {
      const int ours = S::ourSquare(role), theirs = S::theirSquare(role);
      if (ours != CAPTURED && fileOf(ours) == file && S::rank(ours) < R) t.material += S::sign * 7 * R;
      if (theirs != CAPTURED && fileOf(theirs) == file && S::rank(theirs) < R) t.material -= S::sign * 7 * R;
    }
    // A knight blockading or guarding a passer one step from promotion, when Us has no piece.
    if (R == 6 && s.pieceCount[Us] == 0 && s.pieceCount[Them] > 0 && file != 0 && file != 7) {
      const int rel = S::at(ourPassed);  // the passer's square named from White's side
      if (!S::ourPawnOn(rel - 1) && !S::ourPawnOn(rel + 1))
        for (int target : {rel + 8, rel - 7, rel - 9})
          if (S::theirKnightOn(target)) t.positional -= S::sign * 200;
    }
    // A passer that neither the king nor the only enemy piece, a knight, can catch.
    if (s.pieceCount[Them] == 1) {
      int knight = S::theirSquare(G_KNIGHT);
      if (knight == CAPTURED) knight = S::theirSquare(B_KNIGHT);
      if (knight == CAPTURED) return;
      const int king = S::theirSquare(KING_ROLE);
      const int tempo = side == Them ? 1 : 0;
      const bool outOfReach = S::rank(king) < R - tempo || std::abs(fileOf(king) - file) > 7 - R + tempo;
      const int promotion = S::at(makeSquare(file, 7));
      if (outOfReach && distance(knight, promotion) > 2 * (7 - R)) t.pawns += S::sign * 600 * R;
    }
  }
};

}  // namespace

int openingTerm(const SearchBoard& board) { return bothSides<Opening>(board); }
int earlyQueenTerm(const SearchBoard& board, const SearchState& s) { return bothSides<EarlyQueen>(board, s); }
int developmentTerm(const SearchBoard& board, const SearchState& s) { return bothSides<Development>(board, s); }
int trappedTerm(const SearchBoard& board) { return bothSides<Trapped>(board); }

// Files in a file mask, by table: the baseline processor has no instruction for it.
constexpr auto FilesInMask = [] {
  std::array<int8_t, 256> count{};
  for (int mask = 0; mask < 256; ++mask) count[mask] = int8_t(std::popcount(unsigned(mask)));
  return count;
}();

int openFilesTerm(const SearchBoard& board, const SearchState& s) {
  const int files = s.pawnFiles[WHITE] | s.pawnFiles[BLACK];
  const int count = FilesInMask[files];
  if (count < 5 || count > 7) return 0;
  return bothSides<OpenFiles>(board, files);
}

int kingSafetyTerm(const SearchBoard& board, const SearchState& s) { return bothSides<KingAttack>(board, s); }
int rooksAndBishopsTerm(const SearchBoard& board) { return bothSides<RooksAndBishops>(board); }
int seventhRankTerm(const SearchBoard& board) { return bothSides<SeventhRank>(board); }
// Counting squares is one instruction on processors with POPCNT (nearly all x86-64 in use) and a
// library call on the baseline x86-64 the binary targets: both versions are built and the loader
// picks the one the processor runs. Under ThreadSanitizer the loader's choosing code would run
// before the sanitizer is set up and crash, so those builds keep the baseline version only.
#if defined(__SANITIZE_THREAD__)
#define POPCNT_CLONES
#else
#define POPCNT_CLONES __attribute__((target_clones("popcnt", "default")))
#endif
POPCNT_CLONES int mobilityTerm(const SearchBoard& board) {
  return 10 * (Mobility<WHITE>{{board}}.value() - Mobility<BLACK>{{board}}.value());
}

EndgameTerms endgameTerms(const SearchBoard& board, const SearchState& s, Color side, const PawnEval& pawns) {
  EndgameTerms t;
  Endgame<WHITE>{{board}}.add(s, side, pawns.whitePassed, t);
  Endgame<BLACK>{{board}}.add(s, side, pawns.blackPassed, t);
  // One piece each with pawns on both wings: the side behind in material wants the kings near.
  if (s.pieceCount[WHITE] == 1 && s.pieceCount[BLACK] == 1) {
    const bool bothWings = (s.pawnFiles[WHITE] & 0x03) && (s.pawnFiles[WHITE] & 0xC0) && (s.pawnFiles[BLACK] & 0x03) &&
                           (s.pawnFiles[BLACK] & 0xC0);
    if (s.material != 0 && bothWings) {
      const int near = 16 * (7 - distance(board.pieceSquare[0], board.pieceSquare[16]));
      t.positional += s.material < 0 ? near : -near;
    }
    const int whiteBishops = (board.pieceSquare[4] != CAPTURED) + (board.pieceSquare[5] != CAPTURED);
    const int blackBishops = (board.pieceSquare[20] != CAPTURED) + (board.pieceSquare[21] != CAPTURED);
    t.positional += 60 * (whiteBishops - blackBishops);
  }
  return t;
}

}  // namespace tarvelo
