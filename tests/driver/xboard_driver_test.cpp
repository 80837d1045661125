// The command loop and the thinking thread in-process, with scripted searches in place of the
// real one, so that every reply and every thread hand-over can be checked exactly.
#include "driver/xboard_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include <unistd.h>

#include "board/notation.h"
#include "board/setup.h"
#include "driver/captured_output.h"
#include "driver/output.h"
#include "driver/quiet_walk.h"
#include "search/search_control.h"

namespace tarvelo {
namespace {

using namespace std::chrono_literals;


class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    dir = std::filesystem::temp_directory_path() / ("tarvelo-engine-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    log.open((dir / "game").string());
    selectEnglishLetters();
    game.buildStartMoves();
    backend.think = [this](Game& g, const SearchLimits& limits) -> ScoredMove {
      {
        // Record the limits under the mutex, because the thinking thread writes them while
        // SearchLimitsOfTheDialogue reads them from the test thread.
        std::lock_guard lock(limitsMutex);
        seenLimits = limits;
      }
      // Counted on every call, including analysis restarts, so tests can check the number of
      // searches exactly.
      ++searches;
      // With blockingThink set, the search lasts until the driver raises the stop flag, as "?",
      // "exit" or end of input do.
      if (blockingThink) waitForStop();
      // A scripted result takes precedence; otherwise the first root move is returned with
      // nextScore, so a test only has to set nextScore to steer resignation or book handling.
      if (scriptedMove) return *scriptedMove;
      return withScore(moveOf(g.rootMoves[0]), nextScore);
    };
    // The ponder search never returns a move of its own (0). It only marks that it began and then
    // waits until the opponent's move or a command stops it.
    backend.ponder = [this](Game&, const SearchLimits&) -> Move {
      ponderStarted = true;
      waitForStop();
      return 0;
    };
    // The summary text is what the game log puts in parentheses after the engine's move, as
    // GameLog checks.
    backend.summary = [this] { return summary; };
    backend.status = [this] { ++statusCalls; };
    // Records each (outcome, side) pair that the driver passes on to learning, in call order.
    backend.learn = [this](Game&, int outcome, Color side) { learned.push_back({outcome, side}); };
  }
  // The driver is destroyed first, so its thinking thread is gone before the log it writes to is
  // closed and the directory removed.
  ~EngineTest() override {
    engine.reset();
    log.close();
    std::filesystem::remove_all(dir);
  }
  // Backend callbacks must be set before this call, as GoRightAfterTheMoveIsNeverLost does with
  // backend.moved.
  XboardDriver& start() {
    engine = std::make_unique<XboardDriver>(search, game, log, backend);
    engine->engineName = "Tarvelo 1.00";
    return *engine;
  }
  // An ASSERT failure inside this helper only leaves the helper. handleLine returns false only for
  // "quit", so only lines that keep the loop running may be sent here.
  void send(std::initializer_list<const char*> lines) {
    for (const char* line : lines) ASSERT_TRUE(engine->handleLine(line, input));
  }
  std::string logText() {
    // Flush first so lines still buffered in the GameLog appear in the file read below.
    log.flush();
    std::ifstream in(dir / "game.log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A search that waits for the stop flag, as an unlimited search or a ponder search does.
  void waitForStop() {
    while (!search.control.stopRequested()) std::this_thread::sleep_for(1ms);
  }
  // Polls for up to 500 × 2 ms, about one second, before asserting that the thinking thread has
  // finished.
  void waitIdle() {
    for (int i = 0; i < 500 && engine->isThinking(); ++i) std::this_thread::sleep_for(2ms);
    ASSERT_FALSE(engine->isThinking());
  }

  std::filesystem::path dir;
  Engine search;  // its table stays unallocated: the scripted backend does not search
  Game game;
  GameLog log;
  SearchBackend backend;
  std::unique_ptr<XboardDriver> engine;
  CapturedOutput out;
  std::istringstream input;
  // Atomic because the scripted callbacks on the thinking thread update these counters and flags
  // while the test thread reads them.
  std::atomic<int> searches{0}, statusCalls{0};
  std::atomic<bool> blockingThink{false}, ponderStarted{false};
  // Set only between searches, before the command that starts one.
  std::optional<ScoredMove> scriptedMove;
  std::mutex limitsMutex;
  SearchLimits seenLimits;  // of the last search
  int nextScore = 0;
  std::string summary;
  std::vector<std::pair<int, Color>> learned;
};

TEST(GameEnd, Texts) {
  struct Case {
    int code;
    Color sideToMove;
    const char* text;
  };
  const Case cases[] = {
      {PLAY_REJECTED, WHITE, "Illegal move (error): E2E4"},
      {PLAY_NOT_FOUND, WHITE, "Illegal move: E2E4"},
      {PLAY_OK, WHITE, ""},
      {PLAY_NEEDS_PROMOTION, BLACK, "Illegal move (promote?): E2E4"},
      {PLAY_MATE, BLACK, "1-0 {White mates}"},
      {PLAY_MATE, WHITE, "0-1 {Black mates}"},
      {PLAY_STALEMATE, WHITE, "1/2-1/2 {Stalemate}"},
      {PLAY_REPETITION, BLACK, "1/2-1/2 {Triple repetition}"},
      {PLAY_FIFTY_MOVES, WHITE, "1/2-1/2 {50 moves rule}"},
      {PLAY_DEAD_DRAW, WHITE, "1/2-1/2 {Insufficient material}"},
      {RESIGNS, WHITE, "resign"},
      {7, WHITE, ""},
      {9, WHITE, ""},
  };
  // The mate texts name the winner as the side not to move. With BLACK to move, PLAY_MATE reads
  // "1-0 {White mates}". Codes without a text give an empty string.
  for (const Case& c : cases) EXPECT_EQ(gameEndText(c.code, "E2E4", c.sideToMove), c.text) << c.code;
}

TEST(GameEnd, ResultOutcome) {
  struct Case {
    const char* result;
    Color engineSide;
    int outcome;
  };
  const Case cases[] = {
      {"1/2-1/2 {DRAW}", WHITE, 1}, {"1-0 {X}", WHITE, 2}, {"1-0", BLACK, 0},  {"0-1 {Y}", BLACK, 2}, {"0-1", WHITE, 0},
      {"* {?}", WHITE, -1},         {"", BLACK, -1},       {"1/2", WHITE, -1},
  };
  // The outcome is from the engine's side: 2 won, 0 lost, 1 drawn, -1 for "*", an empty result or
  // a malformed "1/2".
  for (const Case& c : cases) EXPECT_EQ(resultOutcome(c.result, c.engineSide), c.outcome) << c.result;
}

// Each outcome of loading a position file has its own reply, or none.
TEST_F(EngineTest, PositionFileReplies) {
  // The cases run in order on one driver. The first loads a valid position, and the later ones
  // must leave it untouched.
  start();
  const struct {
    const char* content;  // nullptr: no such file
    std::vector<std::string> reply;
  } cases[] = {
      {"re1\nn\nre8\n", {}},
      {"re1\n", {"Erreur"}},  // no Black king
      {nullptr, {"Quel Fichier?!"}},
  };
  for (const auto& c : cases) {
    const std::filesystem::path file = dir / "position.txt";
    // Removed on each pass so the nullptr case really finds no file.
    std::filesystem::remove(file);
    if (c.content) std::ofstream(file) << c.content;
    send({("position " + file.string()).c_str()});
    EXPECT_EQ(out.take(), c.reply) << (c.content ? c.content : "missing file");
  }
  // The rejected and the missing file left the loaded position in place.
  EXPECT_EQ(boardDiagram(game), "....R...\n........\n........\n........\n........\n........\n........\n....r...\n");
}

TEST_F(EngineTest, RepliesWithoutSearching) {
  // All cases share one driver, so state carries across them. The "level" and "time"/"otim" values
  // from one case are checked after the loop.
  start();
  struct Case {
    std::vector<const char*> input;
    std::vector<std::string> reply;
  };
  // Command words match regardless of case, and an unknown command is echoed in upper case.
  // "postx" is not taken as "post", and a trailing "\r" is not stripped.
  const std::vector<Case> cases = {
      {{"xboard", "protover 2"}, {"feature myname=\"Tarvelo 1.00\" name=1 ping=1 analyze=1 setboard=1 done=1"}},
      {{"accepted done", "reset", "white", "black", "post", "nopost", "hard", "easy", "name someone"}, {}},
      {{"ping 7"}, {"pong 7"}},
      {{"PiNg"}, {"pong"}},
      {{"foo"}, {"Error (unknown command): FOO"}},
      {{"postx"}, {"Error (unknown command): POSTX"}},
      {{"new\r"}, {"Error (unknown command): NEW\r"}},
      {{"level 40"}, {"Error (command not legal)"}},
      {{"level 40 5 0", "time 30000", "otim 29000"}, {}},
      {{"new", "undo"}, {"Error (command not legal now): undo"}},
      {{"new", "remove"}, {"Error (command not legal now): remove"}},
      {{"new", "force", "e2e5"}, {"Illegal move: E2E5"}},
      {{"new", "force", "e2e4", "e7e5", "d1h5", "f7f6"}, {"Illegal move: F7F6"}},  // pinned
      {{"new", "force", "e2e4", "f7f6", "d1h5", "b8c6"}, {"Illegal move: B8C6"}},  // in check
      {{"setboard 7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8"}, {"Illegal move (promote?): E7E8"}},
      {{"setboard 8/8/8/8/8/8/8/8 w - - 0 1"}, {"tellusererror Illegal position"}},
      {{"setboard rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR"}, {}},
      {{"setboard 4k3/8/8/8/8/8/8/4K2r b - - 0 1"},
       {"tellusererror Illegal position"}},  // White in check, Black to move
      {{"position /nonexistent/file"}, {"Quel Fichier?!"}},
      {{"new", "print"}, {"TCFDRFCT\nPPPPPPPP\n........\n........\n........\n........\npppppppp\ntcfdrfct"}},
  };
  for (const Case& c : cases) {
    for (const char* line : c.input) ASSERT_TRUE(engine->handleLine(line, input)) << line;
    EXPECT_EQ(out.take(), c.reply) << c.input.back();
  }
  EXPECT_EQ(searches, 0);
  // "time 30000" and "otim 29000" are stored divided by ten: 3000 and 2900.
  EXPECT_EQ(engine->timeControl.movesPerControl, 40);
  EXPECT_EQ(engine->timeControl.ownClock, 3000);
  EXPECT_EQ(engine->timeControl.opponentClock, 2900);
  // "quit" is the only line for which handleLine returns false, which ends the command loop.
  EXPECT_FALSE(engine->handleLine("quit", input));
}

TEST_F(EngineTest, GameEndsAfterTheOpponentsMove) {
  start();
  struct Case {
    const char* setup;
    std::vector<const char*> moves;
    std::string announcement;
  };
  const std::vector<Case> cases = {
      {nullptr, {"f2f3", "e7e5", "g2g4", "d8h4"}, "0-1 {Black mates}"},
      {"setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", {"a1a8"}, "1-0 {White mates}"},
      {"setboard 7k/8/6K1/5Q2/8/8/8/8 w - - 0 1", {"f5f7"}, "1/2-1/2 {Stalemate}"},
      {"setboard 8/8/8/8/k7/8/1p6/2K5 w - - 0 1", {"c1b2"}, "1/2-1/2 {Insufficient material}"},
      {nullptr,
       {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3"},
       "1/2-1/2 {Triple repetition}"},
  };
  for (const Case& c : cases) {
    // Each case starts with "new" and "force", so the engine never answers. The announcement must
    // be the only line, which means no earlier ply announced anything.
    send({"new", "force"});
    if (c.setup) send({c.setup});
    for (const char* move : c.moves) send({move});
    EXPECT_EQ(out.take(), std::vector<std::string>{c.announcement}) << c.announcement;
  }
  EXPECT_EQ(searches, 0);
}

TEST_F(EngineTest, FiftyMoveRuleAfterTheOpponentsMove) {
  start();
  send({"force", "setboard 8/8/3k4/8/8/8/8/R2K4 w - - 0 1"});
  // The walk accepts every candidate and must yield exactly 100 plies. The draw announcement must
  // come once, over the whole walk.
  const std::vector<std::string> moves = quietWalk(game, 100, [](const Game&) { return true; });
  ASSERT_EQ(moves.size(), 100u);
  for (const std::string& m : moves) ASSERT_TRUE(engine->handleLine(m, input));
  EXPECT_EQ(out.take(), std::vector<std::string>{"1/2-1/2 {50 moves rule}"});
}

TEST_F(EngineTest, TheEngineMovesAndAnnouncesTheGameEnd) {
  start();
  send({"new", "go"});
  // The move is taken from the history at index 0, so the printed move and the played move are
  // checked to be the same.
  const std::vector<std::string> first = out.wait(1);
  waitIdle();
  EXPECT_EQ(first, std::vector<std::string>{"move " + formatCoordinateMove(uint16_t(game.historyAt(0).move))});
  // halfMoveIndex is the index of the last ply played: 0 after one move, -1 before any.
  EXPECT_EQ(game.halfMoveIndex, 0);
  EXPECT_EQ(engine->engineSide, WHITE);

  send({"force", "setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"});
  // The scripted move mates at once, so the move and the result are printed together.
  scriptedMove = withScore(parseCoordinateMove("a1a8", WHITE), 32699);
  send({"go"});
  EXPECT_EQ(out.wait(2), (std::vector<std::string>{"move a1a8", "1-0 {White mates}"}));
  waitIdle();
  send({"go"});  // the game is over: nothing starts
  EXPECT_FALSE(engine->isThinking());
  // Two searches only: the "go" after the mate starts none.
  EXPECT_EQ(searches, 2);
}

TEST_F(EngineTest, AfterTheOpponentsMoveTheEngineAnswersUnlessForced) {
  start();
  send({"new", "e2e4"});
  // Without "force", the opponent's move makes the engine answer with one line of its own.
  EXPECT_EQ(out.wait(1).size(), 1u);
  waitIdle();
  EXPECT_EQ(game.halfMoveIndex, 1);
  send({"force", "d2d4"});
  waitIdle();
  EXPECT_EQ(out.take(), std::vector<std::string>{});
  EXPECT_EQ(game.halfMoveIndex, 2);
  // Any line starting with GO acts as "go", unlike "post" or "ping", which must match whole.
  send({"goxyz"});  // any line starting with GO
  EXPECT_EQ(out.wait(1).size(), 1u);
  waitIdle();
  EXPECT_EQ(searches, 2);
}

TEST_F(EngineTest, NoMoveIsPlayedWithoutAUsableResult) {
  start();
  // None of these three scripted results leads to a move or any output, and the game stays at its
  // start (halfMoveIndex -1).
  for (ScoredMove result : {ScoredMove(0), ScoredMove(0xFFFFFFFF), ScoredMove(0x8000 | 0x070C)}) {
    scriptedMove = result;
    send({"new", "go"});
    waitIdle();
    EXPECT_EQ(out.take(), std::vector<std::string>{});
    EXPECT_EQ(game.halfMoveIndex, -1);
  }
}

TEST_F(EngineTest, ResignsAfterThreeHopelessScores) {
  start();
  send({"new", "force", "e2e4", "e7e5"});
  nextScore = -4001;
  // The engine plays White with -4001 twice, and the opponent answers each time under "force".
  for (const char* reply : {"a7a6", "b7b6"}) {
    send({"go"});
    EXPECT_EQ(out.wait(1).size(), 1u);
    waitIdle();
    send({"force", reply});
  }
  send({"go"});
  // The third hopeless score in a row prints "resign" instead of the move.
  EXPECT_EQ(out.wait(1), std::vector<std::string>{"resign"});
  waitIdle();
  // Plies 0–6: e4, e5, then the engine's three moves interleaved with a6 and b6, so the engine's
  // last move sits at index 6.
  EXPECT_EQ(game.halfMoveIndex, 6);  // the move is still played
}

TEST_F(EngineTest, ResignationCounters) {
  start();
  struct Case {
    std::vector<int> scores;
    bool resigns;
  };
  const std::vector<Case> cases = {
      {{-4001, -4001, 0, -4001, -4001}, false},  // a better score clears the count
      {{-4001, 32761, 1, -4001, -4001}, true},   // no result and book moves do not count
      {{-32690, -32691, -32692, -32693, -32694, -32695}, false},
      {{-32690, -32691, -32692, -32693, -32694, -32695, -32696}, true},  // the mate keeps coming closer
      {{-32690, -32691, -32692, -32692, -32693, -32694, -32695, -32696}, false},
  };
  for (const Case& c : cases) {
    // Each case restarts with "new" and "force", and every "go" has the engine play the side to
    // move.
    send({"new", "force"});
    bool resigned = false;
    for (int score : c.scores) {
      nextScore = score;
      send({"go"});
      const std::vector<std::string> lines = out.wait(1);
      waitIdle();
      // Only the first line of each search is inspected. A resignation replaces the "move" line.
      resigned = !lines.empty() && lines[0] == "resign";
      if (resigned) break;
      send({"force"});
    }
    EXPECT_EQ(resigned, c.resigns) << c.scores.size();
  }
}

TEST_F(EngineTest, BookMovesAreAnnouncedAfterAPause) {
  start();
  // A score of 1 is what the driver treats as a book move, which it delays before printing.
  nextScore = 1;
  const auto begin = std::chrono::steady_clock::now();
  send({"new", "go"});
  EXPECT_EQ(out.wait(1).size(), 1u);
  // The pause is at least 300 ms measured from sending "go".
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms);
  waitIdle();
}

TEST_F(EngineTest, GameLog) {
  start();
  summary = "+0.25 g1f3 b8c6 ";
  scriptedMove = withScore(parseCoordinateMove("g1f3", WHITE), 100);
  send({"new", "force", "e2e4", "e7e5", "go"});
  EXPECT_EQ(out.wait(1), std::vector<std::string>{"move g1f3"});
  waitIdle();
  // Under "force", b8c6 is logged as the opponent's move. e2e5 is rejected because the pawn has
  // already left e2, and it writes nothing to the log.
  send({"force", "b8c6", "e2e5"});  // the rejected move leaves no line
  send({"result 1-0 {White wins}"});
  const std::string text = logText();
  const size_t date = text.find("[Date \"");
  ASSERT_NE(date, std::string::npos);
  EXPECT_EQ(text.substr(0, date), "[Event \"Computer chess game\"]\n");
  const size_t body = text.find('\n', date) + 1;
  // The date varies from run to run, so only the length of its line is checked, against a sample
  // of the same form.
  EXPECT_EQ(body - date, std::string("[Date \"2024.01.31\"]\n").size());
  // Moves are in algebraic notation. Each is followed by the backend summary in parentheses for
  // the engine's move, or by empty braces for the opponent's. The result line is written in upper
  // case.
  EXPECT_EQ(text.substr(body),
            "1.   e4 ({})\n1... e5 ({})\n2.   Nf3 ({+0.25 g1f3 b8c6 })\n2... Nc6 ({})\n1-0 {WHITE WINS}\n");
}

TEST_F(EngineTest, ResultsAreLearnedOnlyWhenDecided) {
  start();
  // After "white" the engine plays Black, so "1-0" is a loss (0, BLACK). After "black" it plays
  // White, giving (2, WHITE) and a draw (1, WHITE). "*" and a bare "result" teach nothing.
  send({"new", "white", "result 1-0 {x}", "black", "result 1-0", "result 1/2-1/2 {Draw}", "result * {?}", "result"});
  EXPECT_EQ(learned, (std::vector<std::pair<int, Color>>{{0, BLACK}, {2, WHITE}, {1, WHITE}}));
  // Every result given, including the undecided "*", is logged in upper case.
  EXPECT_NE(logText().find("1-0 {X}\n1-0\n1/2-1/2 {DRAW}\n* {?}\n"), std::string::npos);
}

TEST_F(EngineTest, OpponentNamesThatSetTheDrawScore) {
  start();
  search.setDrawScore(0);
  // A name that matches none of the driver's known opponents leaves the draw score at 0.
  send({"name Someone"});
  EXPECT_EQ(search.drawScore.load(), 0);
  send({"name Yace 1.0"});
  EXPECT_EQ(search.drawScore.load(), 100);
  search.setDrawScore(0);
  // Matching is by prefix without a separating space, as "namexcrafty" shows.
  send({"namexcrafty"});
  EXPECT_EQ(search.drawScore.load(), 100);
  search.setDrawScore(0);
}

TEST_F(EngineTest, PingWhileThinkingAndStopWithQuestionMark) {
  start();
  blockingThink = true;
  // The ping is answered by the command loop while the thinking thread is still blocked in its
  // search.
  send({"new", "go", "ping 3"});
  EXPECT_EQ(out.wait(1), std::vector<std::string>{"pong 3"});
  EXPECT_TRUE(engine->isThinking());
  send({"go"});  // already thinking: nothing more starts
  // "?" stops the search and returns only once the thread has finished, so the move is already
  // printed when the next line checks for it.
  send({"?"});
  EXPECT_FALSE(engine->isThinking());
  EXPECT_EQ(out.take().size(), 1u);  // the move found so far
  EXPECT_EQ(searches, 1);
}

TEST_F(EngineTest, PonderingEndsWithTheOpponentsMove) {
  start();
  // "hard" makes the thread ponder after its move instead of ending.
  send({"new", "hard", "go"});
  EXPECT_EQ(out.wait(1).size(), 1u);
  for (int i = 0; i < 500 && !ponderStarted; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_TRUE(ponderStarted);
  send({"ping 9"});
  EXPECT_EQ(out.wait(1), std::vector<std::string>{"pong 9"});
  const Color engineColour = game.sideToMove == BLACK ? WHITE : BLACK;
  ASSERT_EQ(engineColour, WHITE);
  // The opponent replies: the ponder search stops without a move of its own, the engine answers.
  std::string reply;
  // rootMoves now holds Black's candidates, ended by a zero entry. The first usable one becomes
  // the opponent's reply.
  for (const ScoredMove* w = game.rootMoves; *w; ++w)
    if (isUsable(*w)) {
      reply = formatCoordinateMove(*w);
      break;
    }
  ponderStarted = false;
  send({reply.c_str()});
  const std::vector<std::string> lines = out.wait(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("move ", 0), 0u);
  send({"easy", "force"});
  EXPECT_FALSE(engine->isThinking());
  EXPECT_EQ(out.take(), std::vector<std::string>{});
  // Plies 0–2: the engine's move, the reply, and the engine's answer.
  EXPECT_EQ(game.halfMoveIndex, 2);
}

TEST_F(EngineTest, AnalysisPrintsNoMove) {
  start();
  blockingThink = true;
  // The "." line is answered through the status callback and prints nothing.
  send({"new", "analyze", "."});
  EXPECT_TRUE(engine->isThinking());
  EXPECT_EQ(statusCalls, 1);
  // In analysis the move is played, and the analysis search starts again on the new position.
  send({"e2e4"});  // played, and the analysis restarts
  EXPECT_TRUE(engine->isThinking());
  send({"undo"});
  EXPECT_TRUE(engine->isThinking());
  send({"new"});
  EXPECT_TRUE(engine->isThinking());
  send({"exit"});
  EXPECT_FALSE(engine->isThinking());
  EXPECT_EQ(out.take(), std::vector<std::string>{});
  // Four searches: the first, then one each after e2e4, "undo" and "new". No move is ever printed.
  EXPECT_EQ(searches, 4);
  EXPECT_EQ(game.halfMoveIndex, -1);
}

// A "go" sent as soon as the engine's move is read finds the thread still finishing: held
// after its move, or pondering. It must start the next search, not vanish.
TEST_F(EngineTest, GoRightAfterTheMoveIsNeverLost) {
  // Runs twice on a fresh driver each time: once held in backend.moved after the move, once
  // pondering after "hard".
  for (const bool pondering : {false, true}) {
    SCOPED_TRACE(pondering ? "pondering" : "not pondering");
    // The moved hook blocks until stop, keeping the thread alive after it has printed its move.
    backend.moved = pondering ? std::function<void()>() : std::function<void()>([this] { waitForStop(); });
    start();
    searches = 0;
    ponderStarted = false;
    send({"new", pondering ? "hard" : "easy", "force", "go"});
    ASSERT_EQ(out.wait(1).size(), 1u);
    if (pondering)
      for (int i = 0; i < 500 && !ponderStarted; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(engine->isThinking());  // held after the move, or pondering: not yet ended
    send({"go"});
    const std::vector<std::string> second = out.wait(1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].rfind("move ", 0), 0u);
    EXPECT_EQ(searches, 2);
    // Under "force" the engine plays both moves, at plies 0 and 1.
    EXPECT_EQ(game.halfMoveIndex, 1);
    send({"force"});
    // The driver is dropped at the end of each round because start() builds a new one in the next.
    engine.reset();
  }
}

// "st" fixes the time of every search until "level" or "new", "sd" the depth until "new";
// analysis ignores "st" and never consults the book.
TEST_F(EngineTest, SearchLimitsOfTheDialogue) {
  start();
  struct Case {
    std::vector<const char*> lines;  // ending with the command that searches
    int64_t softMs, hardMs;
    int maxDepth;
    bool book, analysis;
  };
  // Unlimited search time in both soft and hard limits, as analysis uses.
  const int64_t U = UNLIMITED_MS;
  const std::vector<Case> cases = {
      {{"new", "level 40 5 0", "time 30000", "go"}, 7400, 11100, 999, true, false},
      {{"new", "st 5", "go"}, 5000, 5000, 999, true, false},
      {{"new", "st 0.5", "sd 4", "go"}, 500, 500, 4, true, false},
      {{"force", "go"}, 500, 500, 4, true, false},  // both last until "new"...
      {{"force", "level 0 1 0", "go"}, 7500, 11200, 4, true, false},  // ... and "level" ends "st"
      {{"new", "sd 3", "analyze"}, U, U, 3, false, true},
      {{"exit", "new", "st 2", "analyze"}, U, U, 999, false, true},
      {{"exit", "new", "go"}, 7500, 11200, 999, true, false},
  };
  for (const Case& c : cases) {
    for (const char* line : c.lines) send({line});
    const std::string last = c.lines.back();
    waitIdle();
    // "exit" leaves analysis mode so the next case starts with no analysis running.
    if (last == "analyze") send({"exit"});
    SearchLimits seen;
    {
      std::lock_guard lock(limitsMutex);
      seen = seenLimits;
    }
    // The failure message names the line before the searching command, which is the setting under
    // test.
    EXPECT_EQ(seen.softMs, c.softMs) << c.lines[c.lines.size() - 2];
    EXPECT_EQ(seen.hardMs, c.hardMs) << c.lines[c.lines.size() - 2];
    EXPECT_EQ(seen.maxDepth, c.maxDepth) << c.lines[c.lines.size() - 2];
    EXPECT_EQ(seen.consultBook, c.book) << last;
    EXPECT_EQ(seen.analysis, c.analysis) << last;
    // Drain the moves printed by this case so the error checks below see only their own reply.
    out.take();
  }
  // Zero, negative and non-numeric arguments to "st" and "sd" are each refused and echoed in upper
  // case.
  for (const char* bad : {"st 0", "st -1", "st x", "sd 0", "sd -2", "sd x"}) {
    send({bad});
    std::string upper = bad;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(out.take(), std::vector<std::string>{"Error (bad argument): " + upper}) << bad;
  }
}

TEST_F(EngineTest, EndOfInputWhileThinking) {
  start();
  blockingThink = true;
  std::istringstream script("new\nhard\ngo\nping 1\n");
  // run reads lines to the end of the stream and returns only after stopping the blocked search.
  engine->run(script);
  EXPECT_FALSE(engine->isThinking());
  const std::vector<std::string> lines = out.take();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "pong 1");
  // The pong comes first, while the search is still blocked. The move found so far follows once
  // end of input stops it.
  EXPECT_EQ(lines[1].rfind("move ", 0), 0u);
  EXPECT_FALSE(ponderStarted);  // a stop request keeps the thread from pondering
}

TEST_F(EngineTest, RapidCommandSequences) {
  start();
  // Fed in five rounds with no waiting, so commands arrive while earlier searches, ponders and
  // analyses are still starting or stopping.
  const char* commands[] = {"go",     "?",       "force", "new",    "setboard 4k3/8/8/8/8/8/8/4K2R w K - 0 1",
                            "ping 1", "hard",    "go",    "e7e8",   "easy",
                            "undo",   "analyze", "exit",  "remove", "new",
                            "go"};
  for (int round = 0; round < 5; ++round)
    for (const char* c : commands) ASSERT_TRUE(engine->handleLine(c, input));
  ASSERT_FALSE(engine->handleLine("quit", input));
  // Whatever was running when "quit" arrived has ended by the time handleLine returns false.
  EXPECT_FALSE(engine->isThinking());
}

}  // namespace
}  // namespace tarvelo
