// Every evaluation term is written for White and mirrored for Black, so a position and its colour
// mirror (built on the board arrays) must evaluate alike for the mirrored side to move. Any
// difference is a fault in one colour's version of some term.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/game.h"
#include "board/movegen.h"
#include "board/pst.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "hash/pawn_table.h"
#include "search/search_line.h"

namespace tarvelo {
namespace {

using testkit::legalMoves;
using testkit::makeAsSearch;
using testkit::prepareRoot;

// Positions built to switch on the patterns; each is also mirrored by the test.
const char* const PatternFens[] = {
    // opening: bishops behind blocked centre pawns, knights before occupied squares, early queen
    "rnb1kbnr/pppppppp/8/8/8/3Nq3/PPPPPPPP/R1BQKBNR w KQkq - 0 1",
    "r1bqkb1r/pppppppp/8/8/8/2n2n2/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p2Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2",
    // castled kings, fianchetto, bishops in front of centre pawns, outposts, shut-in rooks
    "rnbq1rk1/ppppppbp/5np1/8/8/5NP1/PPPPPPBP/RNBQ1RK1 w - - 0 6",
    "r1bqkb1r/pp1n1ppp/3N4/2P5/8/3BB3/PP1PPPPP/R2QK2R b KQkq - 0 8",
    "r1bqkb1r/pp3ppp/8/3NN3/2P1PP2/8/PP4PP/R1BQKB1R b KQkq - 0 9",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1KNR w kq - 0 1",
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RKBQ1BNR w kq - 0 1",
    // trapped bishops and knights, a rook locked in the corner
    "r2q1rk1/pppn1p1B/4p1p1/8/3P4/8/PPP2PPP/R2QK1NR b KQ - 0 1",
    "2kr3r/Bpp2ppp/1p6/8/8/8/PPP2PPP/R3K2R b KQ - 0 1",
    "4k3/8/8/1p6/2p5/1B6/P1P5/4K3 w - - 0 1",
    "4k3/8/8/6p1/5p2/6B1/5P1P/4K3 w - - 0 1",
    "4k3/8/8/5p2/6p1/7B/6P1/4K3 w - - 0 1",
    "4k3/6pN/5p2/8/8/8/8/4K3 w - - 0 1",
    "4k3/Np6/p7/8/8/8/8/4K3 w - - 0 1",
    "4k3/p1p5/1p6/8/N7/2P5/1P6/4K3 w - - 0 1",
    "4k3/2p2pN1/1p4p1/8/8/8/8/4K3 b - - 0 1",
    "4k3/1Np2Np1/1pN2p2/8/8/8/8/4K3 w - - 0 1",
    "4k3/1pN2p2/2p3pN/7p/8/8/8/4K3 b - - 0 1",
    "4k3/rp6/pN6/8/8/8/8/4K3 w - - 0 1",
    // king safety: open files before the king, far queen, broken shelter, pawn on f6 or c6
    "r4rk1/pp3p1p/2p2Pp1/8/8/8/PPP2PPP/2KR1Q1R w - - 0 1",
    "q4rk1/pp3ppp/8/8/8/8/PP3PPP/R2Q1RK1 w - - 0 1",
    "1k1r4/p1p5/1pP5/8/8/8/5PPP/3Q2K1 w - - 0 1",
    // rooks on the seventh, rooks shut in by pawn and bishop, connected rooks, bishop pair
    "6k1/R4ppp/8/8/8/7P/5PBr/2B2RK1 w - - 0 1",
    "r5k1/Rb4pp/p7/8/8/8/6PP/4R1K1 w - - 0 1",
    "r5k1/pb4pp/p7/8/8/8/6PP/R3R1K1 w - - 0 1",
    // endings: lone pawn, bishop and rook pawn, one piece each, rooks behind passers,
    // a knight before a passer, passers against a lone knight
    "8/8/3k4/8/8/8/P7/4KB2 w - - 0 1",
    "8/6k1/8/8/8/8/7P/2B3K1 b - - 0 1",
    "8/p5p1/8/4k3/8/8/P5PP/1B3bK1 w - - 0 1",
    "8/2P5/8/7k/8/2R5/8/2r3K1 w - - 0 1",
    "2n5/2P5/8/8/8/6k1/8/6K1 w - - 0 1",
    "8/8/1P6/8/8/6k1/8/n5K1 b - - 0 1",
    "K7/8/8/8/8/1pk5/8/6N1 w - - 0 1",
    // pawn endings: the square, the opposition
    "k7/8/8/4P3/8/8/8/4K3 w - - 0 1",
    "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1",
    "8/8/4k3/8/4K3/4P3/8/8 b - - 0 1",
    // material that cannot win, and the phase-5 material term
    "8/8/8/4k3/8/8/8/R5K1 w - - 0 1",
    "8/8/8/4k3/8/8/8/1NN3K1 w - - 0 1",
    "8/8/8/3k4/8/8/8/2B3K1 b - - 0 1",
    "8/8/8/2k5/8/8/8/1BB3K1 w - - 0 1",
    "8/8/8/2k5/8/8/8/1BN3K1 w - - 0 1",
    "8/8/8/2k5/8/8/8/1BN3KQ w - - 0 1",
    "7k/8/8/8/8/8/8/RR4K1 b - - 0 1",
    "7k/8/8/8/8/8/r7/R5K1 b - - 0 1",
};

// Which terms the positions switched on, so the test proves it looked at every one of them.
enum Term {
  OPENING,
  EARLY_QUEEN,
  DEVELOPMENT,
  TRAPPED,
  OPEN_FILES,
  KING_SAFETY,
  ROOKS_BISHOPS,
  SEVENTH,
  TRADING,
  ENDGAME,
  PAWNS,
  MOBILITY,
  PHASE5_MATERIAL,
  TERM_COUNT
};

class MirrorTest : public ::testing::Test {
 protected:
  Game game;
  SearchBoard board;
  PawnTable pawnCache;
  std::atomic<int> drawScore{120};  // the engine's setting: a draw score that differs between the colours
  int fired[TERM_COUNT] = {};
  int compared = 0;

  void SetUp() override {
    ASSERT_TRUE(allocatePawnTable(pawnCache, 16));
    board.drawScore = &drawScore;
  }

  // Evaluates the position on `board` and its mirror, built on a board of its own.
  void expectMirrorEqual(Color side, const SearchState& state, const std::string& where) {
    SearchState s = state;
    EvalTerms t;
    const int score = evaluate(board, pawnCache, side, s, t);
    EXPECT_EQ(score % 4, 0) << where;
    record(t);

    SearchBoard m;
    m.drawScore = &drawScore;
    for (int& square : m.squarePiece) square = EMPTY;
    for (int i = 0; i < 32; ++i) {
      const int square = board.pieceSquare[i], kind = board.pieceKind[i];
      m.pieceSquare[i ^ 16] = square == CAPTURED ? CAPTURED : square ^ 56;
      if (square != CAPTURED) m.squarePiece[square ^ 56] = i ^ 16;
      m.pieceKind[i ^ 16] = kind == WHITE_PAWN ? BLACK_PAWN : kind == BLACK_PAWN ? WHITE_PAWN : kind;
      m.pieceValue[i ^ 16] = board.pieceValue[i];
    }
    m.pieceKind[EMPTY] = board.pieceKind[EMPTY];
    m.pieceValue[EMPTY] = board.pieceValue[EMPTY];
    m.rebuildOccupancy();
    const RootReference& root = board.root;
    m.root.material = -root.material;
    for (int c = 0; c < 2; ++c) {
      m.root.pieceCount[c] = root.pieceCount[1 - c];
      m.root.pawnCount[c] = root.pawnCount[1 - c];
      m.root.kingSquare[c] = root.kingSquare[1 - c] ^ 56;
    }
    m.root.pst.build(m.root.kingSquare[WHITE], m.root.kingSquare[BLACK]);
    m.rootSide = ~board.rootSide;

    SearchState ms = state;
    const int rights[4] = {state.castleRights[1], state.castleRights[0], state.castleRights[3], state.castleRights[2]};
    std::memcpy(ms.castleRights, rights, sizeof rights);
    for (int c = 0; c < 2; ++c) {
      ms.pieceCount[c] = state.pieceCount[1 - c];
      ms.pawnCount[c] = state.pawnCount[1 - c];
      ms.pawnFiles[c] = state.pawnFiles[1 - c];
      ms.nonPawnMaterial[c] = state.nonPawnMaterial[1 - c];
    }
    ms.material = -state.material;
    ms.pstScore = -state.pstScore;
    ms.whiteRestoreDelay = state.blackRestoreDelay;
    ms.blackRestoreDelay = state.whiteRestoreDelay;
    ms = testkit::recomputedState(m, ms);  // new keys; the rest must already agree
    EXPECT_EQ(ms.pstScore, -state.pstScore) << where << ": piece-square tables are not mirrored";
    EXPECT_EQ(ms.material, -state.material) << where;

    EvalTerms mt;
    const int mirrored = evaluate(m, pawnCache, ~side, ms, mt);
    EXPECT_EQ(score, mirrored) << where << "\nterms (white, mirror): phase " << t.phase << " " << mt.phase
                               << " material " << t.material << " " << -mt.material << " pst " << t.pieceSquare << " "
                               << -mt.pieceSquare << " pawns " << t.pawns << " " << -mt.pawns << " mobility "
                               << t.mobility << " " << -mt.mobility << " opening " << t.opening << " " << -mt.opening
                               << " development " << t.development << " " << -mt.development << " trapped " << t.trapped
                               << " " << -mt.trapped << " open files " << t.openFiles << " " << -mt.openFiles
                               << " king " << t.kingSafety << " " << -mt.kingSafety << " rb " << t.rooksAndBishops
                               << " " << -mt.rooksAndBishops << " seventh " << t.seventhRank << " " << -mt.seventhRank
                               << " trading " << t.trading << " " << -mt.trading << " endgame " << t.endgame << " "
                               << -mt.endgame;
    ++compared;
  }

  void record(const EvalTerms& t) {
    fired[OPENING] += t.opening != 0;
    fired[EARLY_QUEEN] += t.phase <= 1 && t.pieceSquare != 0;
    fired[DEVELOPMENT] += t.development != 0;
    fired[TRAPPED] += t.trapped != 0;
    fired[OPEN_FILES] += t.openFiles != 0;
    fired[KING_SAFETY] += t.kingSafety != 0;
    fired[ROOKS_BISHOPS] += t.rooksAndBishops != 0;
    fired[SEVENTH] += t.seventhRank != 0;
    fired[TRADING] += t.trading != 0;
    fired[ENDGAME] += t.endgame != 0;
    fired[PAWNS] += t.pawns != 0;
    fired[MOBILITY] += t.mobility != 0;
    fired[PHASE5_MATERIAL] += t.phase == 5 && t.material != 0;
  }
};

TEST_F(MirrorTest, EveryPositionEvaluatesLikeItsColourMirror) {
  std::vector<std::string> fens = testkit::perftFens();
  ASSERT_GE(fens.size(), 5u);
  for (const char* fen : PatternFens) fens.push_back(fen);

  std::mt19937 rng(7177);
  for (const std::string& fen : fens) {
    ASSERT_EQ(setPositionFromText(game, fen), 0) << fen;
    for (int walk = 0; walk < 4; ++walk) {
      Position pos = game.current;
      Color side = game.sideToMove;
      SearchState state = prepareRoot(board, pos, side);
      expectMirrorEqual(side, state, fen);
      if (walk > 0) {
        // Random play from here; the states carry the imbalance marks of the line.
        Move last = testkit::setUpDoubleStep(game);
        for (int ply = 0; ply < 60; ++ply) {
          const std::vector<Move> moves = legalMoves(pos, side, last);
          if (moves.empty()) break;
          const Move move = testkit::pickMove(board, moves, rng);
          ScoredMove replies[MOVE_LIST_CAPACITY];
          makeMoveFor(side, replies, move, false, pos);
          SearchState child;
          makeAsSearch(board, ~side, move, state, child);
          state = child;
          side = ~side;
          last = move;
          expectMirrorEqual(side, state, fen + " after ply " + std::to_string(ply));
        }
      }
    }
  }
  EXPECT_GE(compared, 3000);
  for (int term = 0; term < TERM_COUNT; ++term) EXPECT_GT(fired[term], 0) << "term never switched on: " << term;
}

}  // namespace
}  // namespace tarvelo
