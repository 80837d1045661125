// The book builder: replays games given as lines of moves or as PGN, and merges every accepted
// move into the record of the position before it. A move new to its position can first be
// checked by a short search; moves after which the mover stands badly are rejected and listed in
// the exceptions file.
#pragma once

#include <cstdio>
#include <functional>
#include <istream>
#include <string>
#include <string_view>

#include "board/game.h"
#include "book/builder/book_store.h"
#include "book/builder/exceptions_file.h"
#include "book/builder/move_tokens.h"

namespace tarvelo {

// A threshold at or above this switches the check search off.
constexpr int CHECK_OFF_THRESHOLD = 36000;

struct BuilderSettings {
  // A new move is rejected when the side that must answer it scores more than this (pawn = 400).
  int badMoveThreshold = 160;
  int plyLimit = 999;  // PGN mode: a game contributes at most plyLimit - 1 plies
  LookupMode lookup = LookupMode::INDEXED;
  // The check search of the position after a move: its score for the side to move. The program
  // installs its engine's timed search; without one nothing is checked.
  std::function<int(Game&)> checkSearch;
  // Called after each new game is set up, for the owner of the search's state (the table, the
  // expected line) to follow the game's changes; nothing when empty.
  std::function<void(Game&)> gameStarted;
  // Where the error and statistics lines go (standard error unless replaced).
  BookMessageSink errors = nullptr;

  bool checks() const { return badMoveThreshold < CHECK_OFF_THRESHOLD && checkSearch; }
};

struct BuildCounters {
  int lines = 0;    // input lines read (comment continuations not counted)
  int entries = 0;  // move tokens read
  int moves = 0;    // moves stored into records
  int ignored = 0;  // PGN mode: moves of the losing side
  int errors = 0;   // lines or games abandoned on a move that could not be played
  int played = 0;   // moves played into a game (not part of the statistics line)
};

class BookBuilder {
 public:
  BookBuilder(Game& game, BookStore& store, ExceptionsFile& exceptions, BuilderSettings settings);

  // Line mode: each line one game of move tokens; '#' lines are comments.
  void buildFromLines(std::istream& in);
  // PGN mode: from a decisive game only the winner's moves are stored, unfinished games are
  // skipped, and comments in braces may span lines.
  void buildFromPgn(std::istream& in);

  // Merges one move, the game standing at the position after it; `keyBefore` is the key of the
  // position before it.
  void addBookMove(Move move, const std::string& keyBefore, char mark);

  const BuildCounters& counters() const { return count; }
  // The statistics line of the mode that ran.
  std::string statistics(bool pgn) const;

 private:
  void startGame();
  void reportError(size_t column);
  bool passesCheck(Move move, const std::string& keyAfter);
  void writeRecord(const BookEntry& entry);
  void error(std::string_view line);

  Game& game;
  BookStore& store;
  ExceptionsFile& exceptions;
  BuilderSettings settings;
  BuildCounters count;
};

// Everything the command line asks of a build.
struct BookBuildRequest {
  std::string input;  // empty: standard input
  bool pgn = false;
  bool create = false;  // create or empty the book and the exceptions file
  BuilderSettings settings;
};

// Opens the input, the exceptions file and Tarvelo.bo2 in the working directory, builds, and
// prints the statistics line. Returns the program's exit status: 1 when a file cannot be used,
// no move of the input could be played, or a record could not be written.
int runBookBuild(Game& game, const BookBuildRequest& request);

}  // namespace tarvelo
