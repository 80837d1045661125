// The match referee: every move and every game end judged through the engine's board library.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "board/notation.h"
#include "match/referee.h"

namespace tarvelo::match {
namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Splits text at whitespace; an empty text gives no words, which the cases use for having no moves
// played first.
std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> all;
  for (std::string w; in >> w;) all.push_back(w);
  return all;
}

class MatchReferee : public ::testing::Test {
 protected:
  // Runs before each test so moves come back in SAN with English piece letters, as in "Qh4#" and
  // "e8=N".
  void SetUp() override { selectEnglishLetters(); }
};

TEST_F(MatchReferee, GameEnds) {
  struct Case {
    const char* name;
    const char* fen;
    const char* moves;  // every move but the last keeps the game going
    GameEnd end;
    const char* lastSan;
  };
  // Fifty-move cases: from a clock of 98 two quiet half-moves reach 100 and end the game; from 99
  // the pawn move e2e3 resets the clock, so three more moves leave it at 3; a mate given on the
  // hundredth half-move is still scored as mate. In "third time later" the position after e7e5
  // recurs after the sixth and tenth half-moves.
  const Case cases[] = {
      {"fool's mate", START, "f2f3 e7e5 g2g4 d8h4", GameEnd::CHECKMATE, "Qh4#"},
      {"stalemate", "7k/8/6K1/5Q2/8/8/8/8 w - - 0 1", "f5f7", GameEnd::STALEMATE, "Qf7"},
      // The start position is the first of the three.
      {"third time at the start", START, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", GameEnd::REPETITION, "Ng8"},
      {"third time later", START, "e2e4 e7e5 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", GameEnd::REPETITION, "Ng8"},
      {"fifty moves from the clock of the FEN", "8/8/8/4k3/8/8/8/R3K3 w - - 98 70", "a1a2 e5e6", GameEnd::FIFTY_MOVES,
       "Ke6"},
      {"a pawn move starts the count again", "8/8/8/4k3/8/8/4P3/R3K3 w - - 99 70", "e2e3 e5e6 a1a2 e6e5", GameEnd::NONE,
       "Ke5"},
      {"mate on the hundredth half-move is mate", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80", "a1a8", GameEnd::CHECKMATE,
       "Ra8#"},
      {"capture leaving bare kings", "8/8/8/8/k7/8/1p6/2K5 w - - 0 1", "c1b2", GameEnd::INSUFFICIENT_MATERIAL, "Kxb2"},
      {"capture leaving a knight", "8/8/8/8/k7/8/1p6/2K1N3 w - - 0 1", "c1b2", GameEnd::INSUFFICIENT_MATERIAL, "Kxb2"},
      {"a rook can still mate", "8/8/8/8/k7/8/1p6/2K1R3 w - - 0 1", "c1b2", GameEnd::NONE, "Kxb2"},
      {"check", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "a1a8", GameEnd::NONE, "Ra8+"},
      {"castling", "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", GameEnd::NONE, "O-O-O"},
      {"promotion with check", "7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8q", GameEnd::NONE, "e8=Q+"},
      {"under-promotion", "7k/4P3/8/8/8/8/P7/K7 w - - 0 1", "e7e8n", GameEnd::NONE, "e8=N"},
      {"promotion to a lone knight", "7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8n", GameEnd::INSUFFICIENT_MATERIAL, "e8=N"},
      {"en passant from the FEN", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", GameEnd::NONE, "exd6"},
  };
  // Each case gets a fresh referee; start returns an empty string when it accepts the FEN and a
  // reason otherwise.
  for (const Case& c : cases) {
    Referee referee;
    ASSERT_EQ(referee.start(c.fen), "") << c.name;
    const std::vector<std::string> moves = words(c.moves);
    for (size_t i = 0; i < moves.size(); ++i) {
      const Referee::Judgement judgement = referee.play(moves[i]);
      ASSERT_TRUE(judgement.legal) << c.name << ": " << moves[i];
      // Only the last move may end the game; every earlier one must report GameEnd::NONE, so each
      // case also proves the game did not end early.
      const bool last = i + 1 == moves.size();
      EXPECT_EQ(judgement.end, last ? c.end : GameEnd::NONE) << c.name << ": " << moves[i];
      if (last) {
        EXPECT_EQ(judgement.san, c.lastSan) << c.name;
      }
    }
    // The referee records each accepted move as the very word it was given.
    EXPECT_EQ(referee.moves(), moves) << c.name;
  }
}

TEST_F(MatchReferee, IllegalMoves) {
  struct Case {
    const char* name;
    const char* fen;
    const char* before;  // legal moves played first
    const char* word;
  };
  // In "en passant a move too late" the two king moves let the d6 capture right from the FEN
  // lapse, so the same e5d6 is refused; in the last case a2a3 is refused because Black has already
  // mated.
  const Case cases[] = {
      {"no such move", START, "", "e2e5"},
      {"the other side's man", START, "", "e7e5"},
      {"not a move word", START, "", "e2e4x"},
      {"upper case", START, "", "E2E4"},
      {"nothing", START, "", ""},
      {"null move", START, "", "0000"},
      {"castling through men", START, "", "e1g1"},
      {"promotion without its piece", "7k/4P3/8/8/8/8/8/K7 w - - 0 1", "", "e7e8"},
      {"promotion to a king", "7k/4P3/8/8/8/8/8/K7 w - - 0 1", "", "e7e8k"},
      {"a piece letter on a plain move", START, "", "e2e4q"},
      {"pinned bishop", "4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "", "e2d3"},
      {"king into check", "4k3/4r3/8/8/8/8/8/3K4 w - - 0 1", "", "d1e1"},
      {"en passant a move too late", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e1f1 e8f8", "e5d6"},
      {"a move after mate", START, "f2f3 e7e5 g2g4 d8h4", "a2a3"},
  };
  for (const Case& c : cases) {
    Referee referee;
    ASSERT_EQ(referee.start(c.fen), "") << c.name;
    for (const std::string& move : words(c.before)) ASSERT_TRUE(referee.play(move).legal) << c.name << ": " << move;
    const Referee::Judgement judgement = referee.play(c.word);
    EXPECT_FALSE(judgement.legal) << c.name;
    EXPECT_EQ(judgement.san, "") << c.name;
    // A refused word adds nothing to the move list, which still holds just the moves played first.
    EXPECT_EQ(referee.moves().size(), words(c.before).size()) << c.name;
  }
  // A refused move leaves the game as it was.
  Referee referee;
  // Checked through sideToMove: a refusal does not pass the turn, and the next legal move does.
  ASSERT_EQ(referee.start(START), "");
  EXPECT_FALSE(referee.play("e2e5").legal);
  EXPECT_EQ(referee.sideToMove(), WHITE);
  EXPECT_TRUE(referee.play("e2e4").legal);
  EXPECT_EQ(referee.sideToMove(), BLACK);
}

TEST_F(MatchReferee, StartPositions) {
  struct Case {
    const char* fen;
    const char* refusal;  // part of the reason; "" when accepted
  };
  // A refusal is a reason text and the cases check part of it: these FENs are refused for a
  // malformed string, a wrong side-to-move field, an empty board, the side not to move in check, a
  // game already over by mate, stalemate or insufficient material, a half-move clock of 100, or
  // move number 0.
  const Case cases[] = {
      {START, ""},
      {"4k3/8/8/8/8/8/8/4K2R b K - 3 41", ""},
      {"8/8/8", "not a six-field FEN"},
      {"8/8/8/8/8/8/8/8 w - - 0 1", "rejected"},
      {"4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "not to move is in check"},
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", "checkmate"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "stalemate"},
      {"8/8/8/8/8/8/8/K6k w - - 0 1", "insufficient material"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 100 80", "move counters"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 0", "move counters"},
      {"4k3/8/8/8/8/8/8/R3K3 x - - 0 1", "not a six-field FEN"},
  };
  for (const Case& c : cases) {
    Referee referee;
    const std::string refusal = referee.start(c.fen);
    if (*c.refusal)
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.fen << ": " << refusal;
    else
      EXPECT_EQ(refusal, "") << c.fen;
  }
  Referee referee;
  // With Black to move at move 41, the referee reports 41 as the first move number and Black as
  // the first to move.
  ASSERT_EQ(referee.start("4k3/8/8/8/8/8/8/4K2R b K - 3 41"), "");
  EXPECT_EQ(referee.firstMoveNumber(), 41);
  EXPECT_EQ(referee.firstMover(), BLACK);
}

TEST_F(MatchReferee, SixFieldFens) {
  struct Case {
    const char* line;
    const char* fen;
  };
  // sixFieldFen keeps the first four fields and adds the two clocks, 0 and 1 when they are absent
  // or replaced by EPD operations, which are dropped; extra blanks and a trailing carriage return
  // disappear, and fewer than four fields give an empty string.
  const Case cases[] = {
      {START, START},
      {"4k3/8/8/8/8/8/8/4K2R b K -", "4k3/8/8/8/8/8/8/4K2R b K - 0 1"},
      {"4k3/8/8/8/8/8/8/4K2R b K - bm Kf8; id \"edge\";", "4k3/8/8/8/8/8/8/4K2R b K - 0 1"},
      {"  4k3/8/8/8/8/8/8/4K2R   w  K  -  7  30 \r", "4k3/8/8/8/8/8/8/4K2R w K - 7 30"},
      {"4k3/8/8/8/8/8/8/4K2R w K", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(sixFieldFen(c.line), c.fen) << c.line;
}

}  // namespace
}  // namespace tarvelo::match
