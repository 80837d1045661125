/*
 * Builds the UCI "option" declaration lines from the engine's option table and applies "setoption"
 * text to it. set splits the text at the word "value" and looks the option up by name. It checks
 * spin and check values, clamping spins, and hands the value to the option's own setter through an
 * OptionTarget. That target collects notes and reports whether the tables were allocated anew.
 * Each problem is returned as a note.
 */
#include "driver/uci_options.h"

#include <algorithm>

#include "driver/numbers.h"
#include "driver/uci_text.h"

namespace tarvelo {

namespace {

std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string declaration(const OptionSpec& option, const OptionValue& value) {
  const std::string head = "option name " + std::string(option.uciName) + " type ";
  switch (option.kind) {
    case OptionKind::SPIN:
      // The default shown is the value in use, for example "option name X type spin default 64 min
      // 1 max 1024".
      return head + "spin default " + std::to_string(value.number) + " min " + std::to_string(option.min) + " max " +
             std::to_string(option.max);
    case OptionKind::CHECK: return head + "check default " + (value.flag ? "true" : "false");
    case OptionKind::STRING: return head + "string default " + std::string(value.text);
    case OptionKind::BUTTON: return head + "button";
  }
  // This is reached only for a kind outside the four cases.
  return head;
}

// The spin value, clamped into its range (and said); false when the text is not a whole number.
bool readSpin(const OptionSpec& option, std::string_view text, int& value, std::vector<std::string>& notes) {
  size_t used = 0;
  value = readInt(text, &used);
  // The whole text must be the number: "64MB" and an empty value are both refused.
  if (used == 0 || used != text.size()) {
    notes.push_back("setoption: " + std::string(option.uciName) + " needs a whole number, not \"" + std::string(text) +
                    "\"");
    return false;
  }
  // With a range of 1..1024, 5000 becomes 1024 and a note says so. The option is still set, since
  // this returns true.
  const int clamped = std::clamp(value, option.min, option.max);
  if (clamped != value)
    notes.push_back("setoption: " + std::string(option.uciName) + " " + std::to_string(value) + " is out of range, " +
                    std::to_string(clamped) + " used");
  value = clamped;
  return true;
}

bool readCheck(const OptionSpec& option, std::string_view text, bool& value, std::vector<std::string>& notes) {
  const std::string lower = lowerCase(text);
  // Case does not matter: "TRUE" and "False" are accepted.
  if (lower != "true" && lower != "false") {
    notes.push_back("setoption: " + std::string(option.uciName) + " needs true or false, not \"" + std::string(text) +
                    "\"");
    return false;
  }
  value = lower == "true";
  return true;
}

}  // namespace

std::vector<std::string> UciOptions::declarations() const {
  std::vector<std::string> lines;
  // Options with no UCI name are not declared. Without a getter, the default OptionValue supplies
  // the shown default.
  for (const OptionSpec& option : engineOptions())
    if (!option.uciName.empty())
      lines.push_back(declaration(option, option.current ? option.current(engine, config) : OptionValue{}));
  return lines;
}

OptionChange UciOptions::set(std::string_view text) {
  OptionChange change;
  std::vector<std::string>& notes = change.notes;
  const std::vector<std::string_view> words = splitWords(text);
  // The name runs up to the word "value"; the value is the rest of the line as written.
  const auto valueWord = std::find(words.begin(), words.end(), "value");
  // There must be "name" and at least one word before "value". Without "value", the distance is
  // the word count, so "name" alone (1) is refused.
  if (words.empty() || words[0] != "name" || valueWord - words.begin() < 2) {
    notes.push_back("setoption: expected \"name <option> [value <value>]\"");
    return change;
  }
  // The span keeps the spacing as written between the name's words, for example "Foo  Bar".
  const std::string_view name = wordsSpan(words[1], *(valueWord - 1));
  // The value is empty when "value" is missing or is the last word, as for a button.
  const std::string_view given = valueWord + 1 < words.end() ? wordsSpan(*(valueWord + 1), words.back()) : "";
  const OptionSpec* option = uciOption(name);
  if (!option) {
    notes.push_back("setoption: no option named \"" + std::string(name) + "\"");
    return change;
  }
  OptionValue value;
  // The raw text always goes along, for string options. Spin and check values also fill their own
  // fields.
  value.text = given;
  if (option->kind == OptionKind::SPIN && !readSpin(*option, given, value.number, notes)) return change;
  if (option->kind == OptionKind::CHECK && !readCheck(*option, given, value.flag, notes)) return change;
  OptionTarget target{engine, config, notes};
  option->set(target, value);
  change.tablesReallocated = target.tablesReallocated;
  return change;
}

}  // namespace tarvelo
