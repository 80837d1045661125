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

// One full-width node: what it was entered with, and what its steps share. `depth` may still grow
// on the way (a mate threat, a single reply to a check); the table stores the depth of the moment.
template <Color Us>
struct FullWidthNode {
  SearchContext& ctx;
  Move move;  // the entry move, 0 for a null move
  int captured;
  int flags;
  int depth;        // with its extensions and reductions, in 1/256 ply
  int passedDepth;  // as the parent passed it
  bool check;
  int alpha, beta;
  const SearchState& parent;
  SearchState& state;
  int ply;
  uint32_t keyLo, keyHi;
  HashSlot& slot;

  void store(int score, uint32_t bestMove, int bound) const {
    ctx.table.storeEntry(slot, keyLo, keyHi, score, bestMove, bound, depth >> 8, ply);
  }
};

// Step 2. With few men left, near the root or after a capture or promotion, the endgame tables'
// value is exact. True with the score when they have one.
template <Color Us>
bool endgameTableCutoff(const FullWidthNode<Us>& n, int& score) {
  const SearchState& s = n.state;
  const int men = s.pieceCount[WHITE] + s.pieceCount[BLACK] + s.pawnCount[WHITE] + s.pawnCount[BLACK];
  if (n.ply >= n.ctx.tablebasePlyLimit || men > TABLEBASE_MEN || !(n.ply < 4 || n.captured != EMPTY || isPromotion(n.move)))
    return false;
  if (!tablebaseScore<Us>(n.ctx.tablebases, n.ctx.board, n.ply, score)) return false;
  n.store(score, 0, BOUND_EXACT);
  return true;
}

// Step 3. Null move: when passing still holds beta, so would a real move. True with the score on
// a cutoff; a pass that loses to a mate shows a threat, and the node is searched deeper.
template <Color Us>
bool nullMoveCutoff(FullWidthNode<Us>& n, const ProbeResult& probe, Move hashMove, int& score) {
  if (probe.forbidNullMove || n.check || n.depth < 2 * ONE_PLY || n.move == NO_MOVE || n.state.pieceCount[Us] <= 1 ||
      n.ply >= MAX_PLY || n.beta >= MATE_THRESHOLD)
    return false;
  score = -search<~Us>(n.ctx, NO_MOVE, (n.flags & SF_REDUCED) | SF_NULL_SUBTREE, n.depth - NULL_MOVE_REDUCTION, -n.beta,
                       1 - n.beta, n.state);
  if (score >= n.beta) {
    n.store(score, hashMove, BOUND_LOWER);
    return true;
  }
  if (!(n.flags & SF_NULL_SUBTREE) && score < -MATE_THRESHOLD && n.ply <= n.ctx.extensionPlyLimit)
    n.depth += THREE_QUARTERS_PLY;
  return false;
}

// Step 4b. In check only the evasions stay in the list: none is mate, a single one is searched
// deeper. True with the score when mated.
template <Color Us>
bool keepEvasions(FullWidthNode<Us>& n, ScoredMove* list, int& score) {
  const MoveLegality<Us> evasions(n.ctx.board);
  int kept = 0;
  for (int i = 0; list[i]; ++i)
    if (evasions.legal(list[i])) list[kept++] = list[i];
  list[kept] = 0;
  if (kept == 0) {
    score = matedIn(n.ply);
    n.store(score, 0, BOUND_EXACT);
    return true;
  }
  if (kept == 1 && n.ply <= n.ctx.extensionPlyLimit) n.depth += THREE_QUARTERS_PLY;
  return false;
}

// Step 5. Internal iterative deepening: on the leftmost path, a node without a move from the table
// is first searched shallower to find one.
template <Color Us>
Move iterativeDeepeningMove(const FullWidthNode<Us>& n, Move hashMove) {
  if (hashMove != 0 || (n.flags & SF_NULL_SUBTREE) || !(n.flags & SF_PV) || n.passedDepth <= IID_REDUCTION)
    return hashMove;
  n.ctx.board.template unmakeOnBoard<Us>(n.move, n.captured);
  search<Us>(n.ctx, n.move, n.flags, n.passedDepth - IID_REDUCTION, n.alpha, n.beta, n.parent);
  n.ctx.board.template remakeOnBoard<Us>(n.move);
  return n.ctx.table.entryMove(n.slot.load());
}

// Step 6. The moves in order: the first with the full window, the others with a null window and
// searched again when they beat the best. The best score, `bestMove` and `legal` moves counted;
// true with the score on a cutoff.
template <Color Us>
bool searchMoves(FullWidthNode<Us>& n, ScoredMove* list, int& best, uint32_t& bestMove, int& legal) {
  constexpr Color Them = ~Us;
  SearchContext& ctx = n.ctx;
  const int inherited = n.flags & (SF_NULL_SUBTREE | SF_REDUCED);
  for (int i = 0; list[i]; ++i) {
    const Move m = selectNext(list, i);
    int score;
    if (legal == 0) {
      score = -search<Them>(ctx, m, inherited | (n.flags & SF_PV) | SF_CHECK_LEGAL, n.depth - ONE_PLY, -n.beta, -best,
                            n.state);
    } else {
      score = -search<Them>(ctx, m, inherited | SF_CHECK_LEGAL, n.depth - ONE_PLY, -best - 1, -best, n.state);
      if (score != -ILLEGAL_SCORE && score > best && score < n.beta)
        score = -search<Them>(ctx, m, inherited, n.depth - ONE_PLY, -n.beta, -best, n.state);
    }
    if (score == -ILLEGAL_SCORE) continue;
    ++legal;
    if (score <= best) continue;
    if (score >= n.beta) {
      ctx.ordering.template recordCutoff<Us>(m, n.depth >> 8, n.move, n.ply);
      n.store(score, m, BOUND_LOWER);
      best = score;
      return true;
    }
    best = score;
    bestMove = m;
    ctx.pv.link(n.ply - 1);
  }
  return false;
}

// A full-width node after the repetition bookkeeping.
template <Color Us>
int fullWidth(SearchContext& ctx, Move move, int captured, int flags, int depth, int passedDepth, bool check, int alpha,
              int beta, const SearchState& parent, SearchState& state) {
  FullWidthNode<Us> n{ctx,   move,  captured, flags,  depth,
                      passedDepth, check, alpha,    beta,   parent,
                      state, state.ply, state.checkKeyLow(), state.checkKeyHigh(), ctx.table.hashSlot(state.hashKey, Us)};

  // Step 1. The transposition table: a result, or a move to try first.
  const ProbeResult probe = ctx.table.probeEntry(n.slot, n.keyLo, n.keyHi, n.depth >> 8, n.ply, alpha, beta);
  if (probe.outcome == PROBE_RESULT) return probe.score;
  Move hashMove = probe.move;

  int score;
  if (endgameTableCutoff(n, score)) return score;  // Step 2
  if (nullMoveCutoff(n, probe, hashMove, score)) return score;  // Step 3

  // Step 4. The moves; the deepest ply only evaluates.
  ScoredMove list[MOVE_LIST_CAPACITY];
  generateMoves<Us>(ctx.board, list, state, move);
  if (n.ply == MAX_PLY) return ctx.evalCache.evaluate<Us>(ctx.board, ctx.pawnCache, state);
  if (check && keepEvasions(n, list, score)) return score;

  hashMove = iterativeDeepeningMove(n, hashMove);  // Step 5
  ctx.ordering.orderMoves<Us>(ctx.board, list, hashMove, move, n.ply);
  int best = alpha, legal = 0;
  uint32_t bestMove = 0;
  if (searchMoves(n, list, best, bestMove, legal)) return best;  // Step 6

  // Step 7. No legal move is stalemate; otherwise the table learns the node's bound.
  if (legal == 0) {
    const int draw = ctx.board.drawValue(Us);
    n.store(draw, 0, BOUND_EXACT);
    return draw;
  }
  if (best == alpha) {
    n.store(alpha, 0, BOUND_UPPER);
    return alpha;
  }
  n.store(best, bestMove, BOUND_EXACT);
  ctx.ordering.recordBestMove<Us>(bestMove, n.depth >> 8);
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
