// The book file as the builder writes it: lookups that leave the file where the record belongs,
// and record writes there.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>

#include "book/book_file.h"

namespace tarvelo {

// SCAN reads the file from its start for every lookup, as the probe does. INDEXED keeps every
// key's record offset in memory (read once, then kept up to date), which makes a large build
// linear instead of quadratic; both find the same records and leave the same bytes.
enum class LookupMode { SCAN, INDEXED };

class BookStore {
 public:
  // `book` must hold whole records (see isWholeBook).
  BookStore(std::FILE* book, LookupMode mode);

  BookLookup find(std::string_view key, BookEntry& entry);
  // Writes the record where the last lookup left the file: over the record found, or appended.
  // After a failed write nothing more is written, so no record can land at a wrong offset.
  bool write(const BookEntry& entry);
  bool writeFailed() const { return failed; }

 private:
  std::FILE* book;
  LookupMode mode;
  std::unordered_map<std::string, long> offsets;
  long endOffset = 0;
  std::string appendedKey;  // the key a write will append, after a lookup that missed
  bool failed = false;
};

}  // namespace tarvelo
