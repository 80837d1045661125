/*
 * Joins the engine's positions and tables to the table builder's boards. endgameBoardOf turns a
 * Game into an EndgameBoard. probeTables looks up a board and folds in any en-passant captures
 * available from it. bestMoveByTables probes the result of every legal move and keeps the best
 * outcome. Outcomes count plies: a win in n moves becomes 2n - 1 and a loss in n moves becomes 2n.
 */
#include "file_probe.h"

#include "table_files.h"

namespace tarvelo::tablegen {
namespace {

// Engine piece kinds (king, queen, rook, bishop, knight, White pawn, Black pawn) as man kinds.
constexpr int8_t ManKindOfPiece[7] = {KING, MAN_QUEEN, MAN_ROOK, MAN_BISHOP, MAN_KNIGHT, MAN_PAWN, MAN_PAWN};

}  // namespace

// Kings go to men[colour] and other men are appended from index 2, so at most three other men fit.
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
    // A fourth man besides the kings makes the position too large for these tables.
    if (board.count == MAX_MEN) return std::nullopt;
    board.men[board.count++] = {int8_t(square), kind, color};
  }
  return board;
}

std::optional<Outcome> outcomeOfProbeScore(int score) {
  if (score == TABLEBASE_NO_VALUE) return std::nullopt;
  if (score == 0) return Outcome{};
  // For example, mate in 3 moves gives 5 plies, and being mated in 2 moves gives 4 plies.
  if (score > 0) return Outcome{Outcome::WON, 2 * tablebaseMovesToMate(score) - 1};
  return Outcome{Outcome::LOST, 2 * tablebaseMovesToMated(score)};
}

TableProbe probeTables(Tablebases& tables, const EndgameBoard& board, int epSquare) {
  auto lookup = [&](const EndgameBoard& position) {
    TableProbe probe;
    // A board of two kings alone is a draw and is not looked up.
    if (position.count == 2) {
      probe.outcome = Outcome{};
      return probe;
    }
    Material material;
    int32_t squares[2][SQUARE_LIST_SIZE];
    describeBoard(position, material, squares);
    const std::optional<TableEntry> entry = locateTableEntry(material, squares, position.side, -1);
    // With no table entry, the probe has no file and no outcome.
    if (!entry) return probe;
    probe.file = tables.files().fileName(entry->id, entry->side);
    probe.index = entry->index;
    probe.outcome = outcomeOfProbeScore(tables.probeEntry(*entry));
    return probe;
  };
  TableProbe result = lookup(board);
  // En-passant captures are considered only when a passed square is given and the plain lookup
  // succeeded.
  if (!result.outcome || epSquare < 0) return result;
  EndgameMove moves[MAX_ENDGAME_MOVES];
  const int count = legalMoves(board, epSquare, moves);
  for (int m = 0; m < count; ++m) {
    if (!moves[m].enPassant) continue;
    const TableProbe after = lookup(afterMove(board, moves[m]));
    // If any en-passant capture's result is unknown, the whole outcome becomes unknown, though the
    // file and index of the plain entry are kept.
    if (!after.outcome) return TableProbe{result.file, result.index, std::nullopt};
    // The capture's result is turned back to this side's view and replaces the table's outcome
    // only when it is better.
    const Outcome viaCapture = beforeMove(*after.outcome);
    if (better(viaCapture, *result.outcome)) result.outcome = viaCapture;
  }
  return result;
}

std::optional<TableMove> bestMoveByTables(Tablebases& tables, const EndgameBoard& board, int epSquare) {
  EndgameMove moves[MAX_ENDGAME_MOVES];
  const int count = legalMoves(board, epSquare, moves);
  std::optional<TableMove> best;
  for (int m = 0; m < count; ++m) {
    const int from = board.men[moves[m].man].square;
    // A double step passes the square midway between its ends, so the reply's probe sees the
    // en-passant capture. For example, e2 (12) to e4 (28) gives 20.
    const int passed = moves[m].doubleStep ? (from + moves[m].to) / 2 : -1;
    const std::optional<Outcome> after = probeTables(tables, afterMove(board, moves[m]), passed).outcome;
    // Moves whose result is unknown are skipped; the result is nullopt when no move's result is
    // known or there are no legal moves.
    if (!after) continue;
    const Outcome outcome = beforeMove(*after);
    if (!best || better(outcome, best->outcome)) best = TableMove{moves[m], outcome};
  }
  return best;
}

std::string moveText(const EndgameBoard& board, const EndgameMove& move) {
  auto square = [](int sq) { return std::string{char('a' + sq % 8), char('1' + sq / 8)}; };
  std::string text = square(board.men[move.man].square) + square(move.to);
  // The promotion kind minus MAN_PAWN indexes the letters, so kinds 2 to 5 give N, B, R and Q.
  if (move.promotion) text += "PNBRQ"[move.promotion - MAN_PAWN];
  return text;
}

}  // namespace tarvelo::tablegen
