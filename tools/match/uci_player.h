// A UCI engine playing in a match: started (again, after it ended) with its options, told of each
// new game, asked for a move and timed from "go" to "bestmove".
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"

namespace tarvelo::match {

struct EngineSpec {
  std::string command;                                       // the command line that starts it
  std::string directory;                                     // its working directory; empty for the runner's own
  std::vector<std::pair<std::string, std::string>> options;  // setoption name and value ("" for none)
  std::string name;                                          // for the report; empty: the engine's "id name"
};

// "Name=Value" as a setoption pair ("Name" alone for a button); nothing for an empty name.
std::optional<std::pair<std::string, std::string>> parseOptionSetting(const std::string& text);

// What an engine said while it searched: its last score (centipawns from its own side; a mate
// in n as 100000 - n, mated in n as -(100000 - n)) and depth.
struct SearchReport {
  std::optional<int> scoreCp;
  int depth = 0;
};

// Reads an "info" line into the report; other lines leave it as it is.
void readInfoLine(const std::string& line, SearchReport& report);

constexpr int MATE_SCORE_CP = 100000;

class UciPlayer {
 public:
  using Clock = ChildProcess::Clock;

  UciPlayer(EngineSpec spec, std::chrono::milliseconds answerTimeout)
      : spec(std::move(spec)), answerTimeout(answerTimeout) {}
  ~UciPlayer() { quit(); }

  // Starts the engine when it is not running and takes it through "uci", its options and
  // "isready". Empty when it is ready, else what went wrong.
  std::string ensureStarted();
  // The name for the report: the one given, else the engine's own.
  const std::string& name() const { return spec.name.empty() ? idName : spec.name; }

  enum class Status { OK, CRASHED, NO_ANSWER };
  // "ucinewgame" and "isready", answered by "readyok" in time.
  Status newGame();

  struct Reply {
    Status status = Status::OK;
    std::string move;       // the bestmove word
    bool late = false;      // answered only after the flag fell and "stop" was sent
    int64_t elapsedMs = 0;  // from sending "go" to receiving "bestmove"
    SearchReport report;
  };
  // Sends the position and the go command and waits for "bestmove": until the flag falls,
  // `flagAfter` after "go" (when set), then sends "stop" and waits for the answer timeout; without
  // a flag, for the answer timeout after "go". An engine that does not answer is killed.
  Reply search(const std::string& positionLine, const std::string& goLine,
               std::optional<std::chrono::milliseconds> flagAfter);

  // "quit", then the engine gets a moment to end before it is killed.
  void quit();

  // How the engine ended when it was last lost: "exit status N" or "killed by signal N".
  const std::string& howItEnded() const { return ending; }

 private:
  // Reads lines until one starting with `word`; an engine that ends or stays silent is lost.
  Status waitFor(const std::string& word, Clock::time_point deadline);
  // Ends the engine (after `grace` for one that closed its output) and notes how it ended.
  void lost(std::chrono::milliseconds grace = std::chrono::milliseconds(0));

  EngineSpec spec;
  std::chrono::milliseconds answerTimeout;
  ChildProcess process;
  std::string idName;
  std::string ending;
};

}  // namespace tarvelo::match
