/*
 * Checks the transposition table's 16-byte entry layout, how depth, ply, bound and generation are
 * packed into bytes 12 to 15, and the rules for replacing, probing, clearing and allocating. Each
 * test works on a fixture table of 2^19 slots. Entries are written either into a local HashEntry
 * or into a table slot through storeEntry, then read back through probeEntry or the entry
 * accessors. The last tests seed move hints along a principal variation and follow them with
 * slotAfter, which plays coordinate moves from the game's position.
 */
#include "hash/transposition.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "board/game.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/setup.h"

namespace tarvelo {
namespace {

class TranspositionTest : public ::testing::Test {
 protected:
  // allocate returns the number of hash bits it actually used, so a request of 19 must come back
  // unchanged.
  void SetUp() override { ASSERT_EQ(table.allocate(19), 19); }
  TranspositionTable table;
  Game game;
};

TEST_F(TranspositionTest, EntryIsSixteenBytesInTheFieldOrder) {
  EXPECT_EQ(sizeof(HashEntry), 16u);
  EXPECT_EQ(offsetof(HashEntry, keyLo), 0u);
  EXPECT_EQ(offsetof(HashEntry, keyHi), 4u);
  EXPECT_EQ(offsetof(HashEntry, score), 8u);
  EXPECT_EQ(offsetof(HashEntry, move), 10u);
  EXPECT_EQ(offsetof(HashEntry, boundAndDepth), 12u);
  EXPECT_EQ(offsetof(HashEntry, depthAndPly), 13u);
  EXPECT_EQ(offsetof(HashEntry, generation), 14u);
  EXPECT_EQ(offsetof(HashEntry, epoch), 15u);
  // Slots lie back to back and four share a cache line.
  EXPECT_EQ(reinterpret_cast<char*>(&table.slots[1]) - reinterpret_cast<char*>(&table.slots[0]), 16);
  // A 64-byte aligned array of 16-byte slots puts slot 4k at the start of a cache line.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(table.slots) % 64, 0u);
}

// Two threads writing one slot at once can leave the data word of one entry beside the key word
// of the other; such a slot must read as a miss, not as the other position's result.
TEST_F(TranspositionTest, ASlotMixedFromTwoWritesMatchesNeitherKey) {
  table.generation = 3;
  HashEntry first{}, second{};
  table.storeEntry(first, 0x1111, 0x2222, 40, 0x0E00, BOUND_EXACT, 6, 0);
  table.storeEntry(second, 0x3333, 0x4444, -40, 0x0F00, BOUND_EXACT, 6, 0);
  HashSlot& slot = table.hashSlot(99, BLACK);
  // First a plain round trip: each whole entry stored into the slot must load back byte for byte.
  for (const HashEntry* e : {&first, &second}) {
    slot.store(*e);
    const HashEntry read = slot.load();
    EXPECT_EQ(std::memcmp(e, &read, sizeof read), 0);
  }
  // The key word of the first write with the data word of the second.
  slot.store(first);
  uint64_t words[2];
  std::memcpy(words, &second, sizeof words);
  // words[1] holds bytes 8 to 15 of the second entry: its score, move, bound, depth, ply,
  // generation and epoch.
  slot.data.store(words[1]);
  // Both key pairs must miss, including the first write's pair, whose key word is still in the
  // slot unchanged.
  for (const auto& [keyLo, keyHi] : {std::pair{0x1111u, 0x2222u}, std::pair{0x3333u, 0x4444u}})
    EXPECT_EQ(table.probeEntry(slot, keyLo, keyHi, 0, 0, -100, 100).outcome, PROBE_MISS) << std::hex << keyLo;
}

TEST_F(TranspositionTest, ClearingEmptiesEveryEntryWithoutTouchingThem) {
  const uint32_t keyLo = 0x1234, keyHi = 0x5678;
  // 300 clears move a byte-wide epoch through all 256 values at least once, so an entry whose
  // stamp matches the epoch again after wrapping must still read as empty.
  for (int round = 0; round < 300; ++round) {  // past the epoch byte's wrap
    HashSlot& slot = table.hashSlot(77, WHITE);
    table.storeEntry(slot, keyLo, keyHi, 10, 0x0E00, BOUND_EXACT, 5, 0);
    ASSERT_EQ(table.probeEntry(slot, keyLo, keyHi, 5, 0, -100, 100).outcome, PROBE_RESULT) << round;
    table.clear();
    // storeEntry stamps the table's epoch into byte 15, and clear leaves the slot's bytes in
    // place, yet the slot must now miss.
    const ProbeResult r = table.probeEntry(slot, keyLo, keyHi, 0, 0, -100, 100);
    ASSERT_EQ(r.outcome, PROBE_MISS) << round;
    HashEntry e = slot.load();
    ASSERT_EQ(table.entryMove(e), 0u) << round;
    ASSERT_EQ(table.entryBound(e), BOUND_EMPTY) << round;
    ASSERT_EQ(table.entryDepth(e), 0) << round;
    // A hint written into a cleared slot keeps nothing of the old entry.
    HashEntry& hint = table.currentEntry(e);
    EXPECT_EQ(hint.score, 0);
    EXPECT_EQ(hint.boundAndDepth, 0);
    EXPECT_EQ(hint.depthAndPly, 0);
  }
}

// Byte by byte: keyLo 0x11223344 gives 44 33 22 11 and keyHi 0xAABBCCDD gives DD CC BB AA, both
// low byte first; score -2 is FE FF; move 0x0E00 is 00 0E. Byte 12 is the bound plus 45&31=13
// shifted left by 3, byte 13 is ply 5 shifted left by 1 plus 45>>5=1, then generation 7 and the
// epoch.
TEST_F(TranspositionTest, StoreWritesEveryFieldAtItsByte) {
  table.generation = 7;
  HashEntry e{};
  table.storeEntry(e, 0x11223344u, 0xAABBCCDDu, -2, 0x0E00, BOUND_LOWER, 45, 5);
  unsigned char bytes[16];
  std::memcpy(bytes, &e, sizeof bytes);
  const unsigned char expected[16] = {0x44,
                                      0x33,
                                      0x22,
                                      0x11,
                                      0xDD,
                                      0xCC,
                                      0xBB,
                                      0xAA,
                                      0xFE,
                                      0xFF,
                                      0x00,
                                      0x0E,
                                      uint8_t(BOUND_LOWER | (45 & 31) << 3),
                                      uint8_t(5 << 1 | 1),
                                      7,
                                      table.epoch};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

// The low five depth bits sit above the three bound bits in boundAndDepth, and depth bit 5 is bit
// 0 of depthAndPly. Depths wrap modulo 64: 64 is stored as 0 and 70 as 6.
TEST_F(TranspositionTest, DepthIsSplitAcrossTwoBytesAndKeptToSixBits) {
  struct Case {
    int depth, stored;
  };
  for (Case c :
       {Case{0, 0}, Case{1, 1}, Case{31, 31}, Case{32, 32}, Case{45, 45}, Case{63, 63}, Case{64, 0}, Case{70, 6}}) {
    HashEntry e{};
    table.storeEntry(e, 1, 2, 0, 0, BOUND_EXACT, c.depth, 0);
    EXPECT_EQ(table.entryDepth(e), c.stored) << c.depth;
    EXPECT_EQ(table.entryBound(e), BOUND_EXACT);
    EXPECT_EQ(e.boundAndDepth >> 3, c.stored & 31);
    EXPECT_EQ(e.depthAndPly & 1, c.stored >> 5);
  }
}

// Ply 70 is stored as 70%64=6 in bits 1 to 6 of depthAndPly. A preset 0x80 must survive the store,
// and depth 32 must still come back from bit 0.
TEST_F(TranspositionTest, PlyIsStoredModulo64AndTheTopBitIsNeverTouched) {
  for (uint8_t top : {uint8_t(0), uint8_t(0x80)}) {
    HashEntry e{};
    e.depthAndPly = top;
    e.epoch = table.epoch;
    table.storeEntry(e, 1, 2, 0, 0, BOUND_UPPER, 32, 70);
    EXPECT_EQ(table.entryPly(e), 6);
    EXPECT_EQ(e.depthAndPly & 0x80, top);
    EXPECT_EQ(table.entryDepth(e), 32);
  }
}

// Generation 0 is only reached through clear; counting up wraps from 255 straight to 1.
TEST_F(TranspositionTest, GenerationSkipsZeroWhenItWraps) {
  table.generation = 0;
  for (int i = 0; i < 255; ++i) table.nextGeneration();
  EXPECT_EQ(table.generation, 255);
  table.nextGeneration();
  EXPECT_EQ(table.generation, 1);
  table.clear();
  EXPECT_EQ(table.generation, 0);
}

// All cases are at generation 9. Same generation: exact depth 10 stays against new depth 9, but
// new depth 10 replaces it, and lower-bound depth 10 gives way to depth 11. An entry from
// generation 8 gives way even at depth 20 against depth 1, an empty slot always takes the store,
// and a depth-12 hint stays against depth 3.
TEST_F(TranspositionTest, ReplacementKeepsOnlyDeeperEntriesOfTheCurrentGeneration) {
  struct Case {
    int oldBound, oldDepth, oldGeneration, newDepth;
    bool replaced;
  };
  table.generation = 9;
  for (Case c :
       {Case{BOUND_EXACT, 10, 9, 9, false}, Case{BOUND_EXACT, 10, 9, 10, true}, Case{BOUND_LOWER, 10, 9, 11, true},
        Case{BOUND_EXACT, 20, 8, 1, true}, Case{BOUND_EMPTY, 20, 9, 1, true}, Case{BOUND_HINT, 12, 9, 3, false}}) {
    HashEntry e{};
    table.storeEntry(e, 5, 6, 100, 0x1234, BOUND_EXACT, c.oldDepth, 3);
    // Only the three bound bits are overwritten, so the depth written by the first store stays.
    e.boundAndDepth = uint8_t((e.boundAndDepth & ~7) | c.oldBound);
    e.generation = uint8_t(c.oldGeneration);
    table.storeEntry(e, 7, 8, -50, 0x0456, BOUND_UPPER, c.newDepth, 4);
    EXPECT_EQ(e.keyLo == 7, c.replaced) << c.oldBound << " " << c.oldDepth << " " << c.newDepth;
    EXPECT_EQ(e.score == -50, c.replaced);
  }
}

// With alpha -100 and beta 100: a lower bound of 150 reaches beta and an upper bound of -150
// reaches alpha, so both give a result. An upper bound of 50 lies below beta and forbids a null
// move. An entry two generations old, one too shallow, or any hint, even of depth 63, only yields
// its move, and the move is returned in every case.
TEST_F(TranspositionTest, ProbeAnswersByBoundGenerationAndDepth) {
  struct Case {
    int bound, score, depth, generationsAgo, probeDepth, alpha, beta;
    ProbeOutcome outcome;
    bool forbidNull;
  };
  const Case cases[] = {
      {BOUND_EXACT, 120, 6, 0, 6, -100, 100, PROBE_RESULT, false},  // exact, deep enough
      {BOUND_EXACT, 120, 6, 1, 6, -100, 100, PROBE_RESULT, false},  // the previous search's entry still cuts
      {BOUND_EXACT, 120, 6, 2, 6, -100, 100, PROBE_MOVE, false},    // two searches ago: its move only
      {BOUND_EXACT, 120, 5, 0, 6, -100, 100, PROBE_MOVE, false},    // too shallow
      {BOUND_LOWER, 150, 6, 0, 6, -100, 100, PROBE_RESULT, false},  // fails high
      {BOUND_LOWER, 50, 6, 0, 6, -100, 100, PROBE_MOVE, false},
      {BOUND_UPPER, -150, 6, 0, 6, -100, 100, PROBE_RESULT, false},  // fails low
      {BOUND_UPPER, 50, 6, 0, 6, -100, 100, PROBE_MOVE, true},       // below beta: no null move
      {BOUND_UPPER, 150, 6, 0, 6, -100, 100, PROBE_MOVE, false},
      {BOUND_HINT, 0, 0, 0, 6, -100, 100, PROBE_MOVE, false},
      {BOUND_HINT, 0, 63, 0, 6, -100, 100, PROBE_MOVE, false},
  };
  for (const Case& c : cases) {
    table.generation = 10;
    HashEntry e{};
    table.storeEntry(e, 0xABCD, 0x1234, c.score, 0x0E00, c.bound, c.depth, 2);
    e.generation = uint8_t(10 - c.generationsAgo);
    const ProbeResult r = table.probeEntry(e, 0xABCD, 0x1234, c.probeDepth, 2, c.alpha, c.beta);
    EXPECT_EQ(r.outcome, c.outcome) << "bound " << c.bound << " score " << c.score;
    EXPECT_EQ(r.move, 0x0E00u);
    EXPECT_EQ(r.forbidNullMove, c.forbidNull);
    if (r.outcome == PROBE_RESULT) {
      EXPECT_EQ(r.score, c.score);
    }
  }
  HashEntry e{};
  table.storeEntry(e, 0xABCD, 0x1234, 0, 0x0E00, BOUND_EXACT, 6, 2);
  // Either key word alone differing must give a miss.
  EXPECT_EQ(table.probeEntry(e, 0xABCD, 0x9999, 1, 2, -1, 1).outcome, PROBE_MISS);  // the high key word differs
  EXPECT_EQ(table.probeEntry(e, 0xABCE, 0x1234, 1, 2, -1, 1).outcome, PROBE_MISS);
}

// Scores from 32700-9 upward and down to -32690 are mate distances and shift by the ply
// difference: stored at ply 5 and probed at ply 7, 32691 becomes 32689 and -32690 becomes -32688;
// probed at ply 3, 32691 becomes 32693. ±31000 lies outside that range and comes back unchanged.
TEST_F(TranspositionTest, MateScoresAreMeasuredFromTheProbingNode) {
  struct Case {
    int stored, storedPly, probePly, expected;
  };
  table.generation = 3;
  for (Case c : {Case{32700 - 9, 5, 7, 32700 - 11}, Case{-32690, 5, 7, -32688}, Case{32700 - 9, 5, 3, 32700 - 7},
                 Case{31000, 5, 9, 31000}, Case{-31000, 5, 9, -31000}}) {
    HashEntry e{};
    table.storeEntry(e, 1, 1, c.stored, 0, BOUND_EXACT, 4, c.storedPly);
    const ProbeResult r = table.probeEntry(e, 1, 1, 4, c.probePly, -32767, 32767);
    ASSERT_EQ(r.outcome, PROBE_RESULT);
    EXPECT_EQ(r.score, c.expected) << c.stored;
  }
}

// Requests of 0 and 18 fall back to 21 bits, 19 to 22 are taken as given, and 30 is capped at 24;
// mask always covers exactly 2^used slots.
TEST_F(TranspositionTest, SizeComesFromTheHashBitsWithClamping) {
  struct Case {
    int requested, used;
  };
  for (Case c : {Case{0, 21}, Case{18, 21}, Case{19, 19}, Case{20, 20}, Case{22, 22}, Case{30, 24}}) {
    EXPECT_EQ(table.allocate(c.requested), c.used) << c.requested;
    EXPECT_EQ(table.mask, (1u << c.used) - 1);
  }
  table.allocate(19);
}

TEST_F(TranspositionTest, SlotsOfAPositionDifferOnlyInTheSideBit) {
  // The two sides of one position take adjacent slots, and keys that differ only in bit 0 share
  // the black slot, so bit 0 of the key plays no part in the index.
  EXPECT_EQ(&table.hashSlot(0x1234567u, WHITE) + 1, &table.hashSlot(0x1234567u, BLACK));
  EXPECT_EQ(&table.hashSlot(0x1234566u, BLACK), &table.hashSlot(0x1234567u, BLACK));
}

// The slot of `game`'s position after playing `moves` (coordinate texts) from it.
HashSlot& slotAfter(TranspositionTable& table, Game& game, std::initializer_list<const char*> moves) {
  // The position is copied from the game and filled in from it, so the game itself is never
  // changed by following a line.
  Position p = game.current;
  game.positionFromGame(p);
  Color side = game.sideToMove;
  ScoredMove list[MOVE_LIST_CAPACITY];
  for (const char* text : moves) {
    makeMoveFor(side, list, parseCoordinateMove(text, side), false, p);
    side = ~side;
  }
  // Keys are computed from the final position, so the slot depends only on where the moves lead.
  computeKeys(p);
  return table.hashSlot(p.hashKey, side);
}

TEST_F(TranspositionTest, SeedingWritesMoveHintsAlongTheLine) {
  ASSERT_EQ(setPositionFromText(game, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 0);
  game.positionFromGame(game.current);
  table.generation = 4;
  HashSlot& startSlot = slotAfter(table, game, {});
  // A deep exact entry with keys 9 and 9 in the start slot, to see which of its bytes the seeding
  // overwrites.
  table.storeEntry(startSlot, 9, 9, 777, 0, BOUND_EXACT, 7, 12);  // another position's entry in the same slot
  const uint8_t plyByte = startSlot.load().depthAndPly;

  // A zero move ends the line.
  const uint32_t line[] = {parseCoordinateMove("e2e4", WHITE), parseCoordinateMove("e7e5", BLACK),
                           parseCoordinateMove("g1f3", WHITE), 0};
  table.seedPrincipalVariation(WHITE, game.current, game.rootMoves, line);

  const HashEntry start = startSlot.load();
  EXPECT_EQ(table.entryBound(start), BOUND_HINT);
  // Seeding turns the slot into a current-generation hint carrying the line's move, but keeps the
  // old depth bits, score and ply byte.
  EXPECT_EQ(table.entryDepth(start), 7);  // depth bits, score and ply byte are left as they were
  EXPECT_EQ(start.score, 777);
  EXPECT_EQ(start.depthAndPly, plyByte);
  EXPECT_EQ(formatCoordinateMove(start.move), "e2e4");
  EXPECT_EQ(start.generation, 4);
  const HashEntry second = slotAfter(table, game, {"e2e4"}).load();
  EXPECT_EQ(table.entryBound(second), BOUND_HINT);
  EXPECT_EQ(formatCoordinateMove(second.move), "e7e5");
  EXPECT_EQ(formatCoordinateMove(slotAfter(table, game, {"e2e4", "e7e5"}).load().move), "g1f3");
}

TEST_F(TranspositionTest, SeedingStopsAtAMoveThatIsNotLegalThere) {
  ASSERT_EQ(setPositionFromText(game, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 0);
  game.positionFromGame(game.current);
  // A stale line: its second move belongs to another position (no man on e4 for Black).
  const uint32_t line[] = {parseCoordinateMove("e2e4", WHITE), parseCoordinateMove("e4e5", BLACK),
                           parseCoordinateMove("g1f3", WHITE), 0};
  table.seedPrincipalVariation(WHITE, game.current, game.rootMoves, line);
  EXPECT_EQ(table.entryBound(slotAfter(table, game, {}).load()), BOUND_HINT);
  // The line's second move cannot be played by Black here, so seeding stops: the root gets its
  // hint and the slot after e2e4 stays empty.
  EXPECT_EQ(table.entryBound(slotAfter(table, game, {"e2e4"}).load()), BOUND_EMPTY);

  // Clearing removes the first hint, so the next check sees whether a line that is illegal from
  // its very first move writes anything.
  table.clear();
  const uint32_t foreign[] = {parseCoordinateMove("e7e5", WHITE), 0};
  table.seedPrincipalVariation(WHITE, game.current, game.rootMoves, foreign);
  EXPECT_EQ(table.entryBound(slotAfter(table, game, {}).load()), BOUND_EMPTY);
}

TEST_F(TranspositionTest, EachTableKeepsItsOwnEntriesAndGenerations) {
  TranspositionTable other;
  ASSERT_EQ(other.allocate(19), 19);
  table.nextGeneration();
  table.storeEntry(table.hashSlot(77, WHITE), 1, 2, 10, 0x0E00, BOUND_EXACT, 5, 0);
  // nextGeneration and the store on one table change neither the generation nor the slots of the
  // other.
  EXPECT_EQ(other.generation, 0);
  EXPECT_EQ(other.probeEntry(other.hashSlot(77, WHITE), 1, 2, 5, 0, -100, 100).outcome, PROBE_MISS);
  // Emptying and releasing one table leaves the other's entry alone.
  other.clear();
  other.release();
  EXPECT_EQ(table.probeEntry(table.hashSlot(77, WHITE), 1, 2, 5, 0, -100, 100).outcome, PROBE_RESULT);
}

}  // namespace
}  // namespace tarvelo
