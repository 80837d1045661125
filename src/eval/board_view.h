// The search board seen from one side, so that every pattern is written once from White's side
// and mirrored for Black: squares are named as White sees them and flipped rank-wise for Black,
// men are named by their role (the index a White man of that role has) and offset by colour.
#pragma once

#include "board/search_board.h"
#include "board/types.h"

namespace tarvelo::view {

// clang-format off
enum Square : int {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8,
};
// clang-format on

// Roles by starting square, as White's indices; Black's are 16 higher.
enum Role : int {
  KING_ROLE = 0,
  QUEEN_ROLE = 1,
  A_ROOK = 2,
  H_ROOK = 3,
  C_BISHOP = 4,
  F_BISHOP = 5,
  B_KNIGHT = 6,
  G_KNIGHT = 7,
  A_PAWN = 8,
  B_PAWN = 9,
  C_PAWN = 10,
  D_PAWN = 11,
  E_PAWN = 12,
  F_PAWN = 13,
  G_PAWN = 14,
  H_PAWN = 15,
};

// A view of `board`; patterns derive from it and are made with the board they read.
template <Color Us>
struct Side {
  const SearchBoard& board;

  static constexpr Color Them = ~Us;
  static constexpr int ourBase = colorBase(Us), theirBase = colorBase(Them);
  static constexpr int sign = Us == WHITE ? 1 : -1;

  // A square named from White's side, as it stands for Us.
  static constexpr int at(int square) { return Us == WHITE ? square : square ^ 56; }
  // Rank of an actual square counted from Us's side.
  static constexpr int rank(int square) { return Us == WHITE ? rankOf(square) : 7 - rankOf(square); }

  int ourSquare(int role) const { return board.pieceSquare[ourBase + role]; }
  int theirSquare(int role) const { return board.pieceSquare[theirBase + role]; }
  bool ourOnBoard(int role) const { return ourSquare(role) != CAPTURED; }
  bool theirOnBoard(int role) const { return theirSquare(role) != CAPTURED; }
  bool ours(int role, int square) const { return ourSquare(role) == at(square); }
  bool theirs(int role, int square) const { return theirSquare(role) == at(square); }

  bool occupied(int square) const { return board.squarePiece[at(square)] != EMPTY; }
  // Content of a named square as a role of either side, or -1.
  int ourRoleOn(int square) const {
    int man = board.squarePiece[at(square)] - ourBase;
    return man >= 0 && man < 16 ? man : -1;
  }
  int theirRoleOn(int square) const {
    int man = board.squarePiece[at(square)] - theirBase;
    return man >= 0 && man < 16 ? man : -1;
  }
  // Patterns call men of the pawn indices pawns, whatever they became.
  bool ourPawnOn(int square) const { return ourRoleOn(square) >= A_PAWN; }
  bool theirPawnOn(int square) const { return theirRoleOn(square) >= A_PAWN; }
  bool ourKnightOn(int square) const {
    int role = ourRoleOn(square);
    return role == B_KNIGHT || role == G_KNIGHT;
  }
  bool theirKnightOn(int square) const {
    int role = theirRoleOn(square);
    return role == B_KNIGHT || role == G_KNIGHT;
  }
  bool ourBishopOn(int square) const {
    int role = ourRoleOn(square);
    return role == C_BISHOP || role == F_BISHOP;
  }
  bool theirBishopOn(int square) const {
    int role = theirRoleOn(square);
    return role == C_BISHOP || role == F_BISHOP;
  }
  bool theirRookOn(int square) const {
    int role = theirRoleOn(square);
    return role == A_ROOK || role == H_ROOK;
  }
};

}  // namespace tarvelo::view
