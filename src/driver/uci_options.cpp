#include "driver/uci_options.h"

#include <algorithm>
#include <cstdio>

#include "board/notation.h"
#include "book/book_probe.h"
#include "driver/numbers.h"
#include "driver/uci_text.h"
#include "hash/transposition.h"
#include "search/root.h"
#include "search/search_control.h"
#include "search/threads.h"
#include "tablebase/probe.h"

namespace tarvelo {

namespace {

constexpr int64_t MEGABYTE = 1048576;
constexpr int CACHE_MIN_MEGABYTES = 1, CACHE_MAX_MEGABYTES = 64;
// In centipawns: the draw score stays within the engine's 16-bit score fields.
constexpr int DRAW_SCORE_CENTIPAWNS = DRAW_SCORE_LIMIT / 4;
constexpr std::string_view EMPTY_STRING_VALUE = "<empty>";

struct SpinOption {
  std::string_view name;
  int min, max;
};
constexpr SpinOption HASH{"Hash", HASH_MIN_MEGABYTES, HASH_MAX_MEGABYTES};
constexpr SpinOption CACHE{"NalimovCache", CACHE_MIN_MEGABYTES, CACHE_MAX_MEGABYTES};
constexpr SpinOption DRAW_SCORE{"Draw Score", -DRAW_SCORE_CENTIPAWNS, DRAW_SCORE_CENTIPAWNS};
constexpr SpinOption THREADS{"Threads", 1, MAX_SEARCH_THREADS};
constexpr SpinOption MOVE_OVERHEAD{"Move Overhead", 0, 5000};
constexpr SpinOption MULTI_PV{"MultiPV", 1, MAX_MULTI_PV};
constexpr std::string_view PONDER = "Ponder", OWN_BOOK = "OwnBook", TABLE_PATH = "NalimovPath",
                           ANALYSE_MODE = "UCI_AnalyseMode", CLEAR_HASH = "Clear Hash";

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool sameName(std::string_view given, std::string_view name) { return lowerCase(given) == lowerCase(name); }

std::string spinDeclaration(const SpinOption& option, int value) {
  return "option name " + std::string(option.name) + " type spin default " + std::to_string(value) + " min " +
         std::to_string(option.min) + " max " + std::to_string(option.max);
}

std::string checkDeclaration(std::string_view name, bool value) {
  return "option name " + std::string(name) + " type check default " + (value ? "true" : "false");
}

// The spin value, clamped into its range (and said); false when the text is not a whole number.
bool readSpin(const SpinOption& option, std::string_view text, int& value, std::vector<std::string>& notes) {
  size_t used = 0;
  value = readInt(text, &used);
  if (used == 0 || used != text.size()) {
    notes.push_back("setoption: " + std::string(option.name) + " needs a whole number, not \"" + std::string(text) +
                    "\"");
    return false;
  }
  const int clamped = std::clamp(value, option.min, option.max);
  if (clamped != value)
    notes.push_back("setoption: " + std::string(option.name) + " " + std::to_string(value) + " is out of range, " +
                    std::to_string(clamped) + " used");
  value = clamped;
  return true;
}

bool readCheck(std::string_view name, std::string_view text, bool& value, std::vector<std::string>& notes) {
  const std::string lower = lowerCase(text);
  if (lower != "true" && lower != "false") {
    notes.push_back("setoption: " + std::string(name) + " needs true or false, not \"" + std::string(text) + "\"");
    return false;
  }
  value = lower == "true";
  return true;
}

}  // namespace

int hashBitsForMegabytes(int megabytes) {
  int bits = 0;
  while (int64_t(sizeof(HashEntry)) << (bits + 1) <= int64_t(megabytes) * MEGABYTE) ++bits;
  return bits;
}

std::vector<std::string> UciOptions::declarations() const {
  const int cache = std::clamp(int(config.tablebaseCacheBytes / MEGABYTE), CACHE.min, CACHE.max);
  const std::string path = config.tablebasePath.empty() ? std::string(EMPTY_STRING_VALUE) : config.tablebasePath;
  return {
      spinDeclaration(HASH, megabytesForHashBits(engine.table.bits)),
      checkDeclaration(PONDER, ponder),
      checkDeclaration(OWN_BOOK, !engine.bookDisabled),
      "option name " + std::string(TABLE_PATH) + " type string default " + path,
      spinDeclaration(CACHE, cache),
      spinDeclaration(DRAW_SCORE, engine.drawScore.load(std::memory_order_relaxed) / 4),
      spinDeclaration(THREADS, engine.threads.count()),
      spinDeclaration(MOVE_OVERHEAD, go.moveOverheadMs),
      spinDeclaration(MULTI_PV, go.multiPv),
      checkDeclaration(ANALYSE_MODE, go.analyseMode),
      "option name " + std::string(CLEAR_HASH) + " type button",
  };
}

void UciOptions::restartEndgameTables(std::vector<std::string>& notes) {
  for (const std::string& note : missingTableDirectories(config.tablebasePath)) notes.push_back(note);
  const std::string fatal = engine.tablebases.init(config.tablebasePath, config.tablebaseCacheBytes);
  if (!fatal.empty()) {
    engine.tablebases.shutdown();
    notes.push_back("endgame tables: " + fatal + "; no tables are used");
    return;
  }
  notes.push_back("endgame tables: " + std::to_string(engine.tablebases.files().registeredCount()) +
                  " table files registered");
}

OptionChange UciOptions::set(std::string_view text) {
  OptionChange change;
  std::vector<std::string>& notes = change.notes;
  const std::vector<std::string_view> words = splitWords(text);
  // The name runs up to the word "value"; the value is the rest of the line as written.
  const auto valueWord = std::find(words.begin(), words.end(), "value");
  if (words.empty() || words[0] != "name" || valueWord - words.begin() < 2) {
    notes.push_back("setoption: expected \"name <option> [value <value>]\"");
    return change;
  }
  const std::string_view name = wordsSpan(words[1], *(valueWord - 1));
  const std::string_view value = valueWord + 1 < words.end() ? wordsSpan(*(valueWord + 1), words.back()) : "";

  int number = 0;
  bool flag = false;
  if (sameName(name, HASH.name)) {
    if (!readSpin(HASH, value, number, notes)) return change;
    const int bits = std::clamp(hashBitsForMegabytes(number), MIN_CONFIGURED_HASH_BITS, MAX_HASH_BITS);
    if (bits != engine.table.bits) {
      config.hashBits = engine.table.allocate(bits);
      change.tablesReallocated = true;
    }
    if (engine.table.bits > 0) {
      char size[64];
      std::snprintf(size, sizeof size, "Hash: 2^%d entries, %g MB", engine.table.bits,
                    double(int64_t(sizeof(HashEntry)) << engine.table.bits) / MEGABYTE);
      notes.push_back(size);
    }
  } else if (sameName(name, PONDER)) {
    if (readCheck(PONDER, value, flag, notes)) ponder = flag;
  } else if (sameName(name, OWN_BOOK)) {
    if (readCheck(OWN_BOOK, value, flag, notes)) engine.bookDisabled = !flag;
  } else if (sameName(name, TABLE_PATH)) {
    config.tablebasePath = value == EMPTY_STRING_VALUE ? std::string() : std::string(value);
    restartEndgameTables(notes);
  } else if (sameName(name, CACHE.name)) {
    if (!readSpin(CACHE, value, number, notes)) return change;
    config.tablebaseCacheBytes = int(number * MEGABYTE);
    restartEndgameTables(notes);
  } else if (sameName(name, DRAW_SCORE.name)) {
    if (!readSpin(DRAW_SCORE, value, number, notes)) return change;
    config.drawScore = number * 4;
    engine.setDrawScore(config.drawScore);
  } else if (sameName(name, THREADS.name)) {
    if (!readSpin(THREADS, value, number, notes)) return change;
    config.threads = number;
    engine.threads.setCount(number);
  } else if (sameName(name, MOVE_OVERHEAD.name)) {
    if (readSpin(MOVE_OVERHEAD, value, number, notes)) go.moveOverheadMs = number;
  } else if (sameName(name, MULTI_PV.name)) {
    if (readSpin(MULTI_PV, value, number, notes)) go.multiPv = number;
  } else if (sameName(name, ANALYSE_MODE)) {
    if (readCheck(ANALYSE_MODE, value, flag, notes)) go.analyseMode = flag;
  } else if (sameName(name, CLEAR_HASH)) {
    clearHashTables(engine);
  } else {
    notes.push_back("setoption: no option named \"" + std::string(name) + "\"");
  }
  return change;
}

}  // namespace tarvelo
