/*
 * Numbers a table's positions with mixed radix. The White king's code is the highest digit: 0..31
 * with pawns, 0..9 in the triangle without. Each later man adds a digit of radix 64, or 48 for
 * pawns counted from rank 2. numberOf applies a symmetry and encodes; canonicalNumber takes the
 * lowest number over the table's symmetries; place undoes the encoding. decode keeps a number only
 * when it equals canonicalNumber of its own placement, so each symmetric class is counted once.
 */
#include "work_layout.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tarvelo::tablegen {
namespace {

// Index c is the code of the square: a1-d1, then b2-d2, then c3, d3, and d4.
constexpr int TriangleSquares[10] = {0, 1, 2, 3, 9, 10, 11, 18, 19, 27};
// Larger than any real number, so std::min replaces it and decode never matches it.
constexpr uint64_t NOT_CANONICAL = ~uint64_t(0);

// Code of a king square in the triangle a1-d1-d4, or -1.
struct TriangleCodes {
  int8_t code[64];
  constexpr TriangleCodes() : code() {
    for (int sq = 0; sq < 64; ++sq) code[sq] = -1;
    for (int c = 0; c < 10; ++c) code[TriangleSquares[c]] = int8_t(c);
  }
};
constexpr TriangleCodes Triangle;

int triangleCode(int square) { return Triangle.code[square]; }

}  // namespace

EndgameBoard symmetricImage(const EndgameBoard& board, int transform, bool exchangeColours) {
  EndgameBoard image = board;
  for (int i = 0; i < board.count; ++i) {
    const int square = transformSquare(transform, board.men[i].square);
    // With colours exchanged, ranks are turned by ^56 after the symmetry, and each man changes
    // colour.
    image.men[i].square = int8_t(exchangeColours ? square ^ 56 : square);
    if (exchangeColours) image.men[i].color = int8_t(1 - board.men[i].color);
  }
  if (exchangeColours) {
    // Men 0 and 1 are swapped so the White king is first again; the other men keep their order.
    std::swap(image.men[0], image.men[1]);
    image.side = int8_t(1 - board.side);
  }
  return image;
}

int diagonalOfBothKings(const EndgameBoard& board) {
  const int a = board.men[0].square, b = board.men[1].square;
  // File equal to rank is the a1-h8 diagonal, so transform 4 (file and rank exchanged) maps it
  // onto itself. File plus rank equal to 7 is a8-h1, so transform 7 does the same.
  if ((a & 7) == (a >> 3) && (b & 7) == (b >> 3)) return 4;
  if ((a & 7) + (a >> 3) == 7 && (b & 7) + (b >> 3) == 7) return 7;
  return 0;
}

WorkLayout::WorkLayout(std::string_view name) {
  // Letters after the second 'k' are Black's. For "krpkr" that gives WK, BK, white R, white P,
  // black R, with radices 32, 64, 64, 48, 64.
  const size_t secondKing = name.find('k', 1);
  template_.men[0] = {0, KING, 0};
  template_.men[1] = {0, KING, 1};
  template_.count = 2;
  for (size_t i = 1; i < name.size(); ++i) {
    if (i == secondKing) continue;
    const int8_t kind = int8_t(manKindOfLetter(name[i]));
    template_.men[template_.count++] = {0, kind, int8_t(i > secondKing ? 1 : 0)};
    hasPawns_ |= kind == MAN_PAWN;
  }
  size_ = 1;
  for (int i = 0; i < template_.count; ++i) {
    const Man& man = template_.men[i];
    radix_[i] = i == 0 ? (hasPawns_ ? 32 : 10) : man.kind == MAN_PAWN ? 48 : 64;
    size_ *= uint64_t(radix_[i]);
    twin_[i] = -1;
    // twin_ ends up as the latest earlier man of the same kind and colour, since the loop keeps
    // overwriting it.
    for (int j = 2; j < i; ++j)
      if (template_.men[j].kind == man.kind && template_.men[j].color == man.color) twin_[i] = int8_t(j);
  }
}

uint64_t WorkLayout::numberOf(const EndgameBoard& board, int transform) const {
  int square[MAX_MEN] = {};
  const int8_t* image = Transforms.image[transform];
  for (int i = 0; i < board.count; ++i) square[i] = image[board.men[i].square];
  for (int i = 0; i < board.count; ++i)
    if (twin_[i] >= 0 && square[twin_[i]] > square[i]) std::swap(square[twin_[i]], square[i]);
  const int king = square[0];
  // With pawns, the king must be on files a-d and its code is rank*4+file; d3 (square 19), for
  // example, gives 2*4+3 = 11. Without pawns, the triangle code is used.
  const int kingCode = hasPawns_ ? ((king & 7) <= 3 ? (king >> 3) * 4 + (king & 7) : -1) : triangleCode(king);
  if (kingCode < 0) return NOT_CANONICAL;
  uint64_t number = uint64_t(kingCode);
  for (int i = 1; i < board.count; ++i)
    number = number * uint64_t(radix_[i]) + uint64_t(board.men[i].kind == MAN_PAWN ? square[i] - 8 : square[i]);
  return number;
}

uint64_t WorkLayout::canonicalNumber(const EndgameBoard& board) const {
  // With pawns the only symmetry is the mirror of files, chosen when the king stands on e-h.
  if (hasPawns_) return numberOf(board, (board.men[0].square & 7) >= 4 ? 1 : 0);
  uint64_t best = NOT_CANONICAL;
  // Every transform that brings the king into the triangle is tried, since a king on the diagonal
  // has two such images, and the lowest number wins.
  for (int transform = 0; transform < 8; ++transform)
    if (triangleCode(transformSquare(transform, board.men[0].square)) >= 0)
      best = std::min(best, numberOf(board, transform));
  return best;
}

void WorkLayout::place(uint64_t number, EndgameBoard& board) const {
  board = template_;
  uint64_t rest = number;
  // Digits come off from the last man back to man 1; what remains is the king's code.
  for (int i = board.count - 1; i >= 1; --i) {
    const int value = int(rest % uint64_t(radix_[i]));
    rest /= uint64_t(radix_[i]);
    board.men[i].square = int8_t(board.men[i].kind == MAN_PAWN ? value + 8 : value);
  }
  // King code 11 with pawns gives (11/4)*8 + 11%4 = 16 + 3 = square 19, d3.
  board.men[0].square = int8_t(hasPawns_ ? (rest / 4) * 8 + rest % 4 : uint64_t(TriangleSquares[rest]));
}

bool WorkLayout::decode(uint64_t number, EndgameBoard& board) const {
  place(number, board);
  // Two men on one square leave fewer occupied squares than men.
  if (__builtin_popcountll(board.occupancy()) != board.count) return false;
  const int wk = board.men[0].square, bk = board.men[1].square;
  // Kings within one file and one rank of each other are adjacent and cannot both stand there.
  if (std::abs((wk & 7) - (bk & 7)) <= 1 && std::abs((wk >> 3) - (bk >> 3)) <= 1) return false;
  for (int i = 0; i < board.count; ++i)
    if (twin_[i] >= 0 && board.men[twin_[i]].square > board.men[i].square) return false;
  // Rejects a placement that has a lower symmetric twin, and also a king square with no canonical
  // number.
  return canonicalNumber(board) == number;
}

}  // namespace tarvelo::tablegen
