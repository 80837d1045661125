// Writing a bit stream most significant bit first, as the compressed table files hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvelo::tablegen {

class BitWriter {
 public:
  // Appends the low `count` bits of `value` (at most 32), most significant first.
  void put(uint64_t value, int count) {
    for (int bit = count - 1; bit >= 0; --bit) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if (value >> bit & 1) bytes_.back() |= uint8_t(0x80 >> (used_ % 8));
      ++used_;
    }
  }
  void alignToByte() { used_ = bytes_.size() * 8; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

}  // namespace tarvelo::tablegen
