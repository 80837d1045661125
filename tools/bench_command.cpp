// tarvelo-tools bench: a fixed set of positions searched to a fixed depth with fresh tables
// each. With one thread the total node count is the search's signature: the same in every run
// and on every machine for the same code.
#include <chrono>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>

#include "board/game.h"
#include "board/setup.h"
#include "driver/output.h"
#include "hash/transposition.h"
#include "search/root.h"
#include "search/search_engine.h"
#include "tool_registry.h"

namespace tarvelo::tools {

namespace {

// Used when the depth argument is left out; the help text of the depth option repeats this value,
// so the two change together.
constexpr int DEFAULT_BENCH_DEPTH = 8;
constexpr int MAX_BENCH_DEPTH = 20;  // deeper runs would take days

// Openings, middlegames (quiet and tactical), endgames and mates, White and Black to move.
constexpr const char* BenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 0 5",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R b KQkq - 5 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1",
    "2q1rr1k/3bbnnp/p2p1pp1/2pPp3/PpP1P1P1/1P2BNNP/2BQ1PRK/7R b - - 0 1",
    "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "2r3k1/pppR1pp1/4p3/4P1P1/5P2/1P4K1/P1P5/8 w - - 0 1",
    "1nk1r1r1/pp2n1pp/4p3/q2pPp1N/b1pP1P2/B1P2R2/2P1B1PP/R2Q2K1 w - - 0 1",
    "4b3/p3kp2/6p1/3pP2p/2pP1P2/4K1P1/P3N2P/8 w - - 0 1",
    "2kr1bnr/pbpq4/2n1pp2/3p3p/3P1P1B/2N2N1Q/PPP3PP/2KR1B1R w - - 0 1",
    "3rr1k1/pp3pp1/1qn2np1/8/3p4/PP1R1P2/2P1NQPP/R1B3K1 b - - 0 1",
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
    "8/7p/5k2/5p2/p1p2P2/Pr1pPK2/1P1R3P/8 b - - 0 1",
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - 0 1",
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1",
    "3q1rk1/p4pp1/2pb3p/3p4/6Pr/1PNQ4/P1PB1PP1/4RRK1 b - - 0 1",
    "r2rb1k1/pp1q1p1p/2n1p1p1/2bp4/5P2/PP1BPR1Q/1BPN2PP/R5K1 w - - 0 1",
    "4k1r1/2p3r1/1pR1p3/3pP2p/3P2qP/P4N2/1PQ4P/5R1K b - - 0 1",
    "r4k2/pb2bp1r/1p1qp2p/3pNp2/3P1P2/2N3P1/PPP1Q2P/2KRR3 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/4k3/8/8/8/R5K1 w - - 0 1",
    "8/8/8/8/4k3/8/4P3/4K3 w - - 0 1",
    "1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1",
    "8/5pk1/6p1/8/3R4/6PK/r4P2/8 b - - 0 1",
    "8/8/1p1k4/p1p5/P1P2K2/1P6/8/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/4kpp1/3p1b2/p6P/2B5/6P1/6K1 b - - 0 1",
    "8/6pk/8/8/5Q2/8/5PK1/3q4 w - - 0 1",
    "7k/pp4np/2p3p1/3pN1q1/3P4/Q7/1r3rPP/2R2RK1 w - - 0 1",
    "r3kr2/1pp4p/1p1p4/7q/4P1n1/2PP2Q1/PP4P1/R1BB2K1 b q - 0 1",
    "8/6pp/3q1p2/3n1k2/1P6/3NQ2P/5PP1/6K1 w - - 0 1",
};

// Searches the first `positions` entries of BenchPositions in order, each from reset search state,
// and prints one node count per position, then the total, the elapsed milliseconds and the rate.
// Returns the exit status: 1 when the tables cannot be allocated or a position is rejected (output
// stops there), else 0.
int runBench(int depth, int threads, int positions) {
  Game game;
  Engine engine;
  // A negative result means the allocation failed; nothing has been searched yet, so the run ends
  // with status 1.
  if (engine.table.allocate(DEFAULT_HASH_BITS) < 0) {
    std::fprintf(stderr, "bench: cannot allocate the hash tables\n");
    return 1;
  }
  // The thread count is set once, before the loop, and holds for every position of the run.
  engine.threads.setCount(threads);
  uint64_t total = 0;
  // Timing starts before the first position is set up, so the milliseconds include setup, resets
  // and printing, not only searching.
  const auto start = std::chrono::steady_clock::now();
  int index = 0;
  for (const char* fen : BenchPositions) {
    // index is 1-based: with --positions 3, entries 1 to 3 are searched and reaching the fourth
    // ends the loop.
    if (++index > positions) break;
    if (setPositionFromText(game, fen) == SETUP_REJECTED) {
      std::fprintf(stderr, "bench: position %d rejected\n", index);
      return 1;
    }
    // Clears what the previous search left, so each count depends only on its position and the
    // depth, not on which positions came before it.
    resetSearchState(engine);
    const FixedDepthResult r = searchFixedDepth(engine, game, depth);
    // Only the node count of each search is used; its move and score are not printed.
    total += r.nodes;
    writeLine("Position " + std::to_string(index) + ": " + std::to_string(r.nodes) + " nodes");
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  writeLine("Nodes searched: " + std::to_string(total));
  writeLine("Milliseconds: " + std::to_string(ms));
  // A run under a millisecond is treated as 1 ms so the division never divides by zero; e.g.
  // 3,000,000 nodes in 1500 ms gives 3,000,000 × 1000 / 1500 = 2,000,000 nodes/second, in integer
  // arithmetic.
  writeLine("Nodes/second: " + std::to_string(total * 1000 / uint64_t(ms > 0 ? ms : 1)));
  return 0;
}

// The values live in shared_ptrs because CLI11 writes into them while parsing, after addBench has
// returned, and the callback reads them then.
void addBench(CLI::App& app) {
  auto depth = std::make_shared<int>(DEFAULT_BENCH_DEPTH);
  auto threads = std::make_shared<int>(1);
  // By default every position is searched; std::size keeps this default and the --positions range
  // in step with the array.
  auto positions = std::make_shared<int>(int(std::size(BenchPositions)));
  CLI::App* command = app.add_subcommand(
      "bench", "Search 40 fixed positions to a fixed depth; with one thread the node total is the search's signature");
  // Depth is positional; CLI11 rejects a value outside 1 to MAX_BENCH_DEPTH before the callback
  // runs.
  command->add_option("depth", *depth, "Depth in plies (default: 8)")->check(CLI::Range(1, MAX_BENCH_DEPTH));
  command->add_option("--threads", *threads, "Search threads (default: 1)")->check(CLI::Range(1, MAX_SEARCH_THREADS));
  command->add_option("--positions", *positions, "Search only the first N positions (default: all 40)")
      ->check(CLI::Range(1, int(std::size(BenchPositions))));
  // Runs only when the bench subcommand was given; its result becomes the tool's exit status
  // through the reference toolExitStatus returns.
  command->callback([depth, threads, positions] { toolExitStatus() = runBench(*depth, *threads, *positions); });
}

// A file-scope object in an unnamed namespace, so each tool file can use the name registration;
// its construction hands addBench to the registry under the name bench.
RegisterTool registration("bench", addBench);

}  // namespace

}  // namespace tarvelo::tools
