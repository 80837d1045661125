// The engine as interfaces and people use it every day, over pipes: a client that answers every
// move with "go" at once, analysis from positions the book knows, several best lines, and the
// program's command line and the files it finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/banner.h"
#include "driver/engine_process.h"
#include "driver/pipe_transcript.h"
#include "tablebase/test_tables.h"

namespace tarvelo {
namespace {

using namespace std::chrono_literals;

const std::string DEFAULT_BOOK = TARVELO_BINARY_DIR "/Tarvelo.bo2";

bool startsWith(const std::string& line, std::string_view prefix) { return line.rfind(prefix, 0) == 0; }

bool isGameEnd(const std::string& line) {
  return startsWith(line, "1-0") || startsWith(line, "0-1") || startsWith(line, "1/2-1/2") || line == "resign";
}

// Sends "ping" and passes over everything up to its "pong": the engine has handled all before.
void sync(EngineProcess& engine, int& pings) {
  const std::string pong = "pong " + std::to_string(++pings);
  engine.send("ping " + std::to_string(pings));
  for (;;) {
    const auto line = engine.readLine(20s);
    ASSERT_TRUE(line) << "no " << pong;
    if (*line == pong) return;
  }
}

// The client plays the engine against itself: "go", and "go" again the moment each move is read.
// A go that is lost leaves the engine silent; the client fails after ten seconds of silence.
TEST(GoClient, EveryGoIsAnsweredForTwoThousandPlies) {
  struct Session {
    const char* fen;
    const char* limit;  // "sd N" or "st seconds"
  };
  // Middle games and endings the tests' tables know; each played with pondering off and on.
  const Session sessions[] = {
      {"r2q1rk1/1b2bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP2PPP/R2Q1RK1 w - - 0 1", "sd 2"},
      {"r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9", "sd 3"},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "sd 2"},
      {"2r2rk1/pp3ppp/2n1b3/3p4/3P4/2P1BN2/P4PPP/2R2RK1 b - - 0 18", "st 0.02"},
      {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "sd 1"},
      {"8/8/8/4k3/8/8/3QK3/7r w - - 0 1", "sd 3"},
      {"8/8/8/4k3/8/8/8/2BNK3 w - - 0 1", "sd 2"},
      {"8/8/3k4/3r4/8/3R4/4K3/8 w - - 0 1", "sd 2"},
      {"8/8/8/8/4k3/8/4P3/4K3 w - - 0 1", "sd 4"},
      {"8/5pk1/6p1/8/3B4/8/5PPP/6K1 b - - 0 40", "sd 2"},
  };
  constexpr int SESSION_PLIES = 110, WANTED_PLIES = 2000;
  ScratchDir dir("go-client");
  std::vector<std::string> options;
#ifndef TARVELO_NO_TEST_TABLES
  options.push_back("-d" + std::string(TARVELO_TEST_TABLES) + "/compressed");
#endif
  EngineProcess engine(dir.path.string(), "tarvelo", options);
  ASSERT_TRUE(engine.started());
  expectBanner(engine);
  engine.send("xboard");
  engine.send("protover 2");
  int pings = 0, plies = 0, games = 0;
  for (int round = 0; plies < WANTED_PLIES; ++round) {
    for (const bool pondering : {false, true}) {
      for (const Session& s : sessions) {
        SCOPED_TRACE(std::string(s.fen) + (pondering ? ", pondering" : ""));
        for (const std::string& line : std::vector<std::string>{"new", "force", std::string("setboard ") + s.fen,
                                                                pondering ? "hard" : "easy", s.limit})
          engine.send(line);
        sync(engine, pings);
        engine.send("go");
        for (int played = 0; played < SESSION_PLIES;) {
          const auto line = engine.readLine(10s);
          ASSERT_TRUE(line) << "silent after " << plies << " plies";
          if (isGameEnd(*line)) break;
          if (!startsWith(*line, "move ")) continue;
          engine.send("go");
          ++played;
          ++plies;
        }
        ++games;
        engine.send("force");  // stops a search still running; its move may still come
        sync(engine, pings);
      }
    }
    ASSERT_LT(round, 10) << "the games end too soon to reach " << WANTED_PLIES << " plies";
  }
  EXPECT_GE(plies, WANTED_PLIES);
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(), 0);
}

// In UCI the interface sends its next position and "go" the moment "bestmove" arrives.
TEST(GoClient, UciGoRightAfterBestMove) {
  ScratchDir dir("uci-go-client");
  EngineProcess engine(dir.path.string(), "tarvelo");
  ASSERT_TRUE(engine.started());
  expectBanner(engine);
  engine.send("uci");
  engine.send("isready");
  for (auto line = engine.readLine(); line && *line != "readyok"; line = engine.readLine()) {
  }
  const std::string start = "position fen r2q1rk1/1b2bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP2PPP/R2Q1RK1 w - - 0 1 moves";
  std::string moves;
  int plies = 0;
  engine.send(start);
  engine.send("go depth 2");
  while (plies < 400) {
    const auto line = engine.readLine(10s);
    ASSERT_TRUE(line) << "silent after " << plies << " plies";
    if (!startsWith(*line, "bestmove ")) continue;
    const std::string move = words(*line)[1];
    if (move == "0000" || ++plies % 100 == 0) {
      moves.clear();  // the game is over, or long enough: from the start again
    } else {
      moves += " " + move;
    }
    engine.send(start + moves);
    engine.send("go depth 2");
  }
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(), 0);
}

// The engine started in a directory with the default book: games open from it, analysis never.
class BookDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(DEFAULT_BOOK)) << "the build makes the default book";
    std::filesystem::copy_file(DEFAULT_BOOK, dir.path / "Tarvelo.bo2");
    engine = std::make_unique<EngineProcess>(dir.path.string(), "tarvelo");
    expectBanner(*engine);
  }
  // The next line that starts with `prefix`.
  std::string next(std::string_view prefix) {
    for (;;) {
      const auto line = engine->readLine(20s);
      if (!line) return "(nothing)";
      if (startsWith(*line, prefix)) return *line;
    }
  }
  ScratchDir dir{"book-analysis"};
  std::unique_ptr<EngineProcess> engine;
};

TEST_F(BookDirectory, XboardAnalysisSearchesTheBooksPositions) {
  for (const char* line : {"xboard", "protover 2", "new", "post", "analyze"}) engine->send(line);
  next("feature ");
  // The analysis searches: its first line is of depth 1, not the book's one line of depth 2.
  const std::vector<std::string> first = words(next(""));
  ASSERT_GE(first.size(), 5u);
  EXPECT_EQ(first[0], "1");
  std::string deeper;
  while (deeper.empty()) {
    const std::vector<std::string> w = words(next(""));
    ASSERT_FALSE(w.empty());
    if (w[0] == "4") deeper = w[0];
  }
  engine->send(".");
  const std::vector<std::string> status = words(next("stat01: "));
  ASSERT_EQ(status.size(), 7u);
  EXPECT_GT(std::stoull(status[2]), 1000u) << "nodes searched";
  // A game's search still plays from the book: one line of depth 2 and no nodes.
  for (const char* line : {"exit", "new", "go"}) engine->send(line);
  const std::vector<std::string> book = words(next("2 "));
  ASSERT_GE(book.size(), 5u);
  EXPECT_EQ(book[1] + " " + book[3], "0 0");
  EXPECT_TRUE(startsWith(next("move "), "move " + book[4]));
  engine->send("quit");
  EXPECT_EQ(engine->waitExit(), 0);
}

TEST_F(BookDirectory, UciInfiniteAndAnalyseModeSearchTheBooksPositions) {
  for (const char* line : {"uci", "position startpos moves e2e4", "go infinite"}) engine->send(line);
  EXPECT_TRUE(startsWith(next("info depth "), "info depth 1 seldepth "));
  next("info depth 4 ");
  engine->send("stop");
  next("bestmove ");
  // The same position searched for a game: from the book.
  engine->send("go depth 5");
  EXPECT_TRUE(startsWith(next("info depth "), "info depth 2 score cp 0 nodes 0 "));
  next("bestmove ");
  // Analyse mode makes every search an analysis.
  engine->send("setoption name UCI_AnalyseMode value true");
  engine->send("go depth 3");
  EXPECT_TRUE(startsWith(next("info depth "), "info depth 1 seldepth "));
  next("bestmove ");
  engine->send("quit");
  EXPECT_EQ(engine->waitExit(), 0);
}

// Several best lines: each iteration shows one line per move, best first, each starting with a
// move of its own; the best move is the first line's.
TEST(MultiPv, LinesPerIteration) {
  struct Case {
    const char* fen;
    int lines, shown;
  };
  const Case cases[] = {
      {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 3, 3},
      {"7k/8/8/8/8/8/1r6/K7 w - - 0 1", 4, 1},  // one legal move: one line
      {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    ScratchDir dir("multipv");
    EngineProcess engine(dir.path.string(), "tarvelo");
    expectBanner(engine);
    for (const std::string& line : std::vector<std::string>{"uci", "setoption name MultiPV value " + std::to_string(c.lines),
                                                            std::string("position fen ") + c.fen, "go depth 4"})
      engine.send(line);
    std::vector<std::vector<std::string>> iteration;  // the lines of the current depth
    std::string depth, best;
    for (;;) {
      const auto line = engine.readLine(20s);
      ASSERT_TRUE(line);
      if (startsWith(*line, "bestmove ")) {
        EXPECT_EQ(words(*line)[1], best);
        break;
      }
      if (!startsWith(*line, "info depth ")) continue;
      const std::vector<std::string> w = words(*line);
      const auto field = [&](const char* name) {
        const auto at = std::find(w.begin(), w.end(), name);
        return at == w.end() || at + 1 == w.end() ? std::string() : *(at + 1);
      };
      if (field("depth") != depth) {
        depth = field("depth");
        iteration.clear();
      }
      ASSERT_EQ(field("multipv"), std::to_string(iteration.size() + 1)) << *line;
      iteration.push_back(w);
      ASSERT_LE(int(iteration.size()), c.shown) << *line;
      const auto pv = std::find(w.begin(), w.end(), "pv");
      ASSERT_NE(pv, w.end()) << *line;
      for (size_t k = 0; k + 1 < iteration.size(); ++k) {
        const auto other = std::find(iteration[k].begin(), iteration[k].end(), "pv");
        EXPECT_NE(*(other + 1), *(pv + 1)) << "two lines start with the same move";
      }
      if (iteration.size() == 1) best = *(pv + 1);
    }
    ASSERT_EQ(int(iteration.size()), c.shown);
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
  }
}

// The program's own options: usage and version on standard output, status 0, no engine.
TEST(CommandLine, HelpAndVersion) {
  ScratchDir dir("help");
  {
    EngineProcess engine(dir.path.string(), "tarvelo", {"--help"});
    const std::vector<std::string> lines = engine.readToEnd();
    EXPECT_EQ(engine.waitExit(), 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Usage: tarvelo [options]");
    for (const char* option : {"  -h<bits>", "  -d<dirs>", "  -f<file>", "  -p<file>", "  -t<seconds>", "  -x<file>",
                               "  -g ", "  -0 ", "  -l<plies>", "  -v<pawns>", "  --help", "  --version"})
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return startsWith(l, option); }))
          << option;
  }
  {
    EngineProcess engine(dir.path.string(), "tarvelo", {"-h20", "--version"});
    EXPECT_EQ(engine.readToEnd(), std::vector<std::string>{std::string(ENGINE_NAME)});
    EXPECT_EQ(engine.waitExit(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path / "tarvelo.log")) << "no game was played";
}

// Started from another directory, the engine finds its configuration and book beside the program
// unless the working directory has its own; relative table directories of a configuration found
// there are read from there. The UCI option list shows what it found.
TEST(CommandLine, FilesBesideTheProgram) {
  ScratchDir root("beside");
  const std::filesystem::path program = root.path / "program", work = root.path / "work";
  std::filesystem::create_directories(program / "tables");
  std::filesystem::create_directories(work);
  std::filesystem::copy_file(DEFAULT_BOOK, program / "Tarvelo.bo2");
  std::ofstream(program / "tarvelo.cfg") << "HASHTABLE=20\nTABLEBASE=tables\n";
  const std::string invocation = (program / "tarvelo").string();
  struct Case {
    const char* workConfig;  // nullptr: none in the working directory
    std::string hashLine, pathLine;
  };
  const Case cases[] = {
      {nullptr, "option name Hash type spin default 16 min 8 max 256",
       "option name NalimovPath type string default " + (program / "tables").string()},
      {"HASHTABLE=19\n", "option name Hash type spin default 8 min 8 max 256",
       "option name NalimovPath type string default <empty>"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(work / "tarvelo.cfg");
    if (c.workConfig) std::ofstream(work / "tarvelo.cfg") << c.workConfig;
    EngineProcess engine(work.string(), invocation);
    expectBanner(engine);
    for (const char* line : {"uci", "position startpos", "go depth 4"}) engine.send(line);
    std::vector<std::string> lines;
    for (auto line = engine.readLine(20s); line && !startsWith(*line, "bestmove "); line = engine.readLine(20s))
      lines.push_back(*line);
    const auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(has(c.hashLine)) << c.hashLine;
    EXPECT_TRUE(has(c.pathLine)) << c.pathLine;
    // The book beside the program answers the start position; nothing is missing to be said.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return startsWith(l, "info depth 2 score cp 0 nodes 0 "); }));
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return startsWith(l, "info string"); }));
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
  }
}

}  // namespace
}  // namespace tarvelo
