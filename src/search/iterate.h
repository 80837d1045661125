// Iterative deepening at the root: the book, the quick first pass that orders the root list, then
// iterations of growing depth until the time, the depth limit, a mate or a stop ends them; and the
// helper threads' own deepening beside it.
#pragma once

#include <vector>

#include "board/game.h"
#include "board/position.h"
#include "search/context.h"
#include "search/limits.h"
#include "search/search_engine.h"

namespace tarvelo {

constexpr int ASPIRATION_WINDOW = 200;
constexpr int MAX_ITERATION_DEPTH = 40;

// Where the iterations start: a fresh search at depth 1 without a score, or a ponder search
// taken up again at its depth and score.
struct IterationStart {
  int depth = 1;
  int previousScore = -INFINITE_SCORE;
  bool fresh = true;
};

struct IterationResult {
  int score;
  int completedDepth;  // the last iteration completed (0 for a book move)
};

// Searches `position` with `side` to move over `rootList` (the game's own list, or a ponder
// search's) within `limits`, reordering the list best first.
IterationResult iterate(Engine& engine, Game& game, Color side, ScoredMove* rootList, const IterationStart& start,
                        const SearchLimits& limits, Position& position);

// A helper thread's search of the root the main search set up (`rootList`, 0-terminated):
// iterations from depth 1 + `depthOffset` over every usable move with a full window for the first
// and null windows for the rest, until its context's stop signal. Its results reach the main
// search through the transposition table only.
void searchAsHelper(SearchContext& ctx, Color side, std::vector<ScoredMove> rootList, Position position,
                    int depthOffset, bool fresh);

}  // namespace tarvelo
