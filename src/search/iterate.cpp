#include "search/iterate.h"

#include <algorithm>
#include <cstdlib>

#include "board/search_board.h"
#include "book/book_probe.h"
#include "search/pv.h"
#include "search/root_list.h"
#include "search/search_control.h"
#include "search/time.h"
#include "search/tree.h"

namespace tarvelo {

namespace {

constexpr int EASY_MOVE_MARGIN = 2000;
constexpr int SINGLE_MOVE_ITERATIONS = 3;

// Everything one root search works with, shared by its steps.
struct RootSearch {
  Engine& engine;
  SearchControl& control;
  SearchContext& ctx;
  Color side;
  ScoredMove* rootList;
  Position& position;
  const SearchLimits& limits;
  int total;  // entries of the root list, unusable ones included
  IterationStats stats;
};

int secondsSinceStart(const SearchControl& control) {
  return int((control.elapsedMs() - control.searchStartTime()) / 1000);
}

// The expected line becomes the table's hint for the moves along it.
void seedLine(Engine& engine, Color side, const Position& position, const ScoredMove* rootList) {
  const PvLine line = engine.control.expectedLine();
  engine.table.seedPrincipalVariation(side, position, rootList, line.data());
}

// A thinking line of the main search, when one is shown; `nodeBase` is left out of the count.
void postThinking(const Engine& engine, int score, uint32_t nodeBase, int seconds, int depth) {
  if (!engine.control.thinkingPosted()) return;
  ThinkingFigures figures;
  figures.score = score;
  figures.nodes = engine.searchedNodes() - nodeBase;
  figures.seconds = seconds;
  figures.depth = depth;
  figures.selectiveDepth = engine.threads.main().deepestPly;
  figures.hashFull = engine.table.hashFullPermill();
  engine.control.thinkingLine(figures);
}

// The best move found so far improved: make it the published line and the table's hint.
void recordRootResult(RootSearch& rs) {
  rs.control.publishLine(rootLine(rs.ctx.pv));
  seedLine(rs.engine, rs.side, rs.position, rs.rootList);
}

// Scores every usable root move with a quiescence search and sorts the list. Returns whether
// one move stands out by EASY_MOVE_MARGIN; `aborted` tells whether a stop cut the pass short.
int quickScoreRootMoves(RootSearch& rs, bool& aborted) {
  ScoredMove* rootList = rs.rootList;
  resetRootScores(rootList);
  rs.position.ply = 0;
  rs.ctx.extensionPlyLimit = 0;
  rs.ctx.tablebasePlyLimit = 0;
  rs.control.setIterationDepth(0);
  aborted = false;
  try {
    for (ScoredMove* w = rootList; *w; ++w) {
      if (!isUsable(*w)) continue;
      rs.control.setRootMove(moveOf(*w));
      setScore(*w, -searchRootMove(rs.ctx, rs.side, *w, 0, 0, -INFINITE_SCORE, INFINITE_SCORE, rs.position));
    }
  } catch (const SearchAborted&) {
    aborted = true;
  }
  sortRootMoves(rootList);
  const ScoredMove best = firstUsableMove(rootList);
  if (!best) return 0;
  bool first = true;
  for (const ScoredMove* w = rootList; *w; ++w) {
    if (!isUsable(*w)) continue;
    if (first && *w == best) {
      first = false;
      continue;
    }
    if (scoreOf(*w) >= scoreOf(best) - EASY_MOVE_MARGIN) return 0;
  }
  return 1;
}

// Stops the helpers however the main search ends.
struct HelperStop {
  SearchThreads& threads;
  ~HelperStop() { threads.stopHelpers(); }
};

// Start of a fresh search: history aged, killers and counter-moves forgotten.
void startOrdering(OrderingTables& ordering) {
  ordering.ageHistory();
  ordering.clearCounterMoves();
  ordering.clearKillers();
}

// Step 1. The book knows the game's own position only (a ponder search brings its own list);
// analysis never asks it. True when its move was put first and is the search's answer.
bool playFromBook(Engine& engine, Game& game, ScoredMove* rootList, int total, const SearchLimits& limits) {
  if (!limits.consultBook || rootList != game.rootMoves || engine.bookDisabled ||
      !bookMoveToFront(game, engine.play.book, rootList, std::rand, engine.bookDirectory))
    return false;
  SearchControl& control = engine.control;
  SearchContext& ctx = engine.threads.main();
  control.setRootMove(moveOf(rootList[0]));
  control.publishSingleMove(rootList[0]);
  ctx.nodes.store(1, std::memory_order_relaxed);
  postThinking(engine, 0, 1, 1, 2);
  control.setRootMove(moveOf(rootList[0]), total - 1);
  ctx.tablebasePlyLimit = 0;
  control.setIterationDepth(0);
  return true;
}

// One iteration, step 5c: the first root move with the aspiration window around the previous
// score, widened on the side it fails; the others with null windows, and those that beat the best
// again with the window above it. Returns false when a stop came before the first move had a
// score: the previous iteration's result stands. `best` is the iteration's best score.
bool searchIteration(RootSearch& rs, int d, int firstIndex, int previousScore, int& best) {
  SearchContext& ctx = rs.ctx;
  ScoredMove* rootList = rs.rootList;
  const bool noPrevious = previousScore == -INFINITE_SCORE;
  const int alpha = noPrevious ? -INFINITE_SCORE : previousScore - ASPIRATION_WINDOW;
  const int beta = noPrevious ? INFINITE_SCORE : previousScore + ASPIRATION_WINDOW;
  bool rootMoveCompleted = false;
  try {
    ScoredMove& first = rootList[firstIndex];
    const int64_t firstStart = rs.control.elapsedMs();
    int score = -searchRootMove(ctx, rs.side, first, SF_PV, d - 1, -beta, -alpha, rs.position);
    rs.stats.firstMoveSeconds = int((rs.control.elapsedMs() - firstStart) / 1000);
    if (score <= alpha || score >= beta) {
      seedLine(rs.engine, rs.side, rs.position, rootList);
      if (score <= alpha)
        score = -searchRootMove(ctx, rs.side, first, SF_PV, d - 1, -alpha, INFINITE_SCORE, rs.position);
      else
        score = -searchRootMove(ctx, rs.side, first, SF_PV, d - 1, -INFINITE_SCORE, -beta, rs.position);
    }
    best = score;
    rs.control.bestScore.store(score, std::memory_order_relaxed);
    setScore(first, score);
    recordRootResult(rs);
    postThinking(rs.engine, best, 0, secondsSinceStart(rs.control), d);
    rootMoveCompleted = true;
    bool stop = rs.engine.time.shouldStop(best - previousScore, d, rs.stats);

    for (int i = firstIndex + 1; !stop && rootList[i] && !rs.control.stopRequested(); ++i) {
      ScoredMove& w = rootList[i];
      if (!isUsable(w)) continue;
      rs.control.setRootMove(moveOf(w), rs.total - i - 1);
      score = -searchRootMove(ctx, rs.side, w, 0, d - 1, -best - 1, -best, rs.position);
      if (score > best) {
        // Provisional: it beat the best on the zero window.
        rs.control.bestScore.store(score, std::memory_order_relaxed);
        setScore(w, score);
        recordRootResult(rs);
        ++rs.stats.changesThisIteration;
        ++rs.stats.changesThisSearch;
        postThinking(rs.engine, score, 0, secondsSinceStart(rs.control), d);

        const int bound = isMateScore(best) ? INFINITE_SCORE : best + ASPIRATION_WINDOW;
        score = -searchRootMove(ctx, rs.side, w, SF_PV, d - 1, -bound, -best, rs.position);
        if (score >= bound) {
          seedLine(rs.engine, rs.side, rs.position, rootList);
          score = -searchRootMove(ctx, rs.side, w, SF_PV, d - 1, -INFINITE_SCORE, -bound, rs.position);
        }
        // A challenger that only ties still replaces the old best.
        if (!isMateScore(score) && score == best) score = best + 1;
        best = score;
        rs.control.bestScore.store(best, std::memory_order_relaxed);
        recordRootResult(rs);
        setScore(w, best);
        postThinking(rs.engine, best, 0, secondsSinceStart(rs.control), d);
      }
      stop = rs.engine.time.shouldStop(best - previousScore, d, rs.stats);
    }
    if (!stop) rs.stats.iterationComplete = 1;
  } catch (const SearchAborted&) {
  }
  return rootMoveCompleted;
}

// One iteration when several best lines are asked for, step 5c: the first `count` usable moves
// get exact scores with full windows, and every later move that beats the worst of the best
// `count` on a null window is searched again for its exact score and takes that place. The lines
// are shown best first once the iteration is complete; a stopped iteration leaves the previous
// one's order and lines standing.
bool searchIterationMultiPv(RootSearch& rs, int d, int firstIndex, int count, int& best) {
  SearchContext& ctx = rs.ctx;
  ScoredMove* rootList = rs.rootList;
  struct Ranked {
    int score;
    PvLine line;
  };
  std::vector<Ranked> top;
  try {
    for (int i = firstIndex; rootList[i]; ++i) {
      ScoredMove& w = rootList[i];
      if (!isUsable(w)) continue;
      rs.control.setRootMove(moveOf(w), rs.total - i - 1);
      int score;
      if (int(top.size()) < count) {
        score = -searchRootMove(ctx, rs.side, w, SF_PV, d - 1, -INFINITE_SCORE, INFINITE_SCORE, rs.position);
      } else {
        const int worst = top.back().score;
        score = -searchRootMove(ctx, rs.side, w, 0, d - 1, -worst - 1, -worst, rs.position);
        if (score > worst)
          score = -searchRootMove(ctx, rs.side, w, SF_PV, d - 1, -INFINITE_SCORE, -worst, rs.position);
        if (score > worst) top.pop_back();
      }
      setScore(w, score);
      if (int(top.size()) < count) {
        const Ranked ranked{score, rootLine(ctx.pv)};
        top.insert(std::upper_bound(top.begin(), top.end(), ranked,
                                    [](const Ranked& a, const Ranked& b) { return a.score > b.score; }),
                   ranked);
      }
    }
  } catch (const SearchAborted&) {
    return false;
  }
  best = top.front().score;
  rs.control.bestScore.store(best, std::memory_order_relaxed);
  rs.control.publishLine(top.front().line);
  seedLine(rs.engine, rs.side, rs.position, rootList);
  if (rs.control.thinkingPosted()) {
    ThinkingFigures figures;
    figures.nodes = rs.engine.searchedNodes();
    figures.seconds = secondsSinceStart(rs.control);
    figures.depth = d;
    figures.selectiveDepth = ctx.deepestPly;
    figures.hashFull = rs.engine.table.hashFullPermill();
    for (size_t k = 0; k < top.size(); ++k) {
      figures.score = top[k].score;
      figures.multiPv = int(k) + 1;
      figures.line = top[k].line;
      rs.control.thinkingLine(figures);
    }
  }
  rs.stats.iterationComplete = 1;
  return true;
}

// Step 3. The root of every thread: the main context's board, limits and ordering, the table's
// new generation, and the helpers started on the same root.
void prepareRoot(RootSearch& rs, bool fresh) {
  rs.ctx.startSearch(rs.position, rs.side);
  rs.ctx.nodeLimit = rs.limits.nodes;
  rs.ctx.clockPollMask = rs.limits.millisecondClock ? FINE_CLOCK_POLL_MASK : ~0u;
  rs.engine.time.start(rs.limits.softMs, rs.limits.hardMs, rs.limits.startMs);
  rs.engine.table.nextGeneration();
  if (fresh) startOrdering(rs.ctx.ordering);
  rs.control.saveExpectedLine();
  rs.engine.threads.startHelpers(rs.side, rs.rootList, rs.position, fresh);
}

// Step 4. One legal move needs no deep search; otherwise a quick pass orders the list and tells
// whether one move stands out (never in an analysis). Returns the deepest iteration worth running,
// or 0 when a stop came during the pass.
int orderRootMoves(RootSearch& rs, bool fresh) {
  if (singleLegalMove(rs.rootList)) return SINGLE_MOVE_ITERATIONS;
  bool aborted = false;
  const int easyMove = quickScoreRootMoves(rs, aborted);
  rs.stats.easyMove = rs.limits.analysis ? 0 : easyMove;
  if (!aborted && !fresh) {
    // A ponder search taken up again starts from the move it had found.
    const PvLine line = rs.control.expectedLine();
    if (line[0]) moveToFront(rs.rootList, line[0]);
  }
  rs.control.restoreExpectedLine();
  return aborted ? 0 : MAX_ITERATION_DEPTH;
}

// Step 5b. The status figures and the context's limits for the iteration of depth `d` starting
// at root move `firstIndex`.
void startIteration(RootSearch& rs, int d, int firstIndex) {
  rs.ctx.tablebasePlyLimit = d;
  rs.control.setIterationDepth(d);
  rs.position.ply = 0;
  rs.ctx.extensionPlyLimit = std::min(2 * d - 1, MAX_ITERATION_DEPTH);
  rs.control.setRootMove(moveOf(rs.rootList[firstIndex]), rs.total - firstIndex - 1);
}

}  // namespace

IterationResult iterate(Engine& engine, Game& game, Color side, ScoredMove* rootList, const IterationStart& start,
                        const SearchLimits& limits, Position& position) {
  SearchControl& control = engine.control;
  SearchContext& ctx = engine.threads.main();
  // Step 1. Counters, status and, for a fresh search, the lines start again.
  engine.threads.resetNodes();
  ctx.deepestPly = 0;
  control.bestScore.store(NO_SCORE, std::memory_order_relaxed);
  const int total = countMoves(rootList);
  control.startStatus(control.elapsedMs(), total);
  if (start.fresh) {
    control.setExpectedLine(PvLine{});
    clearChains(ctx.pv);
  }
  computeKeys(position);

  // Step 2. The book.
  if (playFromBook(engine, game, rootList, total, limits)) return {BOOK_MOVE_SCORE, 0};

  RootSearch rs{engine, control, ctx, side, rootList, position, limits, total, {}};
  prepareRoot(rs, start.fresh);
  const HelperStop helperStop{engine.threads};
  const int maxIterationDepth = orderRootMoves(rs, start.fresh);
  // Stopped before any iteration: the quick scores ordered the list, that is all there is.
  if (maxIterationDepth == 0) return {control.bestScore.load(std::memory_order_relaxed), start.depth - 1};
  // With several lines asked for, every line is numbered, even when there are fewer moves.
  const int lines = std::max(1, std::min(limits.multiPv, usableMoves(rootList)));

  // Step 5. The iterations.
  int d = start.depth, previousScore = start.previousScore;
  for (;;) {
    // Step 5a. The expected line as the table's hint; go on unless stopped, deep enough or mated.
    if (!(start.fresh && d == start.depth)) seedLine(engine, side, position, rootList);
    if (control.stopRequested() || d >= maxIterationDepth ||
        isMateScore(control.bestScore.load(std::memory_order_relaxed)))
      break;

    rs.stats.changesThisIteration = 0;
    rs.stats.iterationComplete = 0;
    resetRootScores(rootList);
    int firstIndex = 0;
    while (rootList[firstIndex] && !isUsable(rootList[firstIndex])) ++firstIndex;
    if (!rootList[firstIndex]) break;
    startIteration(rs, d, firstIndex);

    // Step 5c. The root moves.
    int best = -INFINITE_SCORE;
    const bool completed = limits.multiPv > 1 ? searchIterationMultiPv(rs, d, firstIndex, lines, best)
                                              : searchIteration(rs, d, firstIndex, previousScore, best);
    if (!completed) break;

    // Step 5d. Best first, then the stop rules and the depth limit.
    sortRootMoves(rootList);
    if (engine.time.shouldStop(best - previousScore, d, rs.stats)) control.requestStop();
    if (d >= limits.maxDepth) control.requestStop();
    previousScore = best;
    ++d;
  }
  return {control.bestScore.load(std::memory_order_relaxed), d - 1};
}

void searchAsHelper(SearchContext& ctx, Color side, std::vector<ScoredMove> rootList, Position position,
                    int depthOffset, bool fresh) {
  ctx.deepestPly = 0;
  ctx.startSearch(position, side);
  if (fresh) startOrdering(ctx.ordering);
  ScoredMove* list = rootList.data();
  try {
    for (int d = depthOffset + 1; d < MAX_ITERATION_DEPTH; ++d) {
      ctx.tablebasePlyLimit = d;
      ctx.extensionPlyLimit = std::min(2 * d - 1, MAX_ITERATION_DEPTH);
      position.ply = 0;
      resetRootScores(list);
      int best = -INFINITE_SCORE;
      for (ScoredMove* w = list; *w; ++w) {
        if (!isUsable(*w)) continue;
        int score;
        if (best == -INFINITE_SCORE) {
          score = -searchRootMove(ctx, side, *w, SF_PV, d - 1, -INFINITE_SCORE, INFINITE_SCORE, position);
        } else {
          score = -searchRootMove(ctx, side, *w, 0, d - 1, -best - 1, -best, position);
          if (score > best) score = -searchRootMove(ctx, side, *w, SF_PV, d - 1, -INFINITE_SCORE, -best, position);
        }
        setScore(*w, score);
        best = std::max(best, score);
      }
      sortRootMoves(list);
    }
  } catch (const SearchAborted&) {
  }
}

}  // namespace tarvelo
