// Feeds arbitrary bytes to the book as its file: probing, the root entry and learning must not
// crash, must choose only moves the record offers, and must never change the file's length or
// write into a book whose length is not whole records.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "board/notation.h"
#include "book/book_probe.h"
#include "book/learning.h"

using namespace tarvelo;

namespace {

std::string readAll() {
  std::ifstream in(BOOK_FILE_NAME, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void fail(const char* what) {
  std::fprintf(stderr, "book reader fault: %s\n", what);
  std::abort();
}

int drawn;
int nextDraw() { return drawn; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The book lives in the working directory, so the target works in a directory of its own (give
  // the corpus directories as absolute paths).
  static const bool inDirectory = [] {
    const std::string dir = "/tmp/tarvelo_fuzz_book_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    setBookMessageSink([](std::string_view) {});
    return true;
  }();
  (void)inDirectory;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(BOOK_FILE_NAME, std::ios::binary | std::ios::trunc) << bytes;

  // Every record read straight from the bytes: each draw picks one of its candidates.
  static Game game;
  for (size_t at = 0; at + BOOK_RECORD_SIZE <= size; at += BOOK_RECORD_SIZE) {
    BookRecord record;
    std::copy_n(data + at, BOOK_RECORD_SIZE, record.begin());
    const BookEntry entry = decodeBookEntry(record);
    for (int draw = 0; draw < 60; ++draw) {
      drawn = draw;
      const Move move = pickBookMove(entry, nextDraw);
      bool offered = move == NO_MOVE && countCandidates(entry) == 0;
      for (int i = 0; i < countCandidates(entry); ++i) offered |= entry.slots[size_t(i)].move == move;
      if (!offered) fail("a move the record does not offer");
    }
  }

  // A short game from the book, then learning from its result.
  game.newGame();
  game.buildStartMoves();
  BookUse use;
  for (int ply = 0; ply < 6 && game.gameState == IN_PROGRESS; ++ply) {
    if (!bookMoveToFront(game, use, game.rootMoves, std::rand)) break;
    if (!isUsable(game.rootMoves[0])) fail("an unusable word played from the book");
    if (game.playMove(game.rootMoves[0]) < 0) fail("a book move the game rejects");
  }
  learnFromResult(game, use.lastBookPly, size % 3, Color(size & 1));
  const std::string after = readAll();
  if (after.size() != size) fail("learning changed the book's length");
  if (size % BOOK_RECORD_SIZE != 0 && after != bytes) fail("learning wrote into a book with a fragment");
  return 0;
}
