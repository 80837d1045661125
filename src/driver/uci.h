// The engine's second protocol, UCI: chosen when the first command is "uci", it then serves the
// whole run. The interface sends the position before every search; the engine answers each
// "go" with "bestmove". Searches run on their own thread, as in xboard mode, with the same
// search, book, time budget and tables.
#pragma once

#include <atomic>
#include <condition_variable>
#include <istream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/game.h"
#include "driver/config.h"
#include "driver/xboard_driver.h"
#include "driver/uci_options.h"
#include "search/pv.h"

namespace tarvelo {

// True for the line that switches the engine to UCI.
bool isUciCommand(std::string_view line);

class UciDriver {
 public:
  // Puts standard output into UCI mode for the engine's lifetime.
  UciDriver(Engine& engine, Game& game, EngineConfig& config, SearchBackend backend);
  ~UciDriver();
  UciDriver(const UciDriver&) = delete;
  UciDriver& operator=(const UciDriver&) = delete;

  // Reads and handles lines until "quit" or the end of the input.
  void run(std::istream& in);
  // Handles one line; false after "quit".
  bool handleLine(std::string_view line);
  // Ends a running search; its "bestmove" is still written.
  void stopSearch();
  bool isSearching() const { return searching.load(std::memory_order_acquire); }

  std::string engineName;
  UciOptions options;
  // What start-up has to tell; said as "info string" lines after the first "uciok".
  std::vector<std::string> startupNotes;

 private:
  void identify();
  void newGame();
  void setPosition(const std::vector<std::string_view>& words);
  void playMoves(const std::vector<std::string>& moves, size_t from);
  void go(const std::vector<std::string_view>& words);
  void ponderHit();
  void setOption(std::string_view text);
  void releaseResult();

  // The search thread.
  void searchMain();
  // "bestmove <move> [ponder <move>]" for the search's result.
  std::string bestMoveText(ScoredMove result) const;

  Engine& engine;
  Game& game;
  SearchBackend backend;

  // The position as the interface last gave it: the position text ("" for the start position)
  // and the moves that could be played from it.
  std::string startText;
  std::vector<std::string> playedMoves;

  std::thread thread;
  std::atomic<bool> searching{false};
  SearchLimits limits;  // of the search running now
  bool infiniteSearch = false, ponderSearch = false;  // of the search running now
  // After "go infinite" and "go ponder" the result waits for "stop" or "ponderhit".
  std::mutex resultMutex;
  std::condition_variable resultReleased;
  bool holdResult = false;
  // Posting and the thinking lines' output as they were before UCI mode, put back at the end.
  int postWas;
  ThinkingOutput thinkingOutputWas;
};

}  // namespace tarvelo
