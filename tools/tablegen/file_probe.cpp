#include "file_probe.h"

#include "table_files.h"
#include "tablebase/registry.h"

namespace tarvelo::tablegen {
namespace {

// Engine piece kinds (king, queen, rook, bishop, knight, White pawn, Black pawn) as man kinds.
constexpr int8_t ManKindOfPiece[7] = {KING, MAN_QUEEN, MAN_ROOK, MAN_BISHOP, MAN_KNIGHT, MAN_PAWN, MAN_PAWN};

}  // namespace

std::optional<EndgameBoard> endgameBoardOf(const Game& game) {
  EndgameBoard board;
  board.side = int8_t(game.sideToMove);
  board.count = 2;
  for (int piece = 0; piece < 32; ++piece) {
    const int square = game.board.pieceSquare[piece];
    if (square == CAPTURED) continue;
    const int8_t color = int8_t(colorOfIndex(piece));
    const int8_t kind = ManKindOfPiece[game.board.pieceKind[piece]];
    if (kind == KING) {
      board.men[color] = {int8_t(square), KING, color};
      continue;
    }
    if (board.count == MAX_MEN) return std::nullopt;
    board.men[board.count++] = {int8_t(square), kind, color};
  }
  return board;
}

FileProbe probeTableFiles(const std::string& directory, const EndgameBoard& board, int epSquare) {
  auto lookup = [&](const EndgameBoard& position) {
    FileProbe probe;
    if (position.count == 2) {
      probe.outcome = Outcome{};
      return probe;
    }
    Material material;
    int32_t squares[2][SQUARE_LIST_SIZE];
    describeBoard(position, material, squares);
    const std::optional<TableEntry> entry = locateTableEntry(material, squares, position.side, -1);
    if (!entry) return probe;
    probe.file = directory + "/" + tableFileName(tablebaseRegistry()[size_t(entry->id)], entry->side);
    probe.index = entry->index;
    if (const std::optional<int8_t> byte = readTableByte(probe.file, entry->index))
      probe.outcome = decodeTableByte(*byte);
    return probe;
  };
  FileProbe result = lookup(board);
  if (!result.outcome || epSquare < 0) return result;
  EndgameMove moves[MAX_ENDGAME_MOVES];
  const int count = legalMoves(board, epSquare, moves);
  for (int m = 0; m < count; ++m) {
    if (!moves[m].enPassant) continue;
    const FileProbe after = lookup(afterMove(board, moves[m]));
    if (!after.outcome) return FileProbe{result.file, result.index, std::nullopt};
    const Outcome viaCapture = beforeMove(*after.outcome);
    if (better(viaCapture, *result.outcome)) result.outcome = viaCapture;
  }
  return result;
}

}  // namespace tarvelo::tablegen
