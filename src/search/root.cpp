/*
 * Entry points for playing, pondering, fixed searches and resets. think resumes a ponder search
 * when the opponent played the expected reply, or plays its answer outright if pondering spent the
 * whole budget, and otherwise searches fresh. ponder plays the expected reply on a copy of the
 * position and searches the answer untimed. Every think ends with finishPonderRecord, which sets
 * up the next ponder from the expected line, and searchPosition wraps think for bookless searches
 * that report their line.
 */
#include "search/root.h"

#include <algorithm>
#include <cstdlib>

#include "board/movegen.h"
#include "board/repetition.h"
#include "search/pv.h"
#include "search/search_control.h"

namespace tarvelo {

namespace {

// The ponder record after every search: what to expect next, and the expected line moved on to
// the planned reply.
void finishPonderRecord(Engine& engine, int completedDepth) {
  PonderRecord& ponder = engine.play.ponder;
  ponder.answer = 0;
  ponder.expectedReply = 0;
  ponder.tenths = 0;
  ponder.score = -INFINITE_SCORE;
  // Stored one below the completed depth; searchPosition adds the 1 back and ponder resumes its
  // iterations there.
  ponder.depth = completedDepth - 1;
  const PvLine line = engine.control.expectedLine();
  // The expected line starts with our own move, so the opponent's reply is its second entry and
  // our planned answer its third.
  if (line[0] && line[1]) {
    ponder.expectedReply = line[1];
    if (line[2]) ponder.answer = line[2];
  }
  // Moves the line past our move and the reply, so it starts where the next search will.
  engine.control.shiftExpectedLine(2);
}

// The root moves a search may not choose, as its limits name the ones it may: marked unusable while
// it runs, and given back when it ends (it reorders the list meanwhile).
class LeftOutMoves {
 public:
  // An empty allowed list marks nothing; moves match on their low 12 bits and, for a promotion, on
  // its kind. Moves already unusable are skipped so the destructor never unmarks them.
  LeftOutMoves(ScoredMove* list, const std::vector<Move>& allowed) : list(list) {
    if (allowed.empty()) return;
    for (ScoredMove* w = list; *w; ++w) {
      if (!isUsable(*w)) continue;
      const bool listed = std::any_of(allowed.begin(), allowed.end(), [w](Move m) {
        return (m & 0xFFF) == (*w & 0xFFF) && (!isPromotion(*w) || promotionKind(m) == promotionKind(*w));
      });
      if (listed) continue;
      *w |= ILLEGAL_MARK;
      // Kept by the low 15 bits, since the search rewrites the order bits and reorders the list
      // before the destructor finds them.
      marked.push_back(*w & 0x7FFF);
    }
  }
  ~LeftOutMoves() {
    for (ScoredMove* w = list; *w; ++w)
      if (std::find(marked.begin(), marked.end(), *w & 0x7FFF) != marked.end()) *w &= ~ILLEGAL_MARK;
  }
  LeftOutMoves(const LeftOutMoves&) = delete;
  LeftOutMoves& operator=(const LeftOutMoves&) = delete;

 private:
  ScoredMove* list;
  std::vector<Move> marked;
};

}  // namespace

ScoredMove think(Engine& engine, Game& game, SearchLimits limits) {
  if (game.gameState != IN_PROGRESS) return ~ScoredMove(0);
  const LeftOutMoves leftOut(game.rootMoves, limits.searchMoves);
  IterationStart start;
  PonderRecord& ponder = engine.play.ponder;
  if (game.lastPlayedMove != 0 && game.lastPlayedMove == ponder.expectedReply) {
    ponder.expectedReply = 0;
    if (ponder.answer != 0) {
      // Tenths to milliseconds: 25 tenths take 2500 ms, leaving 3500 of a 6000 ms soft budget.
      const int64_t ponderMs = int64_t(ponder.tenths) * 100;
      if (ponderMs < limits.softMs) {
        // The opponent played the expected move: go on from the ponder search.
        limits.softMs -= ponderMs;
        limits.hardMs -= ponderMs;
        start.fresh = false;
        start.depth = std::max(ponder.depth, 1);
        // A ponder score beyond the limit is not used as the first iteration's previous score.
        if (std::abs(ponder.score) <= PONDER_SCORE_LIMIT) start.previousScore = ponder.score;
        moveToFront(game.rootMoves, ponder.answer);
      } else if (findUsable(game.rootMoves, ponder.answer) >= 0) {
        // Pondering already took the whole budget: play its answer at once.
        const Move answer = moveOf(ponder.answer);
        // The ponder record is rebuilt from the ponder search's own depth.
        finishPonderRecord(engine, ponder.depth);
        return answer;
      }
    }
  }

  // Reached on a fresh search, a resumed ponder search, or when pondering used the budget but its
  // answer is no longer usable, which then searches with the full limits.
  game.positionFromGame(game.current);
  *engine.threads.main().repetitions = *game.repetitions;
  const IterationResult result = iterate(engine, game, game.sideToMove, game.rootMoves, start, limits, game.current);
  finishPonderRecord(engine, result.completedDepth);
  // After iterate reorders the list best first, the first usable move is the choice; 0 if none.
  const ScoredMove chosen = firstUsableMove(game.rootMoves);
  return chosen ? withScore(chosen, result.score) : 0;
}

Move ponder(Engine& engine, Game& game, const SearchLimits& limits) {
  if (game.gameState != IN_PROGRESS) return 0;
  PonderRecord& ponder = engine.play.ponder;
  // With no expected reply the stored answer stands, 0 if there is none.
  if (ponder.expectedReply == 0) return ponder.answer;
  if (findUsable(game.rootMoves, ponder.expectedReply) < 0) return 0;

  const Color side = game.sideToMove;
  Position position = game.current;
  game.positionFromGame(position);
  // Asked before the reply is made, while the position is still the one it leaves.
  const bool irreversible = game.isIrreversible(ponder.expectedReply);
  ScoredMove replies[MOVE_LIST_CAPACITY];
  const uint32_t result = makeMoveFor(side, replies, ponder.expectedReply, false, position);
  // An illegal reply, or one that mates or stalemates, leaves nothing to ponder.
  if ((result & ILLEGAL_MARK) || (result & (RESULT_MATE | RESULT_STALEMATE))) return 0;
  RepetitionTable& repetitions = *engine.threads.main().repetitions;
  repetitions = *game.repetitions;
  const int occurrences = recordPosition(repetitions, ~side, irreversible, position);
  // A third occurrence or the fifty-move rule draws, so nothing is searched.
  if (occurrences == 3 || occurrences == FIFTY_MOVE_DRAW) return 0;

  IterationStart start;
  if (ponder.answer != 0) {
    start.fresh = false;
    start.depth = std::max(ponder.depth, 1);
    if (std::abs(ponder.score) <= PONDER_SCORE_LIMIT) start.previousScore = ponder.score;
    moveToFront(replies, ponder.answer);
  }
  const int64_t startMs = engine.control.elapsedMs();
  // Only a stop or the depth limit ends it.
  SearchLimits untimed = SearchLimits::toDepth(limits.maxDepth);
  untimed.consultBook = false;
  const IterationResult searched = iterate(engine, game, ~side, replies, start, untimed, position);
  const ScoredMove best = firstUsableMove(replies);
  ponder.answer = moveOf(best);
  ponder.tenths = int((engine.control.elapsedMs() - startMs) / 100);
  ponder.depth = searched.completedDepth;
  ponder.score = best ? scoreOf(best) : -INFINITE_SCORE;
  return ponder.answer;
}

FixedDepthResult searchPosition(Engine& engine, Game& game, SearchLimits limits) {
  limits.consultBook = false;
  // Clearing the ponder record keeps think off its ponder path.
  engine.play.ponder.expectedReply = engine.play.ponder.answer = 0;
  engine.control.stop.store(0, std::memory_order_relaxed);

  FixedDepthResult result;
  const ScoredMove chosen = think(engine, game, limits);
  result.move = moveOf(chosen);
  result.score = scoreOf(chosen);
  result.nodes = engine.searchedNodes();
  // Undoes the one subtracted by finishPonderRecord.
  result.depth = engine.play.ponder.depth + 1;
  const PvLine line = engine.control.displayedLine();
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
  // Each thread's pawn cache is cleared along with the shared table.
  engine.threads.forEach([](SearchContext& ctx) { clearPawnTable(ctx.pawnCache); });
}

void resetSearchState(Engine& engine) {
  clearHashTables(engine);
  engine.threads.forEach([](SearchContext& ctx) {
    ctx.ordering.clear();
    clearChains(ctx.pv);
  });
  engine.control.clearLines();
  engine.control.bestScore.store(NO_SCORE, std::memory_order_relaxed);
  engine.play.ponder = PonderRecord{};
}

}  // namespace tarvelo
