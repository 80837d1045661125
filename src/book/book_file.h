// The opening book file: fixed 100-byte records, one per position, each offering up to five moves
// with the results the engine obtained with them; the position key; the lookup; the weighted choice.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "board/game.h"

namespace tarvelo {

constexpr const char* BOOK_FILE_NAME = "Tarvelo.bo2";
constexpr const char* FALLBACK_BOOK_FILE_NAME = "Mini.bo2";

constexpr int BOOK_RECORD_SIZE = 100;
constexpr int BOOK_KEY_FIELD_SIZE = 70;
constexpr int MAX_BOOK_KEY_LENGTH = BOOK_KEY_FIELD_SIZE - 1;  // the field keeps its terminator
constexpr int BOOK_SLOTS = 5;
constexpr int BOOK_SLOT_SIZE = 6;

// Statistics stop growing here: games at the top of its field, points where one more win could
// no longer be added.
constexpr uint16_t MAX_SLOT_GAMES = 65535;
constexpr uint16_t MAX_SLOT_POINTS = 65534;

struct BookSlot {
  uint16_t games = 0;
  uint16_t points = 0;  // 2 per win, 1 per draw
  uint16_t move = 0;    // 0 marks an empty slot
};

// A record as held in memory. The key field is kept byte for byte, so a record read and written
// back keeps whatever stood behind its terminator.
struct BookEntry {
  std::array<char, BOOK_KEY_FIELD_SIZE> key{};
  std::array<BookSlot, BOOK_SLOTS> slots{};

  // The key text up to its terminator; a field without one yields all 70 bytes.
  std::string_view keyText() const;
  // A fresh record for `key` (at most MAX_BOOK_KEY_LENGTH characters): zero bytes everywhere else.
  static BookEntry forKey(std::string_view key);
};

using BookRecord = std::array<uint8_t, BOOK_RECORD_SIZE>;
// The file's byte layout: the key field, then per slot games, points and move, each 16 bits
// little-endian.
BookRecord encodeBookEntry(const BookEntry& entry);
BookEntry decodeBookEntry(const BookRecord& record);

// The position key: ranks 8 to 1 each ended by '/', the side to move, the castling rights held
// and the en-passant square (only when a capture there is possible), blank-separated. Works on the
// game's board and on a position record alike.
template <class Board_>
std::string bookKey(const Board_& board, Color sideToMove, int epSquare);
std::string bookKey(const Game& game);

// Where a message of the book goes (standard output unless the program installs its own writer).
using BookMessageSink = void (*)(std::string_view line);
void setBookMessageSink(BookMessageSink sink);
void bookMessage(std::string_view line);

enum class BookLookup { FOUND, NOT_FOUND, KEY_TOO_LONG };

// Looks `key` up by reading `book` from its start. FOUND: `entry` is the record and the file stands
// at its start. NOT_FOUND: `entry` is a fresh record for the key and the file stands at its end, so
// writing `entry` appends it. KEY_TOO_LONG: the key cannot be stored ("too long" is printed);
// nothing may be written for it.
BookLookup findBookEntry(std::FILE* book, std::string_view key, BookEntry& entry);

// True when the file holds whole records only. A book with a fragment at its end is never
// written, since an append would land between records.
bool isWholeBook(std::FILE* book);

// Writes `entry` where the file stands and flushes; false when the whole record was not written.
bool writeBookEntry(std::FILE* book, const BookEntry& entry);

// The same move for the book: same squares and same promotion piece. Castling and en passant may
// be stored with or without their flag (coordinate text carries none); both stand for one move.
bool sameBookMove(uint32_t a, uint32_t b);

// Number of moves the record offers: the slots from slot 0 up to the first empty one.
int countCandidates(const BookEntry& entry);
// The weighted choice's tickets of one slot: 6 for an untried move, else 5 * points / games + 1,
// never more than 11 even in a record whose points exceed twice its games.
int slotTickets(const BookSlot& slot);

using BookRandom = int (*)();
// Chooses one of the record's moves, weighted by tickets, with random() % total tickets; 0 when
// the record offers none.
Move pickBookMove(const BookEntry& entry, BookRandom random);

// Owns an open C stream.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;
FileHandle openFile(const char* name, const char* mode);

// The book the engine uses, opened for reading: Tarvelo.bo2 in `directory` (empty: the working
// directory) when it can be read, else Mini.bo2 there; no file when neither can. Learning writes
// into the same file the probe reads.
struct OpenBook {
  FileHandle file;
  std::string path;
};
OpenBook openBookForReading(const std::string& directory = {});
// The path of the book file `name` in `directory` (empty: the working directory).
std::string bookPath(const std::string& directory, const char* name);

}  // namespace tarvelo
