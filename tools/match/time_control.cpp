/*
 * Parses the text form of a clock into milliseconds, writes it back as a PGN tag, and runs one
 * side's clock during a game. Parsing works from the outer separators inward: first the moves
 * before '/', then the increment after '+', then the base as seconds or minutes:seconds. charge
 * deducts each move and checks the flag against a margin. It then credits the increment and, once
 * a period's moves are played, the next period's base time.
 */
#include "time_control.h"

namespace tarvelo::match {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A run of 1 to 9 digits (no overflow, and far beyond any real clock); nothing otherwise.
std::optional<int64_t> parseCount(std::string_view text) {
  // At most 9 digits keeps the value below 10^9, so multiplying by 60000 or 1000 cannot overflow
  // int64.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Seconds with up to three decimals, in milliseconds.
std::optional<int64_t> parseSeconds(std::string_view text) {
  const size_t point = text.find('.');
  // Without a point, substr takes the whole text; an empty whole part such as ".5" fails in
  // parseCount.
  const auto whole = parseCount(text.substr(0, point));
  if (!whole) return std::nullopt;
  int64_t ms = *whole * 1000;
  if (point != std::string_view::npos) {
    const std::string_view fraction = text.substr(point + 1);
    const auto digits = parseCount(fraction);
    if (!digits || fraction.size() > 3) return std::nullopt;
    int64_t scaled = *digits;
    // Pads the fraction to milliseconds: "10.5" gives 10000 + 5 * 100 = 10500. "10." fails because
    // its empty fraction is not a count.
    for (size_t i = fraction.size(); i < 3; ++i) scaled *= 10;
    ms += scaled;
  }
  return ms;
}

// Seconds, or minutes:seconds with two digits of seconds below 60 ("1:30", "0:05.5").
std::optional<int64_t> parseDuration(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return parseSeconds(text);
  const std::string_view secondsPart = text.substr(colon + 1);
  // The seconds must be exactly two digits, optionally followed by a point and decimals. "1:5" and
  // "1:5.5" are refused, while "0:05.5" passes and gives 5500.
  if (secondsPart.size() < 2 || secondsPart.substr(0, 2).find('.') != std::string_view::npos ||
      (secondsPart.size() > 2 && secondsPart[2] != '.'))
    return std::nullopt;
  const auto minutes = parseCount(text.substr(0, colon));
  const auto seconds = parseSeconds(secondsPart);
  // "1:30" gives 60000 + 30000 = 90000 ms; "1:60" is refused.
  if (!minutes || !seconds || *seconds >= 60000) return std::nullopt;
  return *minutes * 60000 + *seconds;
}

// Milliseconds as seconds, without trailing zeros: 10000 "10", 100 "0.1".
std::string secondsText(int64_t ms) {
  std::string text = std::to_string(ms / 1000);
  if (const int64_t rest = ms % 1000; rest != 0) {
    // Adding 1000 zero-pads the remainder to three digits: 10500 gives "10" and "500", trimmed to
    // "5", so the result is "10.5".
    std::string fraction = std::to_string(1000 + rest).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text;
}

}  // namespace

std::optional<TimeControl> parseTimeControl(std::string_view text) {
  TimeControl control;
  // The '/' is looked for before the '+', so "40/10+0.1" parses, while a '/' after the '+' fails
  // as part of the increment. A count of 0 moves and a base of 0 are refused; an increment of 0 is
  // allowed.
  if (const size_t slash = text.find('/'); slash != std::string_view::npos) {
    const auto moves = parseCount(text.substr(0, slash));
    if (!moves || *moves == 0) return std::nullopt;
    control.moves = int(*moves);
    text.remove_prefix(slash + 1);
  }
  if (const size_t plus = text.find('+'); plus != std::string_view::npos) {
    const auto increment = parseSeconds(text.substr(plus + 1));
    if (!increment) return std::nullopt;
    control.incrementMs = *increment;
    text = text.substr(0, plus);
  }
  const auto base = parseDuration(text);
  if (!base || *base == 0) return std::nullopt;
  control.baseMs = *base;
  return control;
}

std::string timeControlTag(const TimeControl& control) {
  std::string tag = control.moves > 0 ? std::to_string(control.moves) + "/" : "";
  tag += secondsText(control.baseMs);
  if (control.incrementMs > 0) tag.append("+").append(secondsText(control.incrementMs));
  return tag;
}

bool GameClock::charge(int64_t elapsedMs, int64_t marginMs) {
  leftMs -= elapsedMs;
  // The flag is judged before the increment is credited, so the increment cannot save a move that
  // overran.
  const bool inTime = leftMs >= -marginMs;
  leftMs += control.incrementMs;
  // Under 40/10, the 40th move of each period adds another 10000 ms and restarts the count.
  if (control.moves > 0 && ++movesInPeriod == control.moves) {
    movesInPeriod = 0;
    leftMs += control.baseMs;
  }
  return inTime;
}

}  // namespace tarvelo::match
