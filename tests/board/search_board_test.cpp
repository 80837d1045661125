#include "board/search_board.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

#include "board/game.h"
#include "board/generate.h"
#include "board/movegen.h"
#include "board/setup.h"
#include "board/tables.h"
#include "search/search_line.h"

namespace tarvelo {
namespace {

using testkit::expectConsistent;
using testkit::legalMoves;
using testkit::makeAsSearch;
using testkit::prepareRoot;
using testkit::unmakeAsSearch;

// True when a man of `by` attacks `square`, read from the record's own arrays: a check on the
// search board's attack test that shares no code with it.
bool attackedOnRecord(const Position& pos, int square, Color by) {
  Bitboard occupancy = 0;
  for (int i = 0; i < 32; ++i)
    if (pos.pieceSquare[i] != CAPTURED) occupancy |= squareBit(pos.pieceSquare[i]);
  for (int i = colorBase(by); i < colorBase(by) + 16; ++i) {
    const int from = pos.pieceSquare[i];
    if (from == CAPTURED) continue;
    const int kind = pos.pieceKind[i];
    const Bitboard reach = kind == pawnKind(by) ? pawnAttacks(by, from) : pieceAttacks(kind, from, occupancy);
    if (reach & squareBit(square)) return true;
  }
  return false;
}

// Kinds of moves a test has made, so that it can prove it exercised each of them.
enum Exercised {
  OO_WHITE,
  OO_BLACK,
  OOO_WHITE,
  OOO_BLACK,
  EP,
  PROMO_Q,
  PROMO_R,
  PROMO_B,
  PROMO_N,
  PROMO_CAPTURE,
  ROOK_CAPTURED_AT_HOME,
  ILLEGAL_REJECTED,
  EXERCISED_COUNT
};

class SearchBoardTest : public ::testing::Test {
 protected:
  Game game;
  SearchBoard board;
  int seen[EXERCISED_COUNT] = {};

  Position setUpFen(const std::string& fen) {
    EXPECT_EQ(setPositionFromText(game, fen), 0) << fen;
    return game.current;
  }

  void record(Move move, const SearchState& before, int captured, Color mover) {
    const Move flag = moveFlag(move);
    if (flag == CASTLE_KING_SIDE) ++seen[mover == WHITE ? OO_WHITE : OO_BLACK];
    if (flag == CASTLE_QUEEN_SIDE) ++seen[mover == WHITE ? OOO_WHITE : OOO_BLACK];
    if (flag == EN_PASSANT) ++seen[EP];
    if (isPromotion(move)) {
      ++seen[PROMO_Q + promotionKind(move) - QUEEN];
      if (captured != EMPTY) ++seen[PROMO_CAPTURE];
    }
    const Color victim = ~mover;
    const int base = colorBase(victim);
    if ((captured == base + KING_ROOK && before.castleRights[kingSideSlot(victim)] == RIGHT_HELD) ||
        (captured == base + QUEEN_ROOK && before.castleRights[queenSideSlot(victim)] == RIGHT_HELD))
      ++seen[ROOK_CAPTURED_AT_HOME];
  }

  // After a move: the board arrays agree with the game side's make-move on `pos`, the castling
  // rights too, and every incremental field with a recomputation.
  void expectMatches(const Position& pos, const SearchState& s, const std::string& where) {
    EXPECT_EQ(0, std::memcmp(board.pieceSquare, pos.pieceSquare, sizeof pos.pieceSquare)) << where;
    EXPECT_EQ(0, std::memcmp(board.squarePiece, pos.squarePiece, sizeof pos.squarePiece)) << where;
    EXPECT_EQ(0, std::memcmp(board.pieceKind, pos.pieceKind, sizeof pos.pieceKind)) << where;
    EXPECT_EQ(0, std::memcmp(s.castleRights, pos.castleRights, sizeof pos.castleRights)) << where;
    expectConsistent(board, s, where);
  }

  // Every legal move below `pos` down to `depth`, made and taken back on the search board.
  // Moves that make-move marks illegal must be found illegal by the entry test.
  void walkTree(const Position& pos, Color side, Move lastMove, const SearchState& parent, int depth) {
    SearchBoard before;
    std::memcpy(&before, &board, sizeof before);
    const Color node = ~side;
    for (Move move : legalMoves(pos, side, lastMove, true)) {
      Position child = pos;
      ScoredMove replies[MOVE_LIST_CAPACITY];
      const bool legal = !(makeMoveFor(side, replies, move, false, child) & ILLEGAL_MARK);
      SearchState state;
      const int captured = makeAsSearch(board, node, move, parent, state);
      const bool illegal = node == WHITE ? board.entryMoveIllegal<WHITE>(move) : board.entryMoveIllegal<BLACK>(move);
      ASSERT_EQ(illegal, !legal) << std::hex << move;
      if (legal) {
        record(move, parent, captured, side);
        expectMatches(child, state, "move " + std::to_string(move));
        const bool check = node == WHITE ? board.inCheck<WHITE>() : board.inCheck<BLACK>();
        EXPECT_EQ(check, attackedOnRecord(child, child.pieceSquare[colorBase(node)], side)) << std::hex << move;
        if (depth > 1) walkTree(child, node, move, state, depth - 1);
      } else {
        ++seen[ILLEGAL_REJECTED];
      }
      unmakeAsSearch(board, node, move, captured);
      ASSERT_EQ(0, std::memcmp(&before, &board, sizeof before)) << "take-back of " << std::hex << move;
    }
  }
};

// Positions rich in castling, en passant, promotions with and without capture, and captures of
// rooks that still give castling rights.
const char* const ExtraFens[] = {
    "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq - 0 1",
    "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R b KQkq - 0 1",
    "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
    "n3k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
};

TEST_F(SearchBoardTest, PerftTreesKeepIncrementalFieldsAndRestoreTheBoard) {
  std::vector<std::string> fens = testkit::perftFens();
  ASSERT_GE(fens.size(), 5u);
  for (const char* fen : ExtraFens) fens.push_back(fen);
  for (const std::string& fen : fens) {
    Position root = setUpFen(fen);
    const Color side = game.sideToMove;
    const SearchState state = prepareRoot(board, root, side);
    expectConsistent(board, state, fen);
    const Move lastMove = testkit::setUpDoubleStep(game);
    const int depth = legalMoves(root, side, lastMove).size() < 25 ? 3 : 2;
    walkTree(root, side, lastMove, state, depth);
  }
  for (int kind = 0; kind < EXERCISED_COUNT; ++kind) EXPECT_GT(seen[kind], 0) << "never exercised: " << kind;
}

// Long random games on the search board, checked after every move, with the board-only take-back
// and replay used around internal iterative deepening.
TEST_F(SearchBoardTest, RandomLinesKeepIncrementalFieldsAndBoardOnlyRemakeRestores) {
  std::mt19937 rng(20240611);
  std::vector<std::string> fens = testkit::perftFens();
  for (const char* fen : ExtraFens) fens.push_back(fen);
  for (const std::string& fen : fens) {
    for (int game_ = 0; game_ < 6; ++game_) {
      Position pos = setUpFen(fen);
      Color side = game.sideToMove;
      std::vector<SearchState> states{prepareRoot(board, pos, side)};
      std::vector<SearchBoard> boards{board};
      std::vector<std::pair<Move, int>> made;
      Move last = testkit::setUpDoubleStep(game);
      for (int ply = 0; ply < 120; ++ply) {
        const std::vector<Move> moves = legalMoves(pos, side, last);
        if (moves.empty()) break;
        const Move move = testkit::pickMove(board, moves, rng);
        ScoredMove replies[MOVE_LIST_CAPACITY];
        makeMoveFor(side, replies, move, false, pos);
        const Color node = ~side;
        SearchState state;
        const int captured = makeAsSearch(board, node, move, states.back(), state);
        record(move, states.back(), captured, side);
        const std::string where = fen + " ply " + std::to_string(ply);
        expectMatches(pos, state, where);

        SearchBoard after = board;
        if (node == WHITE) {
          board.unmakeOnBoard<WHITE>(move, captured);
          ASSERT_EQ(0, std::memcmp(&boards.back(), &board, sizeof after)) << where;
          board.remakeOnBoard<WHITE>(move);
        } else {
          board.unmakeOnBoard<BLACK>(move, captured);
          ASSERT_EQ(0, std::memcmp(&boards.back(), &board, sizeof after)) << where;
          board.remakeOnBoard<BLACK>(move);
        }
        ASSERT_EQ(0, std::memcmp(&after, &board, sizeof after)) << where;

        states.push_back(state);
        boards.push_back(board);
        made.emplace_back(move, captured);
        last = move;
        side = node;
      }
      // Take the whole line back: every earlier board comes back byte for byte.
      while (!made.empty()) {
        boards.pop_back();
        unmakeAsSearch(board, side, made.back().first, made.back().second);
        ASSERT_EQ(0, std::memcmp(&boards.back(), &board, sizeof(SearchBoard))) << fen;
        made.pop_back();
        side = ~side;
      }
    }
  }
  for (int kind = PROMO_Q; kind <= PROMO_CAPTURE; ++kind) EXPECT_GT(seen[kind], 0) << "never exercised: " << kind;
}

// Each move is judged without being made; making it and testing the king must agree. Counts the
// verdicts in check and the moves found illegal out of check.
template <Color Us>
void expectLegalityAgrees(SearchBoard& board, const SearchState& state, Move lastMove, const std::string& where,
                          int& judgedInCheck, int& rejectedOutOfCheck) {
  ScoredMove list[MOVE_LIST_CAPACITY];
  generateMoves<Us>(board, list, state, lastMove);
  const MoveLegality<Us> legality(board);
  const bool check = board.inCheck<Us>();
  for (const ScoredMove* w = list; *w; ++w) {
    const Move move = moveOf(*w);
    SearchState child = state;
    const int captured = board.makeEntryMove<~Us>(move, child);
    const bool safe = !board.entryMoveIllegal<~Us>(move);
    board.unmakeEntryMove<~Us>(move, captured);
    ASSERT_EQ(legality.legal(move), safe) << where << " move " << std::hex << move;
    if (check) ++judgedInCheck;
    if (!check && !safe) ++rejectedOutOfCheck;
  }
}

// Positions where pins, a castling path, en passant or a check decide which moves are legal (the
// last: a check to block).
const char* const PinFens[] = {
    "8/8/8/K2pP2r/8/8/8/4k3 w - d6 0 1",       // en passant opens the rank to the king
    "r3k2r/8/8/8/8/8/6b1/R3K2R w KQkq - 0 1",  // O-O would pass an attacked square
    "r3k2r/8/8/8/8/8/8/R3K1qR w KQkq - 0 1",   // in check: no castling at all
    "4k3/4r3/8/8/1b6/8/3NB3/4K3 w - - 0 1",    // two pinned men
    "4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1",       // en passant takes the checking pawn
    "rnbqk1nr/pppp1ppp/8/4p3/1b1P4/8/PPP1PPPP/RNBQKBNR w KQkq - 1 3",
};

TEST_F(SearchBoardTest, LegalityJudgeAgreesWithMakingEachMove) {
  std::mt19937 rng(77);
  int judged = 0, checks = 0, rejected = 0;
  std::vector<std::string> fens = testkit::perftFens();
  for (const char* fen : ExtraFens) fens.push_back(fen);
  for (const char* fen : PinFens) fens.push_back(fen);
  for (const std::string& fen : fens)
    for (int line = 0; line < 40; ++line) {
      Position pos = setUpFen(fen);
      Color side = game.sideToMove;
      SearchState state = prepareRoot(board, pos, side);
      Move last = testkit::setUpDoubleStep(game);
      for (int ply = 0; ply < 80; ++ply) {
        const std::string where = fen + " line " + std::to_string(line) + " ply " + std::to_string(ply);
        if (side == WHITE ? board.inCheck<WHITE>() : board.inCheck<BLACK>()) ++checks;
        if (side == WHITE)
          expectLegalityAgrees<WHITE>(board, state, last, where, judged, rejected);
        else
          expectLegalityAgrees<BLACK>(board, state, last, where, judged, rejected);
        if (HasFatalFailure()) return;
        const std::vector<Move> moves = legalMoves(pos, side, last);
        if (moves.empty()) break;
        const Move move = testkit::pickMove(board, moves, rng);
        ScoredMove replies[MOVE_LIST_CAPACITY];
        makeMoveFor(side, replies, move, false, pos);
        SearchState child;
        makeAsSearch(board, ~side, move, state, child);
        state = child;
        last = move;
        side = ~side;
      }
    }
  EXPECT_GT(checks, 200);
  EXPECT_GT(judged, 2000);
  EXPECT_GT(rejected, 1000);
}

// Plays `moves` (coordinates) from `fen` on `board` and returns the last state.
SearchState playLine(Game& game, SearchBoard& board, const std::string& fen, std::initializer_list<Move> moves) {
  EXPECT_EQ(setPositionFromText(game, fen), 0);
  Position pos = game.current;
  Color side = game.sideToMove;
  SearchState state = prepareRoot(board, pos, side);
  for (Move move : moves) {
    SearchState child;
    makeAsSearch(board, ~side, move, state, child);
    state = child;
    side = ~side;
  }
  return state;
}

constexpr int sq(const char* name) { return makeSquare(name[0] - 'a', name[1] - '1'); }
constexpr Move mv(const char* from, const char* to, Move flag = 0) { return encodeMove(sq(from), sq(to), flag); }

TEST_F(SearchBoardTest, BlackCastlingSetsFlagsAndSwapsTheCastlingWord) {
  SearchState s = playLine(game, board, "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {BLACK_OO});
  EXPECT_EQ(s.castleRights[BLACK_KING_SIDE], CASTLED);
  EXPECT_EQ(s.castleRights[BLACK_QUEEN_SIDE], RIGHT_LOST);
  EXPECT_EQ(board.squarePiece[sq("f8")], 19);
  EXPECT_EQ(board.squarePiece[sq("h8")], EMPTY);
  // Black's castling word moved from rights 3 to rights 0.
  SearchState before = playLine(game, board, "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {});
  uint32_t diff = before.hashKey ^ s.hashKey;
  uint32_t pieces = Tables.zobrist32[keyIndex(16, KING, sq("e8"))] ^ Tables.zobrist32[keyIndex(16, KING, sq("g8"))] ^
                    Tables.zobrist32[keyIndex(19, ROOK, sq("h8"))] ^ Tables.zobrist32[keyIndex(19, ROOK, sq("f8"))];
  EXPECT_EQ(diff ^ pieces,
            Tables.zobrist32[keyIndex(16, CASTLE_KEY_KIND, 3)] ^ Tables.zobrist32[keyIndex(16, CASTLE_KEY_KIND, 0)]);
}

TEST_F(SearchBoardTest, PromotionValuesComeFromTheSearchSetByKind) {
  // White has neither knights nor bishops, so the men that start as those are not on the board.
  const std::string fen = "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
  struct Case {
    Move flag;
    int kind;
    int value;
  };
  for (const Case& c : {Case{PROMOTE_QUEEN, QUEEN, 4400}, Case{PROMOTE_ROOK, ROOK, 2200},
                        Case{PROMOTE_BISHOP, BISHOP, 1440}, Case{PROMOTE_KNIGHT, KNIGHT, 1400}}) {
    SearchState root = playLine(game, board, fen, {});
    SearchState s = playLine(game, board, fen, {mv("b7", "b8", c.flag)});
    const int man = board.squarePiece[sq("b8")];
    EXPECT_EQ(board.pieceKind[man], c.kind);
    EXPECT_EQ(board.pieceValue[man], c.value);
    EXPECT_EQ(s.material - root.material, c.value - PAWN_VALUE);
    EXPECT_EQ(s.nonPawnMaterial[WHITE], c.value);
    // The promoted man has left the pawn keys altogether.
    EXPECT_EQ(s.pawnHashKey, 0u);
    EXPECT_EQ(s.pawnCheckKey, 0u);
    expectConsistent(board, s, "promotion");
  }
}

// An imbalance is opened by the capture that leaves a side behind the root material in whole
// pawns (at the parent's ply) and closed into the recapturing side's delay.
TEST_F(SearchBoardTest, ImbalanceMarksFollowCapturesAgainstTheRootMaterial) {
  // White to move at the root (ply 0): 1. Kf1 Bxb2 (made at parent ply 1; White a pawn behind)
  // 2. Kg1 Kf8 3. Rxh7 (made at parent ply 4; level with the root again).
  const std::string fen = "6k1/7p/8/8/8/2b5/1P5R/6K1 w - - 0 1";
  SearchState s = playLine(game, board, fen, {mv("g1", "f1"), mv("c3", "b2")});
  EXPECT_EQ(s.imbalanceStartPly, 1);
  EXPECT_EQ(s.whiteRestoreDelay, 0);
  s = playLine(game, board, fen, {mv("g1", "f1"), mv("c3", "b2"), mv("f1", "g1"), mv("g8", "f8"), mv("h2", "h7")});
  EXPECT_EQ(s.imbalanceStartPly, 0);
  EXPECT_EQ(s.whiteRestoreDelay, 4 - 1 - 1);
  EXPECT_EQ(s.blackRestoreDelay, 0);
}

TEST_F(SearchBoardTest, EnPassantLeavesTheImbalanceMarksAlone) {
  // Black is to move at the root; the en-passant capture puts Black a pawn ahead.
  SearchState s = playLine(game, board, "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", {mv("d4", "e3", EN_PASSANT)});
  EXPECT_EQ(board.pieceSquare[12], CAPTURED);
  EXPECT_EQ(board.squarePiece[sq("e4")], EMPTY);
  EXPECT_EQ(s.imbalanceStartPly, 0);
  EXPECT_EQ(s.pawnFiles[WHITE], 0);
  EXPECT_EQ(s.pawnFiles[BLACK], 1 << 4);
}

TEST_F(SearchBoardTest, NullMoveChangesNothing) {
  SearchState root = playLine(game, board, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {});
  SearchBoard before = board;
  SearchState s = root;
  EXPECT_EQ(board.makeEntryMove<BLACK>(NO_MOVE, s), EMPTY);
  EXPECT_EQ(0, std::memcmp(&s, &root, sizeof s));
  board.unmakeEntryMove<BLACK>(NO_MOVE, EMPTY);
  EXPECT_EQ(0, std::memcmp(&before, &board, sizeof before));
}

}  // namespace
}  // namespace tarvelo
