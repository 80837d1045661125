// Static evaluation of a search node: material, piece-square sum, chess patterns by game phase,
// king safety, pawn structure, mobility and endgame rules, in engine units (pawn = 400).
#pragma once

#include "board/score.h"
#include "board/search_board.h"
#include "hash/pawn_table.h"

namespace tarvelo {

// The main terms of one evaluation, from White's point of view, for explaining a score.
// positional is the sum of the pattern terms listed after it.
struct EvalTerms {
  int phase = 0;
  int material = 0;     // M, or endgameMaterial in phase 5
  int pieceSquare = 0;  // T: pstScore with the early-queen term
  int pawns = 0;        // K: pawn structure, with the passer-against-knight rule
  int mobility = 0;     // Mob
  int positional = 0;   // P
  int opening = 0, development = 0, trapped = 0, openFiles = 0, kingSafety = 0, rooksAndBishops = 0, seventhRank = 0,
      trading = 0, endgame = 0;
  int combined = 0;    // M + 5/4 of the phase's weighted sum, before the draw clamps
  int whiteScore = 0;  // after the clamps and rounding
};

// The value of the position on the search board for `side` to move: a multiple of 4 within
// +-EVAL_LIMIT, positive when the side to move stands better. Writes the recomputed phase into `state`.
int evaluate(const SearchBoard& board, PawnTable& pawnCache, Color side, SearchState& state);
// The same, filling `terms` as well.
int evaluate(const SearchBoard& board, PawnTable& pawnCache, Color side, SearchState& state, EvalTerms& terms);
// The same for a caller that has computed the node's phase already.
int evaluateInPhase(const SearchBoard& board, PawnTable& pawnCache, Color side, SearchState& state, int phase);

// Material term of phase 5 (no pawns, few pieces), from White's point of view: drives the
// stronger king towards the edge (or the right corner), and scores drawn material as a draw.
int endgameMaterial(const SearchBoard& board, const SearchState& state);

}  // namespace tarvelo
