#include "driver/clock_commands.h"

#include <cstdint>

#include "driver/numbers.h"

namespace tarvelo {

namespace {

// A small scanf: '%' reads an integer (after optional blanks), ' ' skips any blanks, any other
// character must match. Returns how many integers were read before the first mismatch.
int scanIntegers(std::string_view text, std::string_view format, int* const* fields) {
  size_t pos = 0;
  int converted = 0;
  for (char f : format) {
    if (f == '%') {
      size_t used = 0;
      const int value = readInt(text.substr(pos), &used);
      if (used == 0) break;
      *fields[converted++] = value;
      pos += used;
    } else if (f == ' ') {
      while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    } else {
      if (pos >= text.size() || text[pos] != f) break;
      ++pos;
    }
  }
  return converted;
}

}  // namespace

bool parseLevel(std::string_view text, TimeControl& control) {
  control.incrementSeconds = 0;
  int minutes = 0;
  if (text.find(':') != std::string_view::npos) {
    int* fields[] = {&control.movesPerControl, &minutes, &control.baseSeconds, &control.incrementSeconds};
    if (scanIntegers(text, "% %:% %", fields) <= 2) return false;
    control.baseSeconds = saturate(int64_t(control.baseSeconds) + int64_t(minutes) * 60);
    return true;
  }
  int* fields[] = {&control.movesPerControl, &minutes, &control.incrementSeconds};
  if (scanIntegers(text, "% % %", fields) <= 1) return false;
  control.baseSeconds = saturate(int64_t(minutes) * 60);
  return true;
}

void setClock(std::string_view text, int& clock) {
  if (int v = readInt(text)) clock = v / 10;
}

}  // namespace tarvelo
