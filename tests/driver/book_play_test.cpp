// The opening book through the real engine program: play from the default book, the miss budget,
// learning from "result", and book builds from the command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "board/notation.h"
#include "book/book_files.h"
#include "book/builder/exceptions_file.h"
#include "driver/engine_process.h"
#include "driver/quiet_walk.h"

namespace tarvelo {
namespace {

using namespace std::chrono_literals;
using namespace testing;

const std::string DEFAULT_BOOK = TARVELO_BINARY_DIR "/Tarvelo.bo2";

// The thinking line of a book move: depth 2, score 0, one second, no nodes, the move.
std::string bookLine(const std::string& move) { return "2   0   100       0 " + move + " "; }

// Lines up to and including the engine's move line.
std::vector<std::string> linesToMove(EngineProcess& engine) {
  std::vector<std::string> lines;
  while (auto line = engine.readLine(20s)) {
    lines.push_back(*line);
    if (line->rfind("move ", 0) == 0) break;
  }
  return lines;
}

std::string movePlayed(const std::vector<std::string>& lines) {
  return lines.empty() || lines.back().rfind("move ", 0) != 0 ? "" : lines.back().substr(5);
}

std::set<std::string> initialMoves(const std::string& bookBytes) {
  std::set<std::string> moves;
  for (const RawRecord& r : readRecords(bookBytes))
    if (r.key == START_KEY)
      for (const RawSlot& s : r.slots)
        if (s.move) moves.insert(formatCoordinateMove(s.move));
  return moves;
}

class BookPlay : public InTempDirectory {
 protected:
  void SetUp() override {
    InTempDirectory::SetUp();
    ASSERT_TRUE(std::filesystem::exists(DEFAULT_BOOK)) << "the build makes the default book";
  }
  std::unique_ptr<EngineProcess> start() {
    auto engine = std::make_unique<EngineProcess>(dir.string(), "tarvelo");
    EXPECT_TRUE(engine->readLine());  // banner
    engine->send("post");
    return engine;
  }
};

TEST_F(BookPlay, OpensFromTheDefaultBookAndVaries) {
  std::filesystem::copy_file(DEFAULT_BOOK, BOOK_FILE_NAME);
  const std::set<std::string> candidates = initialMoves(readFile(BOOK_FILE_NAME));
  ASSERT_EQ(candidates.size(), 5u);
  auto engine = start();
  std::set<std::string> chosen;
  // The choice is seeded from the clock's seconds: games a second apart may differ.
  for (int game = 0; game < 10 && chosen.size() < 2; ++game) {
    if (game) std::this_thread::sleep_for(1100ms);
    engine->send("new");
    engine->send("go");
    const std::vector<std::string> lines = linesToMove(*engine);
    const std::string move = movePlayed(lines);
    ASSERT_TRUE(candidates.count(move)) << move;
    EXPECT_EQ(lines, (std::vector<std::string>{bookLine(move), "move " + move}));
    chosen.insert(move);
  }
  EXPECT_GE(chosen.size(), 2u);
  engine->send("quit");
  EXPECT_EQ(engine->waitExit(), 0);
  // Playing wrote nothing into the book; only a result does.
  EXPECT_EQ(readFile(BOOK_FILE_NAME), readFile(DEFAULT_BOOK));
}

TEST_F(BookPlay, LearnsFromTheResult) {
  std::filesystem::copy_file(DEFAULT_BOOK, BOOK_FILE_NAME);
  const std::string before = readFile(BOOK_FILE_NAME);
  auto engine = start();
  engine->send("new");
  engine->send("go");
  const std::string move = movePlayed(linesToMove(*engine));
  engine->send("result * {unfinished}");  // teaches nothing
  engine->send("ping 1");
  ASSERT_EQ(engine->readLine(), "pong 1");
  EXPECT_EQ(readFile(BOOK_FILE_NAME), before);

  engine->send("result 1-0 {White wins}");
  engine->send("ping 2");
  ASSERT_EQ(engine->readLine(), "pong 2");
  const std::string after = readFile(BOOK_FILE_NAME);
  ASSERT_EQ(after.size(), before.size());
  const RawRecord record = readRecords(after).at(0);
  ASSERT_EQ(record.key, START_KEY);
  for (int s = 0; s < 5; ++s) {
    const bool played = formatCoordinateMove(record.slots[s].move) == move;
    EXPECT_EQ(record.slots[s], (RawSlot{played ? 1u : 0u, played ? 2u : 0u, record.slots[s].move})) << s;
  }
  EXPECT_EQ(after.substr(100), before.substr(100));
  engine->send("quit");
  EXPECT_EQ(engine->waitExit(), 0);
}

TEST_F(BookPlay, LeavesTheBookAfterTenMisses) {
  // A position deep enough that taking moves back does not renew the budget, held by the book.
  Game game;
  game.buildStartMoves();
  const std::vector<std::string> walk = quietWalk(game, 23, [](const Game&) { return true; });
  ASSERT_EQ(walk.size(), 23u);
  for (size_t i = 0; i + 1 < walk.size(); ++i) game.playMove(parseCoordinateMove(walk[i], game.sideToMove));
  const Move bookMove = parseCoordinateMove(walk.back(), game.sideToMove);
  writeFile(BOOK_FILE_NAME, rawRecord(bookKey(game), {{0, 0, unsigned(bookMove & 0xFFF)}}));

  auto engine = start();
  engine->send("new");
  engine->send("force");
  for (size_t i = 0; i + 1 < walk.size(); ++i) engine->send(walk[i]);
  engine->send("go");
  EXPECT_EQ(linesToMove(*engine), (std::vector<std::string>{bookLine(walk.back()), "move " + walk.back()}));
  // Ten searches of the position after it, which the book does not hold, spend the budget ...
  // ("force" first: a "go" that arrives while the thread is still ending is not taken.)
  for (int miss = 0; miss < 10; ++miss) {
    engine->send("force");
    engine->send("go");
    const std::vector<std::string> searched = linesToMove(*engine);
    ASSERT_FALSE(movePlayed(searched).empty()) << miss;
    engine->send("force");
    engine->send("undo");
  }
  // ... so the book's own position is now searched: every thinking line counts nodes.
  engine->send("undo");
  engine->send("go");
  const std::vector<std::string> lines = linesToMove(*engine);
  ASSERT_FALSE(movePlayed(lines).empty());
  ASSERT_GE(lines.size(), 2u);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    std::istringstream fields(lines[i]);
    std::string depth, score, time, nodes;
    fields >> depth >> score >> time >> nodes;
    EXPECT_NE(nodes, "0") << lines[i];
  }
  engine->send("quit");
  EXPECT_EQ(engine->waitExit(), 0);
}

// Runs the engine program in the test's directory; standard output and error go to files.
int runEngine(const std::string& options) {
  const std::string command =
      std::string(TARVELO_BINARY_DIR "/tarvelo ") + options + " > out.txt 2> err.txt < /dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class BookBuildRun : public InTempDirectory {};

TEST_F(BookBuildRun, CommandLineBuilds) {
  writeFile("line.txt", "e2e4 e7e5 g1f3!\n");
  EXPECT_EQ(runEngine("-xline.txt -0 -v-90"), 0);
  EXPECT_EQ(readFile(BOOK_FILE_NAME).size(), 300u);
  EXPECT_EQ(readFile("out.txt"), "");
  EXPECT_EQ(readFile("err.txt"), "Lines=1 Entries=3 Moves=3 C1=0 C2=0 C3=0 Errors=0\n");

  // PGN mode with a ply limit, adding to the book just made.
  writeFile("games.pgn", "[Result \"0-1\"]\n1. d4 d5 2. c4 e6 0-1\n");
  EXPECT_EQ(runEngine("-xgames.pgn -g -l4 -v-90"), 0);
  EXPECT_EQ(readFile("err.txt"), "Lines=2 Entries=4 Moves=1 Ignore=2 C1=0 C2=0 C3=0 Errors=0\n");
  EXPECT_EQ(readFile(BOOK_FILE_NAME).size(), 400u);

  // Failures: a message naming the file, status 1, no statistics line.
  EXPECT_EQ(runEngine("-xmissing.txt -0"), 1);
  EXPECT_EQ(readFile("err.txt").rfind("missing.txt: cannot read", 0), 0u) << readFile("err.txt");
  EXPECT_EQ(readFile(BOOK_FILE_NAME).size(), 400u);  // the create flag did not empty the book
}

TEST_F(BookBuildRun, CheckSearchOfOneSecond) {
  // The first three moves are played but not stored (","): only the queen's blunder is checked.
  writeFile("line.txt", "e2e4, e7e5, g1f3, d8g5\n");
  EXPECT_EQ(runEngine("-xline.txt -0 -t1"), 0);
  const std::string out = readFile("out.txt");
  ASSERT_EQ(out.rfind("Bad pos! -", 0), 0u) << out;
  const std::string pawns = out.substr(9, out.size() - 10);
  EXPECT_LT(std::stod(pawns), -5.0);
  EXPECT_EQ(readFile(EXCEPTIONS_FILE_NAME),
            "[rnb1kbnr/pppp1ppp/8/4p1q1/4P3/5N2/PPPP1PPP/RNBQKB1R/ w KQkq -] d8g5 " + pawns + "\r\n");
  EXPECT_EQ(readFile("err.txt"), "Lines=1 Entries=4 Moves=0 C1=0 C2=0 C3=0 Errors=0\n");
  // The record of the position before the rejected move was appended, and is empty.
  const std::vector<RawRecord> records = readRecords(readFile(BOOK_FILE_NAME));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].slots[0].move, 0u);
}

}  // namespace
}  // namespace tarvelo
