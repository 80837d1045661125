#include "eval/pawns.h"

#include <bit>
#include <cstdlib>
#include <initializer_list>

#include "board/tables.h"
#include "hash/pawn_table.h"

namespace tarvelo {

namespace {

// Indexed by the pawn's rank counted from its own side.
constexpr int PassedValue[8] = {0, 20, 38, 58, 77, 153, 300, 0};
constexpr int PassedEdgeValue[8] = {0, 16, 30, 46, 61, 122, 240, 0};
constexpr int ConnectedValue[8] = {0, 0, 0, 14, 28, 43, 58, 0};

constexpr int UNSTOPPABLE = 600;    // per rank of a pawn the defending king cannot catch
constexpr int RUNAWAY_BASE = 2000;  // lone pawn against a bare king outside its square
constexpr int RUNAWAY_PER_RANK = 266;
constexpr int OPPOSITION = 335;

// Per-file summaries of the men that are still pawns. Ranks count from White's side.
struct Files {
  int wFront[8] = {}, wBack[8] = {};  // highest White pawn; 7 - lowest White pawn
  int bFront[8] = {}, bBack[8] = {};  // 7 - lowest Black pawn; highest Black pawn
  int whitePawns = 0, blackPawns = 0;
};

Files summarize(const SearchBoard& b) {
  Files f;
  for (int i = 8; i < 16; ++i) {
    const int square = b.pieceSquare[i];
    if (square == CAPTURED || b.pieceKind[i] != WHITE_PAWN) continue;
    const int file = fileOf(square), rank = rankOf(square);
    ++f.whitePawns;
    if (rank > f.wFront[file]) f.wFront[file] = rank;
    if (7 - rank > f.wBack[file]) f.wBack[file] = 7 - rank;
  }
  for (int i = 24; i < 32; ++i) {
    const int square = b.pieceSquare[i];
    if (square == CAPTURED || b.pieceKind[i] != BLACK_PAWN) continue;
    const int file = fileOf(square), rank = rankOf(square);
    ++f.blackPawns;
    if (7 - rank > f.bFront[file]) f.bFront[file] = 7 - rank;
    if (rank > f.bBack[file]) f.bBack[file] = rank;
  }
  return f;
}

// Number of files holding a backward pawn of one side. `back` and `front` are that side's
// summaries, `enemyFront` the other side's, all counted from the side's own end of the board.
int countBackward(const int (&back)[8], const int (&front)[8], const int (&enemyFront)[8]) {
  int count = 0;
  for (int f = 0; f < 8; ++f) {
    const int r = back[f];
    if (r == 0) continue;
    int n = 0;
    bool attackedInFront = false, doubleStepHindered = false;
    for (int g : {f - 1, f + 1}) {
      if (g < 0 || g > 7) continue;
      if (back[g] > n) n = back[g];
      if (enemyFront[g] != 0 && r == enemyFront[g] + 2) attackedInFront = true;
      if (enemyFront[g] == 3) doubleStepHindered = true;
    }
    if (!(0 < n && n < r)) continue;
    const int ownFront = 7 - front[f];
    if (!(r != n + 1 || r == enemyFront[f] + 1 || r == ownFront + 1 || attackedInFront)) continue;
    // From its starting square a double step catches up with neighbours on the fourth rank,
    // unless something stands in the way or attacks the squares it crosses.
    const bool blocked = enemyFront[f] == 5 || enemyFront[f] == 4 || ownFront == 5 || ownFront == 4;
    if (n == 4 && r == 6 && !blocked && !doubleStepHindered) continue;
    ++count;
  }
  return count;
}

// Whether the defending king is outside the square of a pawn `advance` ranks from its own side,
// `kingRank` being the king's rank counted from the same side and `fileGap` its file distance;
// `defenderToMove` gives the king one more step.
inline bool outsideSquare(int kingRank, int fileGap, int advance, bool defenderToMove) {
  const int tempo = defenderToMove ? 1 : 0;
  return kingRank < advance - tempo || fileGap > 7 - advance + tempo;
}

// Sums one side's passers. `front` and `enemyBack` are counted from that side's end; `outruns`
// says whether a passer on a given file and advance outruns the defending king. Writes the file
// and advance of the most advanced passer (file -1 when none).
template <typename Outruns>
int passedPawns(const int (&front)[8], const int (&enemyBack)[8], Outruns outruns, int& bestFile, int& bestAdvance) {
  int total = 0, run = 0, lastAdvance = 0;
  bestFile = -1;
  bestAdvance = 0;
  for (int f = 0; f <= 8; ++f) {
    bool passed = false;
    if (f < 8) {
      const int a = front[f];
      passed = a > enemyBack[f] && (f == 0 || a >= enemyBack[f - 1]) && (f == 7 || a >= enemyBack[f + 1]);
      if (passed) {
        if (outruns(f, a))
          total += UNSTOPPABLE * a;
        else
          total += (f == 0 || f == 7) ? PassedEdgeValue[a] : PassedValue[a];
        if (a >= bestAdvance) {
          bestAdvance = a;
          bestFile = f;
        }
        ++run;
        lastAdvance = a;
      }
    }
    if (!passed) {
      if (run >= 2) total += (run - 1) * ConnectedValue[lastAdvance];
      run = 0;
    }
  }
  return total;
}

// `cacheable` is cleared for a result that depends on more than the table entry records.
PawnEval computePawns(const SearchBoard& b, const SearchState& s, Color side, bool& cacheable) {
  const Files f = summarize(b);
  const int whiteKing = b.pieceSquare[0], blackKing = b.pieceSquare[16];

  // Each side's summaries count from its own end of the board, so one routine serves both.
  int backW = countBackward(f.wBack, f.wFront, f.bFront);
  int backB = countBackward(f.bBack, f.bFront, f.wFront);
  int filesW = 0, filesB = 0;
  for (int file = 0; file < 8; ++file) {
    filesW += f.wFront[file] != 0;
    filesB += f.bFront[file] != 0;
  }
  int score = 15 * (backB - backW) + 30 * ((f.blackPawns - filesB) - (f.whitePawns - filesW)) +
              20 * pawnFileScore(s.pawnFiles[WHITE], s.pawnFiles[BLACK]);

  int wFile, wRank, bFile, bAdvance;
  score += passedPawns(
      f.wFront, f.bBack,
      [&](int file, int rank) {
        return s.pieceCount[BLACK] == 0 &&
               outsideSquare(rankOf(blackKing), std::abs(fileOf(blackKing) - file), rank, side == BLACK);
      },
      wFile, wRank);
  // For Black, wBack (7 - lowest White pawn) is the White pawns' rank counted from Black's side.
  score -= passedPawns(
      f.bFront, f.wBack,
      [&](int file, int advance) {
        return s.pieceCount[WHITE] == 0 &&
               outsideSquare(7 - rankOf(whiteKing), std::abs(fileOf(whiteKing) - file), advance, side == WHITE);
      },
      bFile, bAdvance);
  const int whitePassed = wFile < 0 ? 0 : makeSquare(wFile, wRank);
  const int blackPassed = bFile < 0 ? 0 : makeSquare(bFile, 7 - bAdvance);

  if (s.phase == 4) {
    // Pawn endings with a single pawn: the rule of the square, then the opposition.
    const bool sameFile = fileOf(whiteKing) == fileOf(blackKing);
    const bool opposed = sameFile && rankOf(blackKing) == rankOf(whiteKing) + 2;
    if (s.pawnCount[WHITE] == 1 && s.pawnCount[BLACK] == 0) {
      int p = 8;
      while (b.pieceSquare[p] == CAPTURED) ++p;
      const int r = rankOf(b.pieceSquare[p]);
      if (outsideSquare(rankOf(blackKing), std::abs(fileOf(blackKing) - fileOf(b.pieceSquare[p])), r, side == BLACK)) {
        cacheable = false;
        return {RUNAWAY_BASE + RUNAWAY_PER_RANK * r, whitePassed, blackPassed};
      }
      if (opposed && (r == 5 || (r == 4 && rankOf(whiteKing) > 4) || (r < 4 && rankOf(whiteKing) > r && side == BLACK)))
        score += OPPOSITION;
    } else if (s.pawnCount[BLACK] == 1 && s.pawnCount[WHITE] == 0) {
      int p = 24;
      while (b.pieceSquare[p] == CAPTURED) ++p;
      const int r = rankOf(b.pieceSquare[p]);
      if (outsideSquare(7 - rankOf(whiteKing), std::abs(fileOf(whiteKing) - fileOf(b.pieceSquare[p])), 7 - r,
                        side == WHITE)) {
        cacheable = false;
        return {-(RUNAWAY_BASE + RUNAWAY_PER_RANK * (7 - r)), whitePassed, blackPassed};
      }
      if (opposed && (r == 2 || (r == 3 && rankOf(blackKing) < 3) || (r > 3 && rankOf(blackKing) < r && side == WHITE)))
        score -= OPPOSITION;
    }
  }

  if (s.pieceCount[WHITE] < 3 || s.pieceCount[BLACK] < 3) {
    // With few pieces left the kings' distance to the passers matters.
    if (whitePassed != 0)
      score += 2 * rankOf(whitePassed) * (distance(blackKing, whitePassed) - distance(whiteKing, whitePassed));
    if (blackPassed != 0)
      score += 2 * (7 - rankOf(blackPassed)) * (distance(blackKing, blackPassed) - distance(whiteKing, blackPassed));
  }
  return {score, whitePassed, blackPassed};
}

inline int countByte(const SearchState& s) { return s.pieceCount[WHITE] + 16 * s.pieceCount[BLACK]; }

// Whether a stored entry for this pawn structure may stand for the current position: with three
// or more pieces a side the score does not depend on the kings; otherwise kings and piece
// counts must be the ones it was computed with.
bool usable(const PawnEntry& e, const SearchBoard& board, const SearchState& s) {
  const int whiteCount = e.pieceCounts & 15, blackCount = e.pieceCounts >> 4;
  if (s.pieceCount[WHITE] > 2 && s.pieceCount[BLACK] > 2 && whiteCount > 2 && blackCount > 2) return true;
  return e.whiteKing == board.pieceSquare[0] && e.blackKing == board.pieceSquare[16] && e.pieceCounts == countByte(s);
}

inline bool keyMatches(const PawnEntry& e, const SearchState& s) {
  return e.keyLo == uint32_t(s.pawnCheckKey) && e.keyHi == uint32_t(s.pawnCheckKey >> 32);
}

}  // namespace

PawnEval evaluatePawns(const SearchBoard& board, PawnTable& cache, const SearchState& s, Color side) {
  bool cacheable = true;
  if (!cache.entries) return computePawns(board, s, side, cacheable);
  const uint32_t slot = pawnSlot(cache, s.pawnHashKey, side);
  const PawnEntry* found = nullptr;
  if (keyMatches(cache.entries[slot], s)) {
    found = &cache.entries[slot];
  } else if (s.pieceCount[WHITE] > 0 && s.pieceCount[BLACK] > 0) {
    // With pieces on both sides the score does not depend on the side to move, so the entry of
    // the other side to move serves as well.
    const PawnEntry& other = cache.entries[slot ^ 1];
    const int counts = other.pieceCounts;
    if ((counts & 15) != 0 && (counts >> 4) != 0 && keyMatches(other, s)) found = &other;
  }
  if (found && usable(*found, board, s)) return {found->score, found->whitePassed, found->blackPassed};

  const PawnEval result = computePawns(board, s, side, cacheable);
  if (!cacheable) return result;
  PawnEntry& e = cache.entries[slot];
  e.keyLo = uint32_t(s.pawnCheckKey);
  e.keyHi = uint32_t(s.pawnCheckKey >> 32);
  e.score = int16_t(result.score);
  e.whiteKing = uint8_t(board.pieceSquare[0]);
  e.blackKing = uint8_t(board.pieceSquare[16]);
  e.pieceCounts = uint8_t(countByte(s));
  e.whitePassed = uint8_t(result.whitePassed);
  e.blackPassed = uint8_t(result.blackPassed);
  return result;
}

}  // namespace tarvelo
