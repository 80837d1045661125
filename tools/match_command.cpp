// tarvelo-tools match: games between two UCI engines, run several at once, judged by the engine's
// own board, with clocks kept to the millisecond; reports each game and the match's score, Elo
// difference, LOS and faults, and can stop early by an SPRT.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "match/match_runner.h"
#include "match/referee.h"
#include "match/time_control.h"
#include "tool_registry.h"

namespace tarvelo::tools {
namespace {

using namespace match;

// The start position used when --openings is not given.
constexpr const char* INITIAL_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Raw text of one engine's options as parsed; engineSpec turns it into an EngineSpec.
struct EngineArguments {
  std::string command, directory, name;
  std::vector<std::string> options;
};

// Everything the match subcommand parses. A limit of zero means it was not given, and exactly one
// of timeControl, movetimeMs, nodes and depth must be set.
struct MatchArguments {
  EngineArguments engines[2];
  std::string openings, timeControl, pgn;
  int games = 0, concurrency = 1, depth = 0, maxMoves = 400;
  // These defaults are the ones the help texts state: 400 moves, a 50 ms margin, a 30 s timeout
  // and one game at a time.
  int64_t movetimeMs = 0, nodes = 0, marginMs = 50;
  double timeoutSeconds = 30;
  std::vector<int> drawAdjudication, resignAdjudication;
  std::vector<double> sprt;
};

// Declares the four options of one engine under a role prefix, e.g. --first, --first-dir,
// --first-option and --first-name.
void addEngineOptions(CLI::App* command, const std::string& role, EngineArguments& engine) {
  command->add_option("--" + role, engine.command, "The " + role + " engine's command line (a UCI engine)")->required();
  command
      ->add_option("--" + role + "-dir", engine.directory,
                   "Its working directory (default: the current one; a relative program path is taken from "
                   "the current one)")
      ->check(CLI::ExistingDirectory);
  command->add_option("--" + role + "-option", engine.options,
                      "A setoption pair NAME=VALUE (NAME alone for a button); may be repeated");
  command->add_option("--" + role + "-name", engine.name, "Its name in the report (default: its id name)");
}

EngineSpec engineSpec(const EngineArguments& arguments, const std::string& role) {
  EngineSpec spec{arguments.command, arguments.directory, {}, arguments.name};
  for (const std::string& text : arguments.options) {
    const auto setting = parseOptionSetting(text);
    // A malformed setting is reported as a CLI validation error naming the role's option.
    if (!setting) throw CLI::ValidationError("--" + role + "-option", "needs NAME=VALUE: " + text);
    spec.options.push_back(*setting);
  }
  return spec;
}

// MOVES CP of an adjudication option, when given.
void readAdjudication(const std::vector<int>& values, const std::string& option, int leastCentipawns, int& moves,
                      int& centipawns) {
  // Both adjudication options are declared with expected(2), so a given one holds exactly two
  // values. Empty means the option was not given, and the settings keep their defaults.
  if (values.empty()) return;
  if (values[0] < 1 || values[1] < leastCentipawns)
    throw CLI::ValidationError(option, "takes a number of moves (at least 1) and centipawns (at least " +
                                           std::to_string(leastCentipawns) + ")");
  moves = values[0];
  centipawns = values[1];
}

// Checks what the parser cannot check alone; a wrong command line throws (status 2).
MatchSettings matchSettings(const MatchArguments& a) {
  MatchSettings settings;
  settings.engines[0] = engineSpec(a.engines[0], "first");
  settings.engines[1] = engineSpec(a.engines[1], "second");
  // Each given limit counts 1, so --tc 10+0.1 together with --depth 12 gives 2 and is refused. No
  // limit at all gives 0 and is refused as well.
  const int limits = !a.timeControl.empty() + (a.movetimeMs > 0) + (a.nodes > 0) + (a.depth > 0);
  if (limits != 1) throw CLI::ValidationError("limit", "give one of --tc, --movetime, --nodes and --depth");
  // The --tc check has already accepted this text, so the optional is set here.
  if (!a.timeControl.empty()) settings.limits.clock = parseTimeControl(a.timeControl);
  settings.limits.movetimeMs = a.movetimeMs;
  settings.limits.nodes = a.nodes;
  settings.limits.depth = a.depth;
  settings.limits.marginMs = a.marginMs;
  // Seconds to milliseconds, truncated: the smallest allowed value, 0.1 s, gives 100 ms.
  settings.answerTimeout = std::chrono::milliseconds(int64_t(a.timeoutSeconds * 1000));
  readAdjudication(a.drawAdjudication, "--draw-adjudication", 0, settings.adjudication.drawMoves,
                   settings.adjudication.drawCp);
  // A side ahead by nothing is not lost.
  readAdjudication(a.resignAdjudication, "--resign-adjudication", 1, settings.adjudication.resignMoves,
                   settings.adjudication.resignCp);
  settings.adjudication.maxMoves = a.maxMoves;
  if (!a.sprt.empty()) {
    // Equal values are refused too, so the two hypotheses always differ.
    if (a.sprt[0] >= a.sprt[1]) throw CLI::ValidationError("--sprt", "elo0 must be below elo1");
    settings.sprt = SprtSettings{a.sprt[0], a.sprt[1]};
  }
  settings.concurrency = a.concurrency;
  settings.pgnFile = a.pgn;
  return settings;
}

// Reads the openings and sets the game count, then runs the match, whose status becomes the
// command's exit status.
int runMatchCommand(MatchSettings settings, const MatchArguments& arguments) {
  if (arguments.openings.empty()) {
    settings.openings = {INITIAL_FEN};
  } else {
    std::string error;
    settings.openings = readOpenings(arguments.openings, error);
    // An unreadable openings file ends the command with status 1 before any engine starts.
    if (!error.empty()) {
      std::fprintf(stderr, "match: %s\n", error.c_str());
      return 1;
    }
  }
  // Without --games, each position is played twice, once with each colour: 50 positions give 100
  // games.
  settings.games = arguments.games > 0 ? arguments.games : 2 * int(settings.openings.size());
  return runMatch(settings, stdout);
}

void addMatch(CLI::App& app) {
  // Shared, so the parsed values outlive addMatch and are still there when the callback runs.
  auto a = std::make_shared<MatchArguments>();
  CLI::App* command = app.add_subcommand("match", "Play games between two UCI engines and report score and Elo");
  addEngineOptions(command, "first", a->engines[0]);
  addEngineOptions(command, "second", a->engines[1]);
  command
      ->add_option("--openings", a->openings,
                   "Start positions, one FEN (or EPD record) a line, each played twice with the colours "
                   "exchanged (default: the initial position)")
      ->check(CLI::ExistingFile);
  command->add_option("--games", a->games, "Games in all, cycling through the positions (default: two a position)")
      ->check(CLI::Range(1, 1000000));
  command->add_option("--concurrency", a->concurrency, "Games played at once (default: 1)")->check(CLI::Range(1, 64));
  command
      ->add_option("--tc", a->timeControl,
                   "Clock: 40/10 (40 moves in 10 s, repeating), 10+0.1 (10 s, 0.1 s added a move), 5 (5 s for the "
                   "game); seconds with up to 3 decimals, or m:ss")
      ->check([](const std::string& text) {
        // An empty string accepts the value; anything else is the error message the parser shows.
        return parseTimeControl(text) ? std::string() : "not a time control: " + text;
      });
  command->add_option("--movetime", a->movetimeMs, "Milliseconds a move")
      ->check(CLI::Range(int64_t(1), int64_t(1) << 40));
  command->add_option("--nodes", a->nodes, "Nodes a move")->check(CLI::Range(int64_t(1), int64_t(1) << 50));
  command->add_option("--depth", a->depth, "Plies a move")->check(CLI::Range(1, 1000));
  command
      ->add_option("--margin", a->marginMs,
                   "Milliseconds a clock (or a move time) may be overrun before the flag falls (default: 50)")
      ->check(CLI::Range(int64_t(0), int64_t(3600000)));
  command
      ->add_option("--timeout", a->timeoutSeconds,
                   "Seconds past the flag (without a clock: after go) an engine may take before it counts as "
                   "not answering; also the wait for uciok and readyok (default: 30)")
      ->check(CLI::Range(0.1, 86400.0));
  command
      ->add_option("--draw-adjudication", a->drawAdjudication,
                   "MOVES CP: a draw once both engines have scored within CP centipawns of 0 for MOVES moves each")
      ->expected(2);
  command
      ->add_option("--resign-adjudication", a->resignAdjudication,
                   "MOVES CP: a win once both engines have seen the same side ahead by CP centipawns or more for "
                   "MOVES moves each")
      ->expected(2);
  command
      ->add_option("--max-moves", a->maxMoves,
                   "A draw after this many moves of each side; 0 for no limit (default: 400)")
      ->check(CLI::Range(0, 100000));
  command->add_option("--pgn", a->pgn, "Write every game to this PGN file");
  command
      ->add_option("--sprt", a->sprt,
                   "ELO0 ELO1: stop once H0 (difference ELO0) or H1 (ELO1) is accepted, alpha = beta = 0.05")
      ->expected(2);
  command->footer(
      "Exit status: 0 after a completed match (time forfeits are results), 1 when an engine made an illegal move, "
      "crashed, did not answer or could not be started, 2 for a wrong command line.");
  // The settings are built and checked only when the subcommand runs. A ValidationError thrown
  // there leaves toolExitStatus unset by this callback.
  command->callback([a] { toolExitStatus() = runMatchCommand(matchSettings(*a), *a); });
}

// Registers addMatch under "match" through a namespace-scope object, which is constructed before
// main runs.
RegisterTool registration("match", addMatch);

}  // namespace
}  // namespace tarvelo::tools
