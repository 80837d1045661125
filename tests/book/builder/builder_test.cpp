/*
 * Drives the opening-book builder through runBookBuild and checks the bytes it leaves behind. Each
 * test writes an input file into a temporary directory, builds it, and reads the book back as
 * 100-byte records: 300 bytes for three positions. The statistics line and any error lines go
 * through the settings' errors callback into one shared vector, with the statistics line last. An
 * optional check-search callback scores positions. Rejected moves are written to the exceptions
 * file, and a later build reads them back without searching.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "board/notation.h"
#include "book/book_files.h"
#include "book/builder/book_builder.h"
#include "search/root.h"
#include "search/search_engine.h"

namespace tarvelo {
namespace {

using namespace testing;

// The lambdas passed as callbacks capture nothing, so they reach the collected lines through this
// function-local static. Each build clears it, so it only ever holds the last build's lines.
std::vector<std::string>& errorLines() {
  static std::vector<std::string> lines;
  return lines;
}

class BuilderTest : public InTempDirectory {
 protected:
  // By default the input is read in line mode and a new book is created. The return value is
  // runBookBuild's status, which these tests expect to be 0 on success and 1 on failure.
  int build(const std::string& input, bool pgn = false, bool create = true, BuilderSettings settings = {}) {
    writeFile("input", input);
    errorLines().clear();
    BookBuildRequest request;
    request.input = "input";
    request.pgn = pgn;
    request.create = create;
    request.settings = std::move(settings);
    // This replaces any errors callback the caller put into the settings.
    request.settings.errors = [](std::string_view line) { errorLines().emplace_back(line); };
    return runBookBuild(game, request);
  }
  // Every test that does not exercise the check search builds with these settings.
  static BuilderSettings checkOff() {
    BuilderSettings s;
    s.badMoveThreshold = CHECK_OFF_THRESHOLD;
    return s;
  }
  // Each record as "<moves from the start to its position>: <slot moves>".
  std::vector<std::string> describeBook(const std::vector<std::string>& positions) {
    // Maps each position's book key back to the move text that reached it. A record whose key is
    // not in this map is printed by its raw key, so any unexpected record makes the comparison
    // fail.
    std::map<std::string, std::string> keyToMoves;
    for (const std::string& moves : positions) {
      Game replay;
      replay.buildStartMoves();
      std::istringstream in(moves);
      for (std::string m; in >> m;) replay.playMove(parseCoordinateMove(m, replay.sideToMove));
      keyToMoves[bookKey(replay)] = moves;
    }
    std::vector<std::string> records;
    for (const RawRecord& r : readRecords(readFile(BOOK_FILE_NAME))) {
      const auto known = keyToMoves.find(r.key);
      // Empty slots (move 0) are skipped. The start position prints as ": e2e4 d2d4", and a record
      // with no moves prints as just its label, as in "e2e4 e7e5 g1f3:".
      std::string text = (known != keyToMoves.end() ? known->second : r.key) + ":";
      for (const RawSlot& s : r.slots)
        if (s.move) text.append(" ").append(formatCoordinateMove(s.move));
      records.push_back(text);
    }
    return records;
  }
  Game game;
};

// Moves without a mark fill only slot 0 of their position's record. The "!" on g1f3 puts that move
// into all five slots of the third record.
TEST_F(BuilderTest, ThreeHundredBytesOfTheMarkedLine) {
  CapturingBookMessages messages;
  ASSERT_EQ(build("e2e4 e7e5 g1f3!\n", false, true, checkOff()), 0);
  const std::string bytes = readFile(BOOK_FILE_NAME);
  ASSERT_EQ(bytes.size(), 300u);
  const std::vector<RawRecord> records = readRecords(bytes);
  EXPECT_EQ(records[0].key, START_KEY);
  EXPECT_EQ(records[1].key, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR/ b KQkq -");
  EXPECT_EQ(records[2].key, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR/ w KQkq -");
  const RawSlot empty{0, 0, 0};
  EXPECT_EQ(records[0].slots[0], (RawSlot{0, 0, E2E4}));
  EXPECT_EQ(records[1].slots[0], (RawSlot{0, 0, E7E5}));
  for (int s = 1; s < 5; ++s) {
    EXPECT_EQ(records[0].slots[s], empty);
    EXPECT_EQ(records[1].slots[s], empty);
  }
  for (const RawSlot& s : records[2].slots) EXPECT_EQ(s, (RawSlot{0, 0, G1F3}));
  for (const RawRecord& r : records) EXPECT_TRUE(r.keyPaddedWithZeros);
  EXPECT_EQ(bytes.substr(70, 6), std::string("\0\0\0\0\x0C\x07", 6));
  // On a clean build the statistics line is the only line reported.
  EXPECT_EQ(errorLines(), std::vector<std::string>{"Lines=1 Entries=3 Moves=3 C1=0 C2=0 C3=0 Errors=0"});
  EXPECT_TRUE(bookMessages().empty());
  EXPECT_EQ(readFile(EXCEPTIONS_FILE_NAME), "");
}

struct BuildCase {
  const char* name;
  bool pgn;
  int plyLimit;
  const char* input;
  std::vector<std::string> records;
  std::vector<std::string> errors;  // the error lines, the statistics line last
};

TEST_F(BuilderTest, SmallInputs) {
  // In the first case "e2e4?" takes e2e4 out of the start record but is still played. The start
  // record therefore reads ":", while e2e4's record gains e7e6 after e7e5. In the second case c2c4
  // finds all five slots taken, and the repeated a2a3 is not stored again.
  const BuildCase cases[] = {
      {"removal keeps the rest of the line",
       false,
       999,
       "e2e4 e7e5\ne2e4? e7e6\n",
       {":", "e2e4: e7e5 e7e6"},
       {"Lines=2 Entries=4 Moves=3 C1=0 C2=0 C3=0 Errors=0"}},
      {"five moves already stored",
       false,
       999,
       "a2a3\na2a4\nb2b3\nb2b4\nc2c3\nc2c4\na2a3\n",
       {": a2a3 a2a4 b2b3 b2b4 c2c3"},
       {"Lines=7 Entries=7 Moves=5 C1=0 C2=0 C3=0 Errors=0"}},
      {"comments, blanks, skip mark and algebraic tokens",
       false,
       999,
       "# a comment\n\n  \t\n  e2e4, e7e5: Nf3 Nc6\n   # indented comment\n",
       {"e2e4: e7e5", "e2e4 e7e5: g1f3", "e2e4 e7e5 g1f3: b8c6"},
       {"Lines=5 Entries=4 Moves=3 C1=0 C2=0 C3=0 Errors=0"}},
      {"illegal move ends its line",
       false,
       999,
       "e2e4 e7e4 g1f3\nd2d4\n",
       {": e2e4 d2d4"},
       {"Error line 1 col 9", "Lines=2 Entries=3 Moves=2 C1=0 C2=0 C3=0 Errors=1"}},
      {"a mating move is not stored",
       false,
       999,
       "f2f3 e7e5 g2g4 d8h4\n",
       {": f2f3", "f2f3: e7e5", "f2f3 e7e5: g2g4"},
       {"Error line 1 col 19", "Lines=1 Entries=4 Moves=3 C1=0 C2=0 C3=0 Errors=1"}},
      {"a token that does not parse ends the line silently",
       false,
       999,
       "e2e4 zz e7e5\n",
       {": e2e4"},
       {"Lines=1 Entries=1 Moves=1 C1=0 C2=0 C3=0 Errors=0"}},
      {"white won: black's moves ignored",
       true,
       999,
       "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n",
       {": e2e4", "e2e4 e7e5: g1f3"},
       {"Lines=4 Entries=4 Moves=2 Ignore=2 C1=0 C2=0 C3=0 Errors=0"}},
      {"black won",
       true,
       999,
       "[Result \"0-1\"]\n1. e4 e5 2. Nf3 Nc6 0-1\n",
       {"e2e4: e7e5", "e2e4 e7e5 g1f3: b8c6"},
       {"Lines=2 Entries=4 Moves=2 Ignore=2 C1=0 C2=0 C3=0 Errors=0"}},
      {"draw: both sides",
       true,
       999,
       "[Result \"1/2-1/2\"]\n1. d4 d5 1/2-1/2\n",
       {": d2d4", "d2d4: d7d5"},
       {"Lines=2 Entries=2 Moves=2 Ignore=0 C1=0 C2=0 C3=0 Errors=0"}},
      {"unfinished game skipped",
       true,
       999,
       "[Result \"*\"]\n1. d4 d5 *\n[Result \"1/2-1/2\"]\n1. c4\n",
       {": c2c4"},
       {"Lines=4 Entries=1 Moves=1 Ignore=0 C1=0 C2=0 C3=0 Errors=0"}},
      {"no result tag keeps the side to ignore",
       true,
       999,
       "[Result \"1-0\"]\n1. e4 e5 1-0\n[Event \"next\"]\n1. d4 d5\n",
       {": e2e4 d2d4"},
       {"Lines=4 Entries=4 Moves=2 Ignore=2 C1=0 C2=0 C3=0 Errors=0"}},
      {"ply limit 3: two plies a game",
       true,
       3,
       "[Result \"1/2-1/2\"]\n1. e4 e5 2. Nf3 Nc6\n3. Bb5\n",
       {": e2e4", "e2e4: e7e5"},
       {"Lines=3 Entries=3 Moves=2 Ignore=0 C1=0 C2=0 C3=0 Errors=0"}},
      {"comments spanning lines",
       true,
       999,
       "[Result \"1/2-1/2\"]\n1. e4 {a comment\nthat goes on\nand ends} e5 {short} 2. Nf3\n",
       {": e2e4", "e2e4: e7e5", "e2e4 e7e5: g1f3"},
       {"Lines=2 Entries=3 Moves=3 Ignore=0 C1=0 C2=0 C3=0 Errors=0"}},
      {"illegal move skips the rest of its game",
       true,
       999,
       "[Result \"1/2-1/2\"]\n1. e4 e5 2. Ke3 Nc6\n3. Nf3\n[Result \"1/2-1/2\"]\n1. d4\n",
       {": e2e4 d2d4", "e2e4: e7e5"},
       {"Error line 2 col 15", "Lines=5 Entries=4 Moves=3 Ignore=0 C1=0 C2=0 C3=0 Errors=1"}},
      {"broken tags",
       true,
       999,
       "[Result \"1-0\n[Result\n1. e4\n[Event \"a\n1. d4 d5\n",
       {": d2d4"},
       {"Lines=5 Entries=2 Moves=1 Ignore=1 C1=0 C2=0 C3=0 Errors=0"}},
      {"input ends inside a comment",
       true,
       999,
       "[Result \"1/2-1/2\"]\n1. e4 {never closed\ne5\n",
       {": e2e4"},
       {"Lines=2 Entries=1 Moves=1 Ignore=0 C1=0 C2=0 C3=0 Errors=0"}},
  };
  // Every case is built with the create flag. The expected lists show that each case's book holds
  // only that case's records.
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    BuilderSettings settings = checkOff();
    settings.plyLimit = c.plyLimit;
    EXPECT_EQ(build(c.input, c.pgn, true, settings), 0);
    // This list covers every position that any case expects. A record for any other position would
    // appear under its raw key.
    EXPECT_EQ(describeBook({"", "e2e4", "d2d4", "f2f3", "e2e4 e7e5", "f2f3 e7e5", "e2e4 e7e5 g1f3"}), c.records);
    EXPECT_EQ(errorLines(), c.errors);
  }
}

TEST_F(BuilderTest, MarksOnAnExistingBookMoveWholeSlots) {
  // Learned statistics stay with their move: removing one shifts whole slots, and "!" gives the
  // other slots the marked move with fresh statistics.
  const std::string record = rawRecord(START_KEY, {{5, 6, E2E4}, {3, 3, D2D4}, {1, 0, G1F3}});
  writeFile(BOOK_FILE_NAME, record);
  writeFile(EXCEPTIONS_FILE_NAME, "");
  // Without the create flag the build edits the existing book. The exceptions file has to exist as
  // well (see the failures below).
  ASSERT_EQ(build("d2d4?\n", false, false, checkOff()), 0);
  RawRecord r = readRecords(readFile(BOOK_FILE_NAME)).at(0);
  // Removing d2d4 shifts g1f3, with its 1/0 statistics, into slot 1 and leaves slot 2 empty.
  EXPECT_EQ(r.slots[0], (RawSlot{5, 6, E2E4}));
  EXPECT_EQ(r.slots[1], (RawSlot{1, 0, G1F3}));
  EXPECT_EQ(r.slots[2], (RawSlot{0, 0, 0}));

  writeFile(BOOK_FILE_NAME, record);
  // d2d4 keeps its 3/3 statistics in slot 1. The other four slots all become d2d4 with zero
  // statistics, so e2e4 and g1f3 are dropped.
  ASSERT_EQ(build("d2d4!\n", false, false, checkOff()), 0);
  r = readRecords(readFile(BOOK_FILE_NAME)).at(0);
  EXPECT_EQ(r.slots[1], (RawSlot{3, 3, D2D4}));
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(r.slots[i], (RawSlot{0, 0, D2D4})) << i;

  // A move already stored, in any spelling, is not stored twice.
  writeFile(BOOK_FILE_NAME, record);
  // "Nf3" matches the stored g1f3, so slot 3 stays empty. Nf6 adds a single record, for the
  // position after g1f3.
  ASSERT_EQ(build("Nf3 Nf6\n", false, false, checkOff()), 0);
  const std::vector<RawRecord> records = readRecords(readFile(BOOK_FILE_NAME));
  EXPECT_EQ(records.at(0).slots[3].move, 0u);
  EXPECT_EQ(records.size(), 2u);
}

TEST_F(BuilderTest, CheckSearchRejectsABlunderAndRemembersIt) {
  // The check-search lambda captures nothing, so the engine and the counter are statics.
  static Engine engine;
  ASSERT_GE(engine.table.allocate(19), 0);
  CapturingBookMessages messages;
  static int searches;
  searches = 0;
  BuilderSettings settings;
  settings.badMoveThreshold = 400;  // the answer may not stand a pawn better ("-v-1")
  settings.checkSearch = [](Game& g) {
    ++searches;
    return searchFixedDepth(engine, g, 3).score;
  };
  // The queen on g5 is lost to the knight.
  const std::string line = "e2e4 e7e5 g1f3 d8g5\n";
  ASSERT_EQ(build(line, false, true, settings), 0);
  // One search per move of the line, four in all.
  EXPECT_EQ(searches, 4);
  // The position before d8g5 still gets a record, but it stays empty because that move was
  // rejected.
  EXPECT_EQ(describeBook({"", "e2e4", "e2e4 e7e5", "e2e4 e7e5 g1f3"}),
            (std::vector<std::string>{": e2e4", "e2e4: e7e5", "e2e4 e7e5: g1f3", "e2e4 e7e5 g1f3:"}));
  ASSERT_EQ(bookMessages().size(), 1u);
  const std::string bad = bookMessages()[0];
  // "Bad pos! " is nine characters, so substr(9) starts at the score's minus sign.
  ASSERT_EQ(bad.rfind("Bad pos! -", 0), 0u) << bad;
  EXPECT_LT(std::stod(bad.substr(9)), -5.0);  // a queen, give or take
  const std::string afterBlunder = "rnb1kbnr/pppp1ppp/8/4p1q1/4P3/5N2/PPPP1PPP/RNBQKB1R/ w KQkq -";
  // The exception line holds the bracketed key of the position after the blunder, the move, and
  // the same score, ended by CRLF.
  EXPECT_EQ(readFile(EXCEPTIONS_FILE_NAME), "[" + afterBlunder + "] d8g5 " + bad.substr(9) + "\r\n");
  EXPECT_EQ(errorLines().back(), "Lines=1 Entries=4 Moves=3 C1=0 C2=0 C3=0 Errors=0");

  // The second build knows the position: no search at all.
  const std::string book = readFile(BOOK_FILE_NAME);
  searches = 0;
  bookMessages().clear();
  // This second build runs without create. The exception is matched by position, so no search runs
  // and the book bytes stay the same. Moves=0 because the first three moves are already stored.
  ASSERT_EQ(build(line, false, false, settings), 0);
  EXPECT_EQ(searches, 0);
  EXPECT_EQ(bookMessages(), std::vector<std::string>{"Found exception"});
  EXPECT_EQ(readFile(BOOK_FILE_NAME), book);
  EXPECT_EQ(errorLines().back(), "Lines=1 Entries=4 Moves=0 C1=0 C2=0 C3=0 Errors=0");
}

TEST_F(BuilderTest, InputsThatCannotBeBuilt) {
  struct Case {
    const char* name;
    std::string input;
    bool pgn;
  } cases[] = {
      {"empty", "", false},
      {"binary",
       std::string("\x7f"
                   "ELF\x02\x01\x00\x00\xff\xfe{[\x00"
                   "e2e4\n\x01\x02",
                   20),
       true},
      {"binary lines",
       std::string("\x00\x01\x02"
                   "e2e4\n\xff\xfe\n",
                   11),
       false},
      {"only comments", "# nothing\n#\n", false},
      {"a 10,000-character line", std::string(10000, 'x') + "\n", false},
      {"a 10,000-character token", std::string(10000, 'e') + "\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each of these inputs yields status 1 and the "no move could be played" line. The book is
    // still left as a whole number of 100-byte records.
    EXPECT_EQ(build(c.input, c.pgn, true, checkOff()), 1);
    EXPECT_EQ(errorLines().back(), "input: no move could be played");
    EXPECT_EQ(readFile(BOOK_FILE_NAME).size() % 100, 0u);
  }
  // A long line whose tail holds moves is one line, not several.
  ASSERT_EQ(build(std::string(600, ' ') + "e2e4 " + std::string(9000, ' ') + "e7e5\n", false, true, checkOff()), 0);
  EXPECT_EQ(errorLines().back(), "Lines=1 Entries=2 Moves=2 C1=0 C2=0 C3=0 Errors=0");
}

TEST_F(BuilderTest, BooksThatCannotBeWritten) {
  // Missing input: the book is not even created.
  errorLines().clear();
  // The request is built by hand because build() would write the input file that this case needs
  // to be missing.
  BookBuildRequest request;
  request.input = "no-such-file";
  request.create = true;
  request.settings = checkOff();
  request.settings.errors = [](std::string_view line) { errorLines().emplace_back(line); };
  // The failure is the only line reported; there is no statistics line.
  EXPECT_EQ(runBookBuild(game, request), 1);
  ASSERT_EQ(errorLines().size(), 1u);
  EXPECT_EQ(errorLines()[0].rfind("no-such-file: cannot read", 0), 0u) << errorLines()[0];
  EXPECT_FALSE(std::filesystem::exists(BOOK_FILE_NAME));

  // Without the create flag the book must exist; no statistics line then.
  EXPECT_EQ(build("e2e4\n", false, false, checkOff()), 1);
  ASSERT_EQ(errorLines().size(), 1u);
  EXPECT_EQ(errorLines()[0].rfind("Tarvelo.bo2: cannot open", 0), 0u) << errorLines()[0];

  // A fragment at the end of the book: nothing is written into it.
  const std::string truncated = rawRecord(START_KEY, {{2, 2, D2D4}}) + "tail";
  writeFile(BOOK_FILE_NAME, truncated);
  writeFile(EXCEPTIONS_FILE_NAME, "");
  EXPECT_EQ(build("e2e4\n", false, false, checkOff()), 1);
  EXPECT_EQ(readFile(BOOK_FILE_NAME), truncated);
  EXPECT_EQ(errorLines(), std::vector<std::string>{"Tarvelo.bo2: its length is not a multiple of 100 bytes; "
                                                   "nothing was written to it"});

  // The exceptions file must exist too.
  writeFile(BOOK_FILE_NAME, "");
  std::filesystem::remove(EXCEPTIONS_FILE_NAME);
  EXPECT_EQ(build("e2e4\n", false, false, checkOff()), 1);
  EXPECT_EQ(errorLines()[0].rfind("Exceptions.txt: cannot open", 0), 0u) << errorLines()[0];

  // A book that is no file at all.
  std::filesystem::remove(BOOK_FILE_NAME);
  // A directory stands where the book file should be, so even a creating build fails.
  std::filesystem::create_directory(BOOK_FILE_NAME);
  EXPECT_EQ(build("e2e4\n", false, true, checkOff()), 1);
}

TEST_F(BuilderTest, KeysTooLongForARecordAreNeverWritten) {
  CapturingBookMessages messages;
  // This key is longer than a record can hold. Both lookup modes must refuse it with KEY_TOO_LONG
  // and one "too long" message each.
  const std::string longKey = "r1b1k1n1/1p1p1p1p/p1p1p1p1/1q1r1b1n/N1B1R1Q1/1P1P1P1P/P1P1P1P1/1N1B1R1K/ w - -";
  for (LookupMode mode : {LookupMode::SCAN, LookupMode::INDEXED}) {
    writeFile(BOOK_FILE_NAME, rawRecord(START_KEY, {}));
    // The file is opened for reading and writing in binary mode; the FileHandle owns it while the
    // store uses it.
    const FileHandle book = openFile(BOOK_FILE_NAME, "r+b");
    BookStore store(book.get(), mode);
    BookEntry entry;
    EXPECT_EQ(store.find(longKey, entry), BookLookup::KEY_TOO_LONG);
  }
  EXPECT_EQ(bookMessages(), (std::vector<std::string>{"too long", "too long"}));
}

TEST_F(BuilderTest, IndexedBuildWritesTheBytesOfAScanningBuild) {
  // The first 200 lines of the default book source that are not comments give a realistic input.
  std::ifstream source(TARVELO_DEFAULT_BOOK_SOURCE);
  std::string lines;
  int count = 0;
  for (std::string line; count < 200 && std::getline(source, line);)
    if (!line.empty() && line[0] != '#') {
      lines += line + "\n";
      ++count;
    }
  ASSERT_EQ(count, 200);
  // Marks exercise rewrites in place as well as appends.
  lines += "d2d4 g8f6!\nd2d4? g8f6\ne2e4 e7e5 g1f3 b8c6,\n";
  std::string books[2];
  for (LookupMode mode : {LookupMode::SCAN, LookupMode::INDEXED}) {
    BuilderSettings settings = checkOff();
    settings.lookup = mode;
    ASSERT_EQ(build(lines, false, true, settings), 0);
    // The bool picks the slot: books[0] holds the scanning build and books[1] the indexed one.
    books[mode == LookupMode::INDEXED] = readFile(BOOK_FILE_NAME);
  }
  // More than 100 records, so the byte comparison that follows covers a book of real size.
  EXPECT_GT(books[0].size(), 10000u);
  EXPECT_TRUE(books[0] == books[1]);
}

}  // namespace
}  // namespace tarvelo
