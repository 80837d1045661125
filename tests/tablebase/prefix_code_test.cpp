#include "tablebase/prefix_code.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tablegen/bit_writer.h"

namespace tarvelo {
namespace {

using tablegen::BitWriter;

// Writes the symbols with the canonical code of `lengths` and decodes them back.
std::vector<int> roundTrip(const std::vector<uint8_t>& lengths, const std::vector<int>& symbols, int lookupBits) {
  const std::vector<uint32_t> codes = canonicalCodes(lengths);
  BitWriter out;
  for (int s : symbols) out.put(codes[size_t(s)], lengths[size_t(s)]);
  PrefixCode code;
  EXPECT_TRUE(code.build(lengths, lookupBits));
  BitReader in(out.bytes().data(), out.bytes().size());
  std::vector<int> decoded;
  for (size_t i = 0; i < symbols.size(); ++i) decoded.push_back(code.decode(in));
  EXPECT_FALSE(in.overrun());
  return decoded;
}

TEST(PrefixCode, CanonicalCodesInOrderOfLengthThenSymbol) {
  const std::vector<uint8_t> lengths = {2, 1, 3, 0, 3};
  EXPECT_EQ(canonicalCodes(lengths), (std::vector<uint32_t>{0b10, 0b0, 0b110, 0, 0b111}));
  EXPECT_EQ(roundTrip(lengths, {0, 1, 2, 4, 1, 1, 0}, 8), (std::vector<int>{0, 1, 2, 4, 1, 1, 0}));
}

// Every symbol of a code of 1024 lengths of 10 bits, and a code whose lengths run from 1 to 24
// bits, so that most of its codes continue past the 13 bits of the lookup table.
TEST(PrefixCode, FullAlphabetAndCodesLongerThanTheLookup) {
  std::vector<int> all(1024);
  for (int s = 0; s < 1024; ++s) all[size_t(s)] = 1023 - s;
  EXPECT_EQ(roundTrip(std::vector<uint8_t>(1024, 10), all, 13), all);

  std::vector<uint8_t> comb(1024, 0);
  std::vector<int> used;
  for (int i = 0; i < 24; ++i) {
    const int symbol = 40 * i + 7;
    comb[size_t(symbol)] = uint8_t(i + 1);
    used.push_back(symbol);
  }
  comb[1000] = 24;  // completes the code
  used.push_back(1000);
  std::mt19937 random(5);
  std::vector<int> message;
  for (int i = 0; i < 2000; ++i) message.push_back(used[random() % used.size()]);
  EXPECT_EQ(roundTrip(comb, message, 13), message);
  EXPECT_EQ(roundTrip(comb, message, 8), message);
}

TEST(PrefixCode, SingleSymbolTakesNoBitsAndEmptyCodeDecodesNothing) {
  std::vector<uint8_t> lengths(64, 0);
  lengths[9] = 1;
  PrefixCode single;
  ASSERT_TRUE(single.build(lengths, 8));
  const uint8_t nothing = 0;
  BitReader in(&nothing, 0);
  EXPECT_EQ(single.decode(in), 9);
  EXPECT_EQ(single.decode(in), 9);
  EXPECT_FALSE(in.overrun());

  PrefixCode empty;
  ASSERT_TRUE(empty.build(std::vector<uint8_t>(64, 0), 8));
  EXPECT_EQ(empty.decode(in), -1);
}

TEST(PrefixCode, LengthsThatAreNoCompleteCodeAreRejected) {
  struct Case {
    const char* what;
    std::vector<uint8_t> lengths;
  };
  const Case cases[] = {
      {"a length above 31", {1, 32, 2}},
      {"a sole code of two bits", {0, 2, 0}},
      {"a gap: 1, 2", {1, 2}},
      {"overlapping codes: 1, 1, 1", {1, 1, 1}},
      {"overlapping codes: 1, 2, 2, 2", {1, 2, 2, 2}},
      {"a gap at the longest length", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}},
  };
  for (const Case& c : cases) {
    PrefixCode code;
    EXPECT_FALSE(code.build(c.lengths, 8)) << c.what;
  }
}

TEST(PrefixCode, DecodingPastTheEndOfTheBitsIsAnOverrun) {
  const std::vector<uint8_t> lengths(1024, 10);
  PrefixCode code;
  ASSERT_TRUE(code.build(lengths, 13));
  const uint8_t bytes[] = {0xFF};  // eight bits, less than one code
  BitReader in(bytes, 1);
  EXPECT_EQ(code.decode(in), 1020);  // the missing bits read as zeros...
  EXPECT_TRUE(in.overrun());         // ...but the reader knows they were not there
}

// A description of up to 128 lengths: a width, then each length in that width; a 0 is followed
// by the count of further zeros.
TEST(CodeLengths, DirectDescription) {
  BitWriter out;
  out.put(0, 1);  // not all zero
  out.put(3, 5);  // three bits a length
  for (int length : {2, 1, 0}) out.put(uint32_t(length), 3);
  out.put(4, 4);  // four more zeros
  out.put(2, 3);
  BitReader in(out.bytes().data(), out.bytes().size());
  std::vector<uint8_t> lengths(8, 9);
  ASSERT_TRUE(readCodeLengths(in, lengths));
  EXPECT_EQ(lengths, (std::vector<uint8_t>{2, 1, 0, 0, 0, 0, 0, 2}));

  BitWriter allZero;
  allZero.put(1, 1);
  BitReader zeroIn(allZero.bytes().data(), allZero.bytes().size());
  ASSERT_TRUE(readCodeLengths(zeroIn, lengths));
  EXPECT_EQ(lengths, std::vector<uint8_t>(8, 0));
}

// The long form: a direct description of two codes of 64 symbols (lengths, and repeat counts),
// then lengths and repeats. Here code A gives symbols 5 (a length of 5) and 42 (repeat a length
// of 10) one bit each; code B gives 0 (two times) and 40 (2^8 + 8 bits + 31, plus 2).
std::vector<uint8_t> longDescription(uint32_t repeatSymbol, uint32_t extra, int extraBits, int repeats) {
  BitWriter out;
  out.put(0, 1);
  out.put(0, 1);
  out.put(1, 5);  // one bit a length: every length of the two small codes is 0 or 1
  std::vector<uint8_t> described(128, 0);
  described[5] = described[42] = described[64] = described[64 + repeatSymbol] = 1;
  for (size_t i = 0; i < described.size();) {
    out.put(described[i], 1);
    if (described[i++] != 0) continue;
    uint32_t zeros = 0;
    while (zeros < 15 && i + zeros < described.size() && described[i + zeros] == 0) ++zeros;
    out.put(zeros, 4);
    i += zeros;
  }
  out.put(0, 1);  // symbol 5: one length of 5
  for (int r = 0; r < repeats; ++r) {
    out.put(1, 1);  // symbol 42: repeat a length of 10
    out.put(1, 1);  // repeat code symbol
    out.put(extra, extraBits);
  }
  return out.bytes();
}

TEST(CodeLengths, RepeatsAndTheirLimits) {
  // One length of 5, then a length of 10 repeated 2^8 + 255 + 31 + 2 = 544 times.
  std::vector<uint8_t> bytes = longDescription(40, 255, 8, 1);
  std::vector<uint8_t> lengths(545);
  BitReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(readCodeLengths(in, lengths));
  EXPECT_EQ(lengths[0], 5);
  EXPECT_EQ(std::count(lengths.begin(), lengths.end(), 10), 544);

  struct Case {
    const char* what;
    uint32_t repeatSymbol, extra;
    int extraBits;
    size_t count;
  };
  const Case broken[] = {
      {"a repeat past the last length", 40, 255, 8, 544},
      {"a repeat of 2^11 or more lengths", 43, 0, 11, 1024},
      {"a repeat of 2^31 lengths", 63, 0, 31, 1024},
  };
  for (const Case& c : broken) {
    std::vector<uint8_t> description = longDescription(c.repeatSymbol, c.extra, c.extraBits, 1);
    std::vector<uint8_t> out(c.count);
    BitReader reader(description.data(), description.size());
    EXPECT_FALSE(readCodeLengths(reader, out)) << c.what;
  }
}

TEST(CodeLengths, TruncatedDescriptionIsRejected) {
  std::vector<uint8_t> bytes = longDescription(40, 255, 8, 1);
  bytes.resize(bytes.size() - 2);
  std::vector<uint8_t> lengths(545);
  BitReader in(bytes.data(), bytes.size());
  EXPECT_FALSE(readCodeLengths(in, lengths));

  BitWriter direct;
  direct.put(0, 1);
  direct.put(2, 5);
  direct.put(0, 2);
  direct.put(9, 4);  // nine more zeros, but only four lengths are asked for
  BitReader directIn(direct.bytes().data(), direct.bytes().size());
  std::vector<uint8_t> four(4);
  EXPECT_FALSE(readCodeLengths(directIn, four));
}

}  // namespace
}  // namespace tarvelo
