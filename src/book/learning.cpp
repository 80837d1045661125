/*
 * Credits a finished game's result to the book slots of the engine's moves. learnFromResult
 * locates the book and reopens it for update. It then replays the game from the initial position
 * with move generation. For each engine ply up to the last book ply, it calls updateBookSlot with
 * the replayed position's key. updateBookSlot finds the record, credits the first slot holding the
 * move through creditSlot, and writes the record back.
 */
#include "book/learning.h"

#include <algorithm>

#include "board/movegen.h"

namespace tarvelo {

namespace {

bool isListedMove(const ScoredMove* list, Move move) {
  // The list ends at a zero entry, and unusable entries are passed over.
  for (; *list; ++list)
    if (isUsable(*list) && moveOf(*list) == move) return true;
  return false;
}

}  // namespace

void creditSlot(BookSlot& slot, int result) {
  if (slot.games < MAX_SLOT_GAMES) ++slot.games;
  if (slot.points < MAX_SLOT_POINTS) slot.points = uint16_t(slot.points + result);
}

bool updateBookSlot(std::FILE* book, std::string_view key, Move move, int result) {
  BookEntry entry;
  if (findBookEntry(book, key, entry) != BookLookup::FOUND) return false;
  for (BookSlot& slot : entry.slots)
    if (slot.move != 0 && sameBookMove(slot.move, move)) {
      creditSlot(slot, result);
      writeBookEntry(book, entry);
      return true;
    }
  return false;
}

void learnFromResult(const Game& game, int lastBookPly, int result, Color engineSide,
                     const std::string& bookDirectory) {
  if (game.startedFromSetup || lastBookPly < 0) return;
  OpenBook found = openBookForReading(bookDirectory);
  if (!found.file) return;
  // The reading handle is used only to find the path and is closed before the file is reopened for
  // update.
  found.file.reset();
  const FileHandle book = openFile(found.path.c_str(), "rb+");
  if (!book || !isWholeBook(book.get())) return;

  Position pos{};
  setInitialPosition(pos);
  ScoredMove list[MOVE_LIST_CAPACITY];
  makeMoveFor(BLACK, list, NO_MOVE, false, pos);  // White's moves in the initial position
  Color side = WHITE;
  int epSquare = 0;
  const int lastPly = std::min(lastBookPly, game.halfMoveIndex);
  for (int ply = 0; ply <= lastPly; ++ply) {
    const Move move = uint16_t(game.historyAt(ply).move);
    // Only a move of the replayed position's own list is made, so a stray record moves nothing.
    if (!isListedMove(list, move)) return;
    // The key uses the position before the move, the side to move, and the en passant square left
    // by the previous move.
    if (side == engineSide) updateBookSlot(book.get(), bookKey(pos, side, epSquare), move, result);
    if (makeMoveFor(side, list, move, false, pos) & ILLEGAL_MARK) return;
    // Taken after the move, for the next ply's key.
    epSquare = enPassantTarget(pos.squarePiece, pos.pieceKind, move);
    side = ~side;
  }
}

}  // namespace tarvelo
