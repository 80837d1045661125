/*
 * Parses numbers by hand instead of through atoi and atof, so that out-of-range input clamps to
 * the int limits rather than overflowing. readInt collects digits in 64 bits and saturates the
 * result. readDouble and scaleToInt handle decimals and their scaling to integer units.
 */
#include "driver/numbers.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tarvelo {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

int saturate(int64_t value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

int readInt(std::string_view text, size_t* used) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const size_t firstDigit = i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= int64_t(INT_MAX) + 1) value = value * 10 + (text[i] - '0');
  // The count includes leading blanks and the sign, but input such as "  -" with no digit reports
  // 0.
  if (used) *used = i == firstDigit ? 0 : i;
  if (i == firstDigit) return 0;
  return saturate(negative ? -value : value);
}

double readDouble(std::string_view text) {
  const std::string copy(text);  // strtod needs a terminated string
  const double value = std::strtod(copy.c_str(), nullptr);
  // Only NaN becomes 0; an infinity passes on to the caller.
  return std::isnan(value) ? 0.0 : value;
}

int scaleToInt(double value, double factor) {
  // Truncates toward zero: 0.37 × 400 = 148, and -1.9 × 1 gives -1.
  const double product = std::trunc(value * factor);
  if (product >= double(INT_MAX)) return INT_MAX;
  if (product <= double(INT_MIN)) return INT_MIN;
  return int(product);
}

}  // namespace tarvelo
