// Test helpers: legal moves from the game side's make-move, a line of moves made on the search
// board the way the tree search makes them, and the SearchState recomputed from scratch.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "board/game.h"
#include "board/movegen.h"
#include "board/search_board.h"
#include "board/setup.h"

namespace tarvelo::testkit {

// Legal moves of `side` in `pos`; `lastMove` led there (it enables en passant).
inline std::vector<Move> legalMoves(const Position& pos, Color side, Move lastMove, bool withIllegal = false) {
  Position copy = pos;
  ScoredMove list[MOVE_LIST_CAPACITY];
  makeMoveFor(~side, list, NO_MOVE, false, copy, lastMove);
  std::vector<Move> moves;
  for (ScoredMove* w = list; *w; ++w)
    if (isUsable(*w) || withIllegal) moves.push_back(moveOf(*w));
  return moves;
}

// The double step that a set-up's en-passant field stands for, or 0.
inline Move setUpDoubleStep(const Game& game) {
  if (game.epSquare == 0) return NO_MOVE;
  const int step = game.sideToMove == WHITE ? -8 : 8;  // towards the side that moved
  return encodeMove(game.epSquare - step, game.epSquare + step);
}

// The FENs of the perft suite.
inline std::vector<std::string> perftFens() {
  std::ifstream in(std::string(TARVELO_TEST_DATA) + "/perft.epd");
  std::vector<std::string> fens;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') fens.push_back(line.substr(0, line.find(';')));
  return fens;
}

// The root of a search: derived fields, keys and `board` with its root values, as the root
// search prepares them.
inline SearchState prepareRoot(SearchBoard& board, Position& pos, Color side) {
  pos.phase = 0;
  pos.ply = 0;
  board.setRoot(pos, side);
  computeKeys(pos);
  board.load(pos);
  return searchStateOf(pos);
}

// The fields of `s` recomputed from `board` (castling rights taken from `s`).
inline SearchState recomputedState(const SearchBoard& board, const SearchState& s) {
  Position pos{};
  std::memcpy(pos.pieceSquare, board.pieceSquare, sizeof pos.pieceSquare);
  std::memcpy(pos.squarePiece, board.squarePiece, sizeof pos.squarePiece);
  std::memcpy(pos.pieceKind, board.pieceKind, sizeof pos.pieceKind);
  std::memcpy(pos.pieceValue, board.pieceValue, sizeof pos.pieceValue);
  std::memcpy(pos.castleRights, s.castleRights, sizeof pos.castleRights);
  computeKeys(pos);
  SearchState r = s;
  r.hashKey = pos.hashKey;
  r.checkKey = pos.checkKey64();
  r.pawnHashKey = pos.pawnHashKey;
  r.pawnCheckKey = pos.pawnCheckKey64();
  r.material = 0;
  for (int c = 0; c < 2; ++c) r.pieceCount[c] = r.pawnCount[c] = r.pawnFiles[c] = r.nonPawnMaterial[c] = 0;
  for (int i = 0; i < 32; ++i) {
    const int square = pos.pieceSquare[i], kind = pos.pieceKind[i];
    if (square == CAPTURED || kind == KING) continue;
    const int c = colorOfIndex(i);
    r.material += (c == WHITE ? 1 : -1) * SearchValue[kind];
    if (kind == WHITE_PAWN || kind == BLACK_PAWN) {
      ++r.pawnCount[c];
      if (kind == pawnKind(Color(c))) r.pawnFiles[c] |= 1 << fileOf(square);
    } else {
      ++r.pieceCount[c];
      r.nonPawnMaterial[c] += SearchValue[kind];
    }
  }
  r.pstScore = board.root.pst.sum(pos);
  r.menKey = menKeyOf(pos.pieceSquare);
  return r;
}

// Compares the incrementally kept fields with a recomputation; `where` names the case.
inline void expectConsistent(const SearchBoard& board, const SearchState& s, const std::string& where) {
  const SearchState r = recomputedState(board, s);
  EXPECT_EQ(s.hashKey, r.hashKey) << where;
  EXPECT_EQ(s.checkKey, r.checkKey) << where;
  EXPECT_EQ(s.pawnHashKey, r.pawnHashKey) << where;
  EXPECT_EQ(s.pawnCheckKey, r.pawnCheckKey) << where;
  EXPECT_EQ(s.material, r.material) << where;
  EXPECT_EQ(s.pstScore, r.pstScore) << where;
  EXPECT_EQ(s.menKey, r.menKey) << where;
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(s.pieceCount[c], r.pieceCount[c]) << where << " colour " << c;
    EXPECT_EQ(s.pawnCount[c], r.pawnCount[c]) << where << " colour " << c;
    EXPECT_EQ(s.pawnFiles[c], r.pawnFiles[c]) << where << " colour " << c;
    EXPECT_EQ(s.nonPawnMaterial[c], r.nonPawnMaterial[c]) << where << " colour " << c;
  }
  Bitboard occupied[2] = {0, 0}, pawns[2] = {0, 0};
  for (int i = 0; i < 32; ++i)
    if (board.pieceSquare[i] != CAPTURED) {
      EXPECT_EQ(board.pieceValue[i], SearchValue[board.pieceKind[i]]) << where << " man " << i;
      const Color c = colorOfIndex(i);
      occupied[c] |= squareBit(board.pieceSquare[i]);
      if (board.pieceKind[i] == pawnKind(c)) pawns[c] |= squareBit(board.pieceSquare[i]);
    }
  for (Color c : {WHITE, BLACK}) {
    EXPECT_EQ(board.occupied[c], occupied[c]) << where << " colour " << c;
    EXPECT_EQ(board.pawns[c], pawns[c]) << where << " colour " << c;
  }
}

// Makes the entry move of a node of `nodeSide` on `board` as the tree search does: copy the
// parent's state, make, then the node's own ply and last move.
inline int makeAsSearch(SearchBoard& board, Color nodeSide, Move move, const SearchState& parent, SearchState& child) {
  child = parent;
  const int captured =
      nodeSide == WHITE ? board.makeEntryMove<WHITE>(move, child) : board.makeEntryMove<BLACK>(move, child);
  child.ply = parent.ply + 1;
  child.lastMove = int32_t(move | uint32_t(captured) << 16);
  return captured;
}

inline void unmakeAsSearch(SearchBoard& board, Color nodeSide, Move move, int captured) {
  if (nodeSide == WHITE)
    board.unmakeEntryMove<WHITE>(move, captured);
  else
    board.unmakeEntryMove<BLACK>(move, captured);
}

// Picks a move of a random walk; captures and promotions are favoured so that walks reach
// endings quickly.
inline Move pickMove(const SearchBoard& board, const std::vector<Move>& moves, std::mt19937& rng) {
  std::vector<Move> forcing;
  for (Move m : moves)
    if (isPromotion(m) || moveFlag(m) == EN_PASSANT || board.squarePiece[moveTo(m)] != EMPTY) forcing.push_back(m);
  const std::vector<Move>& from = !forcing.empty() && rng() % 3 != 0 ? forcing : moves;
  return from[rng() % from.size()];
}

}  // namespace tarvelo::testkit
