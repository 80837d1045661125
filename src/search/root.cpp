#include "search/root.h"

#include <algorithm>
#include <cstdlib>

#include "board/movegen.h"
#include "board/repetition.h"
#include "board/search_board.h"
#include "book/book_probe.h"
#include "search/pv.h"
#include "search/search_control.h"
#include "search/search_engine.h"
#include "search/time.h"
#include "search/tree.h"

namespace tarvelo {

namespace {

constexpr int EASY_MOVE_MARGIN = 2000;
constexpr int SINGLE_MOVE_ITERATIONS = 3;

int secondsSinceStart() { return int((elapsedMs() - searchStartTime.load(std::memory_order_relaxed)) / 1000); }

void setScore(ScoredMove& w, int score) { w = withScore(w, score); }

int findUsable(const ScoredMove* list, Move move) {
  for (int i = 0; list[i]; ++i)
    if (isUsable(list[i]) && moveOf(list[i]) == moveOf(move)) return i;
  return -1;
}

void moveToFront(ScoredMove* list, Move move) {
  const int i = findUsable(list, move);
  if (i > 0) std::swap(list[0], list[i]);
}

void seedLine(TranspositionTable& table, Color side, const Position& position, const ScoredMove* rootList) {
  const PvLine line = expectedLineCopy();
  table.seedPrincipalVariation(side, position, rootList, line.data());
}

// A thinking line of the main search, when one is shown; `nodeBase` is left out of the count.
void postThinking(const Engine& engine, int score, uint32_t nodeBase, int seconds, int depth) {
  if (!thinkingPosted()) return;
  thinkingLine({score, engine.searchedNodes() - nodeBase, seconds, depth, engine.threads.main().deepestPly,
                engine.table.hashFullPermill()});
}

// The best move found so far improved: make it the published line and the table's hint.
void recordRootResult(const SearchContext& ctx, Color side, const Position& position, const ScoredMove* rootList) {
  publishPv(ctx.pv);
  seedLine(ctx.table, side, position, rootList);
}

// Scores every usable root move with a quiescence search and sorts the list. Returns whether
// one move stands out by EASY_MOVE_MARGIN; `aborted` tells whether a stop cut the pass short.
int quickScoreRootMoves(SearchContext& ctx, Color side, ScoredMove* rootList, Position& position, bool& aborted) {
  resetRootScores(rootList);
  position.ply = 0;
  ctx.extensionPlyLimit = 0;
  ctx.tablebasePlyLimit = 0;
  iterationDepth.store(0, std::memory_order_relaxed);
  aborted = false;
  try {
    for (ScoredMove* w = rootList; *w; ++w) {
      if (!isUsable(*w)) continue;
      currentRootMove.store(moveOf(*w), std::memory_order_relaxed);
      setScore(*w, -searchRootMove(ctx, side, *w, 0, 0, -INFINITE_SCORE, INFINITE_SCORE, position));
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

// Ponder record after every search: what to expect next, and the expected line moved on to the
// planned reply.
void finishPonderRecord(PonderRecord& ponder, int completedDepth) {
  ponder.answer = 0;
  ponder.expectedReply = 0;
  ponder.tenths = 0;
  ponder.score = -INFINITE_SCORE;
  ponder.depth = completedDepth - 1;
  const PvLine line = expectedLineCopy();
  if (line[0] && line[1]) {
    ponder.expectedReply = line[1];
    if (line[2]) ponder.answer = line[2];
  }
  shiftExpectedLine(2);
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

}  // namespace

void sortRootMoves(ScoredMove* list) {
  // Stable: equal scores keep their order.
  std::stable_sort(list, list + countMoves(list), [](ScoredMove a, ScoredMove b) { return scoreOf(a) > scoreOf(b); });
}

void resetRootScores(ScoredMove* list) {
  for (ScoredMove* w = list; *w; ++w) setScore(*w, -INFINITE_SCORE);
}

bool isMateScore(int score) { return std::abs(score) > MATE_THRESHOLD && score >= -MATE_SCORE && score <= MATE_SCORE; }

bool singleLegalMove(ScoredMove* list) {
  int usable = 0, index = 0;
  for (int i = 0; list[i]; ++i)
    if (isUsable(list[i])) {
      ++usable;
      index = i;
    }
  if (usable != 1) return false;
  std::swap(list[0], list[index]);
  return true;
}

int countMoves(const ScoredMove* list) {
  int n = 0;
  while (list[n]) ++n;
  return n;
}

ScoredMove firstUsableMove(const ScoredMove* list) {
  for (; *list; ++list)
    if (isUsable(*list)) return *list;
  return 0;
}

namespace {

// Everything one root search works with, shared by its steps.
struct RootSearch {
  Engine& engine;
  SearchContext& ctx;
  Color side;
  ScoredMove* rootList;
  Position& position;
  int total;  // entries of the root list, unusable ones included
  int window;
  IterationStats stats;
};

// Step 1. The book knows the game's own position only (a ponder search brings its own list);
// analysis never asks it. True when its move was put first and is the search's answer.
bool playFromBook(Engine& engine, Game& game, ScoredMove* rootList, int total, const SearchLimits& limits) {
  if (!limits.consultBook || rootList != game.rootMoves || engine.bookDisabled ||
      !bookMoveToFront(game, engine.play.book, rootList, std::rand, engine.bookDirectory))
    return false;
  SearchContext& ctx = engine.threads.main();
  currentRootMove.store(moveOf(rootList[0]), std::memory_order_relaxed);
  publishSingleMove(rootList[0]);
  ctx.nodes.store(1, std::memory_order_relaxed);
  postThinking(engine, 0, 1, 1, 2);
  rootMovesLeft.store(total - 1, std::memory_order_relaxed);
  ctx.tablebasePlyLimit = 0;
  iterationDepth.store(0, std::memory_order_relaxed);
  return true;
}

// The first root move with the aspiration window around the previous score, widened on the side
// it fails; the others with null windows, and those that beat the best again with the window
// above it. Returns false when a stop came before the first move had a score: the previous
// iteration's result stands. `best` is the iteration's best score.
bool searchIteration(RootSearch& rs, int d, int firstIndex, int previousScore, int& best) {
  SearchContext& ctx = rs.ctx;
  ScoredMove* rootList = rs.rootList;
  const bool noPrevious = previousScore == -INFINITE_SCORE;
  const int alpha = noPrevious ? -INFINITE_SCORE : previousScore - rs.window;
  const int beta = noPrevious ? INFINITE_SCORE : previousScore + rs.window;
  bool rootMoveCompleted = false;
  try {
    ScoredMove& first = rootList[firstIndex];
    const int64_t firstStart = elapsedMs();
    int score = -searchRootMove(ctx, rs.side, first, SF_PV, d - 1, -beta, -alpha, rs.position);
    rs.stats.firstMoveSeconds = int((elapsedMs() - firstStart) / 1000);
    if (score <= alpha || score >= beta) {
      seedLine(rs.engine.table, rs.side, rs.position, rootList);
      if (score <= alpha)
        score = -searchRootMove(ctx, rs.side, first, SF_PV, d - 1, -alpha, INFINITE_SCORE, rs.position);
      else
        score = -searchRootMove(ctx, rs.side, first, SF_PV, d - 1, -INFINITE_SCORE, -beta, rs.position);
    }
    best = score;
    bestScore.store(score, std::memory_order_relaxed);
    setScore(first, score);
    recordRootResult(ctx, rs.side, rs.position, rootList);
    postThinking(rs.engine, best, 0, secondsSinceStart(), d);
    rootMoveCompleted = true;
    bool stop = shouldStop(best - previousScore, d, rs.stats);

    for (int i = firstIndex + 1; !stop && rootList[i] && !abortSearch.load(std::memory_order_relaxed); ++i) {
      ScoredMove& w = rootList[i];
      if (!isUsable(w)) continue;
      currentRootMove.store(moveOf(w), std::memory_order_relaxed);
      rootMovesLeft.store(rs.total - i - 1, std::memory_order_relaxed);
      score = -searchRootMove(ctx, rs.side, w, 0, d - 1, -best - 1, -best, rs.position);
      if (score > best) {
        // Provisional: it beat the best on the zero window.
        bestScore.store(score, std::memory_order_relaxed);
        setScore(w, score);
        recordRootResult(ctx, rs.side, rs.position, rootList);
        ++rs.stats.changesThisIteration;
        ++rs.stats.changesThisSearch;
        postThinking(rs.engine, score, 0, secondsSinceStart(), d);

        const int bound = isMateScore(best) ? INFINITE_SCORE : best + rs.window;
        score = -searchRootMove(ctx, rs.side, w, SF_PV, d - 1, -bound, -best, rs.position);
        if (score >= bound) {
          seedLine(rs.engine.table, rs.side, rs.position, rootList);
          score = -searchRootMove(ctx, rs.side, w, SF_PV, d - 1, -INFINITE_SCORE, -bound, rs.position);
        }
        // A challenger that only ties still replaces the old best.
        if (!isMateScore(score) && score == best) score = best + 1;
        best = score;
        bestScore.store(best, std::memory_order_relaxed);
        recordRootResult(ctx, rs.side, rs.position, rootList);
        setScore(w, best);
        postThinking(rs.engine, best, 0, secondsSinceStart(), d);
      }
      stop = shouldStop(best - previousScore, d, rs.stats);
    }
    if (!stop) rs.stats.iterationComplete = 1;
  } catch (const SearchAborted&) {
  }
  return rootMoveCompleted;
}

// The iteration when several best lines are asked for: the first `count` usable moves get exact
// scores with full windows, and every later move that beats the worst of the best `count` on a
// null window is searched again for its exact score and takes that place. The lines are shown
// best first once the iteration is complete; a stopped iteration leaves the previous one's
// order and lines standing.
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
      currentRootMove.store(moveOf(w), std::memory_order_relaxed);
      rootMovesLeft.store(rs.total - i - 1, std::memory_order_relaxed);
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
  bestScore.store(best, std::memory_order_relaxed);
  publishLine(top.front().line);
  seedLine(rs.engine.table, rs.side, rs.position, rootList);
  if (thinkingPosted()) {
    const int seconds = secondsSinceStart();
    for (size_t k = 0; k < top.size(); ++k)
      thinkingLine({top[k].score, rs.engine.searchedNodes(), seconds, d, ctx.deepestPly,
                    rs.engine.table.hashFullPermill(), int(k) + 1, &top[k].line});
  }
  rs.stats.iterationComplete = 1;
  return true;
}

int usableMoves(const ScoredMove* list) {
  int n = 0;
  for (; *list; ++list) n += isUsable(*list);
  return n;
}

// What an iterative deepening ends with.
struct IterationResult {
  int score;
  int completedDepth;  // the last iteration completed
};

// The iterative-deepening loop. `fresh` is false when a ponder search is continued, from
// `startDepth` and the score it had.
IterationResult iterate(Engine& engine, Game& game, Color side, ScoredMove* rootList, int previousScore,
                        int startDepth, const SearchLimits& limits, bool fresh, Position& position) {
  SearchThreads& threads = engine.threads;
  SearchContext& ctx = threads.main();
  threads.resetNodes();
  ctx.deepestPly = 0;
  bestScore.store(NO_SCORE, std::memory_order_relaxed);
  searchStartTime.store(elapsedMs(), std::memory_order_relaxed);
  if (fresh) clearPv(ctx.pv);
  computeKeys(position);

  const int total = countMoves(rootList);
  rootMovesTotal.store(total, std::memory_order_relaxed);
  if (playFromBook(engine, game, rootList, total, limits)) return {BOOK_MOVE_SCORE, 0};

  // Step 2. The root and the helpers.
  ctx.startSearch(position, side);
  ctx.nodeLimit = limits.nodes;
  ctx.clockPollMask = limits.millisecondClock ? FINE_CLOCK_POLL_MASK : ~0u;
  setTimeLimits(limits.softMs, limits.hardMs, limits.startMs);
  engine.table.nextGeneration();
  if (fresh) startOrdering(ctx.ordering);
  RootSearch rs{engine, ctx, side, rootList, position, total, ASPIRATION_WINDOW, {}};
  savePv();
  threads.startHelpers(side, rootList, position, fresh);
  const HelperStop helperStop{threads};

  // Step 3. One legal move needs no deep search; otherwise a quick pass orders the list.
  int maxIterationDepth = MAX_ITERATION_DEPTH;
  if (singleLegalMove(rootList)) {
    maxIterationDepth = SINGLE_MOVE_ITERATIONS;
  } else {
    bool aborted = false;
    const int easyMove = quickScoreRootMoves(ctx, side, rootList, position, aborted);
    rs.stats.easyMove = limits.analysis ? 0 : easyMove;
    if (aborted) {
      // Stopped before any iteration: the quick scores ordered the list, that is all there is.
      restorePv();
      return {bestScore.load(std::memory_order_relaxed), startDepth - 1};
    }
    if (!fresh) {
      const PvLine line = expectedLineCopy();
      if (line[0]) moveToFront(rootList, line[0]);
    }
    restorePv();
  }
  // With several lines asked for, every line is numbered, even when there are fewer moves.
  const int lines = std::max(1, std::min(limits.multiPv, usableMoves(rootList)));

  // Step 4. The iterations.
  int d = startDepth;
  for (;;) {
    if (!(fresh && d == startDepth)) seedLine(engine.table, side, position, rootList);
    if (abortSearch.load(std::memory_order_relaxed) || d >= maxIterationDepth ||
        isMateScore(bestScore.load(std::memory_order_relaxed)))
      break;

    rs.stats.changesThisIteration = 0;
    rs.stats.iterationComplete = 0;
    resetRootScores(rootList);
    int firstIndex = 0;
    while (rootList[firstIndex] && !isUsable(rootList[firstIndex])) ++firstIndex;
    if (!rootList[firstIndex]) break;
    currentRootMove.store(moveOf(rootList[firstIndex]), std::memory_order_relaxed);
    ctx.tablebasePlyLimit = d;
    iterationDepth.store(d, std::memory_order_relaxed);
    position.ply = 0;
    ctx.extensionPlyLimit = std::min(2 * d - 1, MAX_ITERATION_DEPTH);
    rootMovesLeft.store(total - firstIndex - 1, std::memory_order_relaxed);

    int best = -INFINITE_SCORE;
    const bool completed = limits.multiPv > 1 ? searchIterationMultiPv(rs, d, firstIndex, lines, best)
                                              : searchIteration(rs, d, firstIndex, previousScore, best);
    if (!completed) break;

    sortRootMoves(rootList);
    if (shouldStop(best - previousScore, d, rs.stats)) abortSearch.store(1, std::memory_order_relaxed);
    if (d >= limits.maxDepth) abortSearch.store(1, std::memory_order_relaxed);
    previousScore = best;
    ++d;
  }
  return {bestScore.load(std::memory_order_relaxed), d - 1};
}

}  // namespace

ScoredMove think(Engine& engine, Game& game, SearchLimits limits) {
  if (game.gameState != IN_PROGRESS) return ~ScoredMove(0);
  bool fresh = true;
  int startDepth = 1, previousScore = -INFINITE_SCORE;
  PonderRecord& ponder = engine.play.ponder;
  if (game.lastPlayedMove != 0 && game.lastPlayedMove == ponder.expectedReply) {
    ponder.expectedReply = 0;
    if (ponder.answer != 0) {
      const int64_t ponderMs = int64_t(ponder.tenths) * 100;
      if (ponderMs < limits.softMs) {
        // The opponent played the expected move: go on from the ponder search.
        limits.softMs -= ponderMs;
        limits.hardMs -= ponderMs;
        fresh = false;
        startDepth = std::max(ponder.depth, 1);
        if (std::abs(ponder.score) <= PONDER_SCORE_LIMIT) previousScore = ponder.score;
        moveToFront(game.rootMoves, ponder.answer);
      } else if (findUsable(game.rootMoves, ponder.answer) >= 0) {
        // Pondering already took the whole budget: play its answer at once.
        const Move answer = moveOf(ponder.answer);
        finishPonderRecord(ponder, ponder.depth);
        return answer;
      }
    }
  }

  game.positionFromGame(game.current);
  *engine.threads.main().repetitions = *game.repetitions;
  const IterationResult result =
      iterate(engine, game, game.sideToMove, game.rootMoves, previousScore, startDepth, limits, fresh, game.current);
  finishPonderRecord(ponder, result.completedDepth);
  const ScoredMove chosen = firstUsableMove(game.rootMoves);
  return chosen ? withScore(chosen, result.score) : 0;
}

Move ponder(Engine& engine, Game& game, const SearchLimits& limits) {
  if (game.gameState != IN_PROGRESS) return 0;
  PonderRecord& ponder = engine.play.ponder;
  if (ponder.expectedReply == 0) return ponder.answer;
  if (findUsable(game.rootMoves, ponder.expectedReply) < 0) return 0;

  const Color side = game.sideToMove;
  Position position = game.current;
  game.positionFromGame(position);
  const bool irreversible = game.isIrreversible(ponder.expectedReply);
  ScoredMove replies[MOVE_LIST_CAPACITY];
  const uint32_t result = makeMoveFor(side, replies, ponder.expectedReply, false, position);
  if ((result & ILLEGAL_MARK) || (result & (RESULT_MATE | RESULT_STALEMATE))) return 0;
  RepetitionTable& repetitions = *engine.threads.main().repetitions;
  repetitions = *game.repetitions;
  const int occurrences = recordPosition(repetitions, ~side, irreversible, position);
  if (occurrences == 3 || occurrences == FIFTY_MOVE_DRAW) return 0;

  bool fresh = true;
  int startDepth = 1, previousScore = -INFINITE_SCORE;
  if (ponder.answer != 0) {
    fresh = false;
    startDepth = std::max(ponder.depth, 1);
    if (std::abs(ponder.score) <= PONDER_SCORE_LIMIT) previousScore = ponder.score;
    moveToFront(replies, ponder.answer);
  }
  const int64_t start = elapsedMs();
  SearchLimits untimed = SearchLimits::toDepth(limits.maxDepth);
  untimed.consultBook = false;
  const IterationResult searched =
      iterate(engine, game, ~side, replies, previousScore, startDepth, untimed, fresh, position);
  const ScoredMove best = firstUsableMove(replies);
  ponder.answer = moveOf(best);
  ponder.tenths = int((elapsedMs() - start) / 100);
  ponder.depth = searched.completedDepth;
  ponder.score = best ? scoreOf(best) : -INFINITE_SCORE;
  return ponder.answer;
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

FixedDepthResult searchPosition(Engine& engine, Game& game, SearchLimits limits) {
  limits.consultBook = false;
  engine.play.ponder.expectedReply = engine.play.ponder.answer = 0;
  abortSearch.store(0, std::memory_order_relaxed);

  FixedDepthResult result;
  const ScoredMove chosen = think(engine, game, limits);
  result.move = moveOf(chosen);
  result.score = scoreOf(chosen);
  result.nodes = engine.searchedNodes();
  result.depth = engine.play.ponder.depth + 1;
  const PvLine line = displayLineCopy();
  for (Move m : line) {
    if (!m) break;
    result.line.push_back(m);
  }
  return result;
}

FixedDepthResult searchFixedDepth(Engine& engine, Game& game, int depth) {
  return searchPosition(engine, game, SearchLimits::toDepth(depth));
}

void clearHashTables(Engine& engine) {
  engine.table.clear();
  engine.threads.forEach([](SearchContext& ctx) { clearPawnTable(ctx.pawnCache); });
}

void resetSearchState(Engine& engine) {
  clearHashTables(engine);
  engine.threads.forEach([](SearchContext& ctx) {
    ctx.ordering.clear();
    clearChains(ctx.pv);
  });
  clearAllLines();
  bestScore.store(NO_SCORE, std::memory_order_relaxed);
  engine.play.ponder = PonderRecord{};
}

}  // namespace tarvelo
