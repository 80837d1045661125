// Basic vocabulary of the board: squares, colours, piece indices and kinds, moves.
#pragma once

#include <cstdint>

namespace tarvelo {

enum Color : int { WHITE = 0, BLACK = 1 };
constexpr Color operator~(Color c) { return Color(c ^ 1); }

// Square 0 = a1, 7 = h1, 56 = a8, 63 = h8.
constexpr int fileOf(int square) { return square & 7; }
constexpr int rankOf(int square) { return square >> 3; }
constexpr int makeSquare(int file, int rank) { return file + 8 * rank; }

// Piece kinds. Pawns have one kind per colour because they move in opposite directions.
enum Kind : int { KING = 0, QUEEN = 1, ROOK = 2, BISHOP = 3, KNIGHT = 4, WHITE_PAWN = 5, BLACK_PAWN = 6 };
constexpr int CASTLE_KEY_KIND = 7;  // pseudo-kind used only inside hash-key indices

constexpr int EMPTY = 32;     // content of an empty square; also the sentinel slot of kind/value arrays
constexpr int CAPTURED = -1;  // pieceSquare of a man no longer on the board

// Fixed piece indices: White 0-15, Black 16-31; same roles at +16 for Black.
constexpr int KING_INDEX = 0, QUEEN_INDEX = 1, QUEEN_ROOK = 2, KING_ROOK = 3, FIRST_PAWN = 8;
constexpr int colorBase(Color c) { return c == WHITE ? 0 : 16; }
constexpr Color colorOfIndex(int index) { return index > 15 ? BLACK : WHITE; }
constexpr int pawnKind(Color c) { return c == WHITE ? WHITE_PAWN : BLACK_PAWN; }

// castleRights slots and their values.
enum CastleSlot : int { WHITE_KING_SIDE = 0, BLACK_KING_SIDE = 1, WHITE_QUEEN_SIDE = 2, BLACK_QUEEN_SIDE = 3 };
constexpr int kingSideSlot(Color c) { return c == WHITE ? WHITE_KING_SIDE : BLACK_KING_SIDE; }
constexpr int queenSideSlot(Color c) { return c == WHITE ? WHITE_QUEEN_SIDE : BLACK_QUEEN_SIDE; }
constexpr int RIGHT_HELD = 0, RIGHT_LOST = -1, CASTLED = 1;

// Material values: the game set and the set installed at the start of a search.
constexpr int GameValue[7] = {4400, 4400, 2200, 1300, 1200, 400, 400};
constexpr int SearchValue[7] = {4400, 4400, 2200, 1440, 1400, 400, 400};
constexpr int PAWN_VALUE = 400;

// Move: bits 0-5 from, 6-11 to, 12-14 kind of move, bit 15 marked illegal.
using Move = uint32_t;        // only the low 16 bits are a move; callers may carry data above them
using ScoredMove = uint32_t;  // a Move in the low half, a signed 16-bit value in the high half

constexpr Move NO_MOVE = 0;
constexpr Move ILLEGAL_MARK = 0x8000;
constexpr Move FLAG_MASK = 0x7000;
constexpr Move CASTLE_KING_SIDE = 0x1000, CASTLE_QUEEN_SIDE = 0x2000, EN_PASSANT = 0x3000;
constexpr Move PROMOTE_QUEEN = 0x4000, PROMOTE_ROOK = 0x5000, PROMOTE_BISHOP = 0x6000, PROMOTE_KNIGHT = 0x7000;
constexpr Move WHITE_OO = 0x1184, WHITE_OOO = 0x2084, BLACK_OO = 0x1fbc, BLACK_OOO = 0x2ebc;

// Make-move results besides the move itself.
constexpr uint32_t RESULT_MATE = 0x10000, RESULT_STALEMATE = 0x20000, RESULT_DEAD_DRAW = 0x40000;

constexpr int moveFrom(Move m) { return int(m & 63); }
constexpr int moveTo(Move m) { return int((m >> 6) & 63); }
constexpr Move moveFlag(Move m) { return m & FLAG_MASK; }
constexpr bool isPromotion(Move m) { return (m & 0x4000) != 0; }
constexpr bool isMarkedIllegal(Move m) { return (m & ILLEGAL_MARK) != 0; }
constexpr int promotionKind(Move m) { return int(((m >> 12) & 7) - 3); }  // 1 queen .. 4 knight
constexpr Move encodeMove(int from, int to, Move flag = 0) { return Move(from | (to << 6)) | flag; }

// The move of a list or scored word (the illegal mark included), without the data above it.
constexpr Move moveOf(ScoredMove w) { return w & 0xFFFF; }

// A usable list word: a real move not marked illegal.
constexpr bool isUsable(ScoredMove w) { return moveOf(w) != 0 && !(w & ILLEGAL_MARK); }

// Scored words keep a signed 16-bit value in the high half.
constexpr ScoredMove withScore(ScoredMove w, int score) {
  return moveOf(w) | (uint32_t(uint16_t(int16_t(score))) << 16);
}
constexpr int scoreOf(ScoredMove w) { return int16_t(uint16_t(w >> 16)); }

// Room for every pseudo-legal list of a real position (at most 323 words) plus the end mark.
constexpr int MOVE_LIST_CAPACITY = 512;

}  // namespace tarvelo
