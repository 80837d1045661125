// Test helpers for the book: a fresh working directory per test (the book is opened by plain
// name), whole-file reads and writes, and a record reader of its own that knows only the byte
// layout of the file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "book/book_file.h"

namespace tarvelo::testing {

class InTempDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvelo-book-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir, previous;
};

inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// One record as the file holds it, read from the bytes alone.
struct RawSlot {
  unsigned games, points, move;
  bool operator==(const RawSlot&) const = default;
};
struct RawRecord {
  std::string key;  // up to the first zero byte of the 70-byte field
  bool keyPaddedWithZeros = true;
  RawSlot slots[5];
};

inline unsigned littleEndian16(const std::string& bytes, size_t at) {
  return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8;
}

inline std::vector<RawRecord> readRecords(const std::string& bytes) {
  std::vector<RawRecord> records;
  for (size_t base = 0; base + 100 <= bytes.size(); base += 100) {
    RawRecord r;
    const size_t end = bytes.find('\0', base);
    r.key = bytes.substr(base, std::min(end, base + 70) - base);
    for (size_t i = base + r.key.size(); i < base + 70; ++i) r.keyPaddedWithZeros &= bytes[i] == '\0';
    for (size_t s = 0; s < 5; ++s) {
      const size_t at = base + 70 + 6 * s;
      r.slots[s] = {littleEndian16(bytes, at), littleEndian16(bytes, at + 2), littleEndian16(bytes, at + 4)};
    }
    records.push_back(r);
  }
  return records;
}

// The bytes of one record, built by hand.
inline std::string rawRecord(const std::string& key, const std::vector<RawSlot>& slots) {
  std::string bytes(100, '\0');
  bytes.replace(0, key.size(), key);
  for (size_t s = 0; s < slots.size(); ++s) {
    const unsigned values[3] = {slots[s].games, slots[s].points, slots[s].move};
    for (size_t v = 0; v < 3; ++v) {
      bytes[70 + 6 * s + 2 * v] = char(values[v] & 0xFF);
      bytes[70 + 6 * s + 2 * v + 1] = char(values[v] >> 8);
    }
  }
  return bytes;
}

constexpr const char* START_KEY = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/ w KQkq -";
constexpr unsigned E2E4 = 0x070C, D2D4 = 0x06CB, E7E5 = 0x0934, G1F3 = 0x0546;

// Lines the book writes on standard output, collected while a test runs.
inline std::vector<std::string>& bookMessages() {
  static std::vector<std::string> lines;
  return lines;
}
class CapturingBookMessages {
 public:
  CapturingBookMessages() {
    bookMessages().clear();
    setBookMessageSink([](std::string_view line) { bookMessages().emplace_back(line); });
  }
  ~CapturingBookMessages() { setBookMessageSink(nullptr); }
};

}  // namespace tarvelo::testing
