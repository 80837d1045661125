// The pattern terms of the evaluation, each from White's point of view (White's pattern minus
// Black's mirrored one), read from the search board.
#pragma once

#include "board/search_board.h"
#include "eval/pawns.h"

namespace tarvelo {

// Phase 0: minor pieces left at home behind blocked centre pawns or occupied squares.
int openingTerm(const SearchBoard& board);
// Phases 0-1: a queen out early while the minor pieces are at home (part of the piece-square term).
int earlyQueenTerm(const SearchBoard& board, const SearchState& s);
// Phases 0-2: castling state, rooks shut in by king, bishop or knight, bishops blocking centre
// pawns, fianchetto, outposts of knights.
int developmentTerm(const SearchBoard& board, const SearchState& s);
// Phases 0-3: bishops and knights that are trapped, and trapped rooks.
int trappedTerm(const SearchBoard& board);
// Phases 0-3: rooks and queens on files without pawns when few files are closed.
int openFilesTerm(const SearchBoard& board, const SearchState& s);
// Phases 0-2: open files, the king's rank, the far queen and the pawn shelter around each king.
int kingSafetyTerm(const SearchBoard& board, const SearchState& s);
// Phases 1-3: connected rooks and the bishop pair.
int rooksAndBishopsTerm(const SearchBoard& board);
// Phases 2-3: rooks and queens on the seventh and eighth ranks, rooks trapped behind pawns.
int seventhRankTerm(const SearchBoard& board);
// Phases 0-2: 10 per free or capturing step of queens, rooks, bishops and knights.
int mobilityTerm(const SearchBoard& board);

// Phase 3 rules; each part goes to a different term of the combination.
struct EndgameTerms {
  int positional = 0;  // lone pawn, bishop and rook pawn, one piece each, knight before a passer
  int material = 0;    // rooks behind passers
  int pawns = 0;       // a passer outrunning a lone knight
};
EndgameTerms endgameTerms(const SearchBoard& board, const SearchState& s, Color side, const PawnEval& pawns);

}  // namespace tarvelo
