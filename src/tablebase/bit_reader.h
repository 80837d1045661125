// Reading a compressed table's bit stream: most significant bit first, over a buffer of known
// size. Bits past the end read as zeros, so a peek near the end never touches memory outside
// the buffer; taking them marks the reader as overrun, which the callers treat as a broken file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvelo {

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size), bitSize_(uint64_t(size) * 8) {}

  // The next `count` bits (0 to 32) without taking them.
  uint32_t peek(int count) const {
    if (count == 0) return 0;
    const size_t byte = size_t(bitPos_ >> 3);
    uint64_t word = 0;
    if (byte + 8 <= size_) {
      for (int i = 0; i < 8; ++i) word = word << 8 | data_[byte + size_t(i)];
    } else {
      for (size_t i = 0; i < 8; ++i) word = word << 8 | (byte + i < size_ ? data_[byte + i] : 0);
    }
    return uint32_t((word << (bitPos_ & 7)) >> (64 - count));
  }
  void skip(int count) { bitPos_ += uint64_t(count); }
  uint32_t take(int count) {
    const uint32_t bits = peek(count);
    skip(count);
    return bits;
  }

  // More bits were taken than the buffer holds.
  bool overrun() const { return bitPos_ > bitSize_; }
  // Offset of the first byte not yet started.
  size_t bytePosition() const { return size_t((bitPos_ + 7) >> 3); }

 private:
  const uint8_t* data_;
  size_t size_;
  uint64_t bitSize_;
  uint64_t bitPos_ = 0;
};

}  // namespace tarvelo
