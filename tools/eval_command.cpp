// eval "<FEN>" [--terms]: the static evaluation of a position, prepared as a search prepares it.
// eval --bench: evaluations per second over a fixed set of positions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/game.h"
#include "board/search_board.h"
#include "board/setup.h"
#include "eval/evaluate.h"
#include "hash/pawn_table.h"
#include "hash/transposition.h"
#include "tool_registry.h"

namespace tarvelo::tools {
namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// What a search does before its first node: derived fields, keys, the board and its root values.
SearchState prepare(const Game& game, SearchBoard& board) {
  // Works on a copy so game stays unchanged; ply 0 marks the root, and the keys are computed
  // before load, so the board is loaded with them.
  Position pos = game.current;
  pos.ply = 0;
  board.setRoot(pos, game.sideToMove);
  computeKeys(pos);
  board.load(pos);
  return searchStateOf(pos);
}

// Converts engine units (quarter centipawns) to centipawns; e.g. a score of 10 gives 2.50.
double centipawns(int score) { return score / 4.0; }

// The terms in centipawns: the engine counts quarters of a centipawn, so two decimals are exact.
void printTerms(const EvalTerms& t) {
  std::printf("phase            %6d\n", t.phase);
  std::printf("material         %9.2f\n", centipawns(t.material));
  std::printf("piece-square     %9.2f\n", centipawns(t.pieceSquare));
  std::printf("pawns            %9.2f\n", centipawns(t.pawns));
  std::printf("mobility         %9.2f\n", centipawns(t.mobility));
  std::printf("positional       %9.2f\n", centipawns(t.positional));
  std::printf("  opening        %9.2f\n", centipawns(t.opening));
  std::printf("  development    %9.2f\n", centipawns(t.development));
  std::printf("  trapped        %9.2f\n", centipawns(t.trapped));
  std::printf("  open files     %9.2f\n", centipawns(t.openFiles));
  std::printf("  king safety    %9.2f\n", centipawns(t.kingSafety));
  std::printf("  rooks/bishops  %9.2f\n", centipawns(t.rooksAndBishops));
  std::printf("  seventh rank   %9.2f\n", centipawns(t.seventhRank));
  std::printf("  trading        %9.2f\n", centipawns(t.trading));
  std::printf("  endgame        %9.2f\n", centipawns(t.endgame));
  std::printf("combined         %9.2f\n", centipawns(t.combined));
  std::printf("white's view     %9.2f\n", centipawns(t.whiteScore));
}

// Positions of every phase: openings, middle games, endings with and without pawns.
constexpr const char* BenchFens[] = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r2q1rk1/pp2bppp/2n1bn2/3p4/3P4/2NBBN2/PP3PPP/R2Q1RK1 w - - 0 11",
    "2r2rk1/pp3ppp/2n1b3/3p4/3P4/2P1BN2/P4PPP/2R2RK1 b - - 0 18",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 30",
    "8/5pk1/6p1/8/3B4/8/5PPP/6K1 b - - 0 40",
    "8/8/4k3/8/2p5/8/2K1P3/8 w - - 0 50",
    "8/8/8/4k3/8/8/8/R5K1 w - - 0 1",
};

// Evaluates each position `repeats` times and returns evaluations per second over the whole call,
// preparation included; e.g. 12 positions × 20000 repeats in 0.3 s gives 800000.
double evaluationsPerSecond(const std::vector<std::unique_ptr<Game>>& games, PawnTable& pawnCache, int repeats,
                            long& checksum) {
  const auto start = std::chrono::steady_clock::now();
  SearchBoard board;
  for (const auto& game : games) {
    SearchState root = prepare(*game, board);
    for (int r = 0; r < repeats; ++r) {
      // Each evaluation starts from a copy of the root state, so every repeat gets the same input
      // whatever evaluate changes in the state it is given.
      SearchState s = root;
      // Every result feeds the checksum, which is printed at the end, so no evaluation's result
      // goes unused.
      checksum += evaluate(board, pawnCache, game->sideToMove, s);
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return double(games.size()) * repeats / seconds;
}

int runBench() {
  std::vector<std::unique_ptr<Game>> games;
  for (const char* fen : BenchFens) {
    games.push_back(std::make_unique<Game>());
    // A rejected position ends the bench with status 1 before any timing.
    if (setPositionFromText(*games.back(), fen) != 0) {
      std::fprintf(stderr, "eval: bench position rejected: %s\n", fen);
      return 1;
    }
  }
  // cache is allocated below and none is left as constructed; these two give the rows printed as
  // pawn table on and pawn table off.
  PawnTable cache, none;
  if (!allocatePawnTable(cache, DEFAULT_HASH_BITS)) return 1;
  constexpr int Rounds = 9, Repeats = 20000;
  long checksum = 0;
  for (bool cached : {true, false}) {
    std::vector<double> rates;
    for (int round = 0; round < Rounds; ++round)
      rates.push_back(evaluationsPerSecond(games, cached ? cache : none, Repeats, checksum));
    // Sorting and taking element Rounds / 2 (the 5th of 9) reports the median, so one unusually
    // slow or fast round does not move the result.
    std::sort(rates.begin(), rates.end());
    std::printf("%s: %.0f evaluations/s (median of %d rounds over %zu positions)\n",
                cached ? "pawn table on " : "pawn table off", rates[Rounds / 2], Rounds, games.size());
  }
  std::fflush(stdout);
  std::fflush(stdout);
  // The checksum goes to standard error, so standard output holds only the rate lines.
  std::fprintf(stderr, "checksum %ld\n", checksum);
  return 0;
}

struct EvalOptions {
  std::string fen = StartFen;
  bool terms = false, bench = false;
};

// With --bench the position is ignored; otherwise one position is evaluated once, with a pawn
// table that is never allocated.
int runEval(const EvalOptions& options) {
  if (options.bench) return runBench();
  Game game;
  if (setPositionFromText(game, options.fen) != 0) {
    std::fprintf(stderr, "eval: position rejected: %s\n", options.fen.c_str());
    return 1;
  }
  SearchBoard board;
  PawnTable noPawnCache;
  SearchState state = prepare(game, board);
  EvalTerms t;
  // This overload also fills t with the terms; the score is from the side to move's view.
  const int score = evaluate(board, noPawnCache, game.sideToMove, state, t);
  if (options.terms) printTerms(t);
  // Integer division truncates toward zero: a score of -7 prints eval -1, where centipawns would
  // give -1.75.
  std::printf("eval %d\n", score / 4);
  return 0;
}

void addEval(CLI::App& app) {
  auto options = std::make_shared<EvalOptions>();
  CLI::App* command =
      app.add_subcommand("eval", "Static evaluation for the side to move in centipawns, as a search prepares it");
  CLI::Option* fen = command->add_option("fen", options->fen, "Position (default: the initial position)");
  CLI::Option* terms = command->add_flag("--terms", options->terms, "Show the main terms first");
  // --bench cannot be combined with a position or with --terms; CLI11 rejects such a command line.
  command->add_flag("--bench", options->bench, "Evaluations per second over a fixed set of positions")
      ->excludes(fen)
      ->excludes(terms);
  command->callback([options] { toolExitStatus() = runEval(*options); });
}

RegisterTool registration("eval", addEval);

}  // namespace
}  // namespace tarvelo::tools
