/*
 * Keeps the book file positioned so that each write lands on the record a lookup found, or at the
 * end when the lookup missed. In INDEXED mode the constructor reads every whole record once into a
 * key-to-offset map and sets endOffset. find then seeks by that map, and write extends it with
 * each appended key. Calls must alternate find then write, because write relies on the position
 * and appendedKey that the last find left.
 */
#include "book/builder/book_store.h"

namespace tarvelo {

BookStore::BookStore(std::FILE* book, LookupMode mode) : book(book), mode(mode) {
  std::fseek(book, 0, SEEK_SET);
  BookRecord record;
  long offset = 0;
  while (std::fread(record.data(), 1, record.size(), book) == record.size()) {
    const BookEntry entry = decodeBookEntry(record);
    // The scan finds the first record of a key, and a key without its terminator never.
    if (mode == LookupMode::INDEXED && entry.keyText().size() < size_t(BOOK_KEY_FIELD_SIZE))
      offsets.emplace(entry.keyText(), offset);
    offset += BOOK_RECORD_SIZE;
  }
  endOffset = offset;
}

BookLookup BookStore::find(std::string_view key, BookEntry& entry) {
  // Cleared first, so a write after a hit overwrites in place and does not move the end offset.
  appendedKey.clear();
  if (mode == LookupMode::SCAN) {
    const BookLookup result = findBookEntry(book, key, entry);
    if (result == BookLookup::NOT_FOUND) appendedKey = key;
    return result;
  }
  if (key.size() > size_t(MAX_BOOK_KEY_LENGTH)) {
    bookMessage("too long");
    return BookLookup::KEY_TOO_LONG;
  }
  if (const auto it = offsets.find(std::string(key)); it != offsets.end()) {
    BookRecord record;
    std::fseek(book, it->second, SEEK_SET);
    if (std::fread(record.data(), 1, record.size(), book) == record.size()) {
      entry = decodeBookEntry(record);
      // Seeks back to the record's start, since the read advanced the file by one record.
      std::fseek(book, it->second, SEEK_SET);
      return BookLookup::FOUND;
    }
  }
  // A miss, or a record that cannot be read in full, positions the file at the end of the known
  // records for an append.
  std::fseek(book, endOffset, SEEK_SET);
  entry = BookEntry::forKey(key);
  appendedKey = key;
  return BookLookup::NOT_FOUND;
}

bool BookStore::write(const BookEntry& entry) {
  if (failed || !writeBookEntry(book, entry)) {
    failed = true;
    return false;
  }
  if (!appendedKey.empty()) {
    // The new key's record sits at the old end; advancing endOffset keeps the next append after
    // it.
    if (mode == LookupMode::INDEXED) offsets.emplace(appendedKey, endOffset);
    endOffset += BOOK_RECORD_SIZE;
    appendedKey.clear();
  }
  return true;
}

}  // namespace tarvelo
