/*
 * Exercises the opening book: the text key built from a game's position, the 100-byte record
 * layout, the ticket weighting behind pickBookMove, and lookups in a book file kept in a per-test
 * directory. Keys come from games reached by coordinate moves or from set-up text. Records are
 * checked both through decodeBookEntry and with an independent byte reader. File tests check where
 * the stream is left after a lookup, since a write after a failed lookup then grows the file by
 * one record.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "board/notation.h"
#include "board/setup.h"
#include "book/book_file.h"
#include "book/book_files.h"

namespace tarvelo {
namespace {

using namespace testing;

// One static Game shared by every case, reset to a new game with its start moves built on each
// call; a case must be done with the reference before asking for the next.
Game& startedGame() {
  static Game game;
  game.newGame();
  game.buildStartMoves();
  return game;
}

// Plays space-separated coordinate moves for whichever side is to move; an ASSERT inside this void
// helper ends only the helper, not the calling test.
void play(Game& game, const std::string& moves) {
  std::istringstream in(moves);
  for (std::string m; in >> m;) ASSERT_EQ(game.playMove(parseCoordinateMove(m, game.sideToMove)), PLAY_OK) << m;
}

TEST(BookKey, PositionsOfAGame) {
  struct Case {
    const char* moves;
    const char* key;
  } cases[] = {
      {"", START_KEY},
      {"e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR/ b KQkq -"},
      // The en-passant square only when a pawn stands ready to take.
      {"e2e4 d7d5 e4e5 f7f5", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR/ w KQkq f6"},
      {"e2e4 d7d5 e4e5 c7c6", "rnbqkbnr/pp2pppp/2p5/3pP3/8/8/PPPP1PPP/RNBQKBNR/ w KQkq -"},
      {"g1f3 g8f6 g2g3 g7g6 f1g2 f8g7 e1g1", "rnbqk2r/ppppppbp/5np1/8/8/5NP1/PPPPPPBP/RNBQ1RK1/ b kq -"},
      {"a2a4 h7h5 a1a3 h8h6", "rnbqkbn1/ppppppp1/7r/7p/P7/R7/1PPPPPPP/1NBQKBNR/ w Kq -"},
  };
  for (const Case& c : cases) {
    Game& game = startedGame();
    play(game, c.moves);
    // Keys are the board field with a trailing '/', the side, the castling letters and an
    // en-passant square only when a capture is possible: e2e4 alone gives '-', while f7f5 beside
    // the e5 pawn gives f6. Castling drops both White letters, and each rook's first move drops
    // its wing's letter.
    EXPECT_EQ(bookKey(game), c.key) << c.moves;
  }
  // The start key is 53 characters, well inside the 70-byte key field.
  EXPECT_EQ(std::string(START_KEY).size(), 53u);
}

TEST(BookKey, SetUpPositionsAndPromotedMen) {
  Game game;
  ASSERT_EQ(setPositionFromText(game, "4k3/1P6/8/8/8/8/P7/4K3 w - - 0 1"), 0);
  EXPECT_EQ(bookKey(game), "4k3/1P6/8/8/8/8/P7/4K3/ w - -");
  ASSERT_EQ(game.playMove(parseCoordinateMove("b7b8n", WHITE)), PLAY_OK);
  // After the promotion to a knight on b8 the key shows N there, not a pawn.
  EXPECT_EQ(bookKey(game), "1N2k3/8/8/8/8/8/P7/4K3/ b - -");
  // Alternating men and single empty squares make keys too long for a record.
  const char* sparse = "r1b1k1n1/1p1p1p1p/p1p1p1p1/1q1r1b1n/N1B1R1Q1/1P1P1P1P/P1P1P1P1/1N1B1R1K";
  ASSERT_EQ(setPositionFromText(game, std::string(sparse) + " w - - 0 1"), 0);
  EXPECT_EQ(bookKey(game), std::string(sparse) + "/ w - -");
  // 78 characters cannot fit the 70-byte key field, which is why such a position has no record.
  EXPECT_EQ(bookKey(game).size(), 78u);
}

TEST(BookRecord, EncodesLittleEndianFieldsAtTheirOffsets) {
  BookEntry entry = BookEntry::forKey(START_KEY);
  // Slots 0 and 4 are filled so both ends of the slot area are checked against readRecords, which
  // knows only the byte offsets.
  entry.slots[0] = {0x0102, 0x0304, E2E4};
  entry.slots[4] = {65535, 65534, D2D4};
  const BookRecord record = encodeBookEntry(entry);
  const std::string bytes(record.begin(), record.end());
  const RawRecord raw = readRecords(bytes).at(0);
  EXPECT_EQ(raw.key, START_KEY);
  EXPECT_TRUE(raw.keyPaddedWithZeros);
  EXPECT_EQ(raw.slots[0], (RawSlot{0x0102, 0x0304, E2E4}));
  EXPECT_EQ(raw.slots[4], (RawSlot{65535, 65534, D2D4}));
  // Slot s starts at byte 70 + 6s with games, points and move as little-endian 16-bit values: byte
  // 70 is the low byte of 0x0102, and bytes 98 and 99 hold slot 4's move D2D4 = 0x06CB as 0xCB
  // then 0x06.
  EXPECT_EQ(uint8_t(bytes[70]), 0x02);  // games low byte first
  EXPECT_EQ(uint8_t(bytes[98]), 0xCB);
  EXPECT_EQ(uint8_t(bytes[99]), 0x06);
  const BookEntry back = decodeBookEntry(record);
  EXPECT_EQ(back.keyText(), START_KEY);
  EXPECT_EQ(back.slots[4].points, 65534);
}

TEST(BookRecord, TicketsAndWeightedChoice) {
  // Initial position: e2e4 untried (6 tickets), d2d4 won all its 4 games (11): 17 tickets.
  BookEntry entry = BookEntry::forKey(START_KEY);
  entry.slots[0] = {0, 0, E2E4};
  entry.slots[1] = {4, 8, D2D4};
  static int drawn;
  // The lambda captures nothing, so the draw is passed through the static; draws 0 to 5 pick e2e4
  // and 6 to 16 pick d2d4, repeating every 17.
  const BookRandom fixed = [] { return drawn; };
  for (drawn = 0; drawn < 34; ++drawn) EXPECT_EQ(pickBookMove(entry, fixed), drawn % 17 < 6 ? E2E4 : D2D4) << drawn;

  struct Case {
    BookSlot slot;
    int tickets;
  } cases[] = {
      {{0, 0, E2E4}, 6},         {{3, 4, E2E4}, 7},  // 66.67 percent: truncated, not rounded
      {{3, 0, E2E4}, 1},         {{4, 8, E2E4}, 11},
      {{10, 10, E2E4}, 6},       {{1, 200, E2E4}, 11},  // a hand-edited record never gets more than 11
      {{65535, 65534, E2E4}, 5},
  };
  // An untried move gets 6 tickets, 4/8 gets 11 and 3/0 gets 1; 1/200 is held at 11, and
  // 65535/65534 gives 5.
  for (const Case& c : cases) EXPECT_EQ(slotTickets(c.slot), c.tickets) << c.slot.games << "/" << c.slot.points;
}

TEST(BookRecord, CandidatesEndAtTheFirstEmptySlot) {
  BookEntry entry = BookEntry::forKey(START_KEY);
  entry.slots[0] = {0, 0, E2E4};
  entry.slots[2] = {0, 0, D2D4};
  // Slot 1 is empty, so the D2D4 in slot 2 is never a candidate.
  EXPECT_EQ(countCandidates(entry), 1);
  for (int r : {0, 1, 5, 11, 54}) {
    static int drawn;
    drawn = r;
    // Whatever the draw, including values past the six tickets, the only candidate is chosen.
    EXPECT_EQ(pickBookMove(entry, [] { return drawn; }), E2E4);
  }
  entry.slots[0] = {};
  // With slot 0 empty there are no candidates and the result is NO_MOVE.
  EXPECT_EQ(pickBookMove(entry, [] { return 0; }), NO_MOVE);
  // Oversized statistics cannot overrun anything: every draw maps to a move.
  entry.slots[0] = {1, 65000, E2E4};
  entry.slots[1] = {1, 65000, D2D4};
  static int big;
  // Every draw from 0 to 199 must still land on one of the two moves.
  for (big = 0; big < 200; ++big) EXPECT_NE(pickBookMove(entry, [] { return big; }), NO_MOVE);
}

class BookLookupTest : public InTempDirectory {};

TEST_F(BookLookupTest, LeavesTheFileWhereTheRecordBelongs) {
  CapturingBookMessages messages;
  const std::string second = "8/8/8/8/8/8/8/K6k/ w - -";
  // Two 100-byte records: the start key, then a second key whose move field is 1.
  writeFile("book", rawRecord(START_KEY, {{1, 2, E2E4}}) + rawRecord(second, {{0, 0, 0x0001}}));
  const FileHandle book = openFile("book", "r+b");
  BookEntry entry;
  ASSERT_EQ(findBookEntry(book.get(), second, entry), BookLookup::FOUND);
  // A hit leaves the stream at the start of the matching record, offset 100 for the second one.
  EXPECT_EQ(std::ftell(book.get()), 100);
  EXPECT_EQ(entry.slots[0].move, 1);

  ASSERT_EQ(findBookEntry(book.get(), "8/8/8/8/8/8/8/K5k1/ w - -", entry), BookLookup::NOT_FOUND);
  // A miss reads to the end, leaves the stream at 200 and fills entry with the searched key and
  // empty slots, so writing it adds a third record.
  EXPECT_EQ(std::ftell(book.get()), 200);
  EXPECT_EQ(entry.keyText(), "8/8/8/8/8/8/8/K5k1/ w - -");
  EXPECT_EQ(entry.slots[0].move, 0);
  ASSERT_TRUE(writeBookEntry(book.get(), entry));
  EXPECT_EQ(readFile("book").size(), 300u);

  const std::string longKey(70, 'x');
  // A 70-character key leaves no room for a terminating zero in the 70-byte field; the lookup
  // refuses it and reports through the captured message sink.
  EXPECT_EQ(findBookEntry(book.get(), longKey, entry), BookLookup::KEY_TOO_LONG);
  EXPECT_EQ(bookMessages(), std::vector<std::string>{"too long"});
}

TEST_F(BookLookupTest, MalformedRecordsMatchNothingAndFragmentsAreSeen) {
  // A key field without its terminator runs into the slots when read as a C string; it must not
  // match a key that is its own first 69 characters.
  std::string unterminated = rawRecord(std::string(70, 'p'), {{0, 0, E2E4}});
  writeFile("book", unterminated + rawRecord(START_KEY, {{0, 0, D2D4}}) + "partial");
  const FileHandle book = openFile("book", "rb");
  BookEntry entry;
  // 69 'p's are a prefix of the unterminated 70-'p' field and must not be taken as a match.
  EXPECT_EQ(findBookEntry(book.get(), std::string(69, 'p'), entry), BookLookup::NOT_FOUND);
  ASSERT_EQ(findBookEntry(book.get(), START_KEY, entry), BookLookup::FOUND);
  EXPECT_EQ(entry.slots[0].move, D2D4);
  // The trailing "partial" bytes do not make a whole 100-byte record, so this file is not a whole
  // book; a lone full record is.
  EXPECT_FALSE(isWholeBook(book.get()));
  writeFile("whole", rawRecord(START_KEY, {}));
  EXPECT_TRUE(isWholeBook(openFile("whole", "rb").get()));
}

}  // namespace
}  // namespace tarvelo
