// Exceptions.txt: the positions after moves that the builder's check search rejected, one line
// each, so that a later build rejects them again without searching.
#pragma once

#include <cstdio>
#include <string_view>

namespace tarvelo {

constexpr const char* EXCEPTIONS_FILE_NAME = "Exceptions.txt";

class ExceptionsFile {
 public:
  explicit ExceptionsFile(std::FILE* file) : file(file) {}

  // True when a line lists `key` (the text between the line's first character and its first ']').
  bool contains(std::string_view key) const;
  // Appends "[key] move pawns\r\n"; `pawns` is the mover's score.
  void add(std::string_view key, std::string_view moveText, double pawns);

 private:
  std::FILE* file;
};

}  // namespace tarvelo
