// Position numbering inside endgame table files: board symmetry, king pairs, the men placed
// against the king of the side not to move, and the mixed-radix combination of these numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvelo {

// Man kinds as the table names write them. A pawn of the side not to move is ranked as kind 0,
// which excludes only the king's own square.
enum ManKind : int { NSTM_PAWN = 0, MAN_PAWN = 1, MAN_KNIGHT = 2, MAN_BISHOP = 3, MAN_ROOK = 4, MAN_QUEEN = 5 };

// Slots of a square list (the probe's layout): king 0, queens 1-3, rooks 4-6, bishops 7-9,
// knights 10-12, pawns 13-16; -1 marks an empty slot.
constexpr int SQUARE_LIST_SIZE = 17;
constexpr int FirstSlot[6] = {13, 13, 10, 7, 4, 1};  // by ManKind
constexpr int KING_SLOT = 0;

constexpr int KING_PAIRS = 1806, KING_PAIRS_PAWNLESS = 462;

// First index of each king pair's range for one or two main men; the entry behind the last pair
// holds the range's total. The pawnless variant uses the first KING_PAIRS_PAWNLESS + 1 entries.
struct ManOffsets {
  uint32_t oneMan[6][KING_PAIRS + 1];     // [kind]
  uint32_t twoMen[6][6][KING_PAIRS + 1];  // [k][j] with k >= j
};

struct IndexTables {
  uint8_t manSquareRank[6][64][64];  // [kind][king square][man square], 255 = not allowed
  uint8_t manSquareCount[6][64];
  int16_t kingPairIndex[64][64];  // -1 = no such pair
  int16_t kingPairIndexPawnless[64][64];
  ManOffsets withPawns, pawnless;
};

// Built on first use; safe to call from several threads.
const IndexTables& indexTables();
inline void buildIndexTables() { (void)indexTables(); }

// How one man enters an index: which list and slot it comes from and as what kind.
struct IndexedMan {
  int8_t list;  // 0 = the side named first in the table's name, 1 = the side named second
  int8_t slot;
  int8_t kind;  // ManKind; NSTM_PAWN only in the main part
};

enum class TrailingShape : uint8_t {
  NONE,
  ONE_PIECE,
  ONE_PAWN,
  TWO_PAWNS,
  TWO_SAME_PIECES,
  TWO_PIECES,
  PIECE_AND_PAWN
};

// The recipe of one index function: which men make the main part and which trail behind it.
struct IndexLayout {
  bool pawnTable = false;
  bool bothSidesHavePawns = false;  // the file holds an en-passant region behind the indexed one
  int8_t sideToMove = 0;            // list of the side to move
  bool flipMain = false;            // kings and main men turned once more so the main pawns run upward
  int8_t mainCount = 0;
  IndexedMan main[2];  // with two men of different kinds, main[0] has the higher kind
  TrailingShape trailing = TrailingShape::NONE;
  int8_t trailingCount = 0;
  IndexedMan trailingMen[2];   // two pieces of different kinds: higher kind first; piece before pawn
  uint16_t trailingPlaces[2];  // squares each trailing man is counted among
  uint32_t mainRange = 0;
  uint32_t trailingRadix = 1;
  uint64_t range() const { return uint64_t(mainRange) * trailingRadix; }
};

// The kind of a letter of a table name: n, b, r, q, and p (as any other letter) for pawns.
int manKindOfLetter(char letter);

// The layout of a table named like "krpkr", for the first-named side (0) or the second (1) to move.
IndexLayout makeIndexLayout(std::string_view name, int sideToMove);

constexpr int64_t NO_INDEX = -1;

// Index of a position given as two square lists (first-named side, second-named side). The mirror
// flag says the colours were exchanged to reach this table. Impossible input (a man missing, off the
// board or on another's square, a pawn on its first or last rank, kings side by side) answers
// NO_INDEX, and so does an en-passant square where an en-passant capture could be open: the files
// do not index those positions.
int64_t computeIndex(const IndexLayout& layout, const int32_t* first, const int32_t* second, int epSquare, bool mirror);

}  // namespace tarvelo
