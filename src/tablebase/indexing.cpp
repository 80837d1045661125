/*
 * Turns a position into its number inside a table file. buildTables fills, once for all callers of
 * indexTables, three things: the rank of each allowed square per man kind beside a king, the
 * numbering of king pairs (files a-d for pawn tables, the a1-d1-d4 triangle without pawns), and
 * running offsets of each pair's range for one or two main men. makeIndexLayout reads a table name
 * into an IndexLayout that says which men form the main part and which trail. computeIndex then
 * checks the square lists and folds the board by symmetry. It combines king pair, main men and
 * trailing men into one mixed-radix number, with the main part as the high digit.
 */
#include "tablebase/indexing.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tarvelo {
namespace {

constexpr int fileOfSquare(int sq) { return sq & 7; }
constexpr int rankOfSquare(int sq) { return sq >> 3; }

// True also when a == b.
bool adjacent(int a, int b) {
  return std::abs(fileOfSquare(a) - fileOfSquare(b)) <= 1 && std::abs(rankOfSquare(a) - rankOfSquare(b)) <= 1;
}

// May a man of `kind` stand on x beside the king on a? Pawns keep off the first and last rank,
// and no man may already touch the king it would attack.
bool manAllowed(int kind, int a, int x) {
  if (x == a) return false;
  // kind <= MAN_PAWN takes in NSTM_PAWN too, so both pawn kinds lose squares 0-7 and 56-63.
  if (kind <= MAN_PAWN && (x < 8 || x > 55)) return false;
  const int df = std::abs(fileOfSquare(x) - fileOfSquare(a)), dr = std::abs(rankOfSquare(x) - rankOfSquare(a));
  switch (kind) {
    // A pawn on x attacks x + 7 and x + 9, one rank up, unless that wraps past the a or h file;
    // NSTM_PAWN falls to the default and loses only the king's square and the back ranks.
    case MAN_PAWN: return !((fileOfSquare(x) != 0 && x + 7 == a) || (fileOfSquare(x) != 7 && x + 9 == a));
    case MAN_KNIGHT: return !((df == 1 && dr == 2) || (df == 2 && dr == 1));
    case MAN_BISHOP: return !(df == 1 && dr == 1);
    case MAN_ROOK: return df + dr != 1;
    case MAN_QUEEN: return !adjacent(a, x);
    default: return true;
  }
}

// The ten squares a1-d1-d4: files a-d, ranks 1-4, on or below the a1-d4 diagonal.
bool inPawnlessTriangle(int sq) {
  const int f = fileOfSquare(sq), r = rankOfSquare(sq);
  return f <= 3 && r <= 3 && f >= r;
}

// The allowed squares of row n for `kind`, without the square of the other king s.
int allowedBesideKing(const IndexTables& t, int kind, int s, int n) {
  // manSquareRank holds 255 where a square is not allowed, so one is taken off only when the other
  // king's square would have been counted.
  return t.manSquareCount[kind][n] - (t.manSquareRank[kind][n][s] != 255);
}

// Running totals over the king pairs in their numbering order; `rangeOf` gives one pair's size.
template <typename RangeOf>
void fillOffsets(const int16_t (&pairIndex)[64][64], uint32_t* offsets, int pairs, RangeOf rangeOf) {
  // buildTables handed out the codes in this same s-then-n order, so the offsets never fall and
  // offsets[code + 1] - offsets[code] is the pair's range.
  uint32_t total = 0;
  for (int s = 0; s < 64; ++s)
    for (int n = 0; n < 64; ++n) {
      const int code = pairIndex[s][n];
      if (code < 0) continue;
      offsets[code] = total;
      total += rangeOf(s, n);
    }
  offsets[pairs] = total;
}

void fillManOffsets(const IndexTables& t, const int16_t (&pairIndex)[64][64], int pairs, int firstKind,
                    ManOffsets& offsets) {
  // With firstKind MAN_KNIGHT, as for pawnless tables, the pawn kinds' offsets stay 0.
  for (int k = firstKind; k <= MAN_QUEEN; ++k) {
    fillOffsets(pairIndex, offsets.oneMan[k], pairs,
                [&](int s, int n) { return uint32_t(allowedBesideKing(t, k, s, n)); });
    for (int j = firstKind; j <= k; ++j) {
      if ((k == NSTM_PAWN) != (j == NSTM_PAWN)) continue;  // kind 0 pairs only with itself
      fillOffsets(pairIndex, offsets.twoMen[k][j], pairs, [&](int s, int n) {
        const uint32_t e = uint32_t(allowedBesideKing(t, k, s, n)), f = uint32_t(allowedBesideKing(t, j, s, n));
        // Two men of one kind are an unordered pair of distinct squares, e(e-1)/2 ways (e = 10
        // gives 45); two kinds are ordered, e*f ways.
        return k == j ? e * (e - 1) / 2 : e * f;
      });
    }
  }
}

std::unique_ptr<IndexTables> buildTables() {
  auto t = std::make_unique<IndexTables>();  // value-initialised: unused offsets stay 0
  for (int k = 0; k < 6; ++k)
    for (int a = 0; a < 64; ++a) {
      int count = 0;
      // Ranks count the allowed squares from a1 upward, so at most 63 fits a byte and 255 stays
      // free as the mark.
      for (int x = 0; x < 64; ++x) t->manSquareRank[k][a][x] = manAllowed(k, a, x) ? uint8_t(count++) : 255;
      t->manSquareCount[k][a] = uint8_t(count);
    }
  int pairs = 0, pawnlessPairs = 0;
  for (int s = 0; s < 64; ++s)
    for (int n = 0; n < 64; ++n) {
      // Kings on one square or on touching squares get no code. For s on a1 the other king has 60
      // squares; summed over files a-d this gives 1806 = KING_PAIRS.
      const bool apart = n != s && !adjacent(s, n);
      t->kingPairIndex[s][n] = apart && fileOfSquare(s) <= 3 ? int16_t(pairs++) : -1;
      // On the diagonal the other king must also lie on or below it. The triangle's six
      // off-diagonal squares give 339 pairs and its four diagonal squares 123, together 462 =
      // KING_PAIRS_PAWNLESS.
      const bool lowerHalf = fileOfSquare(s) != rankOfSquare(s) || fileOfSquare(n) >= rankOfSquare(n);
      t->kingPairIndexPawnless[s][n] = apart && inPawnlessTriangle(s) && lowerHalf ? int16_t(pawnlessPairs++) : -1;
    }
  fillManOffsets(*t, t->kingPairIndex, KING_PAIRS, NSTM_PAWN, t->withPawns);
  fillManOffsets(*t, t->kingPairIndexPawnless, KING_PAIRS_PAWNLESS, MAN_KNIGHT, t->pawnless);
  return t;
}

// The men of one side of a name, each in its slot of the square list.
std::vector<IndexedMan> menOfSide(std::string_view letters, int list) {
  // used[kind] counts the men of that kind already placed, so a side's second rook goes to slot 5,
  // as the probe fills the first free slot of a kind.
  std::vector<IndexedMan> men;
  int used[6] = {};
  for (char letter : letters) {
    const int kind = manKindOfLetter(letter);
    men.push_back({int8_t(list), int8_t(FirstSlot[kind] + used[kind]++), int8_t(kind)});
  }
  return men;
}

bool isPawn(const IndexedMan& man) { return man.kind <= MAN_PAWN; }

int countPawns(const std::vector<IndexedMan>& men) {
  return int(std::count_if(men.begin(), men.end(), [](const IndexedMan& m) { return isPawn(m); }));
}

// All trailing men belong to one side; otherSidePawns counts the pawns of the other side, whose
// squares the trailing pawns are not counted among.
void setTrailing(IndexLayout& layout, std::vector<IndexedMan> men, int totalMen, int otherSidePawns) {
  layout.trailingCount = int8_t(men.size());
  const int others = totalMen - 1;  // men besides one trailing man
  // With no trailing men the shape stays NONE and the radix 1, so the index is the main part
  // alone.
  if (men.empty()) return;
  if (men.size() == 1) {
    const bool pawn = isPawn(men[0]);
    layout.trailing = pawn ? TrailingShape::ONE_PAWN : TrailingShape::ONE_PIECE;
    layout.trailingMen[0] = men[0];
    // Example: in krkr with White to move, the black rook trails among 64 - 3 = 61 squares.
    layout.trailingPlaces[0] = uint16_t(pawn ? 48 - otherSidePawns : 64 - others);
    layout.trailingRadix = layout.trailingPlaces[0];
    return;
  }
  // Higher kind first; a pawn (kind 1) therefore always comes second.
  if (men[1].kind > men[0].kind) std::swap(men[0], men[1]);
  layout.trailingMen[0] = men[0];
  layout.trailingMen[1] = men[1];
  const int outsidePair = totalMen - 2;
  // q is the squares left by the men outside the pair; p is the rank 2-7 squares left by the other
  // side's pawns.
  const uint32_t q = uint32_t(64 - outsidePair), p = uint32_t(48 - otherSidePawns);
  if (isPawn(men[0])) {
    layout.trailing = TrailingShape::TWO_PAWNS;
    layout.trailingPlaces[0] = layout.trailingPlaces[1] = uint16_t(p);
    layout.trailingRadix = p * (p - 1) / 2;
  } else if (isPawn(men[1])) {
    layout.trailing = TrailingShape::PIECE_AND_PAWN;
    layout.trailingPlaces[0] = uint16_t(64 - others);
    layout.trailingPlaces[1] = uint16_t(p);
    layout.trailingRadix = uint32_t(64 - others) * p;
  } else if (men[0].kind == men[1].kind) {
    layout.trailing = TrailingShape::TWO_SAME_PIECES;
    layout.trailingPlaces[0] = layout.trailingPlaces[1] = uint16_t(q);
    layout.trailingRadix = q * (q - 1) / 2;
  } else {
    layout.trailing = TrailingShape::TWO_PIECES;
    layout.trailingPlaces[0] = uint16_t(q);
    // The second piece is also kept off the first one's square, so it has one place fewer.
    layout.trailingPlaces[1] = uint16_t(q - 1);
    layout.trailingRadix = q * (q - 1);
  }
}

}  // namespace

int manKindOfLetter(char letter) {
  switch (letter) {
    case 'n': return MAN_KNIGHT;
    case 'b': return MAN_BISHOP;
    case 'r': return MAN_ROOK;
    case 'q': return MAN_QUEEN;
    default: return MAN_PAWN;
  }
}

IndexLayout makeIndexLayout(std::string_view name, int sideToMove) {
  // The name must begin with the first king and hold the second king's k; the letters between are
  // the first side's men, those after it the second side's.
  const size_t secondKing = name.find('k', 1);
  const std::vector<IndexedMan> sides[2] = {menOfSide(name.substr(1, secondKing - 1), 0),
                                            menOfSide(name.substr(secondKing + 1), 1)};
  IndexLayout layout;
  layout.sideToMove = int8_t(sideToMove);
  layout.pawnTable = countPawns(sides[0]) + countPawns(sides[1]) > 0;
  layout.bothSidesHavePawns = countPawns(sides[0]) > 0 && countPawns(sides[1]) > 0;
  const int totalMen = 2 + int(sides[0].size() + sides[1].size());

  // The main men: the mover's, or, when it has only its king, the other side's pawns.
  const std::vector<IndexedMan>& mover = sides[sideToMove];
  const std::vector<IndexedMan>& waiting = sides[1 - sideToMove];
  std::vector<IndexedMan> main, trailing;
  if (!mover.empty()) {
    main = mover;
    trailing = waiting;
  } else {
    // The other side's pawns become main men of kind 0, keeping their list and slot, and its
    // pieces trail.
    for (const IndexedMan& man : waiting) {
      if (isPawn(man))
        main.push_back({man.list, man.slot, int8_t(NSTM_PAWN)});
      else
        trailing.push_back(man);
    }
  }
  // twoMen is filled for k >= j only, so the higher kind goes first.
  if (main.size() == 2 && main[1].kind > main[0].kind) std::swap(main[0], main[1]);
  layout.mainCount = int8_t(main.size());
  for (size_t i = 0; i < main.size(); ++i) layout.main[i] = main[i];
  // countPawns counts kind 0 as a pawn too, so this also holds when the other side's pawns were
  // moved into the main part.
  layout.flipMain = sideToMove == 1 && countPawns(main) > 0;

  const IndexTables& t = indexTables();
  const ManOffsets& offsets = layout.pawnTable ? t.withPawns : t.pawnless;
  const int pairs = layout.pawnTable ? KING_PAIRS : KING_PAIRS_PAWNLESS;
  // Without main men each king pair is one main number, so the range is the pair count.
  if (main.empty())
    layout.mainRange = uint32_t(pairs);
  else if (main.size() == 1)
    layout.mainRange = offsets.oneMan[main[0].kind][pairs];
  else
    layout.mainRange = offsets.twoMen[main[0].kind][main[1].kind][pairs];

  // Every trailing man comes from one list, so the first names the owner.
  const int trailingOwner = trailing.empty() ? 0 : trailing[0].list;
  setTrailing(layout, trailing, totalMen, countPawns(sides[1 - trailingOwner]));
  return layout;
}

namespace {

// Men on the squares below `square` in a set of at most a few men.
int menBelow(uint64_t men, int square) {
  // Masks off the squares from `square` upward; square 0 leaves nothing. Each loop step clears the
  // lowest set bit.
  men &= (uint64_t(1) << square) - 1;
  int count = 0;
  for (; men; men &= men - 1) ++count;
  return count;
}

int rankBesideKing(const IndexTables& t, int kind, int s, int n, int m) {
  const int r = t.manSquareRank[kind][n][m];
  if (r == 255) return -1;
  // The other king's square s is left out of the ranking, so a man above it moves down one, as
  // allowedBesideKing's count expects.
  return r - (t.manSquareRank[kind][n][s] != 255 && s < m);
}

// Combines the numbers of two equal men, each counted among the same places.
int64_t pairValue(int a, int b, int places) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  // A negative rank (a refused square) or one outside `places` answers NO_INDEX.
  if (lo < 0 || hi >= places) return NO_INDEX;
  return lo + int64_t(hi) * (hi - 1) / 2;
}

}  // namespace

int64_t computeIndex(const IndexLayout& layout, const int32_t* first, const int32_t* second, int epSquare,
                     bool mirror) {
  // Only tables where both sides have pawns turn an en-passant square away; elsewhere it is
  // ignored.
  if (epSquare >= 0 && layout.bothSidesHavePawns) return NO_INDEX;
  const int32_t* lists[2] = {first, second};
  const int mover = layout.sideToMove;

  // The men in a fixed order: mover's king, other king, main men, trailing men.
  const int mainEnd = 2 + layout.mainCount, count = mainEnd + layout.trailingCount;
  int square[6];
  // Entries past the kings also start false and are set for each main and trailing man.
  bool pawn[6] = {false, false};
  square[0] = lists[mover][KING_SLOT];
  square[1] = lists[1 - mover][KING_SLOT];
  for (int i = 0; i < layout.mainCount; ++i) {
    square[2 + i] = lists[layout.main[i].list][layout.main[i].slot];
    pawn[2 + i] = isPawn(layout.main[i]);
  }
  for (int i = 0; i < layout.trailingCount; ++i) {
    square[mainEnd + i] = lists[layout.trailingMen[i].list][layout.trailingMen[i].slot];
    pawn[mainEnd + i] = isPawn(layout.trailingMen[i]);
  }
  uint64_t occupied = 0;
  for (int i = 0; i < count; ++i) {
    const int sq = square[i];
    // An empty slot holds -1 and fails sq < 0; the occupied bits keep two men off one square.
    if (sq < 0 || sq > 63 || (occupied >> sq & 1)) return NO_INDEX;
    if (pawn[i] && (sq < 8 || sq > 55)) return NO_INDEX;
    occupied |= uint64_t(1) << sq;
  }

  // Symmetry: the mover's king onto files a-d (and, without pawns, ranks 1-4 and below the diagonal).
  if (layout.pawnTable) {
    // XOR 7 mirrors the files (e-h onto d-a), and XOR 56 mirrors the ranks only when the colours
    // were exchanged; pawnless tables ignore the mirror flag.
    const int x = (mirror ? 56 : 0) ^ (fileOfSquare(square[0]) >= 4 ? 7 : 0);
    for (int i = 0; i < count; ++i) square[i] ^= x;
  } else {
    // Example: the mover's king on g6 (46) gives x = 63 and s = 17 (b3); b3 lies above the
    // diagonal, so every square swaps file and rank and the king lands on c2 (10).
    const int x = (fileOfSquare(square[0]) >= 4 ? 7 : 0) | (rankOfSquare(square[0]) >= 4 ? 56 : 0);
    const int s = square[0] ^ x, n = square[1] ^ x;
    // When the mover's king is on the diagonal, the other king decides, matching the pairs
    // buildTables numbered.
    const bool reflect =
        fileOfSquare(s) < rankOfSquare(s) || (fileOfSquare(s) == rankOfSquare(s) && fileOfSquare(n) < rankOfSquare(n));
    for (int i = 0; i < count; ++i) {
      const int sq = square[i] ^ x;
      square[i] = reflect ? fileOfSquare(sq) * 8 + rankOfSquare(sq) : sq;
    }
  }

  // Main part, turned upside down when its pawns belong to the side to move second.
  const IndexTables& t = indexTables();
  const int turn = layout.flipMain ? 56 : 0;
  const int s = square[0] ^ turn, n = square[1] ^ turn;
  // After the fold the mover's king always lies in the numbered region, so a negative code means
  // the kings touch.
  const int code = layout.pawnTable ? t.kingPairIndex[s][n] : t.kingPairIndexPawnless[s][n];
  if (code < 0) return NO_INDEX;
  const ManOffsets& offsets = layout.pawnTable ? t.withPawns : t.pawnless;
  int64_t main = code;
  if (layout.mainCount == 1) {
    const int k = layout.main[0].kind;
    // The main man's rank beside the other king; -1 when manAllowed refuses its square.
    const int r = rankBesideKing(t, k, s, n, square[2] ^ turn);
    if (r < 0) return NO_INDEX;
    main = offsets.oneMan[k][code] + r;
  } else if (layout.mainCount == 2) {
    const int k = layout.main[0].kind, j = layout.main[1].kind;
    const int rk = rankBesideKing(t, k, s, n, square[2] ^ turn), rj = rankBesideKing(t, j, s, n, square[3] ^ turn);
    if (rk < 0 || rj < 0) return NO_INDEX;
    main = offsets.twoMen[k][j][code] +
           (k == j ? pairValue(rk, rj, 64) : rj + int64_t(allowedBesideKing(t, j, s, n)) * rk);
  }
  if (layout.trailingCount == 0) return main;

  // Trailing part: each man numbered among the squares the others leave, counted on the board
  // before the main part was turned.
  uint64_t men = 0, pawns = 0, otherSidePawns = 0;
  const int owner = layout.trailingMen[0].list;
  for (int i = 0; i < count; ++i) {
    const uint64_t bit = uint64_t(1) << square[i];
    men |= bit;
    if (!pawn[i]) continue;
    pawns |= bit;
    const int list = i == 0 ? mover : i == 1 ? 1 - mover : i < mainEnd ? layout.main[i - 2].list : owner;
    if (list != owner) otherSidePawns |= bit;
  }
  // With a single trailing man, b stays 0 and outside the pair mask.
  const int a = square[mainEnd], b = layout.trailingCount == 2 ? square[mainEnd + 1] : 0;
  const uint64_t pair = (uint64_t(1) << a) | (layout.trailingCount == 2 ? uint64_t(1) << b : 0);
  const int placesA = layout.trailingPlaces[0], placesB = layout.trailingPlaces[1];
  int64_t value = NO_INDEX;
  switch (layout.trailing) {
    case TrailingShape::ONE_PIECE: {
      // men holds a too, but menBelow counts only squares under a, so va runs from 0 to placesA -
      // 1.
      const int va = a - menBelow(men, a);
      if (va < placesA) value = va;
      break;
    }
    case TrailingShape::ONE_PAWN: {
      // The 8 takes off rank 1; every other pawn counted here belongs to the other side.
      const int va = a - 8 - menBelow(pawns, a);
      if (va >= 0 && va < placesA) value = va;
      break;
    }
    case TrailingShape::TWO_PAWNS:
      value = pairValue(a - 8 - menBelow(otherSidePawns, a), b - 8 - menBelow(otherSidePawns, b), placesA);
      break;
    case TrailingShape::TWO_SAME_PIECES:
      // Each piece of the pair skips only the men outside the pair, not the other piece, as
      // pairValue expects.
      value = pairValue(a - menBelow(men & ~pair, a), b - menBelow(men & ~pair, b), placesA);
      break;
    case TrailingShape::TWO_PIECES: {
      // vb also skips a, leaving it placesB = placesA - 1 places.
      const int va = a - menBelow(men & ~pair, a), vb = b - menBelow(men, b);
      if (va < placesA && vb < placesB) value = int64_t(va) * placesB + vb;
      break;
    }
    case TrailingShape::PIECE_AND_PAWN: {
      // The pawn skips only the other side's pawns, matching its 48 - otherSidePawns places; the
      // piece skips every man, the pawn included.
      const int va = a - menBelow(men, a), vb = b - 8 - menBelow(otherSidePawns, b);
      if (va < placesA && vb >= 0 && vb < placesB) value = int64_t(va) * placesB + vb;
      break;
    }
    case TrailingShape::NONE: break;
  }
  if (value < 0) return NO_INDEX;
  // Example: main number 5 and trailing value 7 under radix 61 give 5 * 61 + 7 = 312, below
  // range() = mainRange * trailingRadix.
  return main * layout.trailingRadix + value;
}

const IndexTables& indexTables() {
  // A function-local static: the first caller builds it, and it is kept until the program ends.
  static const std::unique_ptr<IndexTables> tables = buildTables();
  return *tables;
}

}  // namespace tarvelo
