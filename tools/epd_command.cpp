// tarvelo-tools epd: runs a test suite of EPD positions (bm / am / dm, id) through the engine's
// own search and counts the positions solved.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/game.h"
#include "board/notation.h"
#include "board/setup.h"
#include "driver/output.h"
#include "hash/transposition.h"
#include "search/root.h"
#include "search/search_control.h"
#include "search/search_engine.h"
#include "search_options.h"
#include "search_output.h"
#include "tool_registry.h"

namespace tarvelo::tools {

namespace {

// One suite line: the four position fields joined as text, plus the operations this command
// scores.
struct EpdRecord {
  std::string fen, id;
  std::vector<std::string> best, avoid;  // bm and am moves as written
  int mateIn = 0;                        // dm: mate in this many moves (negative: mated)
};

// Strips blanks, tabs and carriage returns at both ends; an all-blank string gives an empty one.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Four position fields, then operations "opcode operands;".
bool parseEpd(const std::string& line, EpdRecord& r) {
  // The fields are read with >>, so any run of blanks separates them, and fewer than four makes
  // the line unusable (false). The rest is split at ';' into operations; a repeated bm or am keeps
  // the last one, and unknown opcodes are skipped.
  std::istringstream in(line);
  std::string field;
  for (int i = 0; i < 4; ++i) {
    if (!(in >> field)) return false;
    r.fen += (i ? " " : "") + field;
  }
  std::string rest;
  std::getline(in, rest);
  std::istringstream ops(rest);
  std::string op;
  while (std::getline(ops, op, ';')) {
    std::istringstream words(trim(op));
    std::string code, word;
    words >> code;
    std::vector<std::string> operands;
    while (words >> word) operands.push_back(word);
    if (code == "bm")
      r.best = operands;
    else if (code == "am")
      r.avoid = operands;
    else if (code == "dm" && !operands.empty())
      r.mateIn = std::atoi(operands[0].c_str());
    else if (code == "id" && !operands.empty()) {
      // The id is cut from the raw operation text, not from the split operands, so a quoted id
      // with blanks stays whole: id "WAC 1" gives WAC 1.
      std::string id = trim(op.substr(op.find("id") + 2));
      if (id.size() >= 2 && id.front() == '"' && id.back() == '"') id = id.substr(1, id.size() - 2);
      r.id = id;
    }
  }
  return true;
}

// A move text of the suite (algebraic, or coordinate) as coordinate text; empty when unknown.
std::string moveText(Game& game, const std::string& text) {
  std::string san = text;
  while (!san.empty() && std::strchr("+#!?", san.back())) san.pop_back();
  // Runs before parsing so the algebraic parse works on the current position; the coordinate parse
  // is the fallback when it gives NO_MOVE.
  game.positionFromGame(game.current);
  Move m = parseSanMove(san, game.sideToMove, game.rootMoves, game.current);
  if (m == NO_MOVE) m = parseCoordinateMove(san, game.sideToMove);
  return m == NO_MOVE ? std::string() : formatCoordinateMove(m);
}

// Score of a mate in `moves` moves for the side to move (negative: it is mated in -moves).
int mateScore(int moves) { return moves > 0 ? mateIn(2 * moves - 1) : matedIn(-2 * moves); }

struct EpdOptions {
  std::string file;
  SearchOptions search;
};

int runEpd(const EpdOptions& options) {
  std::ifstream file(options.file);
  if (!file) {
    std::fprintf(stderr, "epd: cannot open %s\n", options.file.c_str());
    return 1;
  }
  std::vector<EpdRecord> records;
  for (std::string line; std::getline(file, line);) {
    line = trim(line);
    // Blank lines and lines starting with # are not positions; lines parseEpd cannot read are
    // skipped as well.
    if (line.empty() || line[0] == '#') continue;
    EpdRecord r;
    if (!parseEpd(line, r)) continue;
    // The default id is the 1-based count of records kept so far; e.g. the third usable line gets
    // 3.
    if (r.id.empty()) r.id = std::to_string(records.size() + 1);
    records.push_back(r);
  }
  if (records.empty()) {
    std::fprintf(stderr, "epd: no positions in %s\n", options.file.c_str());
    return 1;
  }

  Game game;
  Engine engine;
  // The engine is prepared once and reused for every record.
  if (!setUpEngine(engine, options.search, "epd")) return 1;
  int solved = 0, total = 0;
  for (const EpdRecord& r : records) {
    // Without bm, am or dm nothing says what a solution is.
    if (r.best.empty() && r.avoid.empty() && r.mateIn == 0) {
      writeLine(r.id + " unscorable: no bm, am or dm");
      continue;
    }
    // total counts every scorable record, including ones whose position is rejected below, so a
    // rejected position counts as unsolved.
    ++total;
    if (setPositionFromText(game, r.fen) != 0) {
      writeLine(r.id + " rejected position");
      continue;
    }
    std::vector<std::string> best, avoid;
    for (const std::string& t : r.best) best.push_back(moveText(game, t));
    for (const std::string& t : r.avoid) avoid.push_back(moveText(game, t));

    resetSearchState(engine);
    // Each search starts with its state reset and the stop flag cleared, so nothing from one
    // record's search carries over to the next.
    engine.control.stop.store(0);
    const ScoredMove result = think(engine, game, searchLimitsOf(options.search));
    // A result of zero or of all bits set is taken as no move found; the record then fails and
    // prints none.
    const bool found = result != 0 && result != ~ScoredMove(0);
    const std::string played = found ? formatCoordinateMove(moveOf(result)) : "none";
    const int score = found ? scoreOf(result) : 0;

    bool ok = found;
    // Every given condition must hold at once: the move is among bm, is none of am, and with dm
    // the score equals mateScore exactly, so a faster or slower mate fails.
    if (!best.empty()) ok = ok && std::find(best.begin(), best.end(), played) != best.end();
    if (!avoid.empty()) ok = ok && std::find(avoid.begin(), avoid.end(), played) == avoid.end();
    if (r.mateIn != 0) ok = ok && score == mateScore(r.mateIn);
    solved += ok;

    // The line shows the suite's own move texts, not the converted ones, and the node count of
    // this search.
    std::string text = r.id + (ok ? " solved " : " failed ") + played + " score " + scoreText(score) + " nodes " +
                       std::to_string(engine.searchedNodes());
    if (!r.best.empty()) {
      text += " bm";
      for (const std::string& t : r.best) text += " " + t;
    }
    if (!r.avoid.empty()) {
      text += " am";
      for (const std::string& t : r.avoid) text += " " + t;
    }
    if (r.mateIn != 0) text += " dm " + std::to_string(r.mateIn);
    writeLine(text);
  }
  writeLine("solved " + std::to_string(solved) + " of " + std::to_string(total));
  return 0;
}

void addEpd(CLI::App& app) {
  auto options = std::make_shared<EpdOptions>();
  CLI::App* command =
      app.add_subcommand("epd",
                         "Run an EPD test suite (bm, am, dm, id) and count the positions solved; scores in centipawns, "
                         "mates as mate N");
  command->add_option("file", options->file, "EPD file")->required()->check(CLI::ExistingFile);
  addSearchOptions(command, options->search);
  command->callback([options] {
    // With neither --depth nor --time, no limit is given for the search, so the command stops with
    // CLI11's missing-option error.
    if (options->search.depth == 0 && options->search.seconds == 0) throw CLI::RequiredError("--depth or --time");
    toolExitStatus() = runEpd(*options);
  });
}

RegisterTool registration("epd", addEpd);

}  // namespace

}  // namespace tarvelo::tools
