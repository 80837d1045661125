#include "search/tree.h"

#include <cassert>
#include <utility>

#include "board/generate.h"
#include "board/repetition.h"
#include "eval/evaluate.h"
#include "hash/transposition.h"
#include "search/ordering.h"
#include "search/pv.h"
#include "search/root.h"
#include "search/search_control.h"
#include "search/time.h"
#include "tablebase/probe.h"

namespace tarvelo {

namespace {

constexpr int THREE_QUARTERS_PLY = 192;
constexpr int NULL_MOVE_REDUCTION = 4 * ONE_PLY;
constexpr int IID_REDUCTION = 2 * ONE_PLY;
constexpr int REDUCTION_DEFICIT = 4400;  // a queen's worth of material short of alpha
constexpr int LAZY_MARGIN = 1200, LAZY_MARGIN_PAWNS_ONLY = 8000;
constexpr int REVERSIBLE_REPETITION = 4;
constexpr int TABLEBASE_MEN = 3;

inline int capturedOf(int32_t lastMove) { return (lastMove >> 16) & 0xFF; }

// Swaps the remaining entry with the highest ordering value (the first among equals) into place
// `i` and returns its move.
inline uint32_t selectNext(ScoredMove* list, int i) {
  int bestIndex = i;
  uint32_t bestOrder = list[i] >> 16;
  for (int j = i + 1; list[j]; ++j)
    if ((list[j] >> 16) > bestOrder) {
      bestOrder = list[j] >> 16;
      bestIndex = j;
    }
  std::swap(list[i], list[bestIndex]);
  return moveOf(list[i]);
}

// Extension of a node of Us entered by `move` of the opponent: the first rule that applies.
template <Color Us>
int extensionFor(const SearchBoard& b, Move move, int captured, bool check, const SearchState& state,
                 const SearchState& parent) {
  constexpr Color Them = ~Us;
  if (check) return ONE_PLY;
  if (move == NO_MOVE) return 0;
  const int to = moveTo(move);
  const bool pawnMove = b.pieceKind[b.squarePiece[to]] == pawnKind(Them);
  constexpr int lastButOneRank = Them == WHITE ? 6 : 1;
  if (pawnMove && rankOf(to) == lastButOneRank) return ONE_PLY;
  if (state.phase < 3 && pawnMove && fileOf(to) != 0 && fileOf(to) != 7) {
    // A pawn forking two pieces (not pawns) of Us.
    constexpr int first = colorBase(Us), forward = Them == WHITE ? 8 : -8;
    auto isPiece = [&](int square) { return b.squarePiece[square] >= first && b.squarePiece[square] < first + 8; };
    if (isPiece(to + forward - 1) && isPiece(to + forward + 1)) return ONE_PLY;
  }
  const int parentCaptured = capturedOf(parent.lastMove);
  if (captured != EMPTY && parentCaptured != EMPTY && moveTo(uint32_t(parent.lastMove)) == to &&
      b.pieceValue[captured] / PAWN_VALUE == b.pieceValue[parentCaptured] / PAWN_VALUE)
    return b.pieceKind[captured] == KING ? 0 : THREE_QUARTERS_PLY;
  return 0;
}

// Fills the tablebase probe input from the board; false when only the kings are left.
bool fillProbeInput(const SearchBoard& board, ProbeInput& input) {
  static constexpr int materialSlot[7] = {-1, 4, 3, 2, 1, 0, 0};  // by kind: queen 4 ... pawns 0
  static constexpr int firstSquareSlot[7] = {0, 1, 4, 7, 10, 13, 13};
  static constexpr int slotCount[7] = {1, 3, 3, 3, 3, 4, 4};
  bool men = false;
  for (int c = 0; c < 2; ++c) {
    for (int k = 0; k < 5; ++k) input.material[c * 5 + k] = 0;
    for (int32_t& s : input.squares[c]) s = -1;
    for (int i = colorBase(Color(c)); i < colorBase(Color(c)) + 16; ++i) {
      const int square = board.pieceSquare[i];
      if (square == CAPTURED) continue;
      const int kind = board.pieceKind[i];
      if (kind != KING) {
        ++input.material[c * 5 + materialSlot[kind]];
        men = true;
      }
      for (int s = firstSquareSlot[kind]; s < firstSquareSlot[kind] + slotCount[kind]; ++s)
        if (input.squares[c][s] < 0) {
          input.squares[c][s] = square;
          break;
        }
    }
  }
  return men;
}

// The tablebase value of the node on the search's mate scale; false when there is none.
template <Color Us>
bool tablebaseScore(Tablebases& tablebases, const SearchBoard& board, int ply, int& score) {
  ProbeInput input;
  if (!fillProbeInput(board, input)) {
    score = board.drawValue(Us);
    return true;
  }
  const int r = tablebases.probe(input, Us, -1);
  if (r == TABLEBASE_NO_VALUE) return false;
  if (r == 0)
    score = board.drawValue(Us);
  else if (r > 0)
    score = mateIn(ply + 2 * tablebaseMovesToMate(r) - 1);
  else
    score = matedIn(ply + 2 * tablebaseMovesToMated(r));
  return true;
}

template <Color Us>
int quiescence(SearchContext& ctx, Move move, int depth, int alpha, int beta, SearchState& state) {
  constexpr Color Them = ~Us;
  const int margin =
      state.pieceCount[WHITE] == 0 && state.pieceCount[BLACK] == 0 ? LAZY_MARGIN_PAWNS_ONLY : LAZY_MARGIN;
  // Clamped like the evaluation, so that piled-up material never returns an open bound as a score.
  const int material = clampEval(Us == WHITE ? state.material : -state.material);
  if (beta <= material - margin) return beta;

  const int standPat = ctx.evalCache.evaluate<Us>(ctx.board, ctx.pawnCache, state);
  if (standPat > alpha) {
    alpha = standPat;
    if (standPat >= beta) return standPat;
  }
  if (state.ply == MAX_PLY) return standPat;

  ScoredMove list[MOVE_LIST_CAPACITY];
  if (generateCaptures<Us>(ctx.board, list, move, depth >= 0) < 0) return ILLEGAL_SCORE;
  for (int i = 0; list[i]; ++i) {
    const Move m = selectNext(list, i);
    const int score = -search<Them>(ctx, m, 0, depth - ONE_PLY, -beta, -alpha, state);
    if (score == -ILLEGAL_SCORE) continue;
    if (score > alpha) {
      ctx.pv.link(state.ply - 1);
      alpha = score;
      if (score >= beta) break;
    }
  }
  return alpha;
}

// Steps of a full-width node after the repetition bookkeeping.
template <Color Us>
int fullWidth(SearchContext& ctx, Move move, int captured, int flags, int depth, int passedDepth, bool check, int alpha,
              int beta, const SearchState& parent, SearchState& state) {
  constexpr Color Them = ~Us;
  const int ply = state.ply;
  const uint32_t keyLo = state.checkKeyLow(), keyHi = state.checkKeyHigh();
  HashSlot& slot = ctx.table.hashSlot(state.hashKey, Us);
  auto store = [&](int score, uint32_t bestMove, int bound) {
    ctx.table.storeEntry(slot, keyLo, keyHi, score, bestMove, bound, depth >> 8, ply);
  };

  const ProbeResult probe = ctx.table.probeEntry(slot, keyLo, keyHi, depth >> 8, ply, alpha, beta);
  if (probe.outcome == PROBE_RESULT) return probe.score;
  Move hashMove = probe.move;

  const int men = state.pieceCount[WHITE] + state.pieceCount[BLACK] + state.pawnCount[WHITE] + state.pawnCount[BLACK];
  if (ply < ctx.tablebasePlyLimit && men <= TABLEBASE_MEN && (ply < 4 || captured != EMPTY || isPromotion(move))) {
    int score;
    if (tablebaseScore<Us>(ctx.tablebases, ctx.board, ply, score)) {
      store(score, 0, BOUND_EXACT);
      return score;
    }
  }

  if (!probe.forbidNullMove && !check && depth >= 2 * ONE_PLY && move != NO_MOVE && state.pieceCount[Us] > 1 &&
      ply < MAX_PLY && beta < MATE_THRESHOLD) {
    const int score = -search<Them>(ctx, NO_MOVE, (flags & SF_REDUCED) | SF_NULL_SUBTREE, depth - NULL_MOVE_REDUCTION,
                                    -beta, 1 - beta, state);
    if (score >= beta) {
      store(score, hashMove, BOUND_LOWER);
      return score;
    }
    // Passing loses to a mate: there is a threat, look deeper.
    if (!(flags & SF_NULL_SUBTREE) && score < -MATE_THRESHOLD && ply <= ctx.extensionPlyLimit)
      depth += THREE_QUARTERS_PLY;
  }

  ScoredMove list[MOVE_LIST_CAPACITY];
  generateMoves<Us>(ctx.board, list, state, move);
  if (ply == MAX_PLY) return ctx.evalCache.evaluate<Us>(ctx.board, ctx.pawnCache, state);

  if (check) {
    const MoveLegality<Us> evasions(ctx.board);
    int kept = 0;
    for (int i = 0; list[i]; ++i)
      if (evasions.legal(list[i])) list[kept++] = list[i];
    list[kept] = 0;
    if (kept == 0) {
      const int mated = matedIn(ply);
      store(mated, 0, BOUND_EXACT);
      return mated;
    }
    if (kept == 1 && ply <= ctx.extensionPlyLimit) depth += THREE_QUARTERS_PLY;
  }

  if (hashMove == 0 && !(flags & SF_NULL_SUBTREE) && (flags & SF_PV) && passedDepth > IID_REDUCTION) {
    // Internal iterative deepening: search this node shallower first to find a move to try first.
    ctx.board.unmakeOnBoard<Us>(move, captured);
    search<Us>(ctx, move, flags, passedDepth - IID_REDUCTION, alpha, beta, parent);
    ctx.board.remakeOnBoard<Us>(move);
    hashMove = ctx.table.entryMove(slot.load());
  }

  ctx.ordering.orderMoves<Us>(ctx.board, list, hashMove, move, ply);

  const int inherited = flags & (SF_NULL_SUBTREE | SF_REDUCED);
  int best = alpha, legal = 0;
  uint32_t bestMove = 0;
  for (int i = 0; list[i]; ++i) {
    const Move m = selectNext(list, i);
    int score;
    if (legal == 0) {
      score = -search<Them>(ctx, m, inherited | (flags & SF_PV) | SF_CHECK_LEGAL, depth - ONE_PLY, -beta, -best, state);
    } else {
      score = -search<Them>(ctx, m, inherited | SF_CHECK_LEGAL, depth - ONE_PLY, -best - 1, -best, state);
      if (score != -ILLEGAL_SCORE && score > best && score < beta)
        score = -search<Them>(ctx, m, inherited, depth - ONE_PLY, -beta, -best, state);
    }
    if (score == -ILLEGAL_SCORE) continue;
    ++legal;
    if (score <= best) continue;
    if (score >= beta) {
      ctx.ordering.recordCutoff<Us>(m, depth >> 8, move, ply);
      store(score, m, BOUND_LOWER);
      return score;
    }
    best = score;
    bestMove = m;
    ctx.pv.link(ply - 1);
  }

  if (legal == 0) {
    const int draw = ctx.board.drawValue(Us);
    store(draw, 0, BOUND_EXACT);
    return draw;
  }
  if (best == alpha) {
    store(alpha, 0, BOUND_UPPER);
    return alpha;
  }
  store(best, bestMove, BOUND_EXACT);
  ctx.ordering.recordBestMove<Us>(bestMove, depth >> 8);
  return best;
}

// A node after its entry move has been made: legality, line start, extensions, then quiescence
// or the full-width steps with the repetition bookkeeping around them.
template <Color Us>
int enteredNode(SearchContext& ctx, Move move, int captured, int flags, int depth, int alpha, int beta,
                const SearchState& parent, SearchState& state) {
  constexpr Color Them = ~Us;
  if ((flags & SF_CHECK_LEGAL) && move != NO_MOVE && ctx.board.entryMoveIllegal<Us>(move)) return ILLEGAL_SCORE;

  const int parentPly = parent.ply;
  assert(parentPly >= 0 && parentPly < MAX_PLY);
  ctx.pv.start(parentPly, move);
  const int ply = parentPly + 1;
  if (ply > ctx.deepestPly) ctx.deepestPly = ply;
  const int passedDepth = depth;
  const bool check = move != NO_MOVE && depth >= 0 && ctx.board.inCheck<Us>();
  if (depth >= 0 && ply <= ctx.extensionPlyLimit) {
    depth += extensionFor<Us>(ctx.board, move, captured, check, state, parent);
    const int material = Us == WHITE ? state.material : -state.material;
    if (alpha < MATE_THRESHOLD && captured == EMPTY && material + REDUCTION_DEFICIT < alpha && !(flags & SF_REDUCED)) {
      depth -= ONE_PLY;
      flags |= SF_REDUCED;
    }
  }
  state.ply = ply;
  state.lastMove = int32_t(move | uint32_t(captured) << 16);
  if (depth < ONE_PLY) return quiescence<Us>(ctx, move, depth, alpha, beta, state);
  if (flags & SF_NULL_SUBTREE)
    return fullWidth<Us>(ctx, move, captured, flags, depth, passedDepth, check, alpha, beta, parent, state);

  const int mover = ctx.board.squarePiece[moveTo(move)];
  const bool reversible = captured == EMPTY && moveFlag(move) == 0 && ctx.board.pieceKind[mover] != pawnKind(Them);
  state.reversibleCount = reversible ? state.reversibleCount + 1 : 0;
  RepetitionEntry& seen = ctx.repetitions->entries[slotIndex(state.hashKey, Us, REPETITION_SLOTS - 1)];
  if (state.reversibleCount >= REVERSIBLE_REPETITION) {
    if (seen.count != 0 && seen.keyLo == state.checkKeyLow() && seen.keyHi == state.checkKeyHigh())
      return ctx.board.drawValue(Us);
    if (state.reversibleCount == FIFTY_MOVE_DRAW) return ctx.board.drawValue(Us);
  }
  // Mark the position as on the current path; a slot of the game's own positions is never taken.
  if (seen.searchPly >= ply) {
    seen.count = 1;
    seen.keyLo = state.checkKeyLow();
    seen.keyHi = state.checkKeyHigh();
    seen.searchPly = uint8_t(ply);
  }
  const int score = fullWidth<Us>(ctx, move, captured, flags, depth, passedDepth, check, alpha, beta, parent, state);
  if (seen.searchPly >= ply) {
    seen.count = 0;
    seen.searchPly = 255;
  }
  return score;
}

}  // namespace

template <Color Us>
int search(SearchContext& ctx, Move move, int flags, int depth, int alpha, int beta, const SearchState& parent) {
  if (ctx.control) {
    const uint32_t nodes = ctx.nodes.load(std::memory_order_relaxed);
    if (nodes % TIME_CHECK_INTERVAL == 0 || (nodes & ctx.clockPollMask) == 0) ctx.time->check();
    if (nodes >= ctx.nodeLimit) ctx.control->requestStop();
  }
  if (ctx.stop->load(std::memory_order_relaxed)) throw SearchAborted{};
  SearchState state = parent;
  ctx.countNode();
  const int captured = ctx.board.makeEntryMove<Us>(move, state);
  // The node reads its transposition, repetition and pawn entries soon: start fetching them now,
  // while the legality test and the extensions run.
  __builtin_prefetch(&ctx.pawnCache.entries[pawnSlot(ctx.pawnCache, state.pawnHashKey, Us)]);
  if (depth >= 0) {
    __builtin_prefetch(&ctx.table.hashSlot(state.hashKey, Us));
    __builtin_prefetch(&ctx.repetitions->entries[slotIndex(state.hashKey, Us, REPETITION_SLOTS - 1)]);
  }
  const int score = enteredNode<Us>(ctx, move, captured, flags, depth, alpha, beta, parent, state);
  ctx.board.unmakeEntryMove<Us>(move, captured);
  return score;
}

template int search<WHITE>(SearchContext&, uint32_t, int, int, int, int, const SearchState&);
template int search<BLACK>(SearchContext&, uint32_t, int, int, int, int, const SearchState&);

int searchRootMove(SearchContext& ctx, Color side, Move move, int flags, int depthPlies, int alpha, int beta,
                   const Position& root) {
  ctx.board.load(root);
  const SearchState state = searchStateOf(root);
  move = moveOf(move);
  return side == WHITE ? search<BLACK>(ctx, move, flags, depthPlies * ONE_PLY, alpha, beta, state)
                       : search<WHITE>(ctx, move, flags, depthPlies * ONE_PLY, alpha, beta, state);
}

}  // namespace tarvelo
