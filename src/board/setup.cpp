#include "board/setup.h"

#include <cstring>
#include <fstream>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/repetition.h"

namespace tarvelo {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

size_t skipBlanks(std::string_view text, size_t i) {
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

size_t skipToken(std::string_view text, size_t i) {
  while (i < text.size() && !isBlank(text[i])) ++i;
  return i;
}

// Square from a file letter and a rank digit (either case); -1 when they name none.
int parseSquare(char file, char rank) {
  if (file >= 'A' && file <= 'H') file = char(file - 'A' + 'a');
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
  return makeSquare(file - 'a', rank - '1');
}

int storeMan(Board& board, int slot, int kind, int square) {
  board.pieceKind[slot] = kind;
  board.pieceSquare[slot] = square;
  board.squarePiece[square] = slot;
  return slot;
}

bool isFree(const Board& board, int slot) { return board.pieceSquare[slot] == CAPTURED; }

// Extra men of a kind take the highest free pawn slot.
int pawnSlotFor(const Board& board, Color color) {
  for (int slot = colorBase(color) + 15; slot >= colorBase(color) + FIRST_PAWN; --slot)
    if (isFree(board, slot)) return slot;
  return -1;
}

int kindFromFenLetter(char upperLetter) {
  switch (upperLetter) {
    case 'K': return KING;
    case 'Q': return QUEEN;
    case 'R': return ROOK;
    case 'B': return BISHOP;
    case 'N': return KNIGHT;
    case 'P': return WHITE_PAWN;  // stands for "a pawn" of either colour here
    default: return -1;
  }
}

// Places a man named by a kind letter (K Q R B N P, or the French R D T F C P in position files).
int placeMan(Board& board, Color color, int kind, int square) {
  return kind == WHITE_PAWN ? placePawn(board, color, square) : placePiece(board, color, kind, square);
}

bool bothKingsPlaced(const Board& board) { return !isFree(board, 0) && !isFree(board, 16); }

// The en-passant field names a capture only when a double step really could have led here.
Move doubleStepFromField(const Board& board, Color side, int square) {
  if (square < 0) return NO_MOVE;
  const Color mover = ~side;
  const int targetRank = side == WHITE ? 5 : 2, forward = side == WHITE ? -8 : 8;
  if (rankOf(square) != targetRank) return NO_MOVE;
  const int behind = square - forward, pawnSquare = square + forward;  // the step's origin and arrival
  if (board.squarePiece[square] != EMPTY || board.squarePiece[behind] != EMPTY) return NO_MOVE;
  if (board.pieceKind[board.squarePiece[pawnSquare]] != pawnKind(mover)) return NO_MOVE;
  const int ours = pawnKind(side);
  bool capturer = (fileOf(pawnSquare) > 0 && board.pieceKind[board.squarePiece[pawnSquare - 1]] == ours) ||
                  (fileOf(pawnSquare) < 7 && board.pieceKind[board.squarePiece[pawnSquare + 1]] == ours);
  return capturer ? encodeMove(behind, pawnSquare) : NO_MOVE;
}

// Reads the placement field from `text` at `i` onto `board`; false when it does not describe
// eight full ranks or a man cannot be placed.
bool readPlacement(Board& board, std::string_view text, size_t& i) {
  for (int rank = 7; rank >= 0; --rank) {
    int file = 0;
    while (file < 8) {
      if (i >= text.size()) return false;
      char c = text[i++];
      if (c >= '0' && c <= '9') {
        file += c - '0';
        if (file > 8) return false;
        continue;
      }
      if (c == '/' || isBlank(c)) return false;  // rank too short
      bool white = c >= 'A' && c <= 'Z';
      int kind = kindFromFenLetter(white ? c : char(c - 'a' + 'A'));
      if ((c >= 'a' && c <= 'z') || white) {
        if (kind >= 0 && placeMan(board, white ? WHITE : BLACK, kind, makeSquare(file, rank)) < 0) return false;
      }
      ++file;  // an unknown character counts as one square
    }
    // The character after a rank is a separator, whatever it is: usually '/' between ranks and a
    // blank after the last one, though book keys end that one with '/' too.
    if (i < text.size())
      ++i;
    else if (rank > 0)
      return false;
  }
  return true;
}

}  // namespace

void clearBoard(Board& board) {
  for (int i = 0; i < 32; ++i) {
    board.pieceSquare[i] = CAPTURED;
    board.pieceKind[i] = 0;
    board.pieceValue[i] = 0;
  }
  for (int& s : board.squarePiece) s = EMPTY;
  board.pieceKind[EMPTY] = -1;
  board.pieceValue[EMPTY] = 0;
}

void clearSquare(Board& board, int square) {
  if (square < 0 || square > 63) return;
  int man = board.squarePiece[square];
  if (man != EMPTY) board.pieceSquare[man] = CAPTURED;
  board.squarePiece[square] = EMPTY;
}

int placePiece(Board& board, Color color, int kind, int square) {
  if (square < 0 || square > 63 || kind < KING || kind > KNIGHT) return -1;
  clearSquare(board, square);  // the man already there leaves the board and frees its slot
  const int base = colorBase(color);
  int slot = -1;
  switch (kind) {
    case KING:
      if (!isFree(board, base)) return -1;
      slot = base;
      break;
    case QUEEN: slot = isFree(board, base + 1) ? base + 1 : pawnSlotFor(board, color); break;
    default: {
      int first, second;
      if (kind == BISHOP) {
        bool dark = (fileOf(square) + rankOf(square)) % 2 == 0;
        first = (dark == (color == WHITE)) ? 4 : 5;  // the c1 (c8) bishop is slot 4
      } else {
        first = (kind == ROOK ? 2 : 6) + (fileOf(square) >= 4 ? 1 : 0);
      }
      second = first ^ 1;
      if (isFree(board, base + first))
        slot = base + first;
      else if (isFree(board, base + second))
        slot = base + second;
      else
        slot = pawnSlotFor(board, color);
    }
  }
  if (slot < 0) return -1;
  return storeMan(board, slot, kind, square);
}

int placePawn(Board& board, Color color, int square) {
  if (square < 0 || square > 63 || rankOf(square) == 0 || rankOf(square) == 7) return -1;
  clearSquare(board, square);
  const int base = colorBase(color) + FIRST_PAWN, file = fileOf(square);
  int slot = -1;
  for (int candidate : {file, file - 1, file + 1, file - 2, file + 2})
    if (candidate >= 0 && candidate <= 7 && isFree(board, base + candidate)) {
      slot = base + candidate;
      break;
    }
  // Too many pawns on neighbouring files for the usual rule: any free pawn slot, nearest file first.
  for (int offset = 3; slot < 0 && offset < 8; ++offset)
    for (int candidate : {file - offset, file + offset})
      if (candidate >= 0 && candidate <= 7 && isFree(board, base + candidate)) {
        slot = base + candidate;
        break;
      }
  if (slot < 0) return -1;
  return storeMan(board, slot, pawnKind(color), square);
}

void deriveCastleRights(Board& board) {
  for (int& r : board.castleRights) r = RIGHT_LOST;
  for (Color c : {WHITE, BLACK}) {
    const int base = colorBase(c), back = c == WHITE ? 0 : 56;
    const int king = board.pieceSquare[base];
    if (king == back + 4) {
      if (board.pieceSquare[base + KING_ROOK] == back + 7) board.castleRights[kingSideSlot(c)] = RIGHT_HELD;
      if (board.pieceSquare[base + QUEEN_ROOK] == back) board.castleRights[queenSideSlot(c)] = RIGHT_HELD;
    }
    markCastledWithoutRights(board, c);
  }
}

void markCastledWithoutRights(Board& board, Color c) {
  if (board.castleRights[kingSideSlot(c)] != RIGHT_LOST || board.castleRights[queenSideSlot(c)] != RIGHT_LOST) return;
  const int king = board.pieceSquare[colorBase(c)];
  if (king == CAPTURED) return;
  if (fileOf(king) <= 3)
    board.castleRights[queenSideSlot(c)] = CASTLED;
  else
    board.castleRights[kingSideSlot(c)] = CASTLED;
}

int finishSetup(Game& game, Color side, Move lastDoubleStep) {
  Board& board = game.board;
  for (int& s : board.squarePiece) s = EMPTY;
  int material = 0;
  for (int i = 0; i < 32; ++i) {
    if (board.pieceSquare[i] == CAPTURED) continue;
    board.squarePiece[board.pieceSquare[i]] = i;
    material += i > 15 ? -board.pieceValue[i] : board.pieceValue[i];
  }
  game.current.material = material;
  game.current.phase = 0;
  game.gameState = IN_PROGRESS;
  game.sideToMove = side;
  game.current.reversibleCount = 0;
  game.halfMoveIndex = -1;
  game.resetHistory();
  // Nothing of the previous game may leak into this one.
  clearRepetitions(*game.repetitions);
  game.lastPlayedMove = 0;
  game.changesToFollow |= POSITION_SET_UP;
  game.startedFromSetup = true;
  game.setupDoubleStep = lastDoubleStep;
  game.epSquare = lastDoubleStep ? (moveFrom(lastDoubleStep) + moveTo(lastDoubleStep)) / 2 : 0;

  uint32_t result = game.regenerateRootMoves(lastDoubleStep);
  if (result & ILLEGAL_MARK) {
    game.gameState = ILLEGAL_SETUP;
    game.rootMoves[0] = 0;  // no move may be played into an impossible position
    return SETUP_IN_CHECK;
  }
  if (result & RESULT_MATE) game.gameState = ENDED_BY_MATE;
  if (result & RESULT_STALEMATE) game.gameState = ENDED_BY_STALEMATE;
  return 0;
}

int setPositionFromText(Game& game, std::string_view text) {
  Board board = game.board;  // built aside, so a rejected text leaves the game as it was
  clearBoard(board);
  size_t i = skipBlanks(text, 0);
  if (!readPlacement(board, text, i) || !bothKingsPlaced(board)) return SETUP_REJECTED;

  i = skipBlanks(text, i);
  const Color side = i < text.size() && (text[i] == 'w' || text[i] == 'W') ? WHITE : BLACK;
  if (i < text.size()) ++i;
  i = skipBlanks(text, i);

  // A right is held when the placement allows it and the castling field grants it; without
  // a castling field the placement alone decides.
  for (int& r : board.castleRights) r = RIGHT_LOST;
  int allowed[4];
  {
    Board placementOnly = board;
    deriveCastleRights(placementOnly);
    std::memcpy(allowed, placementOnly.castleRights, sizeof allowed);
  }
  if (i >= text.size()) {
    std::memcpy(board.castleRights, allowed, sizeof allowed);
  } else {
    static constexpr struct {
      char letter;
      int slot;
    } Letters[4] = {{'K', WHITE_KING_SIDE}, {'Q', WHITE_QUEEN_SIDE}, {'k', BLACK_KING_SIDE}, {'q', BLACK_QUEEN_SIDE}};
    for (const auto& [letter, slot] : Letters)
      if (i < text.size() && text[i] == letter) {
        if (allowed[slot] == RIGHT_HELD) board.castleRights[slot] = RIGHT_HELD;
        ++i;
      }
    markCastledWithoutRights(board, WHITE);
    markCastledWithoutRights(board, BLACK);
  }

  i = skipBlanks(text, skipToken(text, i));
  Move doubleStep = NO_MOVE;
  if (i + 1 < text.size()) doubleStep = doubleStepFromField(board, side, parseSquare(text[i], text[i + 1]));

  game.board = board;
  return finishSetup(game, side, doubleStep);
}

void editMode(Game& game, Color side, std::istream& in) {
  Board& board = game.board;
  Color color = WHITE;
  std::string line;
  while (std::getline(in, line)) {
    toUpperAscii(line);
    if (line == "C") {
      color = ~color;
    } else if (line == "#") {
      clearBoard(board);
    } else if (line == ".") {
      break;
    } else if (line.size() >= 3) {
      int square = parseSquare(line[1], line[2]);
      if (line[0] == 'X')
        clearSquare(board, square);
      else if (int kind = kindFromFenLetter(line[0]); kind >= 0 && square >= 0)
        placeMan(board, color, kind, square);
    }
  }
  // End of input leaves edit mode as "." does.
  if (!bothKingsPlaced(board)) {
    game.gameState = ILLEGAL_SETUP;
    game.rootMoves[0] = 0;
    return;
  }
  deriveCastleRights(board);
  finishSetup(game, side);
}

PositionFileResult loadPositionFile(Game& game, const std::string& fileName) {
  std::ifstream file(fileName);
  if (!file) return PositionFileResult::CANNOT_OPEN;
  Board board = game.board;
  clearBoard(board);
  Color color = WHITE;
  bool sawBlack = false;  // the side to move is White only when the last colour line was 'n'
  std::string line;
  while (std::getline(file, line)) {
    for (char& c : line)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (line.empty()) continue;
    static constexpr std::string_view FrenchMen = "rdtfcp";  // roi, dame, tour, fou, cavalier, pion
    const size_t man = FrenchMen.find(line[0]);
    if (line[0] == 'b' || line[0] == 'n') {
      color = line[0] == 'b' ? WHITE : BLACK;
      sawBlack = line[0] == 'n';
    } else if (man != std::string_view::npos) {
      int kind = int(man);  // the pawn's index is WHITE_PAWN, which placeMan reads as "a pawn"
      int square = line.size() >= 3 ? parseSquare(line[1], line[2]) : -1;
      if (square < 0 || placeMan(board, color, kind, square) < 0) return PositionFileResult::REJECTED;
    }
  }
  if (!bothKingsPlaced(board)) return PositionFileResult::REJECTED;
  deriveCastleRights(board);
  game.board = board;
  finishSetup(game, sawBlack ? WHITE : BLACK);
  return PositionFileResult::LOADED;
}

int loadGameFile(Game& game, const std::string& fileName) {
  std::ifstream file(fileName);
  if (!file) return -10;
  game.newGame();
  game.buildStartMoves();
  std::string line;
  while (std::getline(file, line)) {
    std::string_view text(line);
    size_t i = skipBlanks(text, 0);
    if (text.substr(i).starts_with("[FEN")) {
      i = skipBlanks(text, i + 4);
      if (i < text.size() && text[i] == ':') i = skipBlanks(text, i + 1);
      if (i < text.size() && text[i] == '"') ++i;
      if (setPositionFromText(game, text.substr(i)) != 0) return -10;
      continue;
    }
    if (i >= text.size()) continue;
    char first = text[i];
    bool moveLine = (first >= '0' && first <= '9') || (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (!moveLine) continue;
    for (;;) {
      i = skipBlanks(text, i);
      if (i >= text.size() || text[i] == '.') break;
      size_t end = skipToken(text, i);
      if (text[i] >= '0' && text[i] <= '9') {  // a move number
        i = end;
        continue;
      }
      Move move = parseCoordinateMove(text.substr(i, end - i), game.sideToMove);
      if (move == NO_MOVE) break;
      if (int code = game.playMove(move); code != PLAY_OK) return code;
      i = end;
    }
  }
  return 0;
}

std::string boardDiagram(const Game& game) {
  static constexpr char FrenchLetters[] = "rdtfcpp";
  std::string out;
  for (int rank = 7; rank >= 0; --rank) {
    for (int file = 0; file < 8; ++file) {
      int man = game.board.squarePiece[makeSquare(file, rank)];
      if (man == EMPTY) {
        out += '.';
        continue;
      }
      char letter = FrenchLetters[game.board.pieceKind[man]];
      out += man > 15 ? char(letter - 'a' + 'A') : letter;
    }
    out += '\n';
  }
  return out;
}

}  // namespace tarvelo
