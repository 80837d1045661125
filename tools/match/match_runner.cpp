/*
 * Runs a match as units, each a pair of games from one opening with the colours swapped. One
 * worker thread per slot, each with its own two engines, takes units under the mutex and plays
 * them through `playGame`. It records each game (tally, report line, PGN) and then the finished
 * unit (pair tally, SPRT check). An SPRT verdict or an engine that will not restart sets
 * `stopping`, after which no new unit is handed out, though units in progress finish. After every
 * thread joins, the summary is printed and the exit code is taken from the engine faults.
 */
#include "match_runner.h"

#include <array>
#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include "pgn.h"
#include "referee.h"
#include "statistics.h"

namespace tarvelo::match {

namespace {

using Players = std::array<std::unique_ptr<UciPlayer>, 2>;  // the first and the second engine

// Half points of the first engine in a game.
int firstEngineHalfPoints(Result result, bool firstIsWhite) {
  if (result == Result::DRAW) return 1;
  // Example: the first engine plays Black and Black wins, so (false == false) gives 2 half points.
  // A White win in that game gives 0.
  return (result == Result::WHITE_WINS) == firstIsWhite ? 2 : 0;
}

std::string eloText(double elo) {
  // Infinite estimates are written as text, without going through `snprintf`.
  if (std::isinf(elo)) return elo > 0 ? "+inf" : "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f", elo + 0.0);  // + 0.0: no "-0.0"
  return text;
}

std::string todayForPgn() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // `localtime_r` fills a local `tm` instead of sharing the static one that `localtime` returns.
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y.%m.%d", &local);
  return text;
}

struct Tally {
  int64_t wins = 0, draws = 0, losses = 0;  // of the first engine
  // The index is the sum of the first engine's half points over the two games of a unit (0 to 4).
  // For example, a win and a draw land in `pairs[3]`.
  std::array<int64_t, 5> pairs{};           // pairs by the first engine's half points
  int64_t loneGames = 0;                    // a last game without its pair
  int forfeits[2] = {}, illegalMoves[2] = {}, crashes[2] = {}, noAnswers[2] = {};  // by engine

  int64_t games() const { return wins + draws + losses; }
  // Time forfeits are not counted here, in line with `isEngineFault`, so they do not make the exit
  // code 1.
  int faults() const {
    return illegalMoves[0] + illegalMoves[1] + crashes[0] + crashes[1] + noAnswers[0] + noAnswers[1];
  }
  // Pairs measure the spread best (the start position's bias cancels out in each); a lone game
  // cannot be counted in them, and then every game counts alone.
  bool usesPairs() const { return loneGames == 0 && games() > 0; }
  ScoreSample sample() const { return usesPairs() ? pentanomialSample(pairs) : trinomialSample(wins, draws, losses); }
};

class Match {
 public:
  // `settings` is held by reference and must outlive the `Match`.
  Match(const MatchSettings& settings, std::FILE* out) : settings(settings), out(out) {}
  int run();

 private:
  void work(Players& players);
  bool takeUnit(int& unit);
  void recordGame(int number, bool firstIsWhite, const GameRecord& record);
  void recordUnit(const std::vector<int>& halfPoints);
  void printSummary(double seconds);
  std::string gameLine(int number, bool firstIsWhite, const GameRecord& record) const;

  const MatchSettings& settings;
  std::FILE* out;
  // Display names as the engines report them, with " (1)"/" (2)" added when they match.
  std::string names[2];
  std::string pgnDate, pgnTimeControl;
  std::ofstream pgn;

  std::mutex mutex;  // everything below
  int nextUnit = 0;
  // Once set, `takeUnit` hands out no further units.
  bool stopping = false;
  bool engineLost = false;  // an engine could not be started again
  Tally tally;
  // Empty until the SPRT first reaches a decision. After that it blocks further SPRT checks.
  std::string sprtVerdict;
};

bool Match::takeUnit(int& unit) {
  std::lock_guard lock(mutex);
  // Units are half the game count rounded up. For example, 5 games give 3 units, the last of which
  // is a single game.
  const int units = (settings.games + 1) / 2;
  if (stopping || nextUnit >= units) return false;
  unit = nextUnit++;
  return true;
}

// Each slot plays whole units (a start position with each colour) on its own pair of engines.
void Match::work(Players& players) {
  int unit;
  while (takeUnit(unit)) {
    // Openings are reused in turn by unit, and both games of a unit share one FEN. At least one
    // opening is required.
    const std::string& fen = settings.openings[size_t(unit) % settings.openings.size()];
    std::vector<int> halfPoints;
    // Unit u plays games 2u+1 and 2u+2, capped at `settings.games`.
    for (int number = 2 * unit + 1; number <= std::min(2 * unit + 2, settings.games); ++number) {
      for (int engine = 0; engine < 2; ++engine) {
        // Each engine is restarted if needed before every game. A failure stops the whole match,
        // and the unit is left unrecorded in the pair tally.
        if (const std::string error = players[size_t(engine)]->ensureStarted(); !error.empty()) {
          std::lock_guard lock(mutex);
          std::fprintf(stderr, "match: %s could not be started again: %s\n", names[engine].c_str(), error.c_str());
          engineLost = stopping = true;
          return;
        }
      }
      // In odd-numbered games the first engine plays White.
      const bool firstIsWhite = number % 2 == 1;
      UciPlayer& white = *players[firstIsWhite ? 0 : 1];
      UciPlayer& black = *players[firstIsWhite ? 1 : 0];
      // The game is played outside the lock, so the slots run at the same time.
      const GameRecord record = playGame(white, black, fen, settings.limits, settings.adjudication);
      recordGame(number, firstIsWhite, record);
      halfPoints.push_back(firstEngineHalfPoints(record.result, firstIsWhite));
    }
    recordUnit(halfPoints);
  }
}

std::string Match::gameLine(int number, bool firstIsWhite, const GameRecord& record) const {
  return "Game " + std::to_string(number) + ": " + names[firstIsWhite ? 0 : 1] + " - " + names[firstIsWhite ? 1 : 0] +
         ": " + resultText(record.result) + " (" + reasonText(record) + "), " + std::to_string(record.moves.size()) +
         " plies";
}

// The tally, the report line and the PGN are all written under the lock, so lines and PGN games
// from different slots never interleave.
void Match::recordGame(int number, bool firstIsWhite, const GameRecord& record) {
  std::lock_guard lock(mutex);
  const int half = firstEngineHalfPoints(record.result, firstIsWhite);
  (half == 2 ? tally.wins : half == 1 ? tally.draws : tally.losses)++;
  if (record.result != Result::DRAW) {
    // The loser is the one a forfeit or a fault is counted against.
    const int loser = (record.result == Result::WHITE_WINS) == firstIsWhite ? 1 : 0;
    switch (record.termination) {
      case Termination::TIME_FORFEIT: ++tally.forfeits[loser]; break;
      case Termination::ILLEGAL_MOVE: ++tally.illegalMoves[loser]; break;
      case Termination::CRASH: ++tally.crashes[loser]; break;
      case Termination::NO_ANSWER: ++tally.noAnswers[loser]; break;
      default: break;
    }
  }
  // The bracket shows the first engine's running record after this game.
  std::fprintf(out, "%s [+%lld =%lld -%lld]\n", gameLine(number, firstIsWhite, record).c_str(),
               static_cast<long long>(tally.wins), static_cast<long long>(tally.draws),
               static_cast<long long>(tally.losses));
  std::fflush(out);
  if (pgn.is_open()) {
    // The PGN round is the game number.
    PgnHeader header{"tarvelo-tools match",       pgnDate,       number, names[firstIsWhite ? 0 : 1],
                     names[firstIsWhite ? 1 : 0], pgnTimeControl};
    pgn << pgnText(header, record) << std::flush;
  }
}

void Match::recordUnit(const std::vector<int>& halfPoints) {
  std::lock_guard lock(mutex);
  // A complete unit adds its sum of half points to `pairs`. A single game counts as lone, which
  // switches the statistics to game by game.
  if (halfPoints.size() == 2)
    ++tally.pairs[size_t(halfPoints[0] + halfPoints[1])];
  else
    ++tally.loneGames;
  // The SPRT is tested after each unit, and only until the first verdict.
  if (!settings.sprt || !sprtVerdict.empty()) return;
  const SprtSettings& sprt = *settings.sprt;
  const double llr = sprtLogLikelihoodRatio(tally.sample(), sprt.elo0, sprt.elo1);
  const SprtDecision decision = sprtDecision(llr, sprtBounds(sprt.alpha, sprt.beta));
  if (decision == SprtDecision::CONTINUE) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s accepted after %lld games (LLR %.2f)",
                decision == SprtDecision::ACCEPT_H1 ? "H1" : "H0", static_cast<long long>(tally.games()), llr);
  sprtVerdict = text;
  std::fprintf(out, "SPRT: %s\n", text);
  std::fflush(out);
  // Only stops new units; games still running in other slots are recorded and counted.
  stopping = true;
}

// Called after every worker has joined, so it reads the tally without the lock.
void Match::printSummary(double seconds) {
  const int64_t games = tally.games();
  const double points = double(tally.wins) + double(tally.draws) / 2;
  std::fprintf(out, "\nMatch %s against %s: %lld games in %.1f s\n", names[0].c_str(), names[1].c_str(),
               static_cast<long long>(games), seconds);
  // With no games, only the header line is printed.
  if (games == 0) return;
  std::fprintf(out, "%s: %lld wins, %lld draws, %lld losses; score %.1f of %lld (%.1f %%)\n", names[0].c_str(),
               static_cast<long long>(tally.wins), static_cast<long long>(tally.draws),
               static_cast<long long>(tally.losses), points, static_cast<long long>(games),
               100 * points / double(games));
  const ScoreSample sample = tally.sample();
  const EloEstimate elo = estimateElo(sample);
  const std::string model =
      tally.usesPairs() ? "pentanomial, " + std::to_string(sample.count) + " game pairs" : "trinomial, game by game";
  std::fprintf(out, "Elo difference %s, 95 %% interval [%s, %s] (%s)\n", eloText(elo.elo).c_str(),
               eloText(elo.low).c_str(), eloText(elo.high).c_str(), model.c_str());
  // LOS is computed from wins and losses alone; draws are ignored.
  std::fprintf(out, "LOS %.1f %%\n", 100 * likelihoodOfSuperiority(tally.wins, tally.losses));
  if (tally.usesPairs())
    std::fprintf(out, "Game pairs by the first engine's points (0, 0.5, 1, 1.5, 2): %lld %lld %lld %lld %lld\n",
                 static_cast<long long>(tally.pairs[0]), static_cast<long long>(tally.pairs[1]),
                 static_cast<long long>(tally.pairs[2]), static_cast<long long>(tally.pairs[3]),
                 static_cast<long long>(tally.pairs[4]));
  auto counts = [&](const char* what, const int* byEngine) {
    std::fprintf(out, "%s: %d (%s %d, %s %d)\n", what, byEngine[0] + byEngine[1], names[0].c_str(), byEngine[0],
                 names[1].c_str(), byEngine[1]);
  };
  counts("Time forfeits", tally.forfeits);
  counts("Illegal moves", tally.illegalMoves);
  counts("Crashes", tally.crashes);
  counts("No answer", tally.noAnswers);
  if (settings.sprt) {
    const SprtSettings& sprt = *settings.sprt;
    const SprtBounds bounds = sprtBounds(sprt.alpha, sprt.beta);
    // The LLR is recomputed from the final sample. It can differ from the verdict's value, because
    // units finished after the verdict also count.
    std::fprintf(out, "SPRT elo0 %g, elo1 %g (alpha %g, beta %g): LLR %.2f, bounds [%.2f, %.2f]: %s\n", sprt.elo0,
                 sprt.elo1, sprt.alpha, sprt.beta, sprtLogLikelihoodRatio(sample, sprt.elo0, sprt.elo1), bounds.lower,
                 bounds.upper, sprtVerdict.empty() ? "no decision" : sprtVerdict.c_str());
  }
}

int Match::run() {
  const auto start = std::chrono::steady_clock::now();
  // The PGN file is truncated and checked before any engine starts, so a bad path returns 1 at
  // once.
  if (!settings.pgnFile.empty()) {
    pgn.open(settings.pgnFile, std::ios::out | std::ios::trunc);
    if (!pgn) {
      std::fprintf(stderr, "match: cannot write %s\n", settings.pgnFile.c_str());
      return 1;
    }
  }
  pgnDate = todayForPgn();
  pgnTimeControl = settings.limits.clock ? timeControlTag(*settings.limits.clock) : "-";

  // Every slot's engines are started before the first game, so that an engine that cannot start
  // stops the match at once, and the names are known.
  const int slots = std::max(1, std::min(settings.concurrency, (settings.games + 1) / 2));
  std::vector<Players> players(static_cast<size_t>(slots));
  for (Players& slot : players)
    for (int engine = 0; engine < 2; ++engine) {
      slot[size_t(engine)] = std::make_unique<UciPlayer>(settings.engines[engine], settings.answerTimeout);
      if (const std::string error = slot[size_t(engine)]->ensureStarted(); !error.empty()) {
        std::fprintf(stderr, "match: the %s engine (%s) could not be started: %s\n", engine == 0 ? "first" : "second",
                     settings.engines[engine].command.c_str(), error.c_str());
        return 1;
      }
    }
  // Names are taken from the first slot's engines.
  for (int engine = 0; engine < 2; ++engine) names[engine] = players[0][size_t(engine)]->name();
  // Two copies of one engine keep apart in the report.
  if (names[0] == names[1]) {
    names[0] += " (1)";
    names[1] += " (2)";
  }

  std::vector<std::thread> workers;
  // Each thread holds a reference to its slot. `players` is not resized until after the joins, so
  // the references stay valid.
  for (Players& slot : players) workers.emplace_back([this, &slot] { work(slot); });
  for (std::thread& worker : workers) worker.join();
  players.clear();  // every engine is told to quit, and reaped

  printSummary(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  std::fflush(out);
  // Time forfeits and an SPRT stop leave the result at 0. Only engine faults or a lost engine give
  // 1.
  return tally.faults() > 0 || engineLost ? 1 : 0;
}

}  // namespace

// One `Referee` checks every line, since `start` resets it each time. The first refused line
// discards everything read and names its line number in `error`.
std::vector<std::string> readOpenings(const std::string& path, std::string& error) {
  std::vector<std::string> openings;
  std::ifstream file(path);
  if (!file) {
    error = "cannot read " + path;
    return openings;
  }
  Referee referee;
  int lineNumber = 0;
  for (std::string line; std::getline(file, line);) {
    ++lineNumber;
    const size_t first = line.find_first_not_of(" \t\r");
    // Leading blanks are skipped, so an indented '#' also marks a comment line.
    if (first == std::string::npos || line[first] == '#') continue;
    const std::string fen = sixFieldFen(line);
    const std::string refused = fen.empty() ? "not a FEN" : referee.start(fen);
    if (!refused.empty()) {
      error = path + " line " + std::to_string(lineNumber) + ": " + refused;
      return {};
    }
    openings.push_back(fen);
  }
  // A file with only blank or comment lines is reported as an error.
  if (openings.empty()) error = "no positions in " + path;
  return openings;
}

int runMatch(const MatchSettings& settings, std::FILE* out) { return Match(settings, out).run(); }

}  // namespace tarvelo::match
