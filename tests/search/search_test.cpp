#include "search/root.h"
#include "search/threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/repetition.h"
#include "board/setup.h"
#include "driver/output.h"
#include "driver/xboard_output.h"
#include "hash/transposition.h"
#include "search/game_changes.h"
#include "search/pv.h"
#include "search/search_control.h"
#include "search/search_engine.h"
#include "search/time.h"
#include "search/tree.h"

namespace tarvelo {
namespace {

constexpr int TEST_HASH_BITS = 19;

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(engine.table.allocate(TEST_HASH_BITS), TEST_HASH_BITS);
    resetSearchState(engine);
    // Searches below the root poll the clock from the first node: give them limits they cannot reach.
    engine.time.start(UNLIMITED_MS, UNLIMITED_MS);
  }
  void setUp(const std::string& fen) {
    ASSERT_EQ(setPositionFromText(game, fen), 0) << fen;
    followGameChanges(engine, game);
  }
  FixedDepthResult searchFresh(int depth) {
    resetSearchState(engine);
    return searchFixedDepth(engine, game, depth);
  }
  bool isUsableRootMove(uint32_t move) const {
    for (const ScoredMove* w = game.rootMoves; *w; ++w)
      if (isUsable(*w) && moveOf(*w) == moveOf(move)) return true;
    return false;
  }
  std::string text(uint32_t move) const { return formatCoordinateMove(move); }
  Engine engine;
  Game game;
};

int mateIn(int moves) { return moves > 0 ? MATE_SCORE + 1 - 2 * moves : -MATE_SCORE - 2 * moves; }

// One mate position of the data file: position, best moves (algebraic) and distance to mate.
struct MateCase {
  std::string fen, id;
  std::vector<std::string> best;
  int mateIn = 0;
};

std::vector<MateCase> readMates(int maxDistance) {
  std::vector<MateCase> cases;
  std::ifstream file(TARVELO_TEST_DATA "/mates.epd");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    MateCase c;
    std::istringstream in(line);
    std::string word;
    for (int i = 0; i < 4 && in >> word; ++i) c.fen += (i ? " " : "") + word;
    std::string op;
    while (in >> word) {
      if (word == "bm" || word == "dm" || word == "id") {
        op = word;
        continue;
      }
      const bool last = word.back() == ';';
      if (last) word.pop_back();
      if (op == "bm") c.best.push_back(word);
      if (op == "dm") c.mateIn = std::stoi(word);
      if (op == "id") c.id = word.substr(1, word.size() - 2);
      if (last) op.clear();
    }
    if (std::abs(c.mateIn) <= maxDistance) cases.push_back(c);
  }
  return cases;
}

TEST_F(SearchTest, MatesAreFoundWithTheirExactDistance) {
  const std::vector<MateCase> cases = readMates(2);
  ASSERT_GE(cases.size(), 50u);
  int bothColours[2] = {0, 0};
  for (const MateCase& c : cases) {
    setUp(c.fen);
    const Color side = game.sideToMove;
    ++bothColours[side];
    const FixedDepthResult r = searchFresh(2 * std::abs(c.mateIn) + 4);
    EXPECT_EQ(r.score, mateIn(c.mateIn)) << c.id;
    ASSERT_TRUE(isUsableRootMove(r.move)) << c.id;
    if (!c.best.empty()) {
      game.positionFromGame(game.current);
      bool listed = false;
      for (std::string san : c.best) {
        while (std::strchr("+#", san.back())) san.pop_back();
        listed |= parseSanMove(san, side, game.rootMoves, game.current) == moveOf(r.move);
      }
      EXPECT_TRUE(listed) << c.id << " played " << text(r.move);
    }
    if (c.mateIn == 1) {  // the move mates: no legal reply, and the other side is in check
      Position after = game.current;
      game.positionFromGame(after);
      ScoredMove replies[MOVE_LIST_CAPACITY];
      EXPECT_EQ(makeMoveFor(side, replies, r.move, false, after), RESULT_MATE) << c.id;
    }
    // The search ends with the iteration that found the mate.
    EXPECT_LT(r.depth, 2 * std::abs(c.mateIn) + 4) << c.id;
  }
  EXPECT_GT(bothColours[WHITE], 10);
  EXPECT_GT(bothColours[BLACK], 10);
}

TEST_F(SearchTest, BackRankMatePostsOneLineAtDepthOne) {
  setUp("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  std::vector<std::string> lines;
  setOutputCapture([&](const std::string& line) { lines.push_back(line); });
  engine.control.post.store(1);
  engine.control.setThinkingOutput(writeXboardThinkingLine);
  const FixedDepthResult r = searchFresh(20);
  engine.control.setThinkingOutput(nullptr);
  engine.control.post.store(0);
  setOutputCapture(nullptr);
  EXPECT_EQ(text(r.move), "a1a8");
  EXPECT_EQ(r.score, 32699);
  EXPECT_EQ(r.depth, 1);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, 8), "1 8174  ");
  EXPECT_EQ(lines.back().substr(lines.back().size() - 5), "a1a8 ");
  EXPECT_EQ(engine.control.logSummary(), "+MAT1 a1a8 ");
}

// Two engines share no table: resetting one leaves the other's entries, and each searches from its
// own empty table exactly as the other did.
TEST_F(SearchTest, EnginesShareNoTables) {
  setUp("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  const FixedDepthResult first = searchFresh(5);
  const int filled = engine.table.hashFullPermill();
  ASSERT_GT(filled, 0);
  Engine other;
  ASSERT_EQ(other.table.allocate(TEST_HASH_BITS), TEST_HASH_BITS);
  resetSearchState(other);
  EXPECT_EQ(engine.table.hashFullPermill(), filled);
  const FixedDepthResult second = searchFixedDepth(other, game, 5);
  EXPECT_EQ(second.nodes, first.nodes);
  EXPECT_EQ(second.line, first.line);
  EXPECT_EQ(engine.threads.main().nodes.load(), first.nodes);
}

TEST_F(SearchTest, SameSearchTwiceGivesTheSameResult) {
  for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1"}) {
    setUp(fen);
    const FixedDepthResult first = searchFresh(5);
    // Searches in between leave history, killers, tables and lines behind...
    searchFixedDepth(engine, game, 4);
    // ...which a full reset forgets.
    const FixedDepthResult second = searchFresh(5);
    EXPECT_EQ(first.nodes, second.nodes) << fen;
    EXPECT_EQ(first.score, second.score);
    EXPECT_EQ(first.move, second.move);
    EXPECT_EQ(first.line, second.line);
    EXPECT_GT(first.nodes, 1000u);
  }
}

TEST_F(SearchTest, AnotherProcessFindsTheSameSearch) {
  const std::string tool = TARVELO_BINARY_DIR "/tarvelo-tools";
  const char* fen = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
  setUp(fen);
  const FixedDepthResult r = searchFresh(5);
  const std::string expected =
      "bestmove " + text(r.move) + " score " + std::to_string(r.score / 4) + " nodes " + std::to_string(r.nodes);
  for (int run = 0; run < 2; ++run) {
    const std::string command = tool + " search \"" + fen + "\" --depth 5 --hash " + std::to_string(TEST_HASH_BITS);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0);
    ASSERT_FALSE(output.empty());
    output.pop_back();
    EXPECT_EQ(output.substr(output.rfind('\n') + 1), expected);
  }
}

// White is lost but can repeat: Nf3 returns to a position the game has seen. (White keeps a
// pawn so that the evaluation does not treat its side as unable to win.)
class RepetitionTest : public SearchTest {
 protected:
  static constexpr const char* START = "7k/q7/8/8/8/8/7P/6NK w - - 0 1";
  void playShuffle() {
    setUp(START);
    for (const char* m : {"g1f3", "h8g8", "f3g1", "g8h8"}) {
      const Color side = game.sideToMove;
      ASSERT_EQ(game.playMove(parseCoordinateMove(m, side)), PLAY_OK) << m;
    }
    ASSERT_EQ(game.current.reversibleCount, 4);
  }
};

TEST_F(RepetitionTest, APositionOfTheGameScoresAsADraw) {
  setUp(START);
  const FixedDepthResult fresh = searchFresh(4);
  EXPECT_LT(fresh.score, -2000);  // without the history White is simply lost

  playShuffle();
  const FixedDepthResult r = searchFresh(4);
  EXPECT_EQ(text(r.move), "g1f3");
  EXPECT_EQ(r.score, 0);
}

TEST_F(RepetitionTest, DrawScoreChangesTheChoice) {
  playShuffle();
  engine.setDrawScore(100);
  FixedDepthResult r = searchFresh(4);
  EXPECT_EQ(text(r.move), "g1f3");
  EXPECT_EQ(r.score, 100);

  engine.setDrawScore(-8000);  // a draw is worse than the lost ending
  r = searchFresh(4);
  EXPECT_NE(text(r.move), "g1f3");
  EXPECT_GT(r.score, -8000);
  EXPECT_LT(r.score, -2000);
}

TEST_F(SearchTest, DrawScoreIsKeptWithinSixteenBits) {
  engine.setDrawScore(40000);
  EXPECT_EQ(engine.drawScore.load(), DRAW_SCORE_LIMIT);
  engine.setDrawScore(-400000);
  EXPECT_EQ(engine.drawScore.load(), -DRAW_SCORE_LIMIT);
  engine.setDrawScore(100);
  EXPECT_EQ(engine.drawScore.load(), 100);
}

TEST_F(SearchTest, MateAndStalemateNodes) {
  setUp("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(game.gameState, ENDED_BY_STALEMATE);
  EXPECT_EQ(think(engine, game, SearchLimits::toDepth(3)), ~ScoredMove(0));  // nothing is searched once the game is over

  // One root move of each kind: c1c8 mates, c1c7 stalemates.
  game.positionFromGame(game.current);
  ASSERT_EQ(setPositionFromText(game, "k7/8/1K6/8/8/8/8/2Q5 w - - 0 1"), 0);
  game.positionFromGame(game.current);
  auto context = std::make_unique<SearchContext>(EngineTables{engine.table, engine.tablebases, engine.drawScore});
  SearchContext& ctx = *context;
  ctx.stop = &engine.control.stop;
  ctx.startSearch(game.current, WHITE);
  computeKeys(game.current);
  game.current.ply = 0;
  *ctx.repetitions = *game.repetitions;
  ctx.extensionPlyLimit = 1;
  const uint32_t mate = parseCoordinateMove("c1c8", WHITE), stalemate = parseCoordinateMove("c1c7", WHITE);
  EXPECT_EQ(searchRootMove(ctx, WHITE, mate, 0, 1, -INFINITE_SCORE, INFINITE_SCORE, game.current), 1 - MATE_SCORE);
  EXPECT_EQ(searchRootMove(ctx, WHITE, stalemate, 0, 1, -INFINITE_SCORE, INFINITE_SCORE, game.current), 0);
  engine.table.clear();  // the node stored its draw
  engine.setDrawScore(100);     // the draw is worth 100 to White, so -100 to Black in its node
  EXPECT_EQ(searchRootMove(ctx, WHITE, stalemate, 0, 1, -INFINITE_SCORE, INFINITE_SCORE, game.current), -100);
  engine.table.clear();
  engine.setDrawScore(0);
  const FixedDepthResult r = searchFresh(3);
  EXPECT_EQ(text(r.move), "c1c8");
}

// A node limit ends the search exactly there, and changes nothing in a search that stays below it.
TEST_F(SearchTest, NodeLimitStopsTheSearchAtItsCount) {
  // Set up anew for every search: a search reorders the root list.
  const char* fen = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
  setUp(fen);
  const FixedDepthResult free = searchFresh(5);
  struct Case {
    uint64_t limit;
    uint32_t nodes;
  };
  const Case cases[] = {{free.nodes + 1, free.nodes},
                        {free.nodes - 1, free.nodes - 1},
                        {free.nodes / 3, free.nodes / 3},
                        {100, 100},
                        {1, 1},
                        {0, 0}};
  for (const Case& c : cases) {
    setUp(fen);
    resetSearchState(engine);
    SearchLimits limits = SearchLimits::toDepth(5);
    limits.nodes = c.limit;
    const FixedDepthResult limited = searchPosition(engine, game, limits);
    EXPECT_EQ(limited.nodes, c.nodes) << c.limit;
    EXPECT_TRUE(isUsableRootMove(limited.move)) << c.limit;
    if (c.limit > free.nodes) {
      EXPECT_EQ(limited.move, free.move);
      EXPECT_EQ(limited.score, free.score);
      EXPECT_EQ(limited.line, free.line);
    }
  }
}

// The search chooses among the moves its limits allow, a promotion by its piece; the game's list
// is left as it was, unmarked.
TEST_F(SearchTest, SearchMovesLimitTheChoice) {
  struct Case {
    std::vector<const char*> allowed;
    std::vector<const char*> chosen;  // empty: nothing to choose
  };
  const Case cases[] = {
      {{"e7e8n", "a1b1"}, {"e7e8n", "a1b1"}},
      {{"a1a2"}, {"a1a2"}},
      {{"e7e8q", "e7e8r"}, {"e7e8q", "e7e8r"}},
      {{"h1h2"}, {}},  // no such move: nothing is left to search
  };
  for (const Case& c : cases) {
    setUp("7k/4P3/8/8/8/8/8/K7 w - - 0 1");
    const auto moveWords = [this] {
      std::vector<uint32_t> words;
      for (const ScoredMove* w = game.rootMoves; *w; ++w) words.push_back(*w & 0xFFFF);  // with the illegal mark
      std::sort(words.begin(), words.end());
      return words;
    };
    const std::vector<uint32_t> before = moveWords();
    SearchLimits limits = SearchLimits::toDepth(3);
    for (const char* m : c.allowed) limits.searchMoves.push_back(parseCoordinateMove(m, WHITE));
    const ScoredMove r = think(engine, game, limits);
    if (c.chosen.empty()) {
      EXPECT_FALSE(isUsable(r)) << c.allowed[0];
    } else {
      std::vector<Move> chosen;
      for (const char* m : c.chosen) chosen.push_back(parseCoordinateMove(m, WHITE));
      EXPECT_NE(std::find(chosen.begin(), chosen.end(), moveOf(r)), chosen.end()) << text(r);
    }
    EXPECT_EQ(moveWords(), before);
  }
}

TEST_F(SearchTest, SingleLegalMoveSearchesTwoIterations) {
  setUp("7k/8/8/8/8/8/1r6/K7 w - - 0 1");  // Kxb2 is the only move
  const FixedDepthResult r = searchFresh(20);
  EXPECT_EQ(text(r.move), "a1b2");
  EXPECT_EQ(r.depth, 2);
}

TEST_F(SearchTest, AStopBeforeTheFirstNodeStillGivesAUsableMove) {
  // The king's moves come first in the list and the first of them is illegal here.
  setUp("4k3/8/8/8/8/8/r7/4K3 w - - 0 1");
  ASSERT_TRUE(isMarkedIllegal(game.rootMoves[0]));
  engine.control.stop.store(1);
  const ScoredMove r = think(engine, game, SearchLimits::toDepth(20));
  EXPECT_TRUE(isUsableRootMove(r));
  EXPECT_EQ(scoreOf(r), scoreOf(withScore(0, NO_SCORE)));
}

int64_t steppingNow = 0;
int64_t steppingClock() { return steppingNow += 60; }  // 60 ms pass between two looks at the clock

TEST_F(SearchTest, RandomPositionsAlwaysGiveAUsableMove) {
  std::mt19937 random(7);
  int searched = 0;
  for (int g = 0; g < 12; ++g) {
    game.newGame();
    game.buildStartMoves();
    const int plies = int(random() % 80);
    for (int ply = 0; ply < plies && game.gameState == IN_PROGRESS; ++ply) {
      std::vector<Move> usable;
      for (ScoredMove* w = game.rootMoves; *w; ++w)
        if (isUsable(*w)) usable.push_back(moveOf(*w));
      if (game.playMove(usable[random() % usable.size()]) != PLAY_OK) break;
    }
    if (game.gameState != IN_PROGRESS) continue;
    const FixedDepthResult r = searchFresh(3);
    EXPECT_TRUE(isUsableRootMove(r.move)) << "game " << g;
    EXPECT_NE(r.move, 0u);

    // The same position under a clock that runs out in the middle of an iteration.
    engine.control.setClockSource(steppingClock);
    resetSearchState(engine);
    SearchLimits limits;
    limits.softMs = limits.hardMs = 100;
    engine.control.stop.store(0);
    const ScoredMove timed = think(engine, game, limits);
    engine.control.setClockSource(nullptr);
    EXPECT_TRUE(isUsableRootMove(timed)) << "game " << g;
    // An aborted search leaves nothing behind that changes the next one.
    const FixedDepthResult again = searchFresh(3);
    EXPECT_EQ(again.nodes, r.nodes) << "game " << g;
    EXPECT_EQ(again.move, r.move);
    ++searched;
  }
  EXPECT_GE(searched, 8);
}

TEST_F(SearchTest, PerpetualCheckStaysWithinTheDeepestPly) {
  // Qe8+ Kh7 Qh5+ Kg8 Qe8+ ...: White, a rook and a queen down, holds by checking forever.
  setUp("6k1/6p1/8/4Q3/8/4K3/q7/r7 w - - 0 1");
  const FixedDepthResult r = searchFresh(16);
  EXPECT_EQ(text(r.move), "e5e8");
  EXPECT_EQ(r.score, 0);
  EXPECT_EQ(r.depth, 16);
  const int deepest = engine.threads.main().deepestPly;
  EXPECT_LE(deepest, MAX_PLY);
  EXPECT_GE(deepest, 30);  // the checks are extended deep into the tree
}

TEST_F(SearchTest, PonderingOnTheExpectedReply) {
  setUp("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  const ScoredMove ours = think(engine, game, SearchLimits::toDepth(4));
  ASSERT_TRUE(isUsableRootMove(ours));
  ASSERT_NE(engine.play.ponder.expectedReply, 0u);
  ASSERT_EQ(game.playMove(moveOf(ours)), PLAY_OK);

  const Move expected = engine.play.ponder.expectedReply;
  engine.control.stop.store(0);  // as the driver does before it ponders
  const Move answer = ponder(engine, game, SearchLimits::toDepth(4));
  ASSERT_NE(answer, 0u);
  EXPECT_EQ(engine.play.ponder.answer, answer);
  EXPECT_EQ(engine.play.ponder.depth, 4);

  // The opponent plays the expected move and pondering already used the whole budget: the
  // pondered answer is played at once, without a search.
  ASSERT_EQ(game.playMove(expected), PLAY_OK);
  EXPECT_TRUE(isUsableRootMove(answer));
  SearchLimits noTime = SearchLimits::toDepth(4);
  noTime.softMs = noTime.hardMs = 0;
  engine.control.stop.store(0);
  engine.threads.main().nodes.store(12345);
  const ScoredMove hit = think(engine, game, noTime);
  EXPECT_EQ(hit, answer);
  EXPECT_EQ(engine.searchedNodes(), 12345u);
}

TEST_F(SearchTest, PonderHitWithTimeLeftContinuesTheSearch) {
  setUp("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  ASSERT_EQ(game.playMove(moveOf(think(engine, game, SearchLimits::toDepth(3)))), PLAY_OK);
  const Move expected = engine.play.ponder.expectedReply;
  engine.control.stop.store(0);
  ASSERT_NE(ponder(engine, game, SearchLimits::toDepth(3)), 0u);
  ASSERT_EQ(game.playMove(expected), PLAY_OK);
  engine.control.stop.store(0);
  const ScoredMove r = think(engine, game, SearchLimits::toDepth(5));
  EXPECT_TRUE(isUsableRootMove(r));
  EXPECT_GT(engine.searchedNodes(), 0u);
}

TEST(RootList, Operations) {
  auto word = [](uint32_t move, int score) { return withScore(move, score); };
  ScoredMove list[] = {word(0x0101, 5), word(0x8202, 9), word(0x0303, 9), word(0x0404, -3), word(0x0505, 9), 0};
  sortRootMoves(list);
  // Highest first; equal scores keep their order.
  EXPECT_EQ(moveOf(list[0]), 0x8202u);
  EXPECT_EQ(moveOf(list[1]), 0x0303u);
  EXPECT_EQ(moveOf(list[2]), 0x0505u);
  EXPECT_EQ(moveOf(list[3]), 0x0101u);
  EXPECT_EQ(moveOf(firstUsableMove(list)), 0x0303u);
  EXPECT_EQ(countMoves(list), 5);

  resetRootScores(list);
  for (ScoredMove* w = list; *w; ++w) EXPECT_EQ(scoreOf(*w), -INFINITE_SCORE);
  EXPECT_EQ(moveOf(list[0]), 0x8202u);  // the illegal mark stays

  ScoredMove one[] = {0x8101, 0x8202, 0x0303, 0x8404, 0};
  EXPECT_TRUE(singleLegalMove(one));
  EXPECT_EQ(one[0], 0x0303u);
  ScoredMove two[] = {0x0101, 0x0202, 0};
  EXPECT_FALSE(singleLegalMove(two));

  struct Case {
    int score;
    bool mate;
  };
  for (Case c : {Case{32699, true}, Case{-32698, true}, Case{32700, true}, Case{-32700, true}, Case{32001, true},
                 Case{32000, false}, Case{-32000, false}, Case{0, false}, Case{32760, false}, Case{32761, false},
                 Case{32767, false}, Case{-32767, false}, Case{-32701, false}}) {
    EXPECT_EQ(isMateScore(c.score), c.mate) << c.score;
  }
}

}  // namespace
}  // namespace tarvelo
