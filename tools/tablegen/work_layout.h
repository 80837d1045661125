// The generator's own numbering of a table's positions: easy to turn back into a board. The White
// king is kept on files a-d (with pawns) or in the triangle a1-d1-d4 (without), the Black king and
// the pieces take 64 squares each and pawns 48. Of positions equal by symmetry only the one with
// the lowest number counts; the file numbering is produced from it at the end.
#pragma once

#include <cstdint>
#include <string_view>

#include "endgame_board.h"

namespace tarvelo::tablegen {

// The 8 symmetries of the board: bit 2 exchanges file and rank, then bit 0 turns the files and
// bit 1 the ranks around.
constexpr int transformSquareSlow(int transform, int square) {
  if (transform & 4) square = (square & 7) * 8 + (square >> 3);
  return square ^ (transform & 1 ? 7 : 0) ^ (transform & 2 ? 56 : 0);
}

struct SquareTransforms {
  int8_t image[8][64];
  constexpr SquareTransforms() : image() {
    for (int t = 0; t < 8; ++t)
      for (int sq = 0; sq < 64; ++sq) image[t][sq] = int8_t(transformSquareSlow(t, sq));
  }
};
inline constexpr SquareTransforms Transforms;

inline int transformSquare(int transform, int square) { return Transforms.image[transform][square]; }

// The same position seen through a symmetry, and with colours exchanged (ranks turned, the other
// side to move, White's king first again) when asked.
EndgameBoard symmetricImage(const EndgameBoard& board, int transform, bool exchangeColours = false);

// The reflection in a long diagonal on which both kings stand (4 for a1-h8, 7 for a8-h1), or 0.
// Table files without pawns keep such reflected twins apart.
int diagonalOfBothKings(const EndgameBoard& board);

class WorkLayout {
 public:
  // A table name such as "krpkr": White holds the first side's men.
  explicit WorkLayout(std::string_view name);

  uint64_t size() const { return size_; }
  bool hasPawns() const { return hasPawns_; }
  int symmetryCount() const { return hasPawns_ ? 2 : 8; }  // transforms 0..count-1 are the table's symmetries
  // The men of the table in their fixed order (kings first), squares unset.
  const EndgameBoard& men() const { return template_; }

  // The board of a number, or false when the number is not the lowest of a possible placement
  // (two men on one square, kings side by side, equal men out of order, a lower symmetric twin).
  bool decode(uint64_t number, EndgameBoard& board) const;
  // The board of a number already known to pass `decode`.
  void place(uint64_t number, EndgameBoard& board) const;
  // The number of a board whose men are in the template's order (any squares, any symmetry).
  uint64_t canonicalNumber(const EndgameBoard& board) const;

 private:
  uint64_t numberOf(const EndgameBoard& board, int transform) const;

  EndgameBoard template_;
  bool hasPawns_ = false;
  uint64_t size_ = 0;
  int radix_[MAX_MEN];
  int8_t twin_[MAX_MEN];  // index of an earlier man of the same kind and colour, or -1
};

}  // namespace tarvelo::tablegen
