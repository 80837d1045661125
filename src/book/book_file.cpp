/*
 * Reads and writes the opening book's 100-byte records, builds the position key they are filed
 * under, and picks a move from a record. findBookEntry scans the file from its start and leaves it
 * positioned so that writeBookEntry either overwrites the record found or appends a new one.
 * Messages go through a replaceable sink, standard output by default.
 */
#include "book/book_file.h"

#include <algorithm>
#include <cstring>

namespace tarvelo {

namespace {

// Indexed by kind; both pawn kinds give P.
constexpr char KeyLetters[] = "KQRBNPP";

void defaultMessageSink(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

BookMessageSink messageSink = defaultMessageSink;

void putU16(uint8_t* out, uint16_t value) {
  out[0] = uint8_t(value & 0xFF);
  out[1] = uint8_t(value >> 8);
}

uint16_t getU16(const uint8_t* in) { return uint16_t(in[0] | in[1] << 8); }

// The key text of a record in the file: up to its terminator, at most the whole field.
std::string_view keyField(const BookRecord& record) {
  const char* text = reinterpret_cast<const char*>(record.data());
  // strnlen stops at the field's end, so a field without a zero byte is read no further than its
  // 70 bytes.
  return std::string_view(text, strnlen(text, BOOK_KEY_FIELD_SIZE));
}

}  // namespace

std::string_view BookEntry::keyText() const { return std::string_view(key.data(), strnlen(key.data(), key.size())); }

BookEntry BookEntry::forKey(std::string_view text) {
  BookEntry entry;
  // At most 69 characters are copied; the rest of the zeroed field stays zero, leaving a
  // terminator.
  std::copy_n(text.begin(), std::min<size_t>(text.size(), MAX_BOOK_KEY_LENGTH), entry.key.begin());
  return entry;
}

BookRecord encodeBookEntry(const BookEntry& entry) {
  BookRecord record{};
  std::memcpy(record.data(), entry.key.data(), BOOK_KEY_FIELD_SIZE);
  for (int i = 0; i < BOOK_SLOTS; ++i) {
    // Slots follow the key: slot i starts at byte 70 + 6i, so the fifth ends at byte 100.
    uint8_t* slot = record.data() + BOOK_KEY_FIELD_SIZE + i * BOOK_SLOT_SIZE;
    putU16(slot, entry.slots[i].games);
    putU16(slot + 2, entry.slots[i].points);
    putU16(slot + 4, entry.slots[i].move);
  }
  return record;
}

BookEntry decodeBookEntry(const BookRecord& record) {
  BookEntry entry;
  std::memcpy(entry.key.data(), record.data(), BOOK_KEY_FIELD_SIZE);
  for (int i = 0; i < BOOK_SLOTS; ++i) {
    const uint8_t* slot = record.data() + BOOK_KEY_FIELD_SIZE + i * BOOK_SLOT_SIZE;
    entry.slots[i] = {getU16(slot), getU16(slot + 2), getU16(slot + 4)};
  }
  return entry;
}

template <class Board_>
std::string bookKey(const Board_& board, Color sideToMove, int epSquare) {
  std::string key;
  for (int rank = 7; rank >= 0; --rank) {
    int emptyRun = 0;
    for (int file = 0; file < 8; ++file) {
      const int man = board.squarePiece[makeSquare(file, rank)];
      if (man == EMPTY) {
        ++emptyRun;
        continue;
      }
      // A run of empty squares becomes one digit, written before the next man or at the rank's
      // end.
      if (emptyRun) key += char('0' + emptyRun);
      emptyRun = 0;
      const char letter = KeyLetters[board.pieceKind[man]];
      key += colorOfIndex(man) == WHITE ? letter : char(letter - 'A' + 'a');
    }
    if (emptyRun) key += char('0' + emptyRun);
    key += '/';
  }
  key += sideToMove == WHITE ? " w " : " b ";
  const size_t rightsStart = key.size();
  // Rights are written in the order K, Q, k, q, whatever the slot numbering.
  const std::pair<int, char> rights[] = {
      {WHITE_KING_SIDE, 'K'}, {WHITE_QUEEN_SIDE, 'Q'}, {BLACK_KING_SIDE, 'k'}, {BLACK_QUEEN_SIDE, 'q'}};
  for (const auto& [slot, letter] : rights)
    if (board.castleRights[slot] == RIGHT_HELD) key += letter;
  if (key.size() == rightsStart) key += '-';
  key += ' ';
  // Square 0 means no en-passant square; e3 (20) gives 'a' + 4 and '1' + 2.
  if (epSquare) {
    key += char('a' + fileOf(epSquare));
    key += char('1' + rankOf(epSquare));
  } else {
    key += '-';
  }
  return key;
}

template std::string bookKey<Board>(const Board&, Color, int);
template std::string bookKey<Position>(const Position&, Color, int);

std::string bookKey(const Game& game) { return bookKey(game.board, game.sideToMove, game.epSquare); }

void setBookMessageSink(BookMessageSink sink) { messageSink = sink ? sink : defaultMessageSink; }

void bookMessage(std::string_view line) { messageSink(line); }

BookLookup findBookEntry(std::FILE* book, std::string_view key, BookEntry& entry) {
  if (key.size() > size_t(MAX_BOOK_KEY_LENGTH)) {
    bookMessage("too long");
    return BookLookup::KEY_TOO_LONG;
  }
  std::fseek(book, 0, SEEK_SET);
  BookRecord record;
  while (std::fread(record.data(), 1, record.size(), book) == record.size()) {
    // At most the field is compared: a key without its terminator matches nothing.
    if (keyField(record) == key) {
      entry = decodeBookEntry(record);
      // Step back over the record just read, so a following write overwrites it.
      std::fseek(book, -BOOK_RECORD_SIZE, SEEK_CUR);
      return BookLookup::FOUND;
    }
  }
  // Stand at the end whatever ended the scan: a stream may not switch from reading to writing
  // without a positioning call.
  std::fseek(book, 0, SEEK_END);
  entry = BookEntry::forKey(key);
  return BookLookup::NOT_FOUND;
}

bool isWholeBook(std::FILE* book) {
  if (std::fseek(book, 0, SEEK_END) != 0) return false;
  const long length = std::ftell(book);
  // ftell gives -1 on failure; an empty file counts as whole. The stream is left at its end.
  return length >= 0 && length % BOOK_RECORD_SIZE == 0;
}

bool writeBookEntry(std::FILE* book, const BookEntry& entry) {
  const BookRecord record = encodeBookEntry(entry);
  const bool whole = std::fwrite(record.data(), 1, record.size(), book) == record.size();
  // Flushed even after a short write, so either failure reports false.
  return std::fflush(book) == 0 && whole;
}

bool sameBookMove(uint32_t a, uint32_t b) {
  if ((a & 0xFFF) != (b & 0xFFF)) return false;
  // Only a promotion compares flags: 0x1184 and 0x0184 match, while a queen and a knight promotion
  // on the same squares do not, nor a promotion and a plain move.
  return !(isPromotion(a) || isPromotion(b)) || moveFlag(a) == moveFlag(b);
}

int countCandidates(const BookEntry& entry) {
  int n = 0;
  while (n < BOOK_SLOTS && entry.slots[n].move != 0) ++n;
  return n;
}

int slotTickets(const BookSlot& slot) {
  if (slot.games == 0) return 6;
  // int arithmetic keeps 5 * points from overflowing 16 bits. 4 games with 6 points give 30 / 4 +
  // 1 = 8; a loss-only slot gets 1, a draw-only slot 6 like an untried one.
  return std::min(5 * int(slot.points) / int(slot.games) + 1, 11);
}

Move pickBookMove(const BookEntry& entry, BookRandom random) {
  const int candidates = countCandidates(entry);
  if (candidates == 0) return NO_MOVE;
  int total = 0;
  for (int i = 0; i < candidates; ++i) total += slotTickets(entry.slots[i]);
  // Candidate 0 owns the first tickets, candidate 1 the next ones, and so on.
  int i = 0;
  // Tickets 6, 1, 11 (total 18) and a draw of 10: 10 - 6 = 4 passes slot 0, 4 - 1 = 3 passes slot
  // 1, 3 < 11 picks slot 2.
  for (int ticket = random() % total; ticket >= slotTickets(entry.slots[i]); ++i) ticket -= slotTickets(entry.slots[i]);
  return entry.slots[i].move;
}

FileHandle openFile(const char* name, const char* mode) { return FileHandle(std::fopen(name, mode)); }

std::string bookPath(const std::string& directory, const char* name) {
  return directory.empty() ? std::string(name) : directory + "/" + name;
}

OpenBook openBookForReading(const std::string& directory) {
  for (const char* name : {BOOK_FILE_NAME, FALLBACK_BOOK_FILE_NAME}) {
    std::string path = bookPath(directory, name);
    // The first name that opens wins; its path is returned with the handle.
    if (FileHandle file = openFile(path.c_str(), "rb")) return {std::move(file), std::move(path)};
  }
  return {};
}

}  // namespace tarvelo
