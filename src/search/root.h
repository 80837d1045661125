// The top of the search: choosing a move, thinking on the opponent's time, and the
// iterative-deepening loop over the root move list.
#pragma once

#include <cstdint>
#include <vector>

#include "board/game.h"
#include "board/score.h"
#include "search/context.h"
#include "search/limits.h"
#include "search/search_engine.h"

namespace tarvelo {

constexpr int ASPIRATION_WINDOW = 200;
constexpr int MAX_ITERATION_DEPTH = 40;

// Chooses a move for the side to move within `limits`: the move in the low 16 bits, its score
// in the high 16 bits (1 for a book move); all bits set when the game is over.
ScoredMove think(Engine& engine, Game& game, SearchLimits limits);

// Searches the position after the expected reply until stopped (or to the depth limit of
// `limits`, whose other limits do not count); returns the best answer found (0 when nothing
// could be pondered).
Move ponder(Engine& engine, Game& game, const SearchLimits& limits);

// A helper thread's search of the root the main search set up (`rootList`, 0-terminated):
// iterations from depth 1 + `depthOffset` over every usable move with a full window for the first
// and null windows for the rest, until its context's stop signal. Its results reach the main
// search through the transposition table only.
void searchAsHelper(SearchContext& ctx, Color side, std::vector<ScoredMove> rootList, Position position,
                    int depthOffset, bool fresh);

// Root list operations.
void sortRootMoves(ScoredMove* list);
void resetRootScores(ScoredMove* list);
bool isMateScore(int score);
bool singleLegalMove(ScoredMove* list);
int countMoves(const ScoredMove* list);
// The first usable entry (bit 15 clear), or 0 when there is none.
ScoredMove firstUsableMove(const ScoredMove* list);

// A search of the game's position within `limits`, never from the book.
struct FixedDepthResult {
  Move move = 0;
  int score = 0;
  uint32_t nodes = 0;
  int depth = 0;  // last completed iteration
  std::vector<Move> line;
};
FixedDepthResult searchPosition(Engine& engine, Game& game, SearchLimits limits);
// The same to a fixed depth, without a time limit.
FixedDepthResult searchFixedDepth(Engine& engine, Game& game, int depth);

// Empties the transposition table (with its generation) and every thread's pawn table.
void clearHashTables(Engine& engine);

// Forgets everything earlier searches left behind: transposition and pawn tables with the
// generation, history, killers, counter-moves, the expected and logged lines and the ponder
// record. Two searches after a reset behave identically.
void resetSearchState(Engine& engine);

}  // namespace tarvelo
