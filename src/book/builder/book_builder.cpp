/*
 * Replays input games move by move on the shared Game and merges each played move into the book
 * record of the position it was played from. Line mode and PGN mode both read through readLine,
 * turn tokens into moves with parseBookMove, play them, and hand each success to addBookMove.
 * addBookMove reads the record through BookStore::find, changes its slots according to the move's
 * mark, and writes it back with writeRecord. A move new to a record that still has an empty slot
 * must first pass passesCheck, which consults and extends the exceptions file. runBookBuild opens
 * the files, wires a BookStore, ExceptionsFile and BookBuilder together, runs one mode and turns
 * the counters into the exit status.
 */
#include "book/builder/book_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "board/notation.h"

namespace tarvelo {

namespace {

// Used whenever the settings give no sink, both by the builder and by runBookBuild.
void standardError(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// snprintf truncates anything longer than the 64-byte buffer rather than overrunning it.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// One whole input line, seen as the text before its first zero byte.
bool readLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  // getline keeps zero bytes, and strnlen finds the first one, so "e4\0junk" becomes "e4".
  line.resize(strnlen(line.c_str(), line.size()));
  return true;
}

// PGN input: a line and a place in it, with the move numbers, results and brace comments that
// stand between moves skipped. A comment left open continues on the following input lines.
struct PgnCursor {
  std::istream& in;
  std::string line;
  size_t pos = 0;

  // False when the input ends inside a comment.
  bool skipFiller() {
    for (;;) {
      // Skips move numbers, dots, results such as 1-0, 1/2-1/2 or *, and blanks; pos is clamped to
      // the line size when nothing else is left.
      pos = std::min(line.find_first_not_of("0123456789.-/* \t", pos), line.size());
      if (pos == line.size() || line[pos] != '{') return true;
      size_t close;
      // An unclosed brace reads further lines until one holds '}'. Those lines are not counted in
      // count.lines, and pos restarts at the start of each new line.
      while ((close = line.find('}', pos)) == std::string::npos) {
        if (!readLine(in, line)) return false;
        pos = 0;
      }
      // Resumes after the brace and loops, so several comments and fillers in a row are all
      // skipped.
      pos = close + 1;
    }
  }
  // A carriage return from CRLF input or a '#' ends the line's moves, just as its real end does.
  bool lineEnded() const { return pos >= line.size() || line[pos] == '\r' || line[pos] == '#'; }
};

}  // namespace

BookBuilder::BookBuilder(Game& game, BookStore& store, ExceptionsFile& exceptions, BuilderSettings settings)
    : game(game), store(store), exceptions(exceptions), settings(std::move(settings)) {
  // A missing sink is replaced here so that error() can always call it.
  if (!this->settings.errors) this->settings.errors = standardError;
}

void BookBuilder::error(std::string_view line) { settings.errors(line); }

// Called before the first move of every game in both modes.
void BookBuilder::startGame() {
  game.newGame();
  game.buildStartMoves();
  if (settings.gameStarted) settings.gameStarted(game);
}

// The column is the token's end offset, so it points just behind the move that failed.
void BookBuilder::reportError(size_t column) {
  ++count.errors;
  error("Error line " + std::to_string(count.lines) + " col " + std::to_string(column));
}

void BookBuilder::buildFromLines(std::istream& in) {
  std::string line;
  while (readLine(in, line)) {
    ++count.lines;
    // Leading blanks and tabs are skipped; an empty line, or one whose first text is '#', is a
    // comment and starts no game.
    const size_t start = std::min(line.find_first_not_of(" \t"), line.size());
    if (start == line.size() || line[start] == '#') continue;
    startGame();
    // A token that reads as no move, including the end of the line, ends the game without an
    // error; only a move that cannot be played counts as one.
    for (BookToken token = parseBookMove(line, start, game); token.move != NO_MOVE;
         token = parseBookMove(line, token.end, game)) {
      ++count.entries;
      // Taken before playing, since addBookMove stores the move under the position it was played
      // from.
      const std::string keyBefore = bookKey(game);
      // A failed move abandons the rest of the line; moves already stored stay in the book.
      if (game.playMove(token.move) != PLAY_OK) {
        reportError(token.end);
        break;
      }
      ++count.played;
      addBookMove(game.lastPlayedMove, keyBefore, token.mark);
    }
  }
}

void BookBuilder::buildFromPgn(std::istream& in) {
  // newGame waits for the first move line after the headers. skipGame drops moves until the next
  // tag line. ignoredSide is the side whose moves are counted but not stored (-1: none).
  bool newGame = true, skipGame = false;
  int ply = 0;
  int ignoredSide = -1;
  PgnCursor cursor{in, {}, 0};
  while (readLine(in, cursor.line)) {
    ++count.lines;
    cursor.pos = 0;
    if (!cursor.skipFiller()) return;
    if (cursor.lineEnded()) continue;
    // Any tag line starts a new game, so the game's moves begin at the first non-tag line after
    // its headers.
    if (cursor.line[cursor.pos] == '[') {
      newGame = true;
      skipGame = false;
      // Only a Result tag sets the side to ignore; e.g. [Result "0-1"] ignores White's moves.
      if (cursor.line.find("Result") != std::string::npos) {
        if (cursor.line.find("1-0") != std::string::npos)
          ignoredSide = BLACK;
        else if (cursor.line.find("0-1") != std::string::npos)
          ignoredSide = WHITE;
        else if (cursor.line.find("1/2-1/2") != std::string::npos)
          ignoredSide = -1;
        else
          skipGame = true;  // an unfinished game teaches nothing
      }
      continue;
    }
    if (skipGame) continue;
    if (newGame) {
      startGame();
      newGame = false;
      ply = 0;
    }
    // Reads the line's moves one after another; the same game continues on the next line, since
    // newGame stays false.
    for (;;) {
      ++count.entries;
      // ply counts tokens, so with plyLimit 999 the 999th token skips the rest of the game
      // unplayed, and at most 998 plies are read.
      if (++ply == settings.plyLimit) {
        skipGame = true;
        break;
      }
      const std::string keyBefore = bookKey(game);
      // Read before playing, because playMove changes sideToMove.
      const Color mover = game.sideToMove;
      const BookToken token = parseBookMove(cursor.line, cursor.pos, game);
      cursor.pos = token.end;
      // A move that cannot be played drops the rest of the game until the next tag line.
      if (game.playMove(token.move) != PLAY_OK) {
        reportError(token.end);
        skipGame = true;
        break;
      }
      ++count.played;
      if (mover == ignoredSide)
        ++count.ignored;
      else
        addBookMove(game.lastPlayedMove, keyBefore, token.mark);
      // Input that ends inside a brace comment ends the whole build.
      if (!cursor.skipFiller()) return;
      if (cursor.lineEnded()) break;
    }
  }
}

void BookBuilder::addBookMove(Move move, const std::string& keyBefore, char mark) {
  // The game already stands after the move, so this key is the position the move leads to, as the
  // exceptions file lists it.
  const std::string keyAfter = bookKey(game);
  BookEntry entry;
  // A key too long for the store, or a ',' mark, leaves the record untouched. A successful lookup
  // also leaves the file positioned for the write.
  if (store.find(keyBefore, entry) == BookLookup::KEY_TOO_LONG || mark == MARK_SKIP) return;
  auto& slots = entry.slots;
  const uint16_t code = uint16_t(move);

  if (mark == MARK_ONLY_MOVE) {
    // Statistics belong to their move: a slot given another move starts afresh.
    for (BookSlot& slot : slots)
      if (!sameBookMove(slot.move, code)) slot = {0, 0, code};
    // Counted once per marked move, however many slots changed.
    ++count.moves;
  } else if (mark == MARK_REMOVE) {
    for (BookSlot& slot : slots)
      if (sameBookMove(slot.move, code)) slot = {};
    // One pass moves each used slot that follows an empty one down a place; e.g. A,empty,B,C,empty
    // becomes A,B,C,empty,empty.
    for (int i = 0; i + 1 < BOOK_SLOTS; ++i)
      if (slots[i].move == 0 && slots[i + 1].move != 0) {
        slots[i] = slots[i + 1];
        slots[i + 1] = {};
      }
  } else {
    // The first slot that is empty or already holds the move decides, so a known move or a full
    // record adds nothing.
    const auto slot = std::find_if(slots.begin(), slots.end(),
                                   [&](const BookSlot& s) { return s.move == 0 || sameBookMove(s.move, code); });
    // Only an empty slot takes the move, and only after the check; it starts with zero games and
    // zero points.
    if (slot != slots.end() && slot->move == 0 && passesCheck(move, keyAfter)) {
      *slot = {0, 0, code};
      ++count.moves;
    }
  }
  // Written even when unchanged, so a position seen for the first time gets a record of its own.
  writeRecord(entry);
}

bool BookBuilder::passesCheck(Move move, const std::string& keyAfter) {
  // When searching is switched off or no search is installed, every new move passes.
  if (!settings.checks()) return true;
  // A position listed earlier is rejected without a search.
  if (exceptions.contains(keyAfter)) {
    bookMessage("Found exception");
    return false;
  }
  const int score = settings.checkSearch(game);
  // The score belongs to the opponent, who moves next. With threshold 160, a score of 160 passes,
  // while 200 is rejected and stored as the mover's pawns, -200/400 = -0.5.
  if (score <= settings.badMoveThreshold) return true;
  const double moverPawns = -score / 400.0;
  bookMessage(format("Bad pos! %g", moverPawns));
  exceptions.add(keyAfter, formatCoordinateMove(move), moverPawns);
  return false;
}

void BookBuilder::writeRecord(const BookEntry& entry) {
  // A failed write is reported each time. The store writes nothing after the first failure, and
  // runBookBuild turns that into exit status 1.
  if (!store.write(entry)) error("Err write");
}

std::string BookBuilder::statistics(bool pgn) const {
  std::string text = "Lines=" + std::to_string(count.lines) + " Entries=" + std::to_string(count.entries) +
                     " Moves=" + std::to_string(count.moves);
  if (pgn) text += " Ignore=" + std::to_string(count.ignored);
  return text + " C1=0 C2=0 C3=0 Errors=" + std::to_string(count.errors);
}

int runBookBuild(Game& game, const BookBuildRequest& request) {
  // Uses the same default as the builder, so failures before the builder exists go to the same
  // place.
  const BookMessageSink errors = request.settings.errors ? request.settings.errors : standardError;
  auto fail = [&](const std::string& message) {
    errors(message);
    return 1;
  };
  std::ifstream file;
  if (!request.input.empty()) {
    file.open(request.input, std::ios::binary);
    if (!file) return fail(request.input + ": cannot read the builder's input: " + std::strerror(errno));
  }
  std::istream& in = request.input.empty() ? std::cin : file;

  // The input is opened first: a book to be created is emptied only when a build can follow.
  const char* mode = request.create ? "w+b" : "r+b";
  // "w+b" creates or truncates, while "r+b" needs the file to exist, so without create a missing
  // book stops the build.
  const FileHandle book = openFile(BOOK_FILE_NAME, mode);
  if (!book) return fail(std::string(BOOK_FILE_NAME) + ": cannot open the book for writing: " + std::strerror(errno));
  // With "w+b" the file is empty and passes.
  if (!isWholeBook(book.get()))
    return fail(std::string(BOOK_FILE_NAME) + ": its length is not a multiple of 100 bytes; nothing was written to it");
  // Opened in the same mode as the book, so create empties it together with the book.
  const FileHandle exceptionsFile = openFile(EXCEPTIONS_FILE_NAME, mode);
  if (!exceptionsFile) return fail(std::string(EXCEPTIONS_FILE_NAME) + ": cannot open: " + std::strerror(errno));

  BookStore store(book.get(), request.settings.lookup);
  ExceptionsFile exceptions(exceptionsFile.get());
  BookBuilder builder(game, store, exceptions, request.settings);
  if (request.pgn)
    builder.buildFromPgn(in);
  else
    builder.buildFromLines(in);
  // The statistics line is written whatever the outcome, before the exit status is chosen.
  errors(builder.statistics(request.pgn));
  if (store.writeFailed()) return fail(std::string(BOOK_FILE_NAME) + ": some records could not be written");
  // A run that played nothing, e.g. on an empty input, fails.
  if (builder.counters().played == 0)
    return fail((request.input.empty() ? std::string("standard input") : request.input) + ": no move could be played");
  return 0;
}

}  // namespace tarvelo
