// Feeds arbitrary bytes to the book builder as its input: the first byte picks line or PGN mode
// and the ply limit, the rest is the input. The book written must hold whole records, one per
// key, each key terminated within its field.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "book/builder/book_builder.h"

using namespace tarvelo;

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "book builder fault: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The book lives in the working directory, so the target works in a directory of its own (give
  // the corpus directories as absolute paths).
  static const bool inDirectory = [] {
    const std::string dir = "/tmp/tarvelo_fuzz_builder_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    setBookMessageSink([](std::string_view) {});
    return true;
  }();
  (void)inDirectory;
  std::ofstream("input", std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char*>(data + 1), size - 1);

  static Game game;
  BookBuildRequest request;
  request.input = "input";
  request.pgn = data[0] & 1;
  request.create = true;
  request.settings.badMoveThreshold = CHECK_OFF_THRESHOLD;
  request.settings.plyLimit = data[0] >> 1;
  request.settings.errors = [](std::string_view) {};
  runBookBuild(game, request);

  std::ifstream in(BOOK_FILE_NAME, std::ios::binary);
  const std::string book(std::istreambuf_iterator<char>(in), {});
  if (book.size() % BOOK_RECORD_SIZE != 0) fail("a fragment of a record");
  std::set<std::string> keys;
  for (size_t at = 0; at < book.size(); at += BOOK_RECORD_SIZE) {
    BookRecord record;
    std::copy_n(book.data() + at, BOOK_RECORD_SIZE, record.begin());
    const BookEntry entry = decodeBookEntry(record);
    if (entry.keyText().size() > size_t(MAX_BOOK_KEY_LENGTH)) fail("a key without its terminator");
    if (!keys.insert(std::string(entry.keyText())).second) fail("two records for one key");
  }
  return 0;
}
