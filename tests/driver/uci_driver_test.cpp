// The UCI side in-process: its texts, the limits a "go" gives the search, the options on the
// engine's settings, and the command loop with scripted searches, so that positions and the
// hand-over of results can be checked exactly.
#include "driver/uci.h"

#include <gtest/gtest.h>

#include <optional>

#include "board/notation.h"
#include "board/setup.h"
#include "book/book_probe.h"
#include "driver/captured_output.h"
#include "driver/quiet_walk.h"
#include "driver/uci_go.h"
#include "driver/uci_text.h"
#include "hash/transposition.h"
#include "search/root.h"
#include "search/search_control.h"
#include "search/threads.h"
#include "search/time.h"
#include "tablebase/probe.h"
#include "tablebase/table_directory.h"

namespace tarvelo {
namespace {

using namespace std::chrono_literals;

// Shorthand for parseCoordinateMove with White as the side; it is used for Black's moves too, and
// promotion letters are given upper-case, as in e7e8Q.
Move move(const char* text) { return parseCoordinateMove(text, WHITE); }

// The word of the game's list for a move in the protocol's text (castling carries its kind).
Move listMove(const Game& game, const char* text) {
  // Compares only the low 12 bits and the promotion kind, so the word returned is the list's own,
  // with whatever else the list sets in it. Returns NO_MOVE when the position has no such usable
  // move.
  const Move wanted = parseUciMove(text);
  for (const ScoredMove* w = game.rootMoves; *w; ++w)
    if (isUsable(*w) && (*w & 0xFFF) == (wanted & 0xFFF) && isPromotion(*w) == isPromotion(wanted) &&
        (!isPromotion(wanted) || promotionKind(*w) == promotionKind(wanted)))
      return moveOf(*w);
  return NO_MOVE;
}

TEST(UciText, WordsAndMoves) {
  // Blanks, tabs and a trailing carriage return all separate words; a line made only of them gives
  // no words.
  EXPECT_EQ(splitWords(" go\tdepth  3\r"), (std::vector<std::string_view>{"go", "depth", "3"}));
  EXPECT_EQ(splitWords(" \r\n"), std::vector<std::string_view>{});
  struct Case {
    const char* word;
    Move parsed;
  };
  // A promotion letter must be lower-case and one of q, r, b or n. Anything other than exactly
  // four or five characters is refused, a trailing blank included. The null move 0000 does not
  // parse as a move.
  const Case cases[] = {
      {"e2e4", move("e2e4")},   {"e7e8q", move("e7e8Q")},
      {"a2a1n", move("a2a1N")}, {"e1g1", move("e1g1")},
      {"e7e8Q", NO_MOVE},       {"e7e8k", NO_MOVE},
      {"e2e4e", NO_MOVE},       {"i2e4", NO_MOVE},
      {"e9e4", NO_MOVE},        {"e2e", NO_MOVE},
      {"O-O", NO_MOVE},         {"0000", NO_MOVE},
      {"e2e4 ", NO_MOVE},       {"", NO_MOVE},
  };
  for (const Case& c : cases) EXPECT_EQ(parseUciMove(c.word), c.parsed) << c.word;
  // Output uses a lower-case promotion letter and ignores any score attached to the move. Castling
  // is written as the king's step, and NO_MOVE as 0000.
  EXPECT_EQ(uciMoveText(move("e7e8Q")), "e7e8q");
  EXPECT_EQ(uciMoveText(move("b2b1N")), "b2b1n");
  EXPECT_EQ(uciMoveText(withScore(WHITE_OO, -7)), "e1g1");
  EXPECT_EQ(uciMoveText(BLACK_OOO), "e8c8");
  EXPECT_EQ(uciMoveText(NO_MOVE), "0000");
}

TEST(UciText, Scores) {
  struct Case {
    int score;
    const char* text;
  };
  // Scores are in quarters of a centipawn, cut toward zero: 100 gives 25 and -7 gives -1. The mate
  // cases fit 32700 minus the score, taken as plies, halved and rounded up: 32697 is 3 plies, mate
  // 2; 32001 is 699 plies, mate 350. Negative scores mirror this. 32767 lies above 32700 and
  // prints as 32767 / 4 = 8191 centipawns.
  const Case cases[] = {
      {0, "cp 0"},         {100, "cp 25"},      {-7, "cp -1"},       {31999, "cp 7999"},
      {32699, "mate 1"},   {32697, "mate 2"},   {32698, "mate 1"},   {-32698, "mate -1"},
      {-32696, "mate -2"}, {-32699, "mate -1"}, {32001, "mate 350"}, {32767, "cp 8191"},
  };
  for (const Case& c : cases) EXPECT_EQ(uciScoreText(c.score), c.text) << c.score;
}

TEST(UciText, InfoLines) {
  SearchInfo info;
  info.depth = 7;
  info.selectiveDepth = 19;
  info.score = 120;
  info.nodes = 123456;
  info.milliseconds = 250;
  info.hashFull = 12;
  info.line = {move("e2e4"), move("e7e5"), move("g7g8Q")};
  // Score 120 is 30 centipawns. nps is nodes times 1000 over milliseconds: 123456 * 1000 / 250 =
  // 493824. The promotion in the line is written g7g8q.
  EXPECT_EQ(uciInfoText(info),
            "info depth 7 seldepth 19 score cp 30 nodes 123456 nps 493824 time 250 hashfull 12 pv e2e4 e7e5 g7g8q");
  // A book move: no search, so no selective depth, and no time to divide by.
  info = SearchInfo{};
  info.depth = 2;
  info.line = {move("d2d4")};
  // With zero nodes and zero time, nps is 0, and there is no seldepth word.
  EXPECT_EQ(uciInfoText(info), "info depth 2 score cp 0 nodes 0 nps 0 time 0 hashfull 0 pv d2d4");
  info.line = {};
  info.nodes = 5;
  // Zero milliseconds act as one for nps, so 5 nodes give 5000. An empty line drops the pv word.
  EXPECT_EQ(uciInfoText(info), "info depth 2 score cp 0 nodes 5 nps 5000 time 0 hashfull 0");
}

// The views point into text, so the result must be used within the full expression that builds the
// string, as every call below does.
std::vector<std::string_view> goWords(const std::string& text) { return splitWords(text); }

TEST(UciGo, Parameters) {
  GoRequest r;
  EXPECT_EQ(parseGo(goWords("wtime 300000 btime 290000 winc 2000 binc 1000 movestogo 12"), r), "");
  EXPECT_EQ(r.whiteTime, 300000);
  EXPECT_EQ(r.blackTime, 290000);
  EXPECT_EQ(r.whiteIncrement, 2000);
  EXPECT_EQ(r.blackIncrement, 1000);
  EXPECT_EQ(r.movesToGo, 12);
  r = {};
  // Flags and numbered parameters may come in any order on one line.
  EXPECT_EQ(parseGo(goWords("ponder depth 5 nodes 1000 mate 2 movetime 500 infinite"), r), "");
  EXPECT_TRUE(r.ponder && r.infinite);
  EXPECT_EQ(r.depth, 5);
  EXPECT_EQ(r.nodes, 1000);
  EXPECT_EQ(r.mate, 2);
  EXPECT_EQ(r.moveTime, 500);
  r = {};
  // searchmoves collects moves until the next keyword.
  EXPECT_EQ(parseGo(goWords("searchmoves e2e4 e7e8q depth 3 infinite"), r), "");
  EXPECT_EQ(r.searchMoves, (std::vector<Move>{move("e2e4"), move("e7e8Q")}));
  EXPECT_EQ(r.depth, 3);
  EXPECT_TRUE(r.infinite);
  r = {};
  EXPECT_EQ(parseGo(goWords("wtime -150 btime 99999999999"), r), "");  // clocks below zero count as empty
  EXPECT_EQ(r.whiteTime, 0);
  // A clock too large for an int is held at 2147483647.
  EXPECT_EQ(r.blackTime, 2147483647);

  struct Case {
    const char* line;
    const char* error;
  };
  // A number must be a whole word of digits, and keywords are case-sensitive. searchmoves with no
  // move before the next keyword or the end of the line is an error. An unknown word is quoted as
  // sent.
  const Case errors[] = {
      {"depth", "go: depth needs a whole number"},
      {"depth x", "go: depth needs a whole number"},
      {"depth 3x", "go: depth needs a whole number"},
      {"nodes 1.5", "go: nodes needs a whole number"},
      {"movetime -1", "go: movetime cannot be negative"},
      {"winc -5", "go: winc cannot be negative"},
      {"searchmoves depth 3", "go: searchmoves needs moves"},
      {"depth 3 searchmoves", "go: searchmoves needs moves"},
      {"searchmove e2e4", "go: unknown parameter searchmove"},
      {"INFINITE", "go: unknown parameter INFINITE"},
  };
  for (const Case& c : errors) {
    // r is reset for each case, so one case's partly filled request does not carry into the next.
    r = {};
    EXPECT_EQ(parseGo(goWords(c.line), r), c.error) << c.line;
  }
}

// The clock gives a share of the time left in milliseconds plus the increment, less the move
// overhead (30 ms unless set), never more than the clock holds; a move time is the time to take.
TEST(UciGo, LimitsInMilliseconds) {
  const int64_t U = UNLIMITED_MS;
  const uint64_t N = NO_NODE_LIMIT;
  struct Case {
    const char* line;
    Color side;
    int64_t softMs, hardMs;
    int maxDepth;
    uint64_t nodes;
    bool book, analysis;
    GoSettings settings;
  };
  // noOverhead differs from the defaults only in dropping the 30 ms overhead, which is why it
  // gives 7500 where the defaults give 7499. analyse differs only in switching analysis on.
  const GoSettings defaults, noOverhead{0, false, 1}, analyse{30, true, 1};
  // With wtime 300000: 300000 - 30 = 299970, / 40 = 7499; the hard limit is one and a half times
  // the soft one, cut down, 11248. With winc 5000: 599970 / 40 = 14999, + 5000 = 19999. With
  // movestogo 20: 299970 / 20 = 14998. With wtime 1000 winc 500: 970 / 40 = 24, + 500 = 524, hard
  // 786. The cap is the clock less the overhead, 100 - 30 = 70, and no time falls below 1.
  const Case cases[] = {
      {"wtime 300000 btime 1000", WHITE, 7499, 11248, 999, N, true, false, defaults},  // 299970 / 40
      {"wtime 1000 btime 300000", BLACK, 7499, 11248, 999, N, true, false, defaults},  // the side to move's clock
      {"wtime 300000 btime 1000", WHITE, 7500, 11250, 999, N, true, false, noOverhead},
      {"wtime 600000 winc 5000", WHITE, 19999, 29998, 999, N, true, false, defaults},
      {"btime 300000 movestogo 20", BLACK, 14998, 22497, 999, N, true, false, defaults},
      {"wtime 30000 movestogo 1", WHITE, 29970, 29970, 999, N, true, false, defaults},  // the last move of a control
      {"wtime 1000 winc 500", WHITE, 524, 786, 999, N, true, false, defaults},  // increments to the millisecond
      {"wtime 100 winc 1000", WHITE, 70, 70, 999, N, true, false, defaults},    // the increment comes after the move
      {"wtime 30 btime 30", WHITE, 1, 1, 999, N, true, false, defaults},        // all of it is overhead
      {"wtime 0", WHITE, 1, 1, 999, N, true, false, defaults},
      {"movetime 1000 wtime 300000", WHITE, 1000, 1000, 999, N, true, false, defaults},  // a move time wins
      {"movetime 50", WHITE, 50, 50, 999, N, true, false, defaults},  // the time to take, no overhead
      {"movetime 0", WHITE, 1, 1, 999, N, true, false, defaults},
      {"btime 300000", WHITE, U, U, 999, N, true, false, defaults},  // only the opponent's clock: no limit of ours
      {"depth 6", WHITE, U, U, 6, N, true, false, defaults},
      {"depth 0", WHITE, U, U, 1, N, true, false, defaults},
      {"mate 3", WHITE, U, U, 5, N, true, false, defaults},
      {"mate 3 depth 2", WHITE, U, U, 2, N, true, false, defaults},
      {"mate 2147483647", WHITE, U, U, 79, N, true, false, defaults},
      {"nodes 5000 depth 9", WHITE, U, U, 9, 5000, true, false, defaults},
      {"nodes 0", WHITE, U, U, 999, 0, true, false, defaults},
      {"infinite wtime 1000", WHITE, U, U, 999, N, false, true, defaults},  // analysis: no book
      {"ponder wtime 300000", WHITE, 7499, 11248, 999, N, false, false, defaults},  // counted from ponderhit
      {"depth 5", WHITE, U, U, 5, N, false, true, analyse},
      {"", WHITE, U, U, 999, N, true, false, defaults},
  };
  for (const Case& c : cases) {
    GoRequest r;
    ASSERT_EQ(parseGo(goWords(c.line), r), "") << c.line;
    const SearchLimits limits = searchLimits(r, c.side, c.settings);
    EXPECT_EQ(limits.softMs, c.softMs) << c.line;
    EXPECT_EQ(limits.hardMs, c.hardMs) << c.line;
    // mate 3 gives depth 5 = 2 * 3 - 1, a smaller depth given with it wins, and a huge mate count
    // stops at 79. Depth 0 is raised to 1.
    EXPECT_EQ(limits.maxDepth, c.maxDepth) << c.line;
    EXPECT_EQ(limits.nodes, c.nodes) << c.line;
    // The book is off for infinite and ponder searches and in analyse mode. Analysis is on for
    // infinite searches and in analyse mode, but not for ponder.
    EXPECT_EQ(limits.consultBook, c.book) << c.line;
    EXPECT_EQ(limits.analysis, c.analysis) << c.line;
    // A time to keep to the millisecond is polled finely.
    EXPECT_EQ(limits.millisecondClock, c.softMs != U) << c.line;
  }
}

// Sizes round down to a power of two: 15 MB gives the 8 MB table, 19 bits; 63 MB the 32 MB table,
// 21 bits; 511 MB the 256 MB table, 24 bits. Zero and negative sizes give 0.
TEST(UciOptions, HashSizes) {
  struct Case {
    int megabytes, bits;
  };
  // 2^19 entries of 16 bytes are 8 MB; each step doubles.
  for (Case c : {Case{8, 19}, Case{7, 18}, Case{15, 19}, Case{16, 20}, Case{32, 21}, Case{63, 21}, Case{64, 22},
                 Case{256, 24}, Case{511, 24}, Case{0, 0}, Case{-3, 0}})
    EXPECT_EQ(hashBitsForMegabytes(c.megabytes), c.bits) << c.megabytes;
  // The way back: 8 MB at 19 bits, doubling with each further bit.
  for (Case c : {Case{8, 19}, Case{16, 20}, Case{32, 21}, Case{256, 24}})
    EXPECT_EQ(megabytesForHashBits(c.bits), c.megabytes) << c.bits;
}

// options is declared after engine and config and is built from them in the initializer, so both
// exist by then. Moving its declaration above them would hand it objects not yet built.
class UciOptionsTest : public ::testing::Test {
 protected:
  UciOptionsTest() : options(engine, config) {
    // The table starts at 19 bits, as config says, so the first Hash change below is a real
    // resize.
    engine.table.allocate(19);
    config.hashBits = 19;
  }
  Engine engine;
  EngineConfig config;
  UciOptions options;
};

TEST_F(UciOptionsTest, ChangesReachTheEnginesSettings) {
  // 16 MB is 2^20 entries of 16 bytes, a new size, so the table is reallocated.
  OptionChange change = options.set("name Hash value 16");
  EXPECT_TRUE(change.tablesReallocated);
  EXPECT_EQ(engine.table.bits, 20);
  EXPECT_EQ(config.hashBits, 20);
  change = options.set("name HASH value 31");  // the same table: kept, with what it holds
  EXPECT_FALSE(change.tablesReallocated);
  EXPECT_EQ(change.notes, std::vector<std::string>{"Hash: 2^20 entries, 16 MB"});

  // Option names and the words true and false match in any case, as HASH, ownbook and TRUE show.
  // OwnBook false sets bookDisabled without a note.
  EXPECT_TRUE(options.set("name OwnBook value false").notes.empty());
  EXPECT_TRUE(engine.bookDisabled);
  options.set("name ownbook value TRUE");
  EXPECT_FALSE(engine.bookDisabled);
  options.set("name Ponder value true");
  EXPECT_TRUE(config.ponder);
  // The value is trimmed at both ends but keeps its inner blanks. It is split at ';', each missing
  // directory gets a note, and a last note gives the count of files registered.
  change = options.set("name NalimovPath value  /a b;/c\t");
  EXPECT_EQ(config.tablebasePath, "/a b;/c");
  EXPECT_EQ(change.notes, (std::vector<std::string>{"endgame table directory /a b does not exist",
                                                    "endgame table directory /c does not exist",
                                                    "endgame tables: 0 table files registered"}));
  // The word <empty> stands for an empty path.
  options.set("name NalimovPath value <empty>");
  EXPECT_EQ(config.tablebasePath, "");
  options.set("name NalimovCache value 16");
  // 16 MB of cache: the slot count is the byte count divided by 8260, here 16777216 / 8260 = 2031.
  EXPECT_EQ(config.tablebaseCacheBytes, 16 * 1048576);
  EXPECT_EQ(engine.tablebases.cache().slotCount(), 16 * 1048576 / 8260);
  // Draw Score is set in centipawns and kept in quarters, so -30 becomes -120.
  options.set("name Draw Score value -30");
  EXPECT_EQ(engine.drawScore.load(), -120);
  EXPECT_EQ(config.drawScore, -120);
  // Out of range is not malformed: the value is clamped to 7999 and kept as 4 * 7999 = 31996, with
  // a note.
  change = options.set("name Draw Score value 8000");
  EXPECT_EQ(change.notes, std::vector<std::string>{"setoption: Draw Score 8000 is out of range, 7999 used"});
  EXPECT_EQ(engine.drawScore.load(), 31996);
  EXPECT_TRUE(options.set("name Threads value 2").notes.empty());
  EXPECT_EQ(engine.threads.count(), 2);
  EXPECT_EQ(config.threads, 2);
  options.set("name Move Overhead value 120");
  EXPECT_EQ(config.go.moveOverheadMs, 120);
  options.set("name multipv value 4");
  EXPECT_EQ(config.go.multiPv, 4);
  options.set("name UCI_AnalyseMode value true");
  EXPECT_TRUE(config.go.analyseMode);
  // MultiPV is clamped the same way, to at most 16.
  EXPECT_EQ(options.set("name MultiPV value 17").notes,
            std::vector<std::string>{"setoption: MultiPV 17 is out of range, 16 used"});
  EXPECT_EQ(config.go.multiPv, 16);

  // Malformed values change nothing.
  for (const char* text : {"name NalimovCache value many", "name Draw Score value", "name Ponder value 1",
                           "name Hash value 16MB", "name Hash", "name Threads value two",
                           "name Move Overhead value -", "name UCI_AnalyseMode value yes"}) {
    // Each malformed value gives exactly one note and no reallocation. Ponder takes only true or
    // false, so 1 is refused.
    change = options.set(text);
    EXPECT_EQ(change.notes.size(), 1u) << text;
    EXPECT_FALSE(change.tablesReallocated) << text;
  }
  // Every setting still holds its value from before the malformed lines.
  EXPECT_EQ(config.tablebaseCacheBytes, 16 * 1048576);
  EXPECT_EQ(engine.drawScore.load(), 31996);
  EXPECT_TRUE(config.ponder);
  EXPECT_EQ(engine.table.bits, 20);
  EXPECT_EQ(engine.threads.count(), 2);
  EXPECT_EQ(config.go.moveOverheadMs, 120);
  EXPECT_TRUE(config.go.analyseMode);
  // 0 threads is out of range rather than malformed, so it is clamped to 1.
  change = options.set("name Threads value 0");
  EXPECT_EQ(change.notes, std::vector<std::string>{"setoption: Threads 0 is out of range, 1 used"});
  EXPECT_EQ(engine.threads.count(), 1);
}

// The interface sets the table path after start-up: the engine registers the tables there, and
// a broken file leaves it without tables instead of ending it.
TEST_F(UciOptionsTest, TablePathRegistersTheTables) {
  TableDirectory good, broken;
  good.writePlain("krk", 0);
  good.writePlain("krk", 1);
  broken.write("kqk.nbw", {1, 2, 3});
  const struct {
    std::string path;
    std::string note;
    int registered;
  } cases[] = {
      {good.path.string(), "endgame tables: 2 table files registered", 2},
      {broken.path.string() + ";" + good.path.string(),
       "endgame tables: *** " + broken.file("kqk.nbw") + " corrupted; no tables are used", 0},
      {good.path.string(), "endgame tables: 2 table files registered", 2},
  };
  // A corrupted file anywhere on the path leaves no tables at all, even with the good directory
  // after it. Setting the good path again registers both files once more, so a failed registration
  // does not stick.
  for (const auto& c : cases) {
    const OptionChange change = options.set("name NalimovPath value " + c.path);
    EXPECT_EQ(change.notes, std::vector<std::string>{c.note}) << c.path;
    EXPECT_EQ(engine.tablebases.files().registeredCount(), c.registered) << c.path;
  }
}

TEST_F(UciOptionsTest, DeclarationsShowTheSettingsInUse) {
  // The declared defaults are the values in use: the path /tb, the cache held at one megabyte from
  // 0, the draw score of 100 quarters shown as 25, OwnBook false because the book is disabled, and
  // Hash 8 from the 19-bit table.
  config.tablebasePath = "/tb";
  config.tablebaseCacheBytes = 0;  // the tables' own minimum of one megabyte
  engine.setDrawScore(100);
  engine.bookDisabled = true;
  EXPECT_EQ(options.declarations(), (std::vector<std::string>{
                                        "option name Hash type spin default 8 min 8 max 256",
                                        "option name Ponder type check default false",
                                        "option name OwnBook type check default false",
                                        "option name NalimovPath type string default /tb",
                                        "option name NalimovCache type spin default 1 min 1 max 64",
                                        "option name Draw Score type spin default 25 min -7999 max 7999",
                                        "option name Threads type spin default 1 min 1 max 64",
                                        "option name Move Overhead type spin default 30 min 0 max 5000",
                                        "option name MultiPV type spin default 1 min 1 max 16",
                                        "option name UCI_AnalyseMode type check default false",
                                        "option name Clear Hash type button",
                                    }));
}

// The button empties the transposition table and the pawn tables, and changes nothing else.
TEST_F(UciOptionsTest, ClearHashEmptiesTheTables) {
  engine.table.allocate(19);
  Game game;
  game.buildStartMoves();
  // The depth-5 search from the start fills the transposition table and the main thread's pawn
  // table.
  searchFixedDepth(engine, game, 5);
  // Counts transposition slots whose bound is not empty, plus pawn entries with either key half
  // set.
  const auto entriesHeld = [&] {
    int held = 0;
    for (uint32_t i = 0; i <= engine.table.mask; ++i)
      held += engine.table.entryBound(engine.table.slots[i].load()) != BOUND_EMPTY;
    const PawnTable& pawns = engine.threads.main().pawnCache;
    for (uint32_t i = 0; i <= pawns.mask; ++i) held += pawns.entries[i].keyLo != 0 || pawns.entries[i].keyHi != 0;
    return held;
  };
  // More than 100 makes sure the search left something to clear.
  ASSERT_GT(entriesHeld(), 100);
  EXPECT_TRUE(options.set("name Clear Hash").notes.empty());
  EXPECT_EQ(entriesHeld(), 0);
  // The table is emptied in place, and its size stays at 19 bits.
  EXPECT_EQ(engine.table.bits, 19);
}


// Drives a UciDriver over a scripted backend instead of a real search, so each test decides what
// the search returns and can read the limits it was given.
class UciDriverTest : public ::testing::Test {
 protected:
  UciDriverTest() {
    search.table.allocate(19);
    selectEnglishLetters();
    game.buildStartMoves();
    // Stands in for the search. It records its limits and counts the call, and it can spin until a
    // stop is requested. It leaves the scripted expected reply where a real search would, then
    // returns the scripted move, or else the first usable root move.
    backend.think = [this](Game& g, const SearchLimits& limits) -> ScoredMove {
      seen = limits;
      ++searches;
      if (blockingThink)
        while (!search.control.stopRequested()) std::this_thread::sleep_for(1ms);
      if (scriptedPonderMove) search.play.ponder.expectedReply = *scriptedPonderMove;
      if (scriptedMove) return *scriptedMove;
      return firstUsableMove(g.rootMoves);
    };
    // Tests that give backend.think another body construct a new driver after doing so.
    engine = std::make_unique<UciDriver>(search, game, config, backend);
    engine->engineName = "Tarvelo 1.00";
  }
  // engine is declared before out, seen, searches and the scripted fields, so by default it would
  // be destroyed after them. Resetting it first ends the driver while the members that think and
  // the output use still exist.
  ~UciDriverTest() override { engine.reset(); }
  void send(std::initializer_list<const char*> lines) {
    // Every line sent this way must make handleLine return true; quit, which returns false, is
    // sent directly instead.
    for (const char* line : lines) ASSERT_TRUE(engine->handleLine(line)) << line;
  }
  void waitIdle() {
    // Polls for up to about two seconds, in 1 ms steps.
    for (int i = 0; i < 2000 && engine->isSearching(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(engine->isSearching());
  }
  // The board as text, the side to move and the number of half-moves played.
  std::string state() const { return boardKey(game) + std::to_string(game.halfMoveIndex); }

  Engine search;
  Game game;
  EngineConfig config;
  SearchBackend backend;
  std::unique_ptr<UciDriver> engine;
  CapturedOutput out;
  SearchLimits seen;  // of the last search
  // Atomic because think can run while the test thread reads or sets them.
  std::atomic<int> searches{0};
  std::atomic<bool> blockingThink{false};
  std::optional<ScoredMove> scriptedMove;
  std::optional<Move> scriptedPonderMove;
};

TEST_F(UciDriverTest, PositionsMatchTheMovesPlayedDirectly) {
  struct Case {
    const char* start;  // nullptr: the start position
    std::vector<const char*> moves;
  };
  // Castling on both wings, en passant (e5d6 after d7d5), an under-promotion to a knight, and a
  // knight shuffle back to the start.
  const std::vector<Case> cases = {
      {nullptr, {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1", "f8c5", "f1e1", "e8g8"}},
      {"r3k3/3p4/8/8/8/8/3P4/R3K3 w Qq - 0 1", {"e1c1", "e8c8", "d1e1", "d8e8"}},
      {nullptr, {"e2e4", "a7a6", "e4e5", "d7d5", "e5d6", "c7d6"}},
      {"7k/4P3/8/8/8/8/8/K7 w - - 0 1", {"e7e8n", "h8h7", "e8f6"}},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3"}},
  };
  for (const Case& c : cases) {
    std::string command = c.start ? std::string("position fen ") + c.start : "position startpos";
    Game direct;
    if (c.start) {
      ASSERT_EQ(setPositionFromText(direct, c.start), 0);
    } else {
      direct.buildStartMoves();
    }
    // Sent whole, once after another line of play and once a move at a time: the same game.
    send({"ucinewgame", "position startpos moves d2d4 d7d5"});
    std::string prefix = command + " moves";
    for (const char* m : c.moves) {
      prefix += std::string(" ") + m;
      // Every longer prefix is sent whole, the way an interface sends a growing move list.
      ASSERT_TRUE(engine->handleLine(prefix));
      // The reference game plays the same moves directly; codes at PLAY_OK or above count as
      // played.
      ASSERT_GE(direct.playMove(parseCoordinateMove(m, direct.sideToMove)), PLAY_OK) << m;
    }
    const std::string oneByOne = state();
    send({"ucinewgame"});
    ASSERT_TRUE(engine->handleLine(prefix));
    // The whole list sent at once after ucinewgame must reach the same state as the growing
    // prefixes.
    EXPECT_EQ(state(), oneByOne) << prefix;
    EXPECT_EQ(boardKey(game), boardKey(direct)) << prefix;
    EXPECT_EQ(game.halfMoveIndex, direct.halfMoveIndex) << prefix;
  }
  // None of these positions prints anything.
  EXPECT_EQ(out.take(), std::vector<std::string>{});
}

// As in xboard mode, a search after the reply it expected goes on from what it found; another line
// of the game keeps the table, and only a new game empties it.
TEST_F(UciDriverTest, TheGameGoesOnWithWhatTheSearchKnows) {
  Move seenLast = NO_MOVE, seenExpected = NO_MOVE;
  // Records what each search is handed, then leaves e7e5 as the expected reply for the move after.
  backend.think = [&](Game& g, const SearchLimits&) -> ScoredMove {
    seenLast = g.lastPlayedMove;
    seenExpected = search.play.ponder.expectedReply;
    search.play.ponder.expectedReply = move("e7e5");  // what a search leaves for the move after
    return move("g1f3");
  };
  engine = std::make_unique<UciDriver>(search, game, config, backend);
  send({"position startpos", "go depth 1"});
  waitIdle();
  // This position ends with e7e5, the reply the last search left, so that expectation reaches the
  // search.
  send({"position startpos moves e2e4 e7e5", "go depth 1"});
  waitIdle();
  EXPECT_EQ(seenLast, move("e7e5"));
  EXPECT_EQ(seenExpected, move("e7e5"));
  // After g1f3 from the start, e7e5 is a legal reply and is named for pondering. After e2e4 e7e5
  // g1f3 that pawn is already on e5, so the second bestmove names no reply.
  EXPECT_EQ(out.take(), (std::vector<std::string>{"bestmove g1f3 ponder e7e5", "bestmove g1f3"}));

  // An entry the table holds, as a search would have left it.
  TranspositionTable& table = search.table;
  // Slot 5 stands for any entry a search could have stored.
  const auto held = [&table] { return table.entryBound(table.slots[5].load()) == BOUND_EXACT; };
  table.storeEntry(table.slots[5], 12345, 678, 0, NO_MOVE, BOUND_EXACT, 3, 0);
  send({"position startpos moves d2d4 d7d5", "go depth 1"});
  waitIdle();
  // The position ends with d7d5, not the expected e7e5, so the expectation is cleared, while the
  // table keeps its entry.
  EXPECT_EQ(seenExpected, NO_MOVE);  // not the game the expectation was for
  EXPECT_TRUE(held());
  send({"ucinewgame"});
  EXPECT_FALSE(held());
}

TEST_F(UciDriverTest, IllegalMovesStopThePositionThere) {
  const std::string from = "info string position: illegal move ";
  const std::string rest = "; it and the moves after it are not played";
  struct Case {
    const char* line;
    const char* bad;
    int played;
  };
  // The moves before the bad one are played, and the bad word is quoted as sent. halfMoveIndex is
  // played - 1, so -1 means none was played. The cases are a repeated e2e4, a pawn moving three
  // squares, a knight to a square it cannot reach, an upper-case move, f7f6 pinned by the queen on
  // h5, a promotion without a letter, and a move after mate.
  const Case cases[] = {
      {"position startpos moves e2e4 e7e5 e2e4 d7d5", "e2e4", 2},
      {"position startpos moves e2e5 e2e4", "e2e5", 0},
      {"position startpos moves e2e4 e7e5 g1g3", "g1g3", 2},
      {"position startpos moves e2e4 E7E5", "E7E5", 1},
      {"position startpos moves e2e4 e7e5 d1h5 f7f6", "f7f6", 3},  // pinned
      {"position fen 7k/4P3/8/8/8/8/8/K7 w - - 0 1 moves e7e8", "e7e8", 0},
      {"position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1 moves a1a8 g8h7", "g8h7", 1},  // after mate
  };
  for (const Case& c : cases) {
    send({"ucinewgame", c.line});
    EXPECT_EQ(out.take(), std::vector<std::string>{from + c.bad + rest}) << c.line;
    EXPECT_EQ(game.halfMoveIndex, c.played - 1) << c.line;
    // The same list again: the legal part stands, the rest is refused again.
    send({c.line});
    EXPECT_EQ(out.take(), std::vector<std::string>{from + c.bad + rest}) << c.line;
    EXPECT_EQ(game.halfMoveIndex, c.played - 1) << c.line;
  }
}

TEST_F(UciDriverTest, ARejectedPositionKeepsTheOldOne) {
  send({"position startpos moves e2e4"});
  const std::string before = state();
  // An empty board, a fen keyword without a FEN, a move after startpos without the word moves, and
  // a bare position. Each gives one line of output and leaves the game as it was.
  send({"position fen 8/8/8/8/8/8/8/8 w - - 0 1", "position fen", "position startpos e2e4", "position"});
  EXPECT_EQ(out.take().size(), 4u);
  EXPECT_EQ(state(), before);
}

// Each "go" gets its own limits, with what the options add: the move overhead, analyse mode and
// the number of best lines.
TEST_F(UciDriverTest, TheSearchGetsTheLimitsOfItsGo) {
  struct Case {
    std::vector<const char*> lines;  // the last one is the "go"
    int64_t softMs, hardMs;
    int maxDepth;
    uint64_t nodes;
    bool book, analysis;
    int multiPv;
  };
  const int64_t U = UNLIMITED_MS;
  // The cases run in turn on one driver, so options set in one case hold for the cases after it.
  // Move Overhead 970 with wtime 41000: 40030 / 40 = 1000, hard 1500. The MultiPV of 3 set in the
  // infinite case is still in force when analyse mode is switched on.
  const Case cases[] = {
      {{"go wtime 300000 btime 1000"}, 7499, 11248, 999, NO_NODE_LIMIT, true, false, 1},
      {{"go depth 3 nodes 500"}, U, U, 3, 500, true, false, 1},
      {{"go movetime 2000"}, 2000, 2000, 999, NO_NODE_LIMIT, true, false, 1},  // the node limit before is gone
      {{"setoption name Move Overhead value 970", "go wtime 41000"}, 1000, 1500, 999, NO_NODE_LIMIT, true, false, 1},
      {{"setoption name MultiPV value 3", "go infinite"}, U, U, 999, NO_NODE_LIMIT, false, true, 3},
      {{"setoption name UCI_AnalyseMode value true", "go depth 4"}, U, U, 4, NO_NODE_LIMIT, false, true, 3},
      {{"setoption name UCI_AnalyseMode value false", "setoption name MultiPV value 1", "go depth 4"},
       U, U, 4, NO_NODE_LIMIT, true, false, 1},
  };
  for (const Case& c : cases) {
    for (const char* line : c.lines) send({line});
    // An infinite search waits for stop before its move goes out and the driver goes idle.
    if (std::string_view(c.lines.back()).find("infinite") != std::string_view::npos) send({"stop"});
    waitIdle();
    const std::string go = c.lines.back();
    EXPECT_EQ(seen.softMs, c.softMs) << go;
    EXPECT_EQ(seen.hardMs, c.hardMs) << go;
    EXPECT_EQ(seen.maxDepth, c.maxDepth) << go;
    EXPECT_EQ(seen.nodes, c.nodes) << go;
    EXPECT_EQ(seen.consultBook, c.book) << go;
    EXPECT_EQ(seen.analysis, c.analysis) << go;
    EXPECT_EQ(seen.multiPv, c.multiPv) << go;
  }
  // Black's clock once Black is to move, less the overhead set above.
  send({"position startpos moves e2e4", "go wtime 1000 btime 300000"});
  waitIdle();
  // (300000 - 970) / 40 = 299030 / 40 = 7475.
  EXPECT_EQ(seen.softMs, (300000 - 970) / 40);
  // Seven cases and this one make eight searches, one per go.
  EXPECT_EQ(searches, 8);
}

TEST_F(UciDriverTest, BestMoveAndTheReplyToPonderOn) {
  struct Case {
    const char* position;
    const char* best;
    const char* reply;  // what the search expects; nullptr for none
    const char* said;
  };
  // The reply is named only when it is legal after the best move; e2e4 cannot answer e2e4.
  // Castling goes out as the king's step, e8c8, and the knight promotion as e7e8n.
  const Case cases[] = {
      {"position startpos", "e2e4", "e7e5", "bestmove e2e4 ponder e7e5"},
      {"position startpos", "e2e4", "e2e4", "bestmove e2e4"},  // not a legal reply
      {"position startpos", "g1f3", nullptr, "bestmove g1f3"},
      {"position startpos moves e2e4 d7d5", "e4d5", "d8d5", "bestmove e4d5 ponder d8d5"},
      {"position fen 7k/4P3/8/8/8/8/8/K7 w - - 0 1", "e7e8n", "h8h7", "bestmove e7e8n ponder h8h7"},
      {"position fen r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", "e1e2", "bestmove e8c8 ponder e1e2"},
  };
  for (const Case& c : cases) {
    send({c.position});
    // The list's own word, so castling carries its kind as the move list has it.
    const Move best = listMove(game, c.best);
    ASSERT_NE(best, NO_MOVE) << c.best;
    // The attached score must not change the move's text.
    scriptedMove = withScore(best, 40);
    // The reply is parsed for the side that answers the best move; NO_MOVE leaves no reply.
    scriptedPonderMove = c.reply ? parseCoordinateMove(c.reply, ~game.sideToMove) : NO_MOVE;
    send({"go depth 1"});
    EXPECT_EQ(out.wait(1), std::vector<std::string>{c.said}) << c.said;
    waitIdle();
  }
}

// The moves left out of "go searchmoves" are not searched, and are back for the next search.
// The moves of "searchmoves" reach the search as its list of allowed moves, for that search only.
TEST_F(UciDriverTest, SearchMovesReachThatSearchOnly) {
  std::vector<std::string> allowed;
  backend.think = [&](Game& g, const SearchLimits& limits) -> ScoredMove {
    allowed.clear();
    for (Move m : limits.searchMoves) allowed.push_back(uciMoveText(m));
    return firstUsableMove(g.rootMoves);
  };
  engine = std::make_unique<UciDriver>(search, game, config, backend);
  send({"position fen 7k/4P3/8/8/8/8/8/K7 w - - 0 1", "go searchmoves e7e8n a1b1 e7e8 h1h2 depth 1"});
  waitIdle();
  EXPECT_EQ(allowed, (std::vector<std::string>{"e7e8n", "a1b1", "e7e8", "h1h2"}));
  send({"go depth 1"});
  waitIdle();
  EXPECT_TRUE(allowed.empty());
}

TEST_F(UciDriverTest, NoUsableResultGivesTheNullMove) {
  // A zero word, a word with every bit set, and e2e4 marked illegal all count as no usable result.
  // In each case the driver explains in an info string and gives the null move.
  for (ScoredMove result : {ScoredMove(0), ~ScoredMove(0), ScoredMove(ILLEGAL_MARK | move("e2e4"))}) {
    scriptedMove = result;
    send({"go"});
    EXPECT_EQ(out.wait(2), (std::vector<std::string>{"info string no legal move in this position", "bestmove 0000"}));
    waitIdle();
  }
}

TEST_F(UciDriverTest, InfiniteAndPonderResultsWaitForTheirCommand) {
  scriptedMove = move("e2e4");
  // The scripted search ends at once; its move must still wait.
  send({"go infinite"});
  // Gives the scripted search, which returns at once, time to finish.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(out.take(), std::vector<std::string>{});
  EXPECT_TRUE(engine->isSearching());
  send({"ponderhit", "isready"});  // not a ponder search: said, and nothing released
  EXPECT_EQ(out.take(), (std::vector<std::string>{"info string ponderhit: the engine is not pondering", "readyok"}));
  send({"stop"});
  // stop releases the held move, and the driver is idle at once.
  EXPECT_EQ(out.take(), std::vector<std::string>{"bestmove e2e4"});
  EXPECT_FALSE(engine->isSearching());

  send({"go ponder wtime 1000 btime 1000"});
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(out.take(), std::vector<std::string>{});
  send({"ponderhit"});
  // ponderhit on a real ponder search lets its result out.
  EXPECT_EQ(out.wait(1), std::vector<std::string>{"bestmove e2e4"});
  waitIdle();

  // stop also releases a ponder search's result.
  send({"go ponder", "stop"});
  EXPECT_EQ(out.take(), std::vector<std::string>{"bestmove e2e4"});

  // A search still running when the command comes.
  blockingThink = true;
  // While the search is held until stop, a second go is refused and ponderhit does not end the
  // search; only stop gives the move.
  send({"go ponder wtime 1000 btime 1000", "isready", "go depth 1", "ponderhit"});
  EXPECT_EQ(out.take(), (std::vector<std::string>{"readyok", "info string go: a search is running; stop it first"}));
  send({"stop"});
  EXPECT_EQ(out.take(), std::vector<std::string>{"bestmove e2e4"});
  // Four searches: the infinite one and the three ponder ones. The refused go depth 1 started
  // none.
  EXPECT_EQ(searches, 4);
}

// Shared by every search that uses steppingClock and never reset; atomic because the search side
// polls it.
std::atomic<int64_t> steppingNow{0};
int64_t steppingClock() { return steppingNow += 1000; }  // a second passes between two looks

// A search that polls the clock as the tree does: its limits count from the start of a normal
// search, but in a ponder search only from "ponderhit" on.
TEST_F(UciDriverTest, PonderHitLetsTheLimitsCount) {
  std::atomic<bool> searchEnded{false};
  // Hands the limits and their start to the search's timer and polls it until a stop is requested,
  // as a tree search would between nodes.
  backend.think = [&](Game&, const SearchLimits& limits) -> ScoredMove {
    searchEnded = false;
    search.time.start(limits.softMs, limits.hardMs, limits.startMs);
    while (!search.control.stopRequested()) {
      search.time.check();
      std::this_thread::sleep_for(1ms);
    }
    searchEnded = true;
    return move("e2e4");
  };
  engine = std::make_unique<UciDriver>(search, game, config, backend);
  // Each look at the clock advances it by a second, so the 7499 ms soft limit of the first search
  // is reached within a handful of polls.
  search.control.setClockSource(steppingClock);
  send({"go wtime 300000 btime 300000"});
  EXPECT_EQ(out.wait(1), std::vector<std::string>{"bestmove e2e4"});
  waitIdle();

  send({"go ponder wtime 300000 btime 300000"});
  std::this_thread::sleep_for(50ms);  // fifty seconds on the search's clock
  // That is past the 11248 ms hard limit this clock would give a normal search, so a search still
  // running shows its limits have not started.
  EXPECT_FALSE(searchEnded);
  EXPECT_EQ(out.take(), std::vector<std::string>{});
  send({"ponderhit"});
  // From ponderhit on the limits count, and the search ends on its own.
  EXPECT_EQ(out.wait(1), std::vector<std::string>{"bestmove e2e4"});
  waitIdle();

}

TEST_F(UciDriverTest, CommandsThatChangeTheGameStopTheSearchFirst) {
  scriptedMove = move("e2e4");
  blockingThink = true;
  for (const char* command : {"position startpos moves e2e4", "ucinewgame", "setoption name Ponder value true"}) {
    // Each of these commands first stops the running search and releases its move, so it acts on
    // an idle driver.
    send({"go infinite", command});
    EXPECT_FALSE(engine->isSearching()) << command;
    EXPECT_EQ(out.take(), std::vector<std::string>{"bestmove e2e4"}) << command;
  }
  send({"go infinite"});
  // quit makes handleLine return false; it too stops the search and prints its move first.
  EXPECT_FALSE(engine->handleLine("quit"));
  EXPECT_FALSE(engine->isSearching());
  EXPECT_EQ(out.take(), std::vector<std::string>{"bestmove e2e4"});
}

TEST_F(UciDriverTest, ANewHashTableKeepsThePosition) {
  // A knight shuffle before e2e4, so the state has a history that must survive the resize.
  send({"position startpos moves g1f3 g8f6 f3g1 f6g8 e2e4"});
  const std::string before = state();
  send({"setoption name Hash value 16"});
  // The resize is reported as an info string, and the game stays as it was.
  EXPECT_EQ(out.take(), std::vector<std::string>{"info string Hash: 2^20 entries, 16 MB"});
  EXPECT_EQ(search.table.bits, 20);
  EXPECT_EQ(state(), before);
}

TEST_F(UciDriverTest, OtherTextGoesOutAsInfoStrings) {
  // While a UCI driver exists, plain output goes out as info strings, one per line of text.
  // writeUciLine sends protocol lines as they are.
  writeLine("too long");
  writeLine("two\nlines");
  writeUciLine("readyok");
  EXPECT_EQ(out.take(),
            (std::vector<std::string>{"info string too long", "info string two", "info string lines", "readyok"}));
  engine.reset();  // back to the xboard protocol
  // Without a driver, writeLine prints plain text again.
  writeLine("move e2e4");
  EXPECT_EQ(out.take(), std::vector<std::string>{"move e2e4"});
}

TEST_F(UciDriverTest, UnknownWordsBeforeACommand) {
  // An unknown first word is reported, and the rest of the line is taken as the command: "debug
  // on" prints nothing and "isready" gives readyok. Empty and blank lines print nothing.
  send({"joho debug on", "xyzzy", "joho isready", "", "\t\r"});
  EXPECT_EQ(out.take(),
            (std::vector<std::string>{"info string unknown command: joho", "info string unknown command: xyzzy",
                                      "info string unknown command: joho", "readyok"}));
  EXPECT_TRUE(isUciCommand("uci"));
  // isUciCommand accepts only the lower-case word uci, on its own; blanks and a carriage return
  // around it are allowed.
  EXPECT_TRUE(isUciCommand("  uci\r"));
  EXPECT_FALSE(isUciCommand("UCI"));
  EXPECT_FALSE(isUciCommand("uci now"));
  EXPECT_FALSE(isUciCommand(""));
}

}  // namespace
}  // namespace tarvelo
