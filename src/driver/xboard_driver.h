// The xboard protocol's driver: the command loop that reads the interface's lines, and the
// thinking thread that searches, plays and announces the engine's moves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <istream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "board/game.h"
#include "driver/game_log.h"
#include "search/time_budget.h"
#include "search/limits.h"
#include "search/search_engine.h"

namespace tarvelo {

// What the driver asks of the search and the book. The engine uses the real ones; tests may put
// scripted searches in their place.
struct SearchBackend {
  std::function<ScoredMove(Game&, const SearchLimits&)> think;
  std::function<Move(Game&, const SearchLimits&)> ponder;
  std::function<std::string()> summary;  // the log comment of the engine's move
  std::function<void()> status;          // the "." status line
  // Learning from a finished game: outcome 2 won, 1 drawn, 0 lost. May be empty.
  std::function<void(Game&, int outcome, Color engineSide)> learn;
  // Called by the thinking thread once its move is out, before it ponders or ends. May be empty;
  // tests hold the thread there.
  std::function<void()> moved;
};
// The real search and book of `engine`.
SearchBackend defaultSearchBackend(Engine& engine);

// Result code of a resignation, beside the codes of Game::playMove.
constexpr int RESIGNS = 10;

// The announcement of a play result: illegal-move texts, game ends, "resign"; empty for the rest.
// `sideToMove` is the side to move after the move.
std::string gameEndText(int code, std::string_view moveText, Color sideToMove);

// Outcome of a "RESULT" text for learning: 2 the engine won, 1 draw, 0 lost, -1 not a finished
// game (such as "*"), which teaches nothing.
int resultOutcome(std::string_view result, Color engineSide);

void sleepMs(int milliseconds);

// Hands the lines of `in` to `handle` one by one: true once `handle` returns false (the command
// to quit), false at the end of the input. A read error before the end is cleared.
bool readCommands(std::istream& in, const std::function<bool(const std::string&)>& handle);

// The xboard protocol's engine: it plays `game` with the search `backend`, keeping the search
// `engine`'s state in step with the game.
class XboardDriver {
 public:
  XboardDriver(Engine& engine, Game& game, GameLog& log, SearchBackend backend);
  ~XboardDriver();
  XboardDriver(const XboardDriver&) = delete;
  XboardDriver& operator=(const XboardDriver&) = delete;

  // Reads and handles lines until "QUIT" or the end of the input.
  void run(std::istream& in);
  // Handles one line as read from the input; false after "QUIT". `in` serves the edit mode.
  bool handleLine(const std::string& raw, std::istream& in);
  // Stops a running search or ponder search and waits for the thread to end.
  void stopThinking();
  bool isThinking() const { return thinking.load(std::memory_order_acquire) != 0; }

  std::string engineName;
  TimeControl timeControl;
  // "st": the seconds of every search until "level" or "new" (0 = none, the clock decides).
  double fixedMoveSeconds = 0;
  // "sd": the deepest iteration until "new".
  int depthLimit = NO_DEPTH_LIMIT;
  bool forceMode = false;
  Color engineSide = BLACK;

  std::atomic<int> analyzeMode{0};
  std::atomic<int> ponderEnabled{0};

 private:
  enum class Next { DONE, GO, QUIT };
  Next dispatch(const std::string& line, const std::string& raw, std::istream& in);
  Next playOpponentMove(const std::string& line);
  void setMoveTime(std::string_view text, const std::string& line);
  void setDepthLimit(std::string_view text, const std::string& line);
  // The limits of the search "GO" starts now.
  SearchLimits searchLimits() const;
  void setBoard(std::string_view text);
  void loadPosition(const std::string& raw, size_t prefix);
  void loadGame(const std::string& raw, size_t prefix);
  void takeResult(const std::string& line);
  void newGame();
  void startThinking();
  void flushPendingPong();

  // The thinking thread.
  void thinkMain(bool mayPonder);
  void playEngineMove(ScoredMove result);
  int resignationCheck(int score);

  Engine& engine;
  Game& game;
  GameLog& log;
  SearchBackend backend;
  std::thread thread;
  std::atomic<int> thinking{0};
  std::atomic<int> stopRequested{0};
  // Wakes the loop waiting for the thread's end and the thread pausing before it ponders.
  std::mutex handshake;
  std::condition_variable handshakeChanged;
  // Raised by the thread once it has played its move: from then on it only ponders or ends, and
  // a "GO" stops it and starts the next search instead of being ignored.
  std::atomic<bool> movePlayed{false};
  SearchLimits limits;  // of the search running now
  std::string pendingPong;
  // The resignation rule's count of hopeless scores in a row and the score before, for one game.
  int resignCount = 0, lastScore = 0;
};

}  // namespace tarvelo
