// Number reading with the forgiving rules of the C library's atoi/atof (leading blanks, a sign,
// stop at the first character that does not fit, 0 when nothing fits) but saturating instead of
// overflowing: input comes from users and interfaces.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvelo {

// Reads an integer at the start of `text`; `used` receives the characters taken (0 when no digit).
int readInt(std::string_view text, size_t* used = nullptr);
double readDouble(std::string_view text);
// Clamps a wide value into the 32-bit range.
int saturate(int64_t value);
// `value` × `factor` truncated toward zero, saturated to 32 bits.
int scaleToInt(double value, double factor);

}  // namespace tarvelo
