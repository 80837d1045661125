#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/setup.h"
#include "tablegen/build_plan.h"
#include "tablegen/file_probe.h"
#include "tablegen/table_files.h"
#include "tablegen/verify.h"
#include "tablegen/work_layout.h"

namespace tarvelo {
namespace {

using namespace tablegen;
namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
struct TemporaryDirectory {
  fs::path path;
  TemporaryDirectory() {
    std::string pattern = (fs::temp_directory_path() / "tarvelo-tables-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TemporaryDirectory() { fs::remove_all(path); }
};

std::string describe(const std::optional<Outcome>& outcome) {
  if (!outcome) return "none";
  if (outcome->result == Outcome::DRAWN) return "draw";
  return std::string(outcome->result == Outcome::WON ? "win " : "loss ") + std::to_string(outcome->moves());
}

struct OracleAnswer {
  std::string ending, fen, answer;
};

std::vector<OracleAnswer> loadOracle() {
  std::vector<OracleAnswer> answers;
  std::ifstream in(std::string(TARVELO_TEST_DATA) + "/tablebase_oracle.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream fields(line);
    OracleAnswer a;
    std::getline(fields, a.ending, ';');
    std::getline(fields, a.fen, ';');
    std::getline(fields, a.answer);
    a.fen.erase(0, a.fen.find_first_not_of(' '));
    a.answer.erase(0, a.answer.find_first_not_of(' '));
    answers.push_back(a);
  }
  return answers;
}

// Sanitizer builds look for memory errors, which the 3-man tables find as well as the larger ones.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const std::vector<std::string> ORACLE_TABLES = {"all3"};
#else
const std::vector<std::string> ORACLE_TABLES = {"all3", "kbnk", "kqkr"};
#endif

// The tables are built inside the test: every 3-man table, then KBNK and KQKR, whose longest mates
// (33 and 35 moves) the answers include. Each answer is read back through the files and the
// engine's index functions from the position as given, with its files turned around, and with
// colours exchanged.
TEST(TableGenerator, FreshTablesGiveTheOracleAnswers) {
  const std::vector<OracleAnswer> oracle = loadOracle();
  ASSERT_GE(oracle.size(), 300u);
  TemporaryDirectory directory;
  TableFiles files(directory.path.string());
  std::map<std::string, int> longest;
  buildTables(files, tablesOfNames(ORACLE_TABLES), int(std::max(1u, std::thread::hardware_concurrency())), {},
              [&](int id, const TableGenerator& generator) {
                const std::string& name = tablebaseRegistry()[size_t(id)].name;
                longest[name] = generator.summary(0).longestWinMoves;
                for (int side = 0; side < 2; ++side)
                  EXPECT_EQ(fs::file_size(files.path(id, side)), tablebaseRegistry()[size_t(id)].entryCount[side])
                      << name;
              });
  const std::map<std::string, int> published = {{"kpk", 28}, {"krk", 16}, {"kqk", 10}, {"kbnk", 33}, {"kqkr", 35}};
  ASSERT_EQ(longest.size(), tablesOfNames(ORACLE_TABLES).size());
  for (const auto& [name, moves] : published) {
    if (longest.count(name)) {
      EXPECT_EQ(longest[name], moves) << name;
    }
  }

  std::map<std::string, int> checked;
  Game game;
  Tablebases tables;
  ASSERT_EQ(tables.init(directory.path.string(), MIN_TABLEBASE_CACHE), "");
  for (const OracleAnswer& a : oracle) {
    if (!longest.count(a.ending)) continue;
    ASSERT_EQ(setPositionFromText(game, a.fen), 0) << a.fen;
    const std::optional<EndgameBoard> board = endgameBoardOf(game);
    ASSERT_TRUE(board) << a.fen;
    EXPECT_EQ(describe(probeTables(tables, *board, -1).outcome), a.answer) << a.fen;
    EXPECT_EQ(describe(probeTables(tables, symmetricImage(*board, 1), -1).outcome), a.answer) << a.fen << " mirrored";
    EXPECT_EQ(describe(probeTables(tables, symmetricImage(*board, 0, true), -1).outcome), a.answer)
        << a.fen << " with colours exchanged";
    ++checked[a.ending];
  }
  EXPECT_EQ(checked.size(), longest.size());
}

// Threads share the work of every pass; the files do not depend on how many there are. (Small
// enough to run under ThreadSanitizer.)
TEST(TableGenerator, SameFilesWithOneThreadOrTwo) {
  TemporaryDirectory one, two;
  TableFiles filesOne(one.path.string()), filesTwo(two.path.string());
  buildTables(filesOne, tablesOfNames({"krk"}), 1, {});
  buildTables(filesTwo, tablesOfNames({"krk"}), 2, {});
  const int krk = tableIdOfName("krk");
  for (int side = 0; side < 2; ++side) {
    std::ifstream a(filesOne.path(krk, side), std::ios::binary), b(filesTwo.path(krk, side), std::ios::binary);
    const std::string bytesOne((std::istreambuf_iterator<char>(a)), {}),
        bytesTwo((std::istreambuf_iterator<char>(b)), {});
    EXPECT_EQ(bytesOne.size(), tablebaseRegistry()[size_t(krk)].entryCount[side]);
    EXPECT_TRUE(bytesOne == bytesTwo) << "side " << side;
  }
}

// The rules-of-chess check passes on every position of a fresh table and finds a single altered
// byte: a win one move longer than its best move gives.
TEST(TableVerifier, EveryPositionOfAFreshTableAndOneAlteredByte) {
  TemporaryDirectory directory;
  TableFiles built(directory.path.string());
  buildTables(built, tablesOfNames({"krk"}), 1, {});
  const int krk = tableIdOfName("krk");
  {
    TableFiles files(directory.path.string());
    files.load(krk);
    for (int side = 0; side < 2; ++side) {
      const VerifyReport report = verifyTable(files, krk, side, 0, 1, 2);
      EXPECT_EQ(report.wrong, 0u) << (report.examples.empty() ? "" : report.examples[0]);
      EXPECT_GT(report.checked, 20000u);
    }
  }
  std::fstream file(built.path(krk, 0), std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  const size_t won = bytes.find_first_of(std::string("\x70\x71\x72\x73"));  // wins in 15 to 12 moves
  ASSERT_NE(won, std::string::npos);
  file.seekp(std::streamoff(won));
  file.put(char(bytes[won] - 1));
  file.close();
  TableFiles files(directory.path.string());
  files.load(krk);
  const VerifyReport report = verifyTable(files, krk, 0, 0, 1, 2);
  EXPECT_GE(report.wrong, 1u);
  ASSERT_FALSE(report.examples.empty());
}

// An index that no position reaches holds 127 and reads as no value: with White to move, Black's
// king cannot stand in check.
TEST(TableGenerator, UnreachedIndicesHoldNoValue) {
  TemporaryDirectory directory;
  TableFiles files(directory.path.string());
  buildTables(files, tablesOfNames({"krk"}), 1, {});
  Tablebases tables;
  ASSERT_EQ(tables.init(directory.path.string(), MIN_TABLEBASE_CACHE), "");
  Game game;
  for (auto [fen, hasValue] :
       {std::pair{"7k/8/8/8/8/8/8/K6R w - - 0 1", false}, std::pair{"7k/8/8/8/8/8/8/K6R b - - 0 1", true}}) {
    ASSERT_NE(setPositionFromText(game, fen), SETUP_REJECTED);
    const TableProbe probe = probeTables(tables, *endgameBoardOf(game), -1);
    EXPECT_FALSE(probe.file.empty()) << fen;
    EXPECT_EQ(probe.outcome.has_value(), hasValue) << fen;
  }
}

// The files hold no positions with an en-passant capture open; the probe weighs the capture
// against the file's value. Here kpkp files that call everything a draw stand beside a real kpk:
// taking en passant leaves Black a pawn that White's king cannot catch.
TEST(TableGenerator, OpenEnPassantCaptureIsWeighedAgainstTheFile) {
  TemporaryDirectory directory;
  TableFiles files(directory.path.string());
  buildTables(files, tablesOfNames({"kpk"}), 1, {});
  const int kpkp = tableIdOfName("kpkp");
  for (int side = 0; side < 2; ++side)
    files.write(kpkp, side, std::vector<int8_t>(tablebaseRegistry()[size_t(kpkp)].entryCount[side], 0));
  Game game;
  ASSERT_EQ(setPositionFromText(game, "7K/8/8/8/3Pp3/8/8/7k b - d3 0 1"), 0);
  ASSERT_EQ(game.epSquare, 19);
  const EndgameBoard board = *endgameBoardOf(game);
  Tablebases tables;
  ASSERT_EQ(tables.init(directory.path.string(), MIN_TABLEBASE_CACHE), "");
  EXPECT_EQ(describe(probeTables(tables, board, -1).outcome), "draw");

  EndgameMove moves[MAX_ENDGAME_MOVES];
  const int count = legalMoves(board, game.epSquare, moves);
  const EndgameMove* capture = std::find_if(moves, moves + count, [](const EndgameMove& m) { return m.enPassant; });
  ASSERT_NE(capture, moves + count);
  const std::optional<Outcome> afterCapture = probeTables(tables, afterMove(board, *capture), -1).outcome;
  ASSERT_TRUE(afterCapture && afterCapture->result == Outcome::LOST);
  EXPECT_EQ(describe(probeTables(tables, board, game.epSquare).outcome), describe(beforeMove(*afterCapture)));
}

// Failures are reported, and no file is left behind under a table's name or a temporary one.
TEST(TableFiles, FailedWritesLeaveNoFile) {
  TemporaryDirectory directory;
  TableFiles files(directory.path.string());
  const std::vector<int8_t> bytes(tablebaseRegistry()[4].entryCount[0], 0);
  // A file-size limit makes the write fail the way a full disk does.
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 4096;
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  EXPECT_THROW(files.write(4, 0, bytes), TableError);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_TRUE(fs::is_empty(directory.path));

  EXPECT_THROW(TableFiles((directory.path / "missing").string()).checkWritable(), TableError);
  EXPECT_THROW(tablesOfNames({"krk", "kxk"}), TableError);
  files.write(4, 0, bytes);
  EXPECT_EQ(fs::file_size(files.path(4, 0)), bytes.size());
  EXPECT_FALSE(files.complete(4));  // the other side is missing
}

// Runs a shell command line; its standard output and exit status.
std::pair<std::string, int> run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string lastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

TEST(TableCommands, ExitStatusesAndTheProbesLastLine) {
  const std::string tool = TARVELO_BINARY_DIR "/tarvelo-tools";
  if (!std::ifstream(tool)) GTEST_SKIP() << "tarvelo-tools not built";
  TemporaryDirectory directory;
  const std::string dir = directory.path.string();
  EXPECT_EQ(run(tool + " tbgen " + dir + " krk kxk 2>/dev/null").second, 2);
  EXPECT_EQ(run(tool + " tbgen " + dir + "/missing krk 2>/dev/null").second, 1);
  // A file-size limit stands in for a full disk: the write fails and nothing is left behind.
  EXPECT_EQ(run("ulimit -f 8; " + tool + " tbgen " + dir + " krk 2>/dev/null").second, 1);
  EXPECT_TRUE(fs::is_empty(directory.path));

  const auto [summary, status] = run(tool + " tbgen " + dir + " krk 2>/dev/null");
  EXPECT_EQ(status, 0);
  EXPECT_NE(summary.find("krk.nbw: 27030 entries"), std::string::npos) << summary;
  const std::pair<const char*, const char*> probes[] = {
      {"8/8/8/8/8/2k5/1R6/K7 w - - 0 1", "tb win 16"},    // the longest win
      {"8/3R1k2/8/8/8/8/8/1K6 b - - 0 1", "tb loss 16"},  // the longest loss
      {"k7/1R6/1K6/8/8/8/8/8 b - - 0 1", "tb draw"},      // stalemate
      {"k7/2K5/8/8/8/8/8/R7 b - - 0 1", "tb loss 0"},     // checkmate
      {"7k/8/8/8/8/8/8/K6R w - - 0 1", "tb none"},        // Black in check with White to move
      {"8/8/8/8/8/2k5/1Q6/K7 w - - 0 1", "tb none"},      // no kqk file in the directory
  };
  for (const auto& [fen, expected] : probes) {
    const auto [output, probeStatus] = run(tool + " tbprobe " + dir + " \"" + fen + "\"");
    EXPECT_EQ(probeStatus, 0) << fen;
    EXPECT_EQ(lastLine(output), expected) << fen;
  }
  EXPECT_EQ(run(tool + " tbprobe " + dir + " \"not a position\" 2>/dev/null").second, 1);
  EXPECT_EQ(run(tool + " tbverify " + dir + " krk").second, 0);
}

TEST(BuildPlan, CapturesAndPromotionsComeFirst) {
  auto names = [](const std::vector<int>& ids) {
    std::string text;
    for (int id : ids) text += tablebaseRegistry()[size_t(id)].name + " ";
    return text;
  };
  EXPECT_EQ(names(tablesReachedFrom(tableIdOfName("kpk"))), "knk kbk krk kqk ");
  // Rook or pawn taken; the pawn promoting, with or without taking the rook.
  EXPECT_EQ(names(tablesReachedFrom(tableIdOfName("krkp"))), "kpk krk krkn knk krkb kbk krkr kqkr kqk ");
  EXPECT_EQ(names(tablesOfNames({"all3", "krk"})), "kpk knk kbk krk kqk ");
  EXPECT_EQ(tablesOfNames({"all4"}).size(), 30u);
  EXPECT_EQ(tablesOfNames({"all5"}).size(), 75u);

  // Nothing on disk: everything kpkp leads into, directly or not, is built first, each table after
  // the tables it leads into.
  const std::vector<int> order = buildOrder(tablesOfNames({"kpkp"}), [](int) { return false; });
  EXPECT_EQ(order.size(), 20u);
  EXPECT_EQ(order.back(), tableIdOfName("kpkp"));
  for (size_t i = 0; i < order.size(); ++i)
    for (int reached : tablesReachedFrom(order[i])) {
      const auto at = std::find(order.begin(), order.end(), reached);
      ASSERT_NE(at, order.end()) << names(order);
      EXPECT_LT(size_t(at - order.begin()), i) << names(order);
    }
  // With everything present only the requested table is built.
  EXPECT_EQ(names(buildOrder(tablesOfNames({"kpkp"}), [](int) { return true; })), "kpkp ");
}

}  // namespace
}  // namespace tarvelo
