// tarvelo-tools match as a program: games between two copies of the engine, between scripted
// engines that misbehave in each way the runner must notice, and wrong command lines.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "match/child_process.h"

namespace tarvelo::match {
namespace {

using namespace std::chrono_literals;

// Path of the scripted UCI engine whose behaviour the arguments built by fake() choose, found
// beside the test data directory.
const std::string FAKE_ENGINE = TARVELO_TEST_DATA "/../tools/fake_uci_engine.sh";
constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The knights out and back twice: the start position a third time after eight half-moves.
constexpr const char* SHUFFLE = "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8";

// status stays -1 unless the program exited normally; output holds both streams interleaved in the
// order written, because the shell merges them into one pipe.
struct MatchRun {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Runs `tarvelo-tools match <arguments>` and reads its output over a pipe, failing after a minute.
MatchRun runMatch(const std::vector<std::string>& arguments) {
  // The shell runs exec "$0" "$@" with $0 set to tarvelo-tools and $@ to match plus the arguments,
  // so each argument arrives as one word without quoting, standard error joins standard output,
  // and exec makes the child the program itself rather than a shell waiting on it.
  std::vector<std::string> words = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", TARVELO_BINARY_DIR "/tarvelo-tools",
                                    "match"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  ChildProcess process;
  MatchRun run;
  // An empty string means the child started; any other text is the reason, recorded as a test
  // failure while an empty run is returned.
  const std::string error = process.start(words, "");
  if (!error.empty()) {
    ADD_FAILURE() << error;
    return run;
  }
  // One deadline covers the whole read loop, so the entire output, not each line, must arrive
  // within a minute.
  const auto deadline = ChildProcess::Clock::now() + 60s;
  std::string line;
  for (;;) {
    const auto status = process.readLine(line, deadline);
    if (status == ChildProcess::ReadStatus::LINE) {
      run.output += line + "\n";
      continue;
    }
    // Only a timeout counts as a failure; any other status that is not a line ends the loop
    // quietly.
    if (status == ChildProcess::ReadStatus::TIMEOUT) ADD_FAILURE() << "no end of output in time:\n" << run.output;
    break;
  }
  // finish gets ten more seconds to collect the exit status; a negative result or an abnormal end
  // gives status -1.
  const int waitStatus = process.finish(ChildProcess::Clock::now() + 10s);
  run.status = waitStatus >= 0 && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  return run;
}

// Builds an engine command as one string: the script path in single quotes so it stays one word,
// then the engine's name, a score, a behaviour word and the moves, separated by spaces.
std::string fake(const std::string& name, int score, const std::string& behaviour, const std::string& moves) {
  return "'" + FAKE_ENGINE + "' " + name + " " + std::to_string(score) + " " + behaviour + " " + moves;
}

class MatchRunTest : public ::testing::Test {
 protected:
  // With no content no file is made, only a path reserved and scheduled for removal; the tests use
  // that for the PGN the match writes and for a directory created afterwards.
  std::string file(const std::string& name, const std::string& content = "") {
    const auto path =
        std::filesystem::temp_directory_path() / ("tarvelo_match_" + std::to_string(getpid()) + "_" + name);
    if (!content.empty()) std::ofstream(path) << content;
    created.push_back(path);
    return path.string();
  }
  void TearDown() override {
    for (const auto& p : created) std::filesystem::remove(p);
  }
  std::vector<std::filesystem::path> created;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts occurrences of part; each search restarts one character past the last hit, so overlapping
// ones count too: "aa" occurs twice in "aaa".
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(MatchRunTest, TwoGamesBetweenTwoCopiesOfTheEngine) {
  const std::string fen = "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP3PPP/R1BQKB1R w KQ - 2 6";
  // A comment line and one opening position; with two games the engines play it once with each
  // colour, which Game 1 and Game 2 show with the seats swapped.
  const std::string openings = file("openings.fen", "# one position\n" + fen + "\n");
  const std::string pgn = file("games.pgn");
  const std::string engine = TARVELO_BINARY_DIR "/tarvelo";
  const MatchRun run = runMatch({"--first", engine, "--first-dir", TARVELO_BINARY_DIR, "--second", engine,
                                 "--second-dir", TARVELO_BINARY_DIR, "--second-option", "OwnBook=false", "--openings",
                                 openings, "--depth", "2", "--pgn", pgn});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Game 1: Tarvelo 1.00 (1) - Tarvelo 1.00 (2): "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Game 2: Tarvelo 1.00 (2) - Tarvelo 1.00 (1): "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Match Tarvelo 1.00 (1) against Tarvelo 1.00 (2): 2 games in "), std::string::npos);
  // Two games from one opening form one pair for the pentanomial count.
  EXPECT_NE(run.output.find("(pentanomial, 1 game pairs)"), std::string::npos) << run.output;
  for (const char* faults : {"Time forfeits: 0 ", "Illegal moves: 0 ", "Crashes: 0 ", "No answer: 0 "})
    EXPECT_NE(run.output.find(faults), std::string::npos) << faults << "\n" << run.output;

  // The PGN holds both games from the position, each with as many plies as its line says.
  const std::string games = slurp(pgn);
  // Each game's PGN starts from the opening, so its FEN tag appears exactly twice.
  EXPECT_EQ(count(games, "[FEN \"" + fen + "\"]"), 2) << games;
  std::istringstream lines(run.output);
  int checked = 0;
  for (std::string line; std::getline(lines, line);) {
    // Takes only result lines, those starting "Game " followed by a digit, so other lines that
    // begin with "Game" are skipped.
    if (line.rfind("Game ", 0) != 0 || !std::isdigit(static_cast<unsigned char>(line[5]))) continue;
    const size_t plies = line.find(" plies");
    // The ply count is the word just before " plies": in "Game 1: A - B: 0-1 (illegal move e2e5),
    // 0 plies" it is "0".
    const std::string count = line.substr(line.rfind(' ', plies - 1) + 1, plies - line.rfind(' ', plies - 1) - 1);
    EXPECT_NE(games.find("[PlyCount \"" + count + "\"]"), std::string::npos) << line;
    // The result starts after the ": " that follows " - ", past both names, and runs to the next
    // space: "0-1" in the line above.
    const size_t result = line.find(": ", line.find(" - ")) + 2;
    EXPECT_NE(games.find("[Result \"" + line.substr(result, line.find(' ', result) - result) + "\"]"),
              std::string::npos)
        << line;
    ++checked;
  }
  // Exactly two result lines must have been checked, so the loop cannot pass by finding none.
  EXPECT_EQ(checked, 2) << run.output;
}

TEST_F(MatchRunTest, ScriptedGamesAndFaults) {
  struct Case {
    const char* name;
    std::string first, second;
    std::vector<std::string> options;
    int status;
    std::vector<std::string> expected;  // parts of the output
  };
  const std::string opening = "e2e4 e7e5 g1f3 b8c6";
  const std::string foolsMate = "f2f3 e7e5 g2g4 d8h4";
  // In these cases status 1 follows an illegal move, a crash or a missing answer, while time
  // forfeits and ordinary or adjudicated endings exit with 0. In the crash case colours swap for
  // game 2, so B moves first and A's crash ends it after 1 ply. Draw adjudication accepts scores
  // of 5 and -10 under a limit of 10 but not -11; resign adjudication needs both to agree, 500 for
  // the winner and -400 for the loser against a limit of 400; a one-move limit ends the game after
  // 2 plies.
  const Case cases[] = {
      {"illegal move",
       fake("A", 0, "plays", "e2e5"),
       fake("B", 0, "plays", opening),
       {"--depth", "1"},
       1,
       {"Game 1: A - B: 0-1 (illegal move e2e5), 0 plies", "Illegal moves: 1 (A 1, B 0)"}},
      {"crashes, and is started again for the next game",
       fake("A", 0, "crashes", opening),
       fake("B", 0, "plays", opening),
       {"--depth", "1", "--games", "2"},
       1,
       {"Game 1: A - B: 0-1 (crash, exit status 3), 0 plies", "Game 2: B - A: 1-0 (crash, exit status 3), 1 plies",
        "Crashes: 2 (A 2, B 0)"}},
      {"no answer",
       fake("A", 0, "hangs", opening),
       fake("B", 0, "plays", opening),
       {"--depth", "1", "--timeout", "0.5"},
       1,
       {"Game 1: A - B: 0-1 (no answer), 0 plies", "No answer: 1 (A 1, B 0)"}},
      {"the clock runs out",
       fake("A", 0, "sleeps", opening),
       fake("B", 0, "plays", opening),
       {"--tc", "0.2"},
       0,
       {"Game 1: A - B: 0-1 (time forfeit), 0 plies", "Time forfeits: 1 (A 1, B 0)"}},
      {"the move time runs out",
       fake("A", 0, "sleeps", opening),
       fake("B", 0, "plays", opening),
       {"--movetime", "100"},
       0,
       {"Game 1: A - B: 0-1 (time forfeit), 0 plies"}},
      {"slow moves within the clock",
       fake("A", 0, "sleeps", foolsMate),
       fake("B", 0, "plays", foolsMate),
       {"--tc", "1"},
       0,
       {"Game 1: A - B: 0-1 (checkmate), 4 plies", "Time forfeits: 0 "}},
      {"repetition",
       fake("A", 0, "plays", SHUFFLE),
       fake("B", 0, "plays", SHUFFLE),
       {"--nodes", "100"},
       0,
       {"Game 1: A - B: 1/2-1/2 (threefold repetition), 8 plies"}},
      {"draw adjudication",
       fake("A", 5, "plays", SHUFFLE),
       fake("B", -10, "plays", SHUFFLE),
       {"--depth", "1", "--draw-adjudication", "2", "10"},
       0,
       {"Game 1: A - B: 1/2-1/2 (draw by adjudication), 4 plies"}},
      {"no draw adjudication while a score is too high",
       fake("A", 5, "plays", SHUFFLE),
       fake("B", -11, "plays", SHUFFLE),
       {"--depth", "1", "--draw-adjudication", "2", "10"},
       0,
       {"Game 1: A - B: 1/2-1/2 (threefold repetition), 8 plies"}},
      {"resign adjudication",
       fake("A", 500, "plays", SHUFFLE),
       fake("B", -400, "plays", SHUFFLE),
       {"--depth", "1", "--resign-adjudication", "3", "400"},
       0,
       {"Game 1: A - B: 1-0 (win by adjudication), 6 plies"}},
      {"no resign adjudication unless both agree",
       fake("A", 500, "plays", SHUFFLE),
       fake("B", 400, "plays", SHUFFLE),
       {"--depth", "1", "--resign-adjudication", "3", "400"},
       0,
       {"Game 1: A - B: 1/2-1/2 (threefold repetition), 8 plies"}},
      {"maximum length",
       fake("A", 0, "plays", SHUFFLE),
       fake("B", 0, "plays", SHUFFLE),
       {"--depth", "1", "--max-moves", "1"},
       0,
       {"Game 1: A - B: 1/2-1/2 (maximum length), 2 plies"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--first", c.first, "--second", c.second};
    // One game, unless the case asks for more.
    if (std::find(c.options.begin(), c.options.end(), "--games") == c.options.end())
      arguments.insert(arguments.end(), {"--games", "1"});
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const MatchRun run = runMatch(arguments);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.output;
    for (const std::string& part : c.expected)
      EXPECT_NE(run.output.find(part), std::string::npos) << c.name << ": " << part << "\n" << run.output;
  }
}

TEST_F(MatchRunTest, TellsTheEngineItsOptionsPositionsAndClocks) {
  // Only a path here; it is made a directory next and given to A with --first-dir, and the
  // recording engine's log is read from A.log inside it.
  const std::string directory = file("engine_dir");
  std::filesystem::create_directory(directory);
  const MatchRun run = runMatch({"--first", fake("A", 0, "records", "f2f3 e7e5 g2g4 d8h4"), "--first-dir", directory,
                                 "--first-option", "Style=Modern", "--first-option", "Clear Hash", "--second",
                                 fake("B", 0, "plays", "f2f3 e7e5 g2g4 d8h4"), "--tc", "2/1+0.1", "--games", "1"});
  EXPECT_EQ(run.status, 0) << run.output;
  std::istringstream log(slurp(directory + "/A.log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  std::filesystem::remove_all(directory);
  ASSERT_EQ(lines.size(), 11u) << run.output;
  const std::string start = "position fen " + std::string(START);
  // "Clear Hash" has no =, so it is sent without a value; --tc 2/1+0.1 shows up as 1000 ms on each
  // clock, 100 ms increments and 2 moves to go. The trailing spaces are part of what the log
  // holds.
  const std::vector<std::string> expected = {"uci ",
                                             "setoption name Style value Modern",
                                             "setoption name Clear Hash",
                                             "isready ",
                                             "ucinewgame ",
                                             "isready ",
                                             start,
                                             "go wtime 1000 btime 1000 winc 100 binc 100 movestogo 2",
                                             start + " moves f2f3 e7e5"};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
  // The second move: White's clock less the first move's time plus the increment, one move to go.
  int whiteMs = 0, blackMs = 0;
  // Both clocks are read from the second go: each side has spent time on one move and gained 100
  // ms, so a value above 1000 means that move took under 100 ms, and 1100 is the most it can be.
  ASSERT_EQ(std::sscanf(lines[9].c_str(), "go wtime %d btime %d winc 100 binc 100 movestogo 1", &whiteMs, &blackMs), 2)
      << lines[9];
  EXPECT_GT(whiteMs, 1000);
  EXPECT_LE(whiteMs, 1100);
  EXPECT_GT(blackMs, 1000);
  EXPECT_LE(blackMs, 1100);
  // The match ends with B's mate, so the last line A receives is quit.
  EXPECT_EQ(lines[10], "quit ");
}

TEST_F(MatchRunTest, SprtStopsOnceAHypothesisIsAccepted) {
  // From the first position the first engine wins as White (the second's reply is illegal) and
  // draws as Black by repetition; from the second, Black to move, whoever moves first plays a
  // White move and loses. Pairs of 1.5 and 1 points: H1 (100 Elo) holds after five pairs.
  const std::string openings =
      file("openings.fen", std::string(START) + "\nrnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1\n");
  // The same out-and-back shuffle as SHUFFLE but with the b8 knight, repeating after the two
  // opening moves.
  const std::string knights = "g1f3 b8c6 f3g1 c6b8 g1f3 b8c6 f3g1 c6b8";
  const MatchRun run = runMatch({"--first", fake("A", 0, "plays", "e2e4 e7e5 " + knights), "--second",
                                 fake("B", 0, "plays", "e2e4 e2e5 " + knights), "--openings", openings, "--games", "40",
                                 "--depth", "1", "--sprt", "0", "100"});
  EXPECT_EQ(run.status, 1) << run.output;  // the illegal moves
  // Game 2 is the first opening with B as White: e2e4 e7e5 and eight knight moves, the third
  // repetition coming at ply 10.
  EXPECT_NE(run.output.find("Game 2: B - A: 1/2-1/2 (threefold repetition), 10 plies"), std::string::npos)
      << run.output;
  // Ten games are five pairs, and the run stops there, so no Game 11 line appears.
  EXPECT_NE(run.output.find("SPRT: H1 accepted after 10 games (LLR 3.73)"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Game 11:"), std::string::npos) << run.output;
  // The total matches three pairs from the first opening, each a win and a draw for A, and two
  // from the second, each a win and a loss: 3+2 = 5 wins, 3 draws and 2 losses.
  EXPECT_NE(run.output.find("A: 5 wins, 3 draws, 2 losses"), std::string::npos) << run.output;
}

TEST_F(MatchRunTest, WrongCommandLinesAndEnginesThatCannotStart) {
  const std::string engine = fake("A", 0, "plays", "e2e4");
  const std::string badOpenings = file("bad.fen", std::string(START) + "\n8/8/8/8/8/8/8/K6k w - - 0 1\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{"--second", engine, "--depth", "1"}, 2, "--first is required"},
      {{"--first", engine, "--second", engine}, 2, "one of --tc, --movetime, --nodes and --depth"},
      {{"--first", engine, "--second", engine, "--depth", "1", "--nodes", "5"}, 2, "one of --tc"},
      {{"--first", engine, "--second", engine, "--tc", "40/0"}, 2, "not a time control: 40/0"},
      {{"--first", engine, "--second", engine, "--depth", "1", "--sprt", "10", "0"}, 2, "elo0 must be below elo1"},
      {{"--first", engine, "--second", engine, "--depth", "1", "--draw-adjudication", "0", "10"},
       2,
       "--draw-adjudication"},
      {{"--first", engine, "--second", engine, "--depth", "1", "--resign-adjudication", "5"},
       2,
       "--resign-adjudication"},
      {{"--first", engine, "--second", engine, "--depth", "1", "--resign-adjudication", "5", "0"},
       2,
       "centipawns (at least 1)"},
      {{"--first", engine, "--second", engine, "--depth", "1", "--first-option", "=1"}, 2, "NAME=VALUE"},
      {{"--first", engine, "--second", engine, "--depth", "1", "--concurrency", "0"}, 2, "--concurrency"},
      {{"--first", "/nonexistent/engine", "--second", engine, "--depth", "1"},
       1,
       "the first engine (/nonexistent/engine) could not be started"},
      {{"--first", engine, "--second", "/bin/true", "--depth", "1"}, 1, "it ended before uciok"},
      {{"--first", engine, "--second", engine, "--depth", "1", "--openings", badOpenings},
       1,
       "line 2: insufficient material already"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& a : c.arguments) name += " " + a;
    const MatchRun run = runMatch(c.arguments);
    EXPECT_EQ(run.status, c.status) << name << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << name << "\n" << run.output;
  }
}

}  // namespace
}  // namespace tarvelo::match
