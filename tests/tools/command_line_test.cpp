// tarvelo-tools as a command-line program: usage, exit status and argument checks.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tablebase/test_tables.h"

namespace tarvelo {
namespace {

// Outcome of one run of the program: status keeps -1 unless the program exited normally, and out
// and err hold everything it wrote to standard output and standard error.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Wraps a word in single quotes for the shell, so spaces and other shell characters reach the
// program unchanged; each quote inside becomes '\'' (close, escaped quote, reopen), so it's turns
// into 'it'\''s'.
std::string quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) {
    if (c == '\'')
      q.append("'\\''");
    else
      q.push_back(c);
  }
  q.push_back('\'');
  return q;
}

// Reads a whole file into a string; runTools uses it on the two files that captured the output
// streams.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program in `workDir` (the test's own working directory when empty).
ToolRun runTools(const std::vector<std::string>& args, const std::string& workDir = {}) {
  const auto dir = std::filesystem::temp_directory_path();
  // The process id keeps apart the capture files of test processes running side by side; runs
  // within one process reuse the names, which works because each run removes them before
  // returning.
  const std::string tag = std::to_string(getpid());
  const auto out = dir / ("tarvelo_tools_out_" + tag), err = dir / ("tarvelo_tools_err_" + tag);
  // The cd is joined with && so the program starts only if the directory change succeeded; the
  // working directory decides which configuration file the program finds.
  std::string command = workDir.empty() ? std::string() : "cd " + quoted(workDir) + " && ";
  command += TARVELO_BINARY_DIR "/tarvelo-tools";
  for (const std::string& a : args) command.append(" ").append(quoted(a));
  // Both streams go to files rather than a pipe, so std::system can simply wait for the program
  // and the text is read afterwards.
  command += " >" + out.string() + " 2>" + err.string();
  ToolRun r;
  const int raw = std::system(command.c_str());
  // std::system returns a wait status; only a normal exit yields an exit code, and a program ended
  // by a signal reports -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// Writes a test's input files under the temporary directory, tagged with the process id, and
// deletes every one of them in TearDown, whether or not the test failed.
class ToolsCommandLine : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& content) {
    const auto path =
        std::filesystem::temp_directory_path() / ("tarvelo_tools_" + std::to_string(getpid()) + "_" + name);
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the program reads it.
    std::ofstream(path) << content;
    created.push_back(path);
    return path.string();
  }
  void TearDown() override {
    for (const auto& p : created) std::filesystem::remove(p);
  }
  std::vector<std::filesystem::path> created;
};

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// White rook a1 and king g1; Black's king on g8 is boxed in by its own pawns on f7, g7 and h7, so
// Ra8 is mate in one, as the depth-2 search case expects.
constexpr const char* BACK_RANK = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";

TEST_F(ToolsCommandLine, UsageStatusAndStreams) {
  const std::string empty = file("empty.epd", "");
  const std::string directory = std::filesystem::temp_directory_path().string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // text standard output must hold ("" for nothing at all)
    const char* err;  // text standard error must hold ("" for nothing at all)
  };
  // In these cases exit status 0 means success, 2 a command line with a missing, unknown or
  // out-of-range argument, and 1 input that was well formed but failed, such as an empty EPD file,
  // a rejected FEN or an illegal position.
  const Case cases[] = {
      {{"--help"}, 0, "perft", ""},
      {{"help"}, 0, "search", ""},
      {{"help", "perft"}, 0, "--divide", ""},
      {{}, 2, "", "Usage"},
      {{"frob"}, 2, "", "unknown command 'frob'"},
      {{"perft", START, "abc"}, 2, "", "depth"},
      {{"perft", START, "0"}, 2, "", "depth"},
      {{"search", BACK_RANK, "--depth", "x"}, 2, "", "--depth"},
      {{"search", BACK_RANK, "--depth", "0"}, 2, "", "--depth"},
      {{"search", BACK_RANK, "--time", "-1"}, 2, "", "--time"},
      {{"search", BACK_RANK, "--time", "1e9"}, 2, "", "--time"},  // would not fit the budget
      {{"search", BACK_RANK, "--hash", "40"}, 2, "", "--hash"},
      {{"search"}, 2, "", "fen"},
      {{"bench", "1000"}, 2, "", "depth"},
      {{"epd", directory, "--depth", "1"}, 2, "", "directory"},
      {{"epd", empty, "--depth", "1"}, 1, "", "no positions"},
      {{"epd", empty}, 2, "", "--depth or --time"},
      {{"eval", "--bench", "--terms"}, 2, "", "excludes"},
      {{"perft", "8/8/8", "1"}, 1, "", "position rejected"},
      // Black's king is attacked with White to move: no such position.
      {{"search", "4k3/8/8/8/8/8/8/4R1K1 w - - 0 1", "--depth", "1"}, 1, "", "illegal position"},
      {{"search", BACK_RANK, "--depth", "2"}, 0, "bestmove a1a8 score mate 1 nodes", ""},
      {{"perft", "3"}, 0, "Nodes searched: 8902\n", ""},  // a lone number is the depth
      {{"perft", "startpos", "3"}, 0, "Nodes searched: 8902\n", ""},
      {{"perft", "startpos"}, 0, "Nodes searched: 4865609\n", ""},
      {{"perft", "16"}, 2, "", "depth 16 is not in 1 to 15"},
      {{"tbprobe", directory + "/no-such-directory", BACK_RANK}, 1, "", "cannot read the directory"},
      {{"search", BACK_RANK, "--depth", "1", "--tables", directory + "/no-such-directory"}, 1, "", "does not exist"},
  };
  for (const Case& c : cases) {
    std::string name;
    // The arguments, joined, name the case in failure messages.
    for (const std::string& a : c.args) name += " " + a;
    const ToolRun r = runTools(c.args);
    EXPECT_EQ(r.status, c.status) << name << "\n" << r.err;
    // An empty expected output means standard output must be empty; an empty expected error text
    // is not checked at all.
    if (*c.out)
      EXPECT_NE(r.out.find(c.out), std::string::npos) << name << "\n" << r.out;
    else
      EXPECT_EQ(r.out, "") << name;
    if (*c.err) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << name << "\n" << r.err;
    }
  }
}

// Scores in centipawns, mates as "mate N", in every line; the endgame tables come from --tables or
// from the working directory's configuration.
TEST_F(ToolsCommandLine, ScoresAndEndgameTables) {
  SKIP_WITHOUT_TEST_TABLES();
  // The plain subdirectory of the test tables; the same path serves both --tables and the
  // configuration file.
  const std::string tables = std::string(TARVELO_TEST_TABLES) + "/plain";
  const char* KRK = "8/8/8/4k3/8/8/8/R5K1 w - - 0 1";  // a rook up: a mate the tables know at once
  // A private working directory whose tarvelo.cfg names the tables; the second case passes no
  // --tables and must find the mate through this file alone.
  const auto workDir = std::filesystem::temp_directory_path() / ("tarvelo_tools_cfg_" + std::to_string(getpid()));
  std::filesystem::create_directories(workDir);
  std::ofstream(workDir / "tarvelo.cfg") << "TABLEBASE=" << tables << "\n";
  struct Case {
    std::vector<std::string> args;
    std::string workDir;
    const char* out;
  };
  // A depth-3 search cannot see a mate 14 moves deep on its own, so the score shows the tables
  // were read; the EPD case also checks that Rd1, the record's best move, counts as solved.
  const Case cases[] = {
      {{"search", KRK, "--depth", "3", "--tables", tables}, "", " score mate 14 nodes "},
      {{"search", KRK, "--depth", "3"}, workDir.string(), " score mate 14 nodes "},
      {{"epd", file("krk.epd", "8/8/8/4k3/8/8/8/R5K1 w - - bm Rd1; id \"krk\";\n"), "--depth", "3", "--tables", tables},
       "", "krk solved a1d1 score mate 14 "},
      {{"eval", START}, "", "eval "},
  };
  for (const Case& c : cases) {
    const ToolRun r = runTools(c.args, c.workDir);
    EXPECT_EQ(r.status, 0) << c.args[0] << "\n" << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args[0] << "\n" << r.out;
  }
  // Removed at the end; the EXPECT checks above do not stop the test, so this line is still
  // reached when they fail.
  std::filesystem::remove_all(workDir);
}

TEST_F(ToolsCommandLine, PromotionsUseTheEngineLetters) {
  // From this position depth 1 gives 9 moves: four promotions of the b7 pawn plus the five king
  // moves from e1 (d1, d2, e2, f2, f1); --divide lists each move with its count.
  const ToolRun r = runTools({"perft", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "1", "--divide"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line : {"b7b8Q: 1\n", "b7b8R: 1\n", "b7b8B: 1\n", "b7b8N: 1\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_NE(r.out.find("Nodes searched: 9\n"), std::string::npos);
}

TEST_F(ToolsCommandLine, EpdRecordsWithoutAnAnswerAreNotScored) {
  // Both records hold the same position; only the first names a best move, so the second is
  // reported as unscorable and left out of the total, giving solved 1 of 1.
  const std::string suite = file("suite.epd",
                                 "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; id \"mate\";\n"
                                 "6k1/5ppp/8/8/8/8/8/R5K1 w - - id \"no answer\";\n");
  const ToolRun r = runTools({"epd", suite, "--depth", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("mate solved a1a8"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("no answer unscorable"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("solved 1 of 1\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tarvelo
