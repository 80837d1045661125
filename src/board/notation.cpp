/*
 * Turns moves into text and text into moves, in coordinate form ("e2e4", "e7e8=Q", "O-O") and in
 * standard algebraic form checked against a generated move list. The algebraic parser reduces its
 * text to coordinate text and ends in parseCoordinateMove, so promotion letters and castling are
 * read in one place. Output letters come from pieceLetters, which points at the French set until
 * selectEnglishLetters moves it to the English one; piece letters and promotion letters both index
 * it by kind.
 */
#include "board/notation.h"

namespace tarvelo {

namespace {

// French letters, then English, back to back.
constexpr char LetterSets[] = "RDTFCPPKQRBNPP";

bool isFileLetter(char c) { return c >= 'A' && c <= 'H'; }
bool isRankDigit(char c) { return c >= '1' && c <= '8'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII only: any other byte comes back as it is.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Character i of the text, or 0 past its end.
char at(std::string_view text, size_t i) { return i < text.size() ? text[i] : '\0'; }

// Takes the upper-case letter in either language; any other character gives 0, so the move stays a
// plain one.
Move promotionFlag(char letter) {
  switch (letter) {
    case 'Q':
    case 'D': return PROMOTE_QUEEN;
    case 'R':
    case 'T': return PROMOTE_ROOK;
    case 'B':
    case 'F': return PROMOTE_BISHOP;
    case 'N':
    case 'C': return PROMOTE_KNIGHT;
    default: return 0;
  }
}

// File letter in lower case, then rank digit: square 12 (file 4, rank 1) gives "e2".
void appendSquare(std::string& out, int square) {
  out += char('a' + fileOf(square));
  out += char('1' + rankOf(square));
}

}  // namespace

// Each set is seven letters indexed by kind: king, queen, rook, bishop, knight and the two pawn
// kinds.
const char* pieceLetters = LetterSets;

// Offset 7 is the first letter of the English set, right after the seven French ones.
void selectEnglishLetters() { pieceLetters = LetterSets + 7; }

void toUpperAscii(std::string& text) {
  for (char& c : text) c = upper(c);
}

// The text is upper-cased first, so "e7e8q" and "E7E8Q" read alike; characters after the move are
// ignored.
Move parseCoordinateMove(std::string_view raw, Color side) {
  std::string text(raw);
  toUpperAscii(text);
  char first = at(text, 0);
  // Castling may be written with the letter O or the digit zero.
  if (first == 'O' || first == '0') {
    // A '-' at index 3 means "O-O-O", which this test leaves to the next line; "O-O" or "O-O+" is
    // the short castle.
    if (at(text, 3) != '-' && (text.starts_with("O-O") || text.starts_with("0-0")))
      return side == WHITE ? WHITE_OO : BLACK_OO;
    if (text.starts_with("O-O-O") || text.starts_with("0-0-0")) return side == WHITE ? WHITE_OOO : BLACK_OOO;
    return NO_MOVE;
  }
  // Text shorter than four characters, or not file-rank-file-rank, is no move.
  if (text.size() < 4 || !isFileLetter(text[0]) || !isRankDigit(text[1]) || !isFileLetter(text[2]) ||
      !isRankDigit(text[3]))
    return NO_MOVE;
  // Files count from 'A' and ranks from '1': "E2E4" gives squares (4,1) and (4,3).
  Move move = encodeMove(makeSquare(text[0] - 'A', text[1] - '1'), makeSquare(text[2] - 'A', text[3] - '1'));
  char fifth = at(text, 4);
  if (fifth == 'E' && at(text, 5) == 'P') {
    move |= EN_PASSANT;  // only a hint: the game record matches on the squares
  } else if (fifth == '=' || isLetter(fifth)) {
    move |= promotionFlag(fifth == '=' ? at(text, 5) : fifth);
  }
  return move;
}

// The promotion letter follows the selected set, so a queen promotion reads "e7e8D" until English
// is selected.
std::string formatCoordinateMove(Move move) {
  std::string out;
  appendSquare(out, moveFrom(move));
  appendSquare(out, moveTo(move));
  if (isPromotion(move)) out += pieceLetters[promotionKind(move)];
  return out;
}

int pieceKindFromLetter(char letter) {
  switch (letter) {
    case 'K': return KING;
    case 'Q': return QUEEN;
    case 'R': return ROOK;
    case 'B': return BISHOP;
    case 'N': return KNIGHT;
    default: return -1;
  }
}

// Reads a piece letter, a disambiguation hint, the target file and rank, then keeps the list words
// of that kind whose target, and start when hinted, fit. For "Nf3" the hint 'F' turns out to be
// the file and '3' the rank; in "Nbd7" 'B' stays the start-file hint; in "exd5" 'E' is the pawn's
// start file.
Move parseSanMove(std::string_view raw, Color side, const ScoredMove* list, const Position& pos) {
  if (raw.empty()) return NO_MOVE;
  char first = raw[0];
  // Castling goes straight to the coordinate parser.
  if (first == 'O' || first == 'o' || first == '0') return parseCoordinateMove(raw, side);
  // Upper-case letters, digits, most punctuation and the lower-case k, q, r, n name a piece;
  // other lower-case letters (b included) are a pawn's file.
  bool pieceLetter = first < '[' || first == 'k' || first == 'q' || first == 'r' || first == 'n';
  std::string text(raw);
  toUpperAscii(text);

  size_t i = 0;
  char piece = 0, hint = 0, file = 0, rank = 0, promotion = 0;
  if (pieceLetter) {
    piece = text[i++];
    if (at(text, i) == 'X') ++i;
  }
  // The first character after the piece is taken as a hint until the next one shows whether it was
  // the target file.
  hint = at(text, i++);
  if (!hint) return NO_MOVE;
  file = at(text, i++);
  // A capture sign between hint and file is skipped.
  if (file == 'X') file = at(text, i++);
  if (!file) return NO_MOVE;
  if (!isLetter(file)) {  // the hint was the target file
    rank = file;
    file = hint;
    hint = 0;
  }
  if (at(text, i) == '=') {
    promotion = at(text, i + 1);
  } else if (!rank && isDigit(at(text, i))) {
    rank = text[i++];
    if (at(text, i) == '=') promotion = at(text, i + 1);
  }
  // A piece move needs a target rank; a pawn capture such as "ed" may leave it out and then fits
  // any rank of that file.
  if (!isLetter(file) || (piece && !rank) || (hint && !isLetter(hint) && !isDigit(hint))) return NO_MOVE;

  int kind = piece ? pieceKindFromLetter(piece) : pawnKind(side);
  int targetFile = file - 'A', targetRank = rank ? rank - '1' : -1;
  int matches = 0;
  Move last = NO_MOVE;
  for (const ScoredMove* w = list; *w; ++w) {
    int from = moveFrom(*w), to = moveTo(*w);
    if (pos.pieceKind[pos.squarePiece[from]] != kind) continue;
    if (fileOf(to) != targetFile || (targetRank >= 0 && rankOf(to) != targetRank)) continue;
    // A digit hint is the start rank, a letter hint the start file.
    if (hint && (isDigit(hint) ? hint - '1' != rankOf(from) : hint - 'A' != fileOf(from))) continue;
    ++matches;
    last = moveOf(*w);
  }
  // Several fitting words are accepted only with a promotion letter; the last one's squares are
  // then used.
  if (matches == 0 || (matches > 1 && !promotion)) return NO_MOVE;
  // Rebuilt as coordinate text so that parseCoordinateMove reads the promotion letter; the result
  // has the squares and promotion flag, not the list word's other flags.
  std::string coordinate;
  appendSquare(coordinate, moveFrom(last));
  appendSquare(coordinate, moveTo(last));
  if (promotion) {
    coordinate += '=';
    coordinate += promotion;
  }
  return parseCoordinateMove(coordinate, side);
}

// The first list word with the move's low twelve bits is the move itself; any other word of the
// same piece kind, pawns excepted, from another square to the same target asks for a
// disambiguation: the start rank when both share a file, else the start file. The last such rival
// found decides, and one character is written.
void formatSanMove(std::string& out, Move move, const ScoredMove* list, const Position& pos) {
  const int from = moveFrom(move), to = moveTo(move);
  if (pos.squarePiece[from] == EMPTY) return;
  const int kind = pos.pieceKind[pos.squarePiece[from]];
  const ScoredMove* found = nullptr;
  char disambiguation = 0;
  for (const ScoredMove* w = list; *w; ++w) {
    int otherFrom = moveFrom(*w);
    if ((*w & 0xFFF) == (move & 0xFFF)) {
      if (!found) found = w;
    } else if (kind < WHITE_PAWN && otherFrom != from && moveTo(*w) == to &&
               pos.pieceKind[pos.squarePiece[otherFrom]] == kind) {
      disambiguation = fileOf(otherFrom) == fileOf(from) ? char('1' + rankOf(from)) : char('a' + fileOf(from));
    }
  }
  // Nothing is written when the move is not in the list, or when the list word is a promotion and
  // the move is not.
  if (!found || (isPromotion(*found) && !isPromotion(move))) return;
  Move entry = moveOf(*found);
  // For a promotion the list word must match the whole move, promotion piece included, and not be
  // marked illegal.
  if (isPromotion(move)) {
    entry = NO_MOVE;
    for (const ScoredMove* w = list; *w; ++w)
      if (moveOf(*w) == moveOf(move) && !isMarkedIllegal(*w)) entry = moveOf(*w);
    if (entry == NO_MOVE) return;
  }

  const Move flag = moveFlag(entry);
  // Castling is written from the flag alone.
  if (flag == CASTLE_KING_SIDE || flag == CASTLE_QUEEN_SIDE) {
    out += flag == CASTLE_KING_SIDE ? "O-O " : "O-O-O ";
    return;
  }
  // A capture is an occupied target or an en-passant flag.
  const bool capture = pos.squarePiece[to] != EMPTY || flag == EN_PASSANT;
  // Pieces begin with their letter; a pawn capture begins with its start file, as in "exd5 ".
  if (kind < WHITE_PAWN)
    out += pieceLetters[kind];
  else if (capture)
    out += char('a' + fileOf(from));
  if (disambiguation) out += disambiguation;
  if (capture) out += 'x';
  appendSquare(out, to);
  if (isPromotion(entry)) {
    out += '=';
    out += pieceLetters[promotionKind(entry)];
  }
  out += ' ';
}

}  // namespace tarvelo
