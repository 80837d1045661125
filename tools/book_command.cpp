// tarvelo-tools book [<book file>] ["<FEN>"]: the record a book holds for a position (default: the
// initial position in Tarvelo.bo2), its moves with their games and points, the book's size and
// the time one lookup takes.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "board/game.h"
#include "board/notation.h"
#include "board/setup.h"
#include "book/book_file.h"
#include "tool_registry.h"

namespace tarvelo::tools {

namespace {

// Number of probes per timing; the time printed is the mean over them.
constexpr int TIMED_PROBES = 200;

// Microseconds one probe takes: open the book, look the key up, close it.
double probeMicros(const char* fileName, const std::string& key) {
  BookEntry entry;
  const auto start = std::chrono::steady_clock::now();
  // Each probe opens and closes the file, so the time covers open, lookup and close; a probe whose
  // open fails still counts in the divisor.
  for (int i = 0; i < TIMED_PROBES; ++i)
    if (const FileHandle book = openFile(fileName, "rb")) findBookEntry(book.get(), key, entry);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / TIMED_PROBES;
}

struct BookOptions {
  // Default book file; fen left empty means the initial position that runBook builds with
  // buildStartMoves.
  std::string file = BOOK_FILE_NAME;
  std::string fen;
};

int runBook(const BookOptions& options) {
  const char* fileName = options.file.c_str();
  Game game;
  game.buildStartMoves();
  // An empty FEN keeps the initial position set up above; a given one replaces it.
  if (!options.fen.empty() && setPositionFromText(game, options.fen) == SETUP_REJECTED) {
    std::fprintf(stderr, "book: position rejected: %s\n", options.fen.c_str());
    return 1;
  }
  const FileHandle book = openFile(fileName, "rb");
  if (!book) {
    std::fprintf(stderr, "book: cannot read %s\n", fileName);
    return 1;
  }
  const std::string key = bookKey(game);
  BookEntry entry;
  const BookLookup result = findBookEntry(book.get(), key, entry);
  // The size is taken after the lookup by seeking to the end; the record count divides it by
  // BOOK_RECORD_SIZE, so trailing bytes shorter than a record are not counted.
  std::fseek(book.get(), 0, SEEK_END);
  const long bytes = std::ftell(book.get());

  std::printf("key: %s\n", key.c_str());
  if (result == BookLookup::FOUND) {
    for (int i = 0; i < BOOK_SLOTS; ++i) {
      const BookSlot& slot = entry.slots[size_t(i)];
      // Every slot is printed, empty ones (move 0) as "-" with 0 tickets, because slotTickets is
      // called only for a filled slot.
      std::printf("slot %d: %-6s games %5u points %5u tickets %2d\n", i,
                  slot.move ? formatCoordinateMove(slot.move).c_str() : "-", slot.games, slot.points,
                  slot.move ? slotTickets(slot) : 0);
    }
  } else {
    std::printf("not in the book\n");
  }
  std::printf("book: %ld bytes, %ld records\n", bytes, bytes / BOOK_RECORD_SIZE);
  std::printf("probe of this position: %.1f microseconds\n", probeMicros(fileName, key));
  // The key "-" is used as a key the book does not hold, so this timing shows a lookup that finds
  // nothing.
  std::printf("probe of a position not in the book (whole file read): %.1f microseconds\n", probeMicros(fileName, "-"));
  return 0;
}

void addBook(CLI::App& app) {
  auto options = std::make_shared<BookOptions>();
  CLI::App* command = app.add_subcommand("book", "Show a book's record of a position, the book's size and probe times");
  command->add_option("file", options->file, "Book file (default: Tarvelo.bo2)");
  command->add_option("fen", options->fen, "Position (default: the initial position)");
  command->callback([options] { toolExitStatus() = runBook(*options); });
}

RegisterTool registration("book", addBook);

}  // namespace

}  // namespace tarvelo::tools
