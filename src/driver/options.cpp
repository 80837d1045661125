/*
 * Gives the engine's settings one table that every source of settings reads. Config-file lines and
 * command-line letters go through fromConfig and fromLetter into EngineConfig. UCI goes through
 * current, to show a value, and set, to apply a checked value to the engine and EngineConfig. set
 * collects notes for the interface in the OptionTarget. Entries without a UCI name are
 * command-line letters only. Some have no reader and are handled by the start-up itself. The
 * table's order is the order of the UCI option list and of --help.
 */
#include "driver/options.h"

#include <algorithm>
#include <cstdio>

#include "board/score.h"
#include "driver/numbers.h"
#include "hash/transposition.h"
#include "search/root.h"
#include "search/threads.h"
#include "tablebase/probe.h"

namespace tarvelo {

namespace {

constexpr int64_t MEGABYTE = 1048576;
// The range offered for the endgame table cache, in megabytes.
constexpr int CACHE_MIN_MEGABYTES = 1, CACHE_MAX_MEGABYTES = 64;
// In centipawns: the draw score stays within the engine's 16-bit score fields.
constexpr int DRAW_SCORE_CENTIPAWNS = DRAW_SCORE_LIMIT / 4;
constexpr int MAX_MOVE_OVERHEAD_MS = 5000;
// Shown to a UCI interface in place of an empty path; receiving it back sets the path to empty.
constexpr std::string_view EMPTY_STRING_VALUE = "<empty>";

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// Shorthands for an OptionValue that carries only a number or only a flag.
OptionValue number(int n) { return {n, false, {}}; }
OptionValue flag(bool f) { return {0, f, {}}; }

// Registers the tables of the configured directories again with a cache of the configured size.
// A broken file, which ends the program at start-up, here leaves the engine without tables: the
// interface can still set a good path.
void restartEndgameTables(OptionTarget& t) {
  // Notes about missing directories are gathered before the tables are registered again.
  for (const std::string& note : missingTableDirectories(t.config.tablebasePath)) t.notes.push_back(note);
  const std::string fatal = t.engine.tablebases.init(t.config.tablebasePath, t.config.tablebaseCacheBytes);
  if (!fatal.empty()) {
    // Shutting down after a failed init leaves the engine with no tables at all, rather than half
    // registered.
    t.engine.tablebases.shutdown();
    t.notes.push_back("endgame tables: " + fatal + "; no tables are used");
    return;
  }
  t.notes.push_back("endgame tables: " + std::to_string(t.engine.tablebases.files().registeredCount()) +
                    " table files registered");
}

void setHash(OptionTarget& t, const OptionValue& v) {
  // The UCI value in megabytes becomes the largest power-of-two table that fits, forced into the
  // table's allowed range of bits.
  const int bits = std::clamp(hashBitsForMegabytes(v.number), MIN_CONFIGURED_HASH_BITS, MAX_HASH_BITS);
  if (bits != t.engine.table.bits) {
    // The configuration keeps whatever allocate returns, not the bits that were asked for.
    t.config.hashBits = t.engine.table.allocate(bits);
    t.tablesReallocated = true;
  }
  // No size note is made when the table holds no bits.
  if (t.engine.table.bits > 0) {
    char size[64];
    // Size in megabytes is the entry size shifted by the bits, divided by 2^20; %g drops any
    // trailing zeros.
    std::snprintf(size, sizeof size, "Hash: 2^%d entries, %g MB", t.engine.table.bits,
                  double(int64_t(sizeof(HashEntry)) << t.engine.table.bits) / MEGABYTE);
    t.notes.push_back(size);
  }
}

// The Hash reader for the config file and the Hash command-line letter take a count of bits, while
// the UCI Hash value is in megabytes. The config key "HASHTABLE" is matched as a prefix, in any
// case.
constexpr OptionSpec OPTIONS[] = {
    {"Hash", OptionKind::SPIN, HASH_MIN_MEGABYTES, HASH_MAX_MEGABYTES, "HASHTABLE", 'h',
     "<bits>     transposition table of 2^bits entries (19 to 24)", HelpGroup::ENGINE,
     [](EngineConfig& c, std::string_view v) { c.hashBits = readInt(v); },
     [](EngineConfig& c, std::string_view v) { c.hashBits = readInt(v); },
     [](const Engine& e, const EngineConfig&) { return number(megabytesForHashBits(e.table.bits)); }, setHash},
    {"Ponder", OptionKind::CHECK, 0, 0, {}, 0, {}, HelpGroup::ENGINE, nullptr, nullptr,
     [](const Engine&, const EngineConfig& c) { return flag(c.ponder); },
     [](OptionTarget& t, const OptionValue& v) { t.config.ponder = v.flag; }},
    {"OwnBook", OptionKind::CHECK, 0, 0, {}, 0, {}, HelpGroup::ENGINE, nullptr, nullptr,
     [](const Engine& e, const EngineConfig&) { return flag(!e.bookDisabled); },
     [](OptionTarget& t, const OptionValue& v) { t.engine.bookDisabled = !v.flag; }},
    {"NalimovPath", OptionKind::STRING, 0, 0, "TABLEBASE", 'd',
     "<dirs>     directories of endgame tables, separated by ',', ';' or ':'", HelpGroup::ENGINE,
     [](EngineConfig& c, std::string_view v) { c.tablebasePath = std::string(skipBlanks(v)); },
     [](EngineConfig& c, std::string_view v) { c.tablebasePath = std::string(v); },
     [](const Engine&, const EngineConfig& c) {
       // An empty path is shown as the <empty> marker.
       return OptionValue{0, false, c.tablebasePath.empty() ? EMPTY_STRING_VALUE : std::string_view(c.tablebasePath)};
     },
     [](OptionTarget& t, const OptionValue& v) {
       // Any other text becomes the path as sent, blanks included. The tables are then registered
       // again, even when the path did not change.
       t.config.tablebasePath = v.text == EMPTY_STRING_VALUE ? std::string() : std::string(v.text);
       restartEndgameTables(t);
     }},
    {"NalimovCache", OptionKind::SPIN, CACHE_MIN_MEGABYTES, CACHE_MAX_MEGABYTES, "TB_CACHE_SIZE", 0, {},
     HelpGroup::ENGINE, [](EngineConfig& c, std::string_view v) { c.tablebaseCacheBytes = saturate(int64_t(readInt(v)) * MEGABYTE); },
     nullptr,
     [](const Engine&, const EngineConfig& c) {
       // The byte count shown is clamped back into the option's 1–64 MB range.
       return number(std::clamp(int(c.tablebaseCacheBytes / MEGABYTE), CACHE_MIN_MEGABYTES, CACHE_MAX_MEGABYTES));
     },
     [](OptionTarget& t, const OptionValue& v) {
       // The UCI value has already been checked against 1–64, so the product of at most 64 × 2^20
       // fits in an int.
       t.config.tablebaseCacheBytes = int(v.number * MEGABYTE);
       restartEndgameTables(t);
     }},
    {"Draw Score", OptionKind::SPIN, -DRAW_SCORE_CENTIPAWNS, DRAW_SCORE_CENTIPAWNS, "NULLEVAL", 0, {}, HelpGroup::ENGINE,
     [](EngineConfig& c, std::string_view v) {
       // The config value is in pawns and is stored in quarter-centipawns, 400 units per pawn:
       // 0.25 becomes 100, which the UCI option shows as 25.
       c.drawScore = std::clamp(scaleToInt(readDouble(v), 400), -DRAW_SCORE_LIMIT, DRAW_SCORE_LIMIT);
     },
     nullptr, [](const Engine& e, const EngineConfig&) { return number(e.drawScore.load(std::memory_order_relaxed) / 4); },
     [](OptionTarget& t, const OptionValue& v) {
       // The UCI value is in centipawns, so 25 is stored as 100. setDrawScore then hands the score
       // to the engine itself.
       t.config.drawScore = v.number * 4;
       t.engine.setDrawScore(t.config.drawScore);
     }},
    {"Threads", OptionKind::SPIN, 1, MAX_SEARCH_THREADS, "THREADS", 0, {}, HelpGroup::ENGINE,
     [](EngineConfig& c, std::string_view v) { c.threads = readInt(v); }, nullptr,
     [](const Engine& e, const EngineConfig&) { return number(e.threads.count()); },
     [](OptionTarget& t, const OptionValue& v) {
       // The configuration and the running thread count change together.
       t.config.threads = v.number;
       t.engine.threads.setCount(v.number);
     }},
    {"Move Overhead", OptionKind::SPIN, 0, MAX_MOVE_OVERHEAD_MS, {}, 0, {}, HelpGroup::ENGINE, nullptr, nullptr,
     [](const Engine&, const EngineConfig& c) { return number(c.go.moveOverheadMs); },
     [](OptionTarget& t, const OptionValue& v) { t.config.go.moveOverheadMs = v.number; }},
    {"MultiPV", OptionKind::SPIN, 1, MAX_MULTI_PV, {}, 0, {}, HelpGroup::ENGINE, nullptr, nullptr,
     [](const Engine&, const EngineConfig& c) { return number(c.go.multiPv); },
     [](OptionTarget& t, const OptionValue& v) { t.config.go.multiPv = v.number; }},
    {"UCI_AnalyseMode", OptionKind::CHECK, 0, 0, {}, 0, {}, HelpGroup::ENGINE, nullptr, nullptr,
     [](const Engine&, const EngineConfig& c) { return flag(c.go.analyseMode); },
     [](OptionTarget& t, const OptionValue& v) { t.config.go.analyseMode = v.flag; }},
    {"Clear Hash", OptionKind::BUTTON, 0, 0, {}, 0, {}, HelpGroup::ENGINE, nullptr, nullptr, nullptr,
     [](OptionTarget& t, const OptionValue&) { clearHashTables(t.engine); }},
    // Letters the start-up acts on in their order on the command line.
    {{}, OptionKind::STRING, 0, 0, {}, 'f', "<file>     analyse the last position of a game file, then exit"},
    {{}, OptionKind::STRING, 0, 0, {}, 'p', "<file>     analyse a position file, then exit"},
    {{}, OptionKind::STRING, 0, 0, {}, 't',
     "<seconds>  how long that analysis runs (6 seconds without it), and the book builder's check time"},
    {{}, OptionKind::STRING, 0, 0, {}, 'x', "<file>     read games from the file, one game a line of moves (e2e4 e7e5 or e4 e5)",
     HelpGroup::BOOK_BUILDING, nullptr,
     [](EngineConfig& c, std::string_view v) {
       // Naming an input file is what switches the start-up into building the book.
       c.bookBuild = true;
       c.bookInput = std::string(v);
     }},
    {{}, OptionKind::CHECK, 0, 0, {}, 'g', "           read the file as PGN, the winner's moves of each decisive game",
     HelpGroup::BOOK_BUILDING, nullptr, [](EngineConfig& c, std::string_view) { c.bookFromPgn = true; }},
    {{}, OptionKind::CHECK, 0, 0, {}, '0', "           create the book and Exceptions.txt afresh instead of adding to them",
     HelpGroup::BOOK_BUILDING, nullptr, [](EngineConfig& c, std::string_view) { c.bookCreate = true; }},
    {{}, OptionKind::SPIN, 0, 0, {}, 'l', "<plies>    with -g, at most plies - 1 half-moves of each game (999)",
     HelpGroup::BOOK_BUILDING, nullptr, [](EngineConfig& c, std::string_view v) { c.bookPlyLimit = readInt(v); }},
    {{}, OptionKind::STRING, 0, 0, {}, 'v',
     "<pawns>    reject a new move after which the mover scores below this (-0.4); -v-90 checks nothing",
     HelpGroup::BOOK_BUILDING, nullptr,
     [](EngineConfig& c, std::string_view v) { c.badMoveThreshold = scaleToInt(-readDouble(v), 400); }},
};

// ASCII letters only; other bytes pass through unchanged.
std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace

// Counts up while a table twice the current size still fits. Zero or negative megabytes give 0
// bits, and so does a budget smaller than two entries. The caller has to clamp the result.
int hashBitsForMegabytes(int megabytes) {
  int bits = 0;
  while (int64_t(sizeof(HashEntry)) << (bits + 1) <= int64_t(megabytes) * MEGABYTE) ++bits;
  return bits;
}

std::span<const OptionSpec> engineOptions() { return OPTIONS; }

const OptionSpec* uciOption(std::string_view name) {
  for (const OptionSpec& option : OPTIONS)
    if (!option.uciName.empty() && lowerCase(option.uciName) == lowerCase(name)) return &option;
  return nullptr;
}

std::string commandLineUsage() {
  std::string text;
  HelpGroup group = HelpGroup::ENGINE;
  for (const OptionSpec& option : OPTIONS) {
    // Table entries without a command-line letter are left out of the usage text.
    if (!option.letter) continue;
    // The book-building heading is printed at each change of group. The table keeps those entries
    // together after the engine ones, so it appears once.
    if (option.group != group) {
      text += "Building the opening book Tarvelo.bo2 in the working directory, then exiting:\n";
      group = option.group;
    }
    text += "  -";
    text += option.letter;
    // Each usage text begins with its value placeholder, so "-h<bits>" shows the value written
    // straight after the letter.
    text += std::string(option.usage) + "\n";
  }
  return text;
}

}  // namespace tarvelo
