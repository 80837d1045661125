/*
 * Reads and appends the exceptions file through one stdio stream opened for update. Both methods
 * seek first, as stdio requires between reading and writing, so calls can alternate in any order.
 */
#include "book/builder/exceptions_file.h"

#include <cstdlib>
#include <string>

namespace tarvelo {

bool ExceptionsFile::contains(std::string_view key) const {
  // Every lookup rereads the whole file; e.g. the line "[k1] e2e4 -0.5" lists the key k1.
  std::fseek(file, 0, SEEK_SET);
  char* buffer = nullptr;
  size_t capacity = 0;
  bool found = false;
  ssize_t length;
  while (!found && (length = getline(&buffer, &capacity, file)) >= 0) {
    const std::string_view line(buffer, size_t(length));
    const size_t close = line.find(']');
    found = close != std::string_view::npos && close > 0 && line.substr(1, close - 1) == key;
  }
  std::free(buffer);
  return found;
}

void ExceptionsFile::add(std::string_view key, std::string_view moveText, double pawns) {
  std::fseek(file, 0, SEEK_END);
  std::fprintf(file, "[%.*s] %.*s %g\r\n", int(key.size()), key.data(), int(moveText.size()), moveText.data(), pawns);
  // Flushed so the line reaches the file at once.
  std::fflush(file);
}

}  // namespace tarvelo
