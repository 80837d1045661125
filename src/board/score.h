// Scores: pawn = 400, from the side to move's point of view. They travel in signed 16-bit
// fields (list words, hash entries), so every value here fits in 16 bits.
#pragma once

#include <algorithm>

namespace tarvelo {

// The open bounds of the search window, and "none yet" for a remembered score.
constexpr int INFINITE_SCORE = 32767;
// The root's score before the first result of a search.
constexpr int NO_SCORE = 32761;
// What a node returns when its entry move proves illegal; its caller sees -ILLEGAL_SCORE.
constexpr int ILLEGAL_SCORE = 32760;
// What the search returns for a move taken from the opening book.
constexpr int BOOK_MOVE_SCORE = 1;

// A side checkmated in a node of ply p scores p - MATE_SCORE.
constexpr int MATE_SCORE = 32700;
// Scores beyond +-MATE_THRESHOLD are mate distances (tablebase mates included).
constexpr int MATE_THRESHOLD = 32000;
constexpr int mateIn(int plies) { return MATE_SCORE - plies; }
constexpr int matedIn(int plies) { return plies - MATE_SCORE; }
// Whole moves to mate of a mate score of either sign, half a move rounded up.
constexpr int movesToMate(int score) { return (MATE_SCORE - (score < 0 ? -score : score) + 1) / 2; }

// Static scores stay within this bound, below every mate score and inside the 16-bit fields,
// however much material promotions pile up: nine queens a side would otherwise pass both.
constexpr int EVAL_LIMIT = 31996;
constexpr int clampEval(int score) { return std::clamp(score, -EVAL_LIMIT, EVAL_LIMIT); }

// A configured draw score is held within +-DRAW_SCORE_LIMIT, so it never reads as a mate.
constexpr int DRAW_SCORE_LIMIT = 31999;

// A ponder score this far from zero or closer is a plain score that can centre the next
// search's window; beyond it lie the mates and the special values.
constexpr int PONDER_SCORE_LIMIT = MATE_THRESHOLD - 1;

}  // namespace tarvelo
