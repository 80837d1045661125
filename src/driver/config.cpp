/*
 * Reads settings from configuration text and command-line arguments through the shared option
 * table engineOptions, and resolves lists of table directories. readConfig matches configuration
 * keys, while collectOptions and applySettingOption handle option letters. In both cases the first
 * matching table entry wins, so the table's order decides between overlapping keys or letters.
 */
#include "driver/config.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "driver/numbers.h"
#include "driver/options.h"
#include "tablebase/registration.h"

namespace tarvelo {

namespace {

// The key is compared over its own length only, ignoring case.
bool startsWithKey(std::string_view line, std::string_view key) {
  // Only the line is upper-cased, so a key matches when written in capitals. E.g. the line
  // "hash=20" matches "HASH", and so does "HASHX=1", since only the key's length is compared.
  if (line.size() < key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(line[i])) != key[i]) return false;
  return true;
}

std::string_view skipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

}  // namespace

void readConfig(std::istream& in, EngineConfig& config) {
  std::string raw;
  while (std::getline(in, raw)) {
    const std::string_view line = skipBlanks(raw);
    // Leading blanks are skipped before both the ';' test and the key match.
    if (line.empty() || line.front() == ';') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    // The value is everything after the first '=', trailing blanks included.
    const std::string_view value = line.substr(equals + 1);
    for (const OptionSpec& option : engineOptions())
      if (option.fromConfig && startsWithKey(line, option.configKey)) {
        option.fromConfig(config, value);
        break;
      }
  }
}

std::string tablePathFrom(std::string_view base, std::string_view list) {
  if (base.empty()) return std::string(list);
  std::string joined;
  for (const std::string& directory : splitDirectoryList(list)) {
    if (!joined.empty()) joined += ';';
    // An empty entry stands for the base itself, and absolute entries stay as they are. Any other
    // entry is joined to the base; e.g. base cfg and entry syz give cfg/syz.
    if (directory.empty())
      joined += base;
    else
      joined += directory.front() == '/' ? directory : std::string(base) + "/" + directory;
  }
  return joined;
}

std::vector<std::string> missingTableDirectories(std::string_view path) {
  std::vector<std::string> notes;
  if (path.empty()) return notes;
  for (const std::string& directory : splitDirectoryList(path)) {
    // With the error_code form, a directory that cannot be examined counts as missing instead of
    // throwing.
    std::error_code error;
    if (!directory.empty() && !std::filesystem::is_directory(directory, error))
      notes.push_back("endgame table directory " + directory + " does not exist");
  }
  return notes;
}

std::vector<Option> collectOptions(int argc, const char* const* argv) {
  std::vector<Option> options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // E.g. "-t5" gives letter t and value "5", while a lone "-" and arguments without a leading
    // '-' are dropped.
    if (arg.size() >= 2 && arg[0] == '-') options.push_back({arg[1], std::string(arg.substr(2))});
  }
  return options;
}

bool applySettingOption(const Option& option, EngineConfig& config) {
  for (const OptionSpec& spec : engineOptions())
    if (spec.letter == option.letter && spec.fromLetter) {
      // The first table entry with this letter and a letter handler wins; letters without one are
      // left to the start-up.
      spec.fromLetter(config, option.value);
      return true;
    }
  return false;
}

}  // namespace tarvelo
