/*
 * Computes the static evaluation from a phase number taken from the node's counts. The phase
 * chooses which pattern terms are added, and the pawn structure comes through a pawn cache. The
 * terms are weighted and combined with material into a score from White's side. In phase 5 a
 * material count corrected toward mating the lone king stands in place of all the terms. A side
 * that cannot win is then held to the draw score, the score is rounded to a multiple of 4 and
 * negated for Black. Three public entry points share one internal function; two work out the phase
 * themselves and one fills the EvalTerms breakdown.
 */
#include "eval/evaluate.h"

#include <algorithm>

#include "board/tables.h"
#include "eval/patterns.h"
#include "eval/pawns.h"

namespace tarvelo {

namespace {

// The phase as recomputeDerived finds it, from the node's counts and the search board.
int currentPhase(const SearchBoard& board, const SearchState& s) {
  return gamePhase(s.phase, board.pieceSquare, s.castleRights, s.pieceCount, s.pawnCount);
}

// The side ahead in material exchanges pieces rather than pawns; and each side is charged for
// the plies it took to win back material it had lost.
int tradingTerm(const SearchBoard& board, const SearchState& s, int material, int pawns) {
  int v = 0;
  // With pawn = 400, White is at least a pawn ahead in material and not more than 200 behind in
  // pawn score.
  if (material > 399 && pawns >= -200) {
    if (s.pieceCount[BLACK] < board.root.pieceCount[BLACK])
      v += 80 * (board.root.pieceCount[BLACK] - s.pieceCount[BLACK]) -
           40 * (board.root.pawnCount[WHITE] - s.pawnCount[WHITE]);
  } else if (material <= -400 && pawns <= 200) {
    if (s.pieceCount[WHITE] < board.root.pieceCount[WHITE])
      v += -80 * (board.root.pieceCount[WHITE] - s.pieceCount[WHITE]) +
           40 * (board.root.pawnCount[BLACK] - s.pawnCount[BLACK]);
  }
  // Each ply of delay costs 32: a black delay of 3 against a white one of 1 gives White +64.
  return v + 32 * (s.blackRestoreDelay - s.whiteRestoreDelay);
}

// True when `Us` cannot win with what it has: no pawn and a lone minor piece, two knights or
// nothing at all.
template <Color Us>
bool cannotWin(const SearchBoard& board, const SearchState& s) {
  if (s.pawnCount[Us] != 0 || s.pieceCount[Us] > 2) return false;
  const int base = colorBase(Us);
  auto on = [&](int role) { return board.pieceSquare[base + role] != CAPTURED; };
  // Indices 6 and 7 are the two knights and 4 and 5 the bishops, in the view's Role numbering.
  if (on(6) && on(7)) return true;
  if (s.pieceCount[Us] == 0) return true;
  return s.pieceCount[Us] == 1 && (on(4) || on(5) || on(6) || on(7));
}

// Integer division truncates toward zero: 10 gives 12, -10 gives -12.
constexpr int fiveQuarters(int x) { return x + x / 4; }

struct PieceCounts {
  int queens[2] = {}, rooks[2] = {}, bishops[2] = {}, knights[2] = {};
  // With two bishops this is the square of the one found later; -1 when there is none.
  int lastBishop[2] = {-1, -1};  // square of one bishop of each side
};

// Men off the board are skipped; kings and pawns fall to default and are not counted.
PieceCounts countPieces(const SearchBoard& board) {
  PieceCounts c;
  for (int i = 0; i < 32; ++i) {
    const int square = board.pieceSquare[i];
    if (square == CAPTURED) continue;
    const int side = colorOfIndex(i);
    switch (board.pieceKind[i]) {
      case QUEEN: ++c.queens[side]; break;
      case ROOK: ++c.rooks[side]; break;
      case BISHOP:
        ++c.bishops[side];
        c.lastBishop[side] = square;
        break;
      case KNIGHT: ++c.knights[side]; break;
      default: break;
    }
  }
  return c;
}

int edgeDistance(int square) {
  const int f = fileOf(square), r = rankOf(square);
  // d4 (file 3, rank 3) gives min(3, 4, 3, 4) = 3; any edge square gives 0.
  return std::min({f, 7 - f, r, 7 - r});
}

// How far the weak king stands from where the strong side mates it: the edge with heavy
// pieces, a corner with two bishops, a corner of the bishop's colour with bishop and knight.
// 0 when the material gives no such target.
template <Color Strong>
int matingDistance(const SearchBoard& board, const PieceCounts& c) {
  constexpr Color Weak = ~Strong;
  const int weakKing = board.pieceSquare[colorBase(Weak)];
  // Indices 0 and 16 are the two kings, with Black's base 16 higher.
  const int kings = distance(board.pieceSquare[0], board.pieceSquare[16]);
  const int heavy = c.queens[Strong] + c.rooks[Strong];
  if (heavy >= 2) return 2 * edgeDistance(weakKing);
  // One rook, kings 3 apart, weak king on e5 (edge distance 3): 3 + 2·3 = 9, subtracted from the
  // strong side's material, so pushing the king to the edge raises the score.
  if (heavy == 1) return kings + 2 * edgeDistance(weakKing);
  if (c.bishops[Strong] >= 2) {
    int corner = 7;
    for (int s : {0, 7, 56, 63}) corner = std::min(corner, distance(weakKing, s));
    return kings + 2 * corner;
  }
  if (c.bishops[Strong] == 1 && c.knights[Strong] >= 1) {
    // Mate is forced only in a corner the bishop covers.
    const int b = c.lastBishop[Strong];
    // a1 (0) has an even file + rank sum, as does h8 (63); h1 (7) and a8 (56) have odd ones.
    const bool dark = (fileOf(b) + rankOf(b)) % 2 == 0;
    const int corner = dark ? std::min(distance(weakKing, 0), distance(weakKing, 63))
                            : std::min(distance(weakKing, 7), distance(weakKing, 56));
    return kings + 2 * corner;
  }
  return 0;
}

}  // namespace

int endgameMaterial(const SearchBoard& board, const SearchState& s) {
  const PieceCounts c = countPieces(board);
  const int pieces = s.pieceCount[WHITE] + s.pieceCount[BLACK];
  const int minors = c.bishops[WHITE] + c.bishops[BLACK] + c.knights[WHITE] + c.knights[BLACK];
  // No pieces, a single minor piece on the board, or exactly two pieces that are one side's two
  // knights give the draw score.
  if (pieces == 0 || (pieces == 1 && minors == 1) || (pieces == 2 && (c.knights[WHITE] == 2 || c.knights[BLACK] == 2)))
    return board.drawScoreForWhite();
  const int m = s.material;
  if (m == 0) return 0;
  // A negative balance means Black is ahead; its mating distance is added, so the score grows more
  // negative as that distance falls.
  return m < 0 ? m + matingDistance<BLACK>(board, c) : m - matingDistance<WHITE>(board, c);
}

namespace {

int evaluate(const SearchBoard& board, PawnTable& pawnCache, Color side, SearchState& s, EvalTerms& t, int phase) {
  t = EvalTerms{};
  // The phase is stored in the node's state as well as in the terms.
  s.phase = phase;
  t.phase = phase;
  t.material = s.material;
  t.pieceSquare = s.pstScore;

  if (phase == 0) t.opening = openingTerm(board);
  if (phase <= 1) t.pieceSquare += earlyQueenTerm(board, s);
  if (phase <= 2) {
    t.development = developmentTerm(board, s);
    t.kingSafety = kingSafetyTerm(board, s);
    t.mobility = mobilityTerm(board);
  }
  if (phase <= 3) {
    t.trapped = trappedTerm(board);
    t.openFiles = openFilesTerm(board, s);
  }
  if (phase >= 1 && phase <= 3) t.rooksAndBishops = rooksAndBishopsTerm(board);
  if (phase == 2 || phase == 3) t.seventhRank = seventhRankTerm(board);

  // Zero unless phase is at most 4; tradingTerm reads t.pawns, so it runs after this step.
  PawnEval pawns{0, 0, 0};
  if (phase <= 4) {
    pawns = evaluatePawns(board, pawnCache, s, side);
    t.pawns = pawns.score;
  }
  t.trading = tradingTerm(board, s, t.material, t.pawns);
  if (phase == 3) {
    const EndgameTerms e = endgameTerms(board, s, side, pawns);
    t.endgame = e.positional;
    // Phase 3 adds the endgame's material and pawn corrections to the terms already found.
    t.material += e.material;
    t.pawns += e.pawns;
  }
  t.positional = t.opening + t.development + t.trapped + t.openFiles + t.kingSafety + t.rooksAndBishops +
                 t.seventhRank + t.trading + t.endgame;

  int sum;
  switch (phase) {
    case 3: sum = fiveQuarters(t.pawns) + t.positional + t.pieceSquare; break;
    // Phase 4 gives sum 40 when the terms add to 40, and combined = material + 5·40/4 = material +
    // 50.
    case 4: sum = t.pawns + t.positional + t.pieceSquare; break;
    case 5:
      t.material = endgameMaterial(board, s);
      sum = 0;
      break;
    // Phases below 3 add mobility and weight pawns and piece-square values by 5/4 before the whole
    // sum is weighted again.
    default: sum = fiveQuarters(t.pawns) + t.positional + fiveQuarters(t.pieceSquare) + t.mobility; break;
  }
  t.combined = t.material + (5 * sum) / 4;
  int score = clampEval(t.combined);

  const int draw = board.drawScoreForWhite();
  if (cannotWin<WHITE>(board, s)) score = std::min(score, draw);
  if (cannotWin<BLACK>(board, s)) score = std::max(score, draw);
  // % truncates toward zero, so 10 becomes 8 and -10 becomes -8.
  score -= score % 4;
  t.whiteScore = score;
  // The score was kept from White's side until here.
  return side == WHITE ? score : -score;
}

}  // namespace

int evaluate(const SearchBoard& board, PawnTable& pawnCache, Color side, SearchState& s) {
  EvalTerms terms;
  // The breakdown is filled into a local and dropped.
  return evaluate(board, pawnCache, side, s, terms, currentPhase(board, s));
}

int evaluate(const SearchBoard& board, PawnTable& pawnCache, Color side, SearchState& s, EvalTerms& terms) {
  return evaluate(board, pawnCache, side, s, terms, currentPhase(board, s));
}

// The phase is taken as given, not worked out from the node's counts.
int evaluateInPhase(const SearchBoard& board, PawnTable& pawnCache, Color side, SearchState& s, int phase) {
  EvalTerms terms;
  return evaluate(board, pawnCache, side, s, terms, phase);
}

}  // namespace tarvelo
