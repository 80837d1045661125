// Transcripts with the real engine program over pipes: every reply compared verbatim.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "board/setup.h"
#include "driver/banner.h"
#include "driver/engine_process.h"
#include "driver/pipe_transcript.h"
#include "driver/quiet_walk.h"

namespace tarvelo {
namespace {

using namespace std::chrono_literals;

// A line sent and the lines it must produce; MOVE and STATUS stand for any move or status line.
struct Step {
  std::string send;
  // Read in order, each within ten seconds. An empty list means the command must print nothing,
  // and the ping at the end of play checks that.
  std::vector<std::string> expect;
};

// A named list of steps. Each transcript is played from the banner on by a fresh engine process of
// its own, so no state carries from one transcript to the next.
struct Transcript {
  std::string name;
  std::vector<Step> steps;
};

// Only lineMatches gives these markers meaning: an expected line equal to one of them is checked
// by its shape, and any other expected line is compared byte for byte.
const std::string MOVE = "<move>", STATUS = "<status>";

// Seven blank-separated words: "stat01:", five whole numbers and a move. The final comparison
// rebuilds the line with single blanks, so "stat01: 1 2 3 4 5 e2e4" passes. A doubled blank, a tab
// or a trailing blank fails, even though words() would split those lines the same way.
bool isStatusLine(const std::string& line) {
  const std::vector<std::string> w = words(line);
  return w.size() == 7 && w[0] == "stat01:" && std::all_of(w.begin() + 1, w.begin() + 6, isNumber) &&
         isMoveText(w[6]) && line == "stat01: " + w[1] + " " + w[2] + " " + w[3] + " " + w[4] + " " + w[5] + " " + w[6];
}

bool lineMatches(const std::string& line, const std::string& expected) {
  // The reply must be "move " followed by nothing but the move text; rfind from position 0 is a
  // prefix test. isMoveText takes a promotion letter only from QRBN, so "move e7e8Q" matches and
  // "move e7e8q" does not.
  if (expected == MOVE) return line.rfind("move ", 0) == 0 && isMoveText(std::string_view(line).substr(5));
  if (expected == STATUS) return isStatusLine(line);
  return line == expected;
}

// Starts the engine in a scratch directory and checks its banner. It then sends each step and
// reads exactly as many lines as that step expects. A failed ASSERT returns from play, so a
// missing line skips the rest of that transcript.
void play(const Transcript& t) {
  SCOPED_TRACE(t.name);
  ScratchDir dir("protocol");
  EngineProcess engine(dir.path.string(), "tarvelo");
  ASSERT_TRUE(engine.started());
  expectBanner(engine);
  for (const Step& step : t.steps) {
    engine.send(step.send);
    for (const std::string& expected : step.expect) {
      // Ten seconds per line leaves room for the searches that some steps start.
      const auto line = engine.readLine(10s);
      ASSERT_TRUE(line) << "after \"" << step.send << "\" expected \"" << expected << "\"";
      EXPECT_TRUE(lineMatches(*line, expected))
          << "after \"" << step.send << "\": \"" << *line << "\" is not \"" << expected << "\"";
    }
  }
  // Nothing else may have been written: the answer to a ping is the next line.
  engine.send("ping 999");
  // value_or turns a timeout into readable text in the failure message.
  EXPECT_EQ(engine.readLine(10s).value_or("(nothing)"), "pong 999");
  engine.send("quit");
  // After quit the output must end without any further line, and the exit status must be zero.
  EXPECT_EQ(engine.readToEnd(), std::vector<std::string>{});
  EXPECT_EQ(engine.waitExit(), 0);
}

// Computes the walk on a local Game set to the same FEN, then replays it to the engine as plain
// move lines that each expect no reply. force comes first, so the engine answers none of the walk
// moves with a move of its own.
std::vector<Step> quietSteps(const std::string& fen, int count, const std::function<bool(const Game&)>& finalOk) {
  Game game;
  EXPECT_EQ(setPositionFromText(game, fen), 0);
  std::vector<Step> steps{{"force", {}}, {"setboard " + fen, {}}};
  const std::vector<std::string> moves = quietWalk(game, count, finalOk);
  // A shorter list means quietWalk found no path of count moves that ends where finalOk accepts;
  // the steps would then stop early.
  EXPECT_EQ(moves.size(), size_t(count));
  for (const std::string& m : moves) steps.push_back({m, {}});
  return steps;
}

TEST(Protocol, Replies) {
  // The name in the feature reply comes from the same constant that the banner check uses.
  const std::string feature =
      "feature myname=\"" + std::string(ENGINE_NAME) + "\" name=1 ping=1 analyze=1 setboard=1 done=1";
  // Expected verbatim, line for line, for both "help" and "HELP".
  const std::vector<std::string> help = {
      "Commands of the xboard protocol (version 2):",
      "  xboard, protover 2, accepted, new, force, go, ?, white, black, level MOVES MINUTES INCREMENT,",
      "  st SECONDS, sd DEPTH, time T, otim T, post, nopost, hard, easy, analyze, exit, ., undo, remove,",
      "  setboard FEN, ping N, name NAME, result RESULT, quit; moves in coordinate notation (e2e4, e7e8q)",
      "Console commands:",
      "  print (the board), edit (the board editor), position FILE (a position file),",
      "  partie FILE (a game file), help",
      "With \"uci\" as its first command the engine speaks the UCI protocol instead.",
  };
  // Unknown commands come back upper-cased and whole, even at 5000 characters. "post" is known but
  // "postx" is not, so commands match only as whole words. A twenty-digit ping number is echoed as
  // text. In the illegal-moves case, f7f6 would open the h5-e8 diagonal to the queen. A pawn
  // reaching the last rank without a promotion letter gets its own message.
  const std::vector<Transcript> transcripts = {
      {"feature", {{"xboard", {}}, {"protover 2", {feature}}, {"accepted done", {}}}},
      {"ping",
       {{"ping 7", {"pong 7"}}, {"ping", {"pong"}}, {"PING 12345678901234567890", {"pong 12345678901234567890"}}}},
      {"unknown",
       {{"foo", {"Error (unknown command): FOO"}},
        {"post", {}},
        {"postx", {"Error (unknown command): POSTX"}},
        {std::string(5000, 'x'), {"Error (unknown command): " + std::string(5000, 'X')}}}},
      {"illegal moves",
       {{"new", {}},
        {"force", {}},
        {"e2e5", {"Illegal move: E2E5"}},
        {"e2e4", {}},
        {"e7e5", {}},
        {"d1h5", {}},
        {"f7f6", {"Illegal move: F7F6"}},
        {"setboard 7k/4P3/8/8/8/8/8/K7 w - - 0 1", {}},
        {"e7e8", {"Illegal move (promote?): E7E8"}},
        {"e7e8q", {}}}},
      {"level", {{"level 40", {"Error (command not legal)"}}, {"level 40 5 0", {}}, {"level 0 2:30 5", {}}}},
      {"undo and remove",
       {{"new", {}},
        {"undo", {"Error (command not legal now): undo"}},
        {"remove", {"Error (command not legal now): remove"}},
        {"force", {}},
        {"e2e4", {}},
        {"remove", {"Error (command not legal now): remove"}},  // the one half-move is still taken back
        {"undo", {"Error (command not legal now): undo"}}}},
      {"illegal setboard",
       {{"setboard 8/8/8/8/8/8/8/8 w - - 0 1", {"tellusererror Illegal position"}},
        {"setboard 4k3/8/8/8/8/8/8/4K2r b - - 0 1", {"tellusererror Illegal position"}},
        {"go", {}}}},  // nothing can be searched in that position
      {"position files", {{"position /no/such/file", {"Quel Fichier?!"}}, {"partie /no/such/file", {}}}},
      {"force and go", {{"new", {}}, {"force", {}}, {"e2e4", {}}, {"go", {MOVE}}}},
      {"the opponent's move starts the search", {{"new", {}}, {"e2e4", {MOVE}}}},
      {"result", {{"new", {}}, {"force", {}}, {"e2e4", {}}, {"result 1-0 {x}", {}}, {"result * {?}", {}}}},
      {"help, and uci only as the first command",
       {{"help", help},
        {"HELP", help},
        {"helpx", {"Error (unknown command): HELPX"}},
        {"uci", {"Error (unknown command): UCI"}}}},
  };
  for (const Transcript& t : transcripts) play(t);
}

TEST(Protocol, GameEndsAfterTheOpponentsMove) {
  // The result line follows the opponent's move at once. After a1a8 mates, the mate line is the
  // only reply, even without force.
  std::vector<Transcript> transcripts = {
      {"mate", {{"new", {}}, {"force", {}}, {"f2f3", {}}, {"e7e5", {}}, {"g2g4", {}}, {"d8h4", {"0-1 {Black mates}"}}}},
      {"mate without force: no search follows",
       {{"setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {}}, {"a1a8", {"1-0 {White mates}"}}}},
      {"stalemate",
       {{"force", {}}, {"setboard 7k/8/6K1/5Q2/8/8/8/8 w - - 0 1", {}}, {"f5f7", {"1/2-1/2 {Stalemate}"}}}},
      {"insufficient material",
       {{"force", {}}, {"setboard 8/8/8/8/k7/8/1p6/2K5 w - - 0 1", {}}, {"c1b2", {"1/2-1/2 {Insufficient material}"}}}},
      {"repetition",
       {{"new", {}},
        {"force", {}},
        {"g1f3", {}},
        {"g8f6", {}},
        {"f3g1", {}},
        {"f6g8", {}},
        {"g1f3", {}},
        {"g8f6", {}},
        {"f3g1", {}},
        {"f6g8", {}},
        {"g1f3", {"1/2-1/2 {Triple repetition}"}}}},
  };
  // The FEN starts with a half-move clock of 0, so 100 reversible half-moves bring it to 100. Any
  // final position is accepted.
  Transcript fifty{"fifty moves", quietSteps("8/8/3k4/8/8/8/8/R2K4 w - - 0 1", 100, [](const Game&) { return true; })};
  // steps holds force, setboard and then the 100 walk moves, so back() is the hundredth move, the
  // one that reaches the rule.
  fifty.steps.back().expect = {"1/2-1/2 {50 moves rule}"};
  transcripts.push_back(fifty);
  for (const Transcript& t : transcripts) play(t);
}

// The last walk move must be the hundredth reversible half-move: the walk leaves the engine a
// lone king that cannot capture.
bool noCapture(const Game& g) {
  // rootMoves ends at a zero word. A usable move whose target square holds a piece is a capture,
  // so a position that offers one is refused as the walk's end.
  for (const ScoredMove* w = g.rootMoves; *w; ++w)
    if (isUsable(*w) && g.board.squarePiece[moveTo(*w)] != EMPTY) return false;
  return true;
}

TEST(Protocol, GameEndsAfterTheEnginesMove) {
  // Here the engine's own move ends the game: first the move line, then the result. In the
  // repetition case, the engine's h2h1 brings the third occurrence. The game still goes on: the
  // opponent's f2f1 is taken, the repetition is reported again, and the engine answers h1h2 and
  // reports it once more.
  std::vector<Transcript> transcripts = {
      {"mate", {{"setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {}}, {"go", {"move a1a8", "1-0 {White mates}"}}}},
      {"stalemate", {{"setboard 6K1/6q1/8/8/8/8/5Q2/7k w - - 0 1", {}}, {"go", {"move g8g7", "1/2-1/2 {Stalemate}"}}}},
      {"insufficient material",
       {{"setboard 8/7k/5B2/8/8/8/6q1/6K1 w - - 0 1", {}}, {"go", {"move g1g2", "1/2-1/2 {Insufficient material}"}}}},
      {"repetition: the game goes on",
       {{"force", {}},
        {"setboard 8/3Q4/8/8/7k/8/5q1K/8 w - - 0 1", {}},
        {"h2h1", {}},
        {"f2f1", {}},
        {"h1h2", {}},
        {"f1f2", {}},
        {"h2h1", {}},
        {"f2f1", {}},
        {"h1h2", {}},
        {"f1f2", {}},
        {"go", {"move h2h1", "1/2-1/2 {Triple repetition}"}},
        {"f2f1", {"1/2-1/2 {Triple repetition}", "move h1h2", "1/2-1/2 {Triple repetition}"}}}},
  };
  // After 99 moves the engine is to move, one half-move short of the rule. noCapture makes sure
  // its answer cannot reset the clock.
  Transcript fifty{"fifty moves", quietSteps("8/8/3k4/8/8/8/8/R2K4 w - - 0 1", 99, noCapture)};
  fifty.steps.push_back({"go", {MOVE, "1/2-1/2 {50 moves rule}"}});
  transcripts.push_back(fifty);
  for (const Transcript& t : transcripts) play(t);
}

// Replies to ping must come while a search or a ponder search runs, before any move. "?" makes a
// searching engine move at once. After f2f1 has ended the ponder search there is nothing left to
// stop, so "?" prints nothing. In analysis mode "." asks for one status line, and moves, undo and
// exit print nothing.
TEST(Protocol, AnswersWhileThinkingAndPondering) {
  const std::vector<Transcript> transcripts = {
      {"ping while searching",
       {{"level 40 5 0", {}}, {"time 30000", {}}, {"new", {}}, {"go", {}}, {"ping 2", {"pong 2"}}, {"?", {MOVE}}}},
      {"ping while pondering",
       {{"setboard 8/3Q4/8/8/7k/8/5q1K/8 w - - 0 1", {}},
        {"hard", {}},
        {"go", {"move h2h1"}},
        {"ping 5", {"pong 5"}},
        {"f2f1", {"move h1h2"}},  // ends the ponder search; no second move for it
        {"?", {}},
        {"ping 6", {"pong 6"}},
        {"force", {}}}},
      {"analysis", {{"new", {}}, {"analyze", {}}, {".", {STATUS}}, {"e2e4", {}}, {"undo", {}}, {"exit", {}}}},
  };
  for (const Transcript& t : transcripts) play(t);
}

// How long the engine takes to answer "?" and "ping" in the middle of a long search.
TEST(Protocol, StopAndPingLatency) {
  ScratchDir dir("latency");
  EngineProcess engine(dir.path.string(), "tarvelo");
  expectBanner(engine);
  // A long time control: the xboard time command counts in centiseconds, so 30000 is 300 seconds
  // and the search would run for a while on its own.
  for (const char* line : {"level 40 5 0", "time 30000", "new", "go"}) engine.send(line);
  // Lets the search get under way before anything is measured.
  std::this_thread::sleep_for(300ms);
  auto begin = std::chrono::steady_clock::now();
  // The ping goes first, so its latency is taken while the search is still running.
  engine.send("ping 1");
  EXPECT_EQ(engine.readLine().value_or(""), "pong 1");
  const auto ping = std::chrono::steady_clock::now() - begin;
  begin = std::chrono::steady_clock::now();
  engine.send("?");
  // Only "?" ends the search here, so the move line is its answer.
  EXPECT_TRUE(lineMatches(engine.readLine().value_or(""), MOVE));
  const auto stop = std::chrono::steady_clock::now() - begin;
  EXPECT_LT(ping, 1s);
  EXPECT_LT(stop, 1s);
  engine.send("quit");
  EXPECT_EQ(engine.waitExit(), 0);
}

TEST(Protocol, EndOfInputWhileSearching) {
  ScratchDir dir("eof");
  EngineProcess engine(dir.path.string(), "tarvelo");
  expectBanner(engine);
  // hard turns pondering on; end of input must end the engine anyway.
  for (const char* line : {"level 40 5 0", "time 30000", "hard", "go"}) engine.send(line);
  engine.closeInput();
  const auto begin = std::chrono::steady_clock::now();
  const std::vector<std::string> rest = engine.readToEnd();
  EXPECT_EQ(engine.waitExit(), 0);
  // Closing the input must end the process, search included, within two seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  ASSERT_LE(rest.size(), 1u);  // the move found so far may still be printed
  if (!rest.empty()) {
    EXPECT_TRUE(lineMatches(rest[0], MOVE)) << rest[0];
  }
}

TEST(Protocol, QuitWhileSearching) {
  ScratchDir dir("quit");
  EngineProcess engine(dir.path.string(), "tarvelo");
  expectBanner(engine);
  // quit arrives while the search runs; the process must exit with status 0 within three seconds.
  for (const char* line : {"level 40 5 0", "time 30000", "go", "quit"}) engine.send(line);
  EXPECT_EQ(engine.waitExit(3s), 0);
}

TEST(Protocol, RapidSequences) {
  ScratchDir dir("rapid");
  EngineProcess engine(dir.path.string(), "tarvelo");
  expectBanner(engine);
  // Sent without reading any reply, so each command meets whatever state the earlier ones left: a
  // running search, analysis, force mode, or a set-up position with castling rights.
  const char* commands[] = {"new",    "go",      "?",   "force", "hard",
                            "go",     "ping 1",  "new", "e2e4",  "setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1",
                            "go",     "analyze", ".",   "exit",  "undo",
                            "remove", "easy",    "go",  "force"};
  for (int round = 0; round < 5; ++round)
    for (const char* c : commands) engine.send(c);
  engine.send("go");
  engine.closeInput();  // in the middle of a search
  const std::vector<std::string> lines = engine.readToEnd(10s);
  EXPECT_EQ(engine.waitExit(10s), 0);
  // One ping per round gives exactly five pongs; none may be lost or doubled among the other
  // output.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "pong 1"), 5);
  for (const std::string& line : lines) {
    // No command in the sequence may be refused as an illegal move or as an unknown command,
    // whatever state came before it.
    EXPECT_EQ(line.find("Illegal"), std::string::npos) << line;
    EXPECT_EQ(line.find("unknown"), std::string::npos) << line;
  }
}

TEST(Protocol, OddInput) {
  // In the error reply only the ASCII letter is upper-cased; the bytes above 127 come back
  // unchanged.
  const std::string binary = "\x80\xff\xe9t\xc3";
  // A trailing carriage return stays part of the word, so "new" followed by it is an unknown
  // command.
  const std::vector<Transcript> transcripts = {
      {"long lines",
       {{std::string(10000, 'q'), {"Error (unknown command): " + std::string(10000, 'Q')}},
        {"ping " + std::string(1000, '7'), {"pong " + std::string(1000, '7')}}}},
      {"carriage return kept", {{"new\r", {"Error (unknown command): NEW\r"}}}},
      {"bytes above ASCII", {{binary, {"Error (unknown command): \x80\xff\xe9T\xc3"}}}},
  };
  for (const Transcript& t : transcripts) play(t);

  ScratchDir dir("edit");
  EngineProcess engine(dir.path.string(), "tarvelo");
  expectBanner(engine);
  // Input is closed before edit mode is left. The engine must print nothing and exit with status
  // 0.
  for (const char* line : {"new", "edit", "#", "Ke1"}) engine.send(line);
  engine.closeInput();  // inside the edit mode
  EXPECT_EQ(engine.readToEnd(), std::vector<std::string>{});
  EXPECT_EQ(engine.waitExit(), 0);
}

TEST(Protocol, GameLog) {
  ScratchDir dir("log");
  {
    EngineProcess engine(dir.path.string(), dir.file("engine"));
    expectBanner(engine);
    for (const char* line :
         {"new", "force", "e2e4", "e7e5", "e7e5", "setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "go"})
      engine.send(line);
    // The second e7e5 is refused because Black's pawn has already left e7. It is the only reply
    // before the search's lines.
    EXPECT_EQ(engine.readLine().value_or(""), "Illegal move: E7E5");
    EXPECT_EQ(engine.readLine().value_or(""), "move a1a8");
    EXPECT_EQ(engine.readLine().value_or(""), "1-0 {White mates}");
    engine.send("undo");
    engine.send("go");  // the same search again: its line is already in the log
    EXPECT_EQ(engine.readLine().value_or(""), "move a1a8");
    EXPECT_EQ(engine.readLine().value_or(""), "1-0 {White mates}");
    engine.send("result 1-0 {White mates}");
    engine.send("quit");
    EXPECT_EQ(engine.waitExit(), 0);
  }
  // Read only after the engine has exited inside the block above.
  const std::string log = dir.read("engine.log");
  // date is the start of the second line and body the start of the third; the first line is fixed
  // text.
  const size_t date = log.find('\n') + 1, body = log.find('\n', date) + 1;
  EXPECT_EQ(log.substr(0, date), "[Event \"Computer chess game\"]\n");
  const std::string dateLine = log.substr(date, body - date);  // [Date "YYYY.MM.DD"]
  // 20 characters in all: the 7 of the opening text, 4 digits, a dot, 2 digits, a dot, 2 digits,
  // and the closing quote, bracket and newline: 7+4+1+2+1+2+3 = 20.
  EXPECT_TRUE(dateLine.size() == 20 && dateLine.rfind("[Date \"", 0) == 0 && isNumber(dateLine.substr(7, 4)) &&
              dateLine[11] == '.' && isNumber(dateLine.substr(12, 2)) && dateLine[14] == '.' &&
              isNumber(dateLine.substr(15, 2)) && dateLine.substr(17) == "\"]\n")
      << dateLine;
  // One line per move, with its notation and a braced field. The first Ra8 carries the search's
  // text, and the repeated Ra8 after undo has an empty field. The refused e7e5 and the setboard
  // leave no line, the move number starts again at 1 after setboard, and the result text is
  // upper-cased.
  EXPECT_EQ(log.substr(body),
            "1.   e4 ({})\n"
            "1... e5 ({})\n"
            "1.   Ra8 ({+MAT1 a1a8 })\n"
            "1.   Ra8 ({})\n"
            "1-0 {WHITE MATES}\n");
}

TEST(StartUpRun, AnalysisOfAPositionFile) {
  ScratchDir dir("analysis");
  dir.write("mate.pos", "b\nrg1\nta1\nn\nrg8\npf7\npg7\nph7\n");
  // The option names a position file relative to the scratch directory passed as the first
  // argument. With it, the engine analyses and ends on its own, without quit.
  EngineProcess engine(dir.path.string(), "tarvelo", {"-pmate.pos"});
  const std::vector<std::string> lines = engine.readToEnd();
  EXPECT_EQ(engine.waitExit(), 0);
  ASSERT_FALSE(lines.empty());
  // The last thinking line: depth 1, mate in one (32699 / 4), time, nodes, the mating move.
  const std::vector<std::string> last = words(lines.back());
  // The line ends in a blank after the move, hence the check of its last character.
  EXPECT_TRUE(last.size() == 5 && last[0] == "1" && last[1] == "8174" && isNumber(last[2]) && isNumber(last[3]) &&
              last[4] == "a1a8" && lines.back().back() == ' ')
      << lines.back();
  for (const std::string& line : lines) EXPECT_EQ(line.find(ENGINE_NAME), std::string::npos);  // no banner
}

TEST(StartUpRun, FailuresAndWarnings) {
  ScratchDir dir("options");
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> firstLines;
    int status;
  };
  // A missing position or game file ends the program with status 1. A bad time option only prints
  // a warning, and the engine keeps running until quit.
  const std::vector<Case> cases = {
      {{"-pmissing.pos"}, {"fichier??"}, 1},
      {{"-fmissing.txt"}, {"fichier??"}, 1},
      {{"-t"}, {"temps??"}, 0},
      {{"-t0", "-h20"}, {"temps??"}, 0},
  };
  for (const Case& c : cases) {
    EngineProcess engine(dir.path.string(), "tarvelo", c.options);
    // Ends the engines that keep running after a warning.
    engine.send("quit");
    std::vector<std::string> lines = engine.readToEnd();
    EXPECT_EQ(engine.waitExit(), c.status) << c.options[0];
    // Only the first lines are compared; more output after them is ignored, and fewer lines fail
    // the comparison.
    lines.resize(std::min(lines.size(), c.firstLines.size()));
    EXPECT_EQ(lines, c.firstLines) << c.options[0];
  }
}

}  // namespace
}  // namespace tarvelo
