// tbcheck <gaviota dir> <table dir> [name...] [--sample N] [--seed S] [--fixture FILE]
//
// Compares generated table files with Gaviota's distance-to-mate tables, probed through Debian's
// libgaviotatb: for every position of each table (or a random sample of N per table and side),
// win, draw or loss and the distance in moves must agree. Each position is looked up in our files
// through the engine's own registry and index functions, from a randomly chosen symmetric twin and
// half the time with colours exchanged, so the lookup path of the probe is what is checked.
// Prints per table and side the positions compared, the disagreements and the longest win in both
// sources; --fixture writes a random handful of positions per table and side, with the longest win
// and the longest loss, and Gaviota's answers, as test data.
#include <gtb-probe.h>

#include <CLI/CLI.hpp>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tablegen/build_plan.h"
#include "tablegen/table_files.h"
#include "tablegen/work_layout.h"

using namespace tarvelo;
using namespace tarvelo::tablegen;

namespace {

// Checks generated tables against Gaviota's. For each named table, main reads the raw bytes of
// both side files into memory. It then walks the layout's position numbers, either all of them or
// a random draw, and asks gaviota() and ours() for an Answer on each legal position; same()
// compares the two. ours() probes a random symmetric twin, sometimes with colours exchanged,
// through the registry lookup, so a disagreement can come from the lookup path as well as from the
// stored byte. An Answer with known false means that source gave no value, and two such answers
// count as agreement.
struct Answer {
  bool known = false;
  Outcome outcome;
};

// White men (colour 0) become upper case by shifting their letter, and kind indexes Letters, so
// kind 1 gives 'p' and kind 6 gives 'k'; the side to move is written, while castling, en passant
// and the move counters are always fixed.
std::string fenOf(const EndgameBoard& board) {
  static const char Letters[] = " pnbrqk";
  char squares[64];
  // A zero byte marks an empty square; each run of zeros along a rank is written as its length.
  std::memset(squares, 0, sizeof squares);
  for (int i = 0; i < board.count; ++i) {
    const Man& man = board.men[i];
    const char letter = Letters[man.kind];
    squares[man.square] = man.color == 0 ? char(letter - 'a' + 'A') : letter;
  }
  std::string fen;
  // Squares are numbered rank * 8 + file from the first rank, and a FEN starts at the eighth,
  // hence the downward loop; a lone white king on square 4 gives "4K3" as the last rank.
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      const char c = squares[rank * 8 + file];
      if (!c) {
        ++empty;
        continue;
      }
      if (empty) fen += char('0' + empty);
      empty = 0;
      fen += c;
    }
    if (empty) fen += char('0' + empty);
    if (rank) fen += '/';
  }
  return fen + (board.side == 0 ? " w - - 0 1" : " b - - 0 1");
}

// Splits the men into white and black lists, each ended by tb_NOSQUARE and tb_NOPIECE, and probes
// with no en passant square and no castling rights.
Answer gaviota(const EndgameBoard& board) {
  unsigned wSq[6], bSq[6];
  unsigned char wPc[6], bPc[6];
  int w = 0, b = 0;
  for (int i = 0; i < board.count; ++i) {
    const Man& man = board.men[i];
    if (man.color == 0) {
      wSq[w] = unsigned(man.square);
      wPc[w++] = (unsigned char)man.kind;  // the same numbering: pawn 1 ... queen 5, king 6
    } else {
      bSq[b] = unsigned(man.square);
      bPc[b++] = (unsigned char)man.kind;
    }
  }
  wSq[w] = bSq[b] = tb_NOSQUARE;
  wPc[w] = bPc[b] = tb_NOPIECE;
  unsigned info = 0, plies = 0;
  // When the probe fails, no Gaviota table covers the position, and the Answer stays unknown.
  if (!tb_probe_hard(unsigned(board.side), tb_NOSQUARE, tb_NOCASTLE, wSq, bSq, wPc, bPc, &info, &plies)) return {};
  if (info == tb_DRAW) return {true, Outcome{}};
  // Gaviota names the winner by colour, so the mover wins when the mating colour is the side to
  // move: info tb_BMATE with side 1 gives false == false, a win.
  const bool moverWins = (info == tb_WMATE) == (board.side == 0);
  // Any info code other than a draw or a mate leaves the Answer unknown.
  if (info != tb_WMATE && info != tb_BMATE) return {};
  // The plies are kept as Gaviota counts them; same() compares plies, while describe() prints
  // moves().
  return {true, Outcome{moverWins ? Outcome::WON : Outcome::LOST, int(plies)}};
}

std::string describe(const Answer& answer) {
  if (!answer.known) return "none";
  const Outcome& o = answer.outcome;
  if (o.result == Outcome::DRAWN) return "draw";
  return std::string(o.result == Outcome::WON ? "win " : "loss ") + std::to_string(o.moves());
}

// Two answers agree when both are unknown, or both are known with equal result and equal plies.
bool same(const Answer& a, const Answer& b) {
  return a.known == b.known &&
         (!a.known || (a.outcome.result == b.outcome.result && a.outcome.plies == b.outcome.plies));
}

// Our answer through the engine's lookup: registry, material tree with colour exchange, index.
Answer ours(const EndgameBoard& board, const std::vector<std::vector<int8_t>>& files, int id) {
  // describeBoard fills the material and the square lists; locateTableEntry then picks the table,
  // the side file and the index as the engine would.
  Material material;
  int32_t squares[2][SQUARE_LIST_SIZE];
  describeBoard(board, material, squares);
  const auto entry = locateTableEntry(material, squares, board.side, -1);
  // An entry that belongs to another table than the one under test counts as no answer, so a wrong
  // registry match shows up as a difference.
  if (!entry || entry->id != id) return {};
  // entry->side chooses which loaded file holds the position; after a colour exchange this can be
  // the file of the other side.
  const auto outcome = decodeTableByte(files[size_t(entry->side)][entry->index]);
  if (!outcome) return {};
  return {true, *outcome};
}

}  // namespace

// Exits with 0 when every compared position agrees, 1 on any difference or table error, and 2 on a
// bad command line.
int main(int argc, char** argv) {
  std::vector<std::string> names = {"all3", "all4"};
  std::string gaviotaDir, tableDir, fixturePath;
  uint64_t sample = 0;
  unsigned seed = 1;
  size_t fixturePicks = 20;
  CLI::App app{"Compare generated endgame tables with Gaviota's.", "tbcheck"};
  app.add_option("gaviota", gaviotaDir, "Directory of Gaviota's .gtb.cp4 files")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("tables", tableDir, "Directory of the generated tables")->required()->check(CLI::ExistingDirectory);
  app.add_option("names", names, "Tables such as krk, or all3, all4 (default: all3 all4)");
  app.add_option("--sample", sample, "Compare N random positions per table and side instead of all");
  app.add_option("--seed", seed, "Seed of the random choices (default: 1)");
  app.add_option("--fixture", fixturePath, "Write a few positions per table and side with Gaviota's answers");
  app.add_option("--fixture-picks", fixturePicks, "Random positions per table and side in the fixture (default: 20)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // A help or version request makes exit() return 0 and keeps that status; every other parse
    // error becomes status 2.
    return app.exit(error) == 0 ? 0 : 2;
  }

  const char** paths = tbpaths_add(tbpaths_init(), gaviotaDir.c_str());
  tb_init(0, tb_CP4, paths);
  tbcache_init(64 * 1024 * 1024, 0);
  // Nothing is compared unless the lowest bit of tb_availability() is set.
  if (!(tb_availability() & 1)) {
    std::fprintf(stderr, "tbcheck: no Gaviota tables in %s\n", gaviotaDir.c_str());
    return 1;
  }
  std::FILE* fixture = fixturePath.empty() ? nullptr : std::fopen(fixturePath.c_str(), "w");
  // One generator drives the sampling, the twin choice, the colour exchange and the fixture
  // reservoir, so the same seed repeats a run exactly.
  std::mt19937_64 random(seed);
  uint64_t totalCompared = 0, totalWrong = 0;
  try {
    for (int id : tablesOfNames(names)) {
      const TablebaseDescriptor& row = tablebaseRegistry()[size_t(id)];
      TableFiles files(tableDir);
      files.load(id);
      // One byte per entry, indexed by the entry index that locateTableEntry returns; a missing
      // file or a short read stops the run with a TableError.
      std::vector<std::vector<int8_t>> bytes(2);
      for (int side = 0; side < 2; ++side) {
        bytes[size_t(side)].resize(row.entryCount[side]);
        std::FILE* f = std::fopen(files.path(id, side).c_str(), "rb");
        if (!f ||
            std::fread(bytes[size_t(side)].data(), 1, bytes[size_t(side)].size(), f) != bytes[size_t(side)].size())
          throw TableError("cannot read " + files.path(id, side));
        std::fclose(f);
      }
      const WorkLayout layout(row.name);
      for (int side = 0; side < 2; ++side) {
        uint64_t compared = 0, wrong = 0;
        int longestOurs = 0, longestTheirs = 0, longestLoss = 0;
        EndgameBoard longestBoard, longestLossBoard;
        std::vector<std::pair<EndgameBoard, Answer>> picks;  // a uniform sample of the positions compared
        auto check = [&](uint64_t number) {
          EndgameBoard board;
          // Numbers that decode to no position are skipped and are not counted as compared.
          if (!layout.decode(number, board)) return;
          board.side = int8_t(side);
          // A position where the side not to move is in check cannot arise in play, so it is
          // skipped before probing.
          if (kingAttacked(board, 1 - side)) return;
          const Answer theirs = gaviota(board);
          const EndgameBoard probed =
              symmetricImage(board, int(random() % unsigned(layout.symmetryCount())), random() & 1);
          const Answer mine = ours(probed, bytes, id);
          ++compared;
          if (!same(theirs, mine)) {
            // Only the first five differences are printed; a differing position feeds neither the
            // longest wins nor the picks.
            if (++wrong <= 5)
              std::printf("  differs: %s  gaviota %s, ours %s\n", fenOf(board).c_str(), describe(theirs).c_str(),
                          describe(mine).c_str());
            return;
          }
          if (theirs.known && theirs.outcome.result == Outcome::WON) {
            longestTheirs = std::max(longestTheirs, theirs.outcome.moves());
            // The answers agree at this point, so mine is known and is a win as well.
            if (mine.outcome.moves() > longestOurs) {
              longestOurs = mine.outcome.moves();
              longestBoard = board;
            }
          }
          // With >=, the last of several equally long losses is the one kept.
          if (theirs.known && theirs.outcome.result == Outcome::LOST && theirs.outcome.moves() >= longestLoss) {
            longestLoss = theirs.outcome.moves();
            longestLossBoard = board;
          }
          // Reservoir sampling: the first fixturePicks positions are kept, then the k-th compared
          // one replaces a random slot with chance fixturePicks/k; with 20 picks, the 40th lands
          // when the slot drawn from 0..39 is below 20, half the time.
          if (picks.size() < fixturePicks)
            picks.push_back({board, theirs});
          else if (const uint64_t slot = random() % compared; slot < fixturePicks)
            picks[slot] = {board, theirs};
        };
        if (sample == 0) {
          for (uint64_t number = 0; number < layout.size(); ++number) check(number);
        } else {
          // At most 50 * sample numbers are drawn, so a table whose numbers rarely decode still
          // finishes: sample 1000 stops after 50000 draws.
          for (uint64_t drawn = 0; compared < sample && drawn < 50 * sample; ++drawn) check(random() % layout.size());
        }
        std::printf("%-7s %s to move: %" PRIu64 " positions compared, %" PRIu64
                    " differ; longest win: ours %d, gaviota %d moves\n",
                    row.name.c_str(), side == 0 ? "first side" : "second side", compared, wrong, longestOurs,
                    longestTheirs);
        std::fflush(stdout);
        totalCompared += compared;
        totalWrong += wrong;
        if (fixture) {
          // The longest win and the longest loss are added after the random picks, and each is
          // probed from Gaviota again.
          if (longestOurs > 0) picks.push_back({longestBoard, gaviota(longestBoard)});
          if (longestLoss > 0) picks.push_back({longestLossBoard, gaviota(longestLossBoard)});
          for (const auto& [board, answer] : picks)
            std::fprintf(fixture, "%s; %s; %s\n", row.name.c_str(), fenOf(board).c_str(), describe(answer).c_str());
        }
      }
    }
  } catch (const TableError& error) {
    std::fprintf(stderr, "tbcheck: %s\n", error.what());
    return 1;
  }
  if (fixture) std::fclose(fixture);
  std::printf("total: %" PRIu64 " positions compared, %" PRIu64 " differ\n", totalCompared, totalWrong);
  tbcache_done();
  tb_done();
  tbpaths_done(paths);
  return totalWrong == 0 ? 0 : 1;
}
