/*
 * Solves one table by retrograde analysis over both sides to move at once. initialise marks mates
 * and stalemates, counts each position's distinct successors, and records when captures and
 * promotions settle it, using values looked up in already loaded files. solve then runs passes. At
 * odd passes winPass marks predecessors of positions just lost as won. At even passes lossPass
 * counts down the successors of positions just won and marks a position lost when none are left.
 * Positions after a double step that allows en passant are checked move by move on every pass,
 * whatever is still open at the end reads as drawn, and fileBytes turns the states into indexed
 * bytes.
 */
#include "generator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>

#include "parallel.h"

namespace tarvelo::tablegen {
namespace {

// state: OPEN until decided, then plies + 1 (odd plies: the mover wins, even: it is mated).
constexpr uint8_t OPEN = 0, STALEMATE = 254, NOT_A_POSITION = 255;
// counter of a position whose double step offers an en-passant capture: such positions are
// examined move by move on every pass instead, since the position after the double step is not
// one of the table's.
constexpr uint8_t CHECKED_EACH_PASS = 255;
// exitPass: 0 when no capture or promotion bears on the result; odd: the pass at which the best
// of them wins; even: the pass from which on they all have lost (no earlier loss is possible);
// EXIT_DRAWS: one of them draws, so the position cannot be lost.
constexpr uint8_t EXIT_DRAWS = 255;
// Pass p decides positions at exactly p plies, so a decision after pass 251 would need a byte the
// file cannot hold; solve throws then.
constexpr int LAST_PASS = 2 * MAX_WIN_MOVES - 1;  // 251 plies, mate in 126 moves: the longest a byte holds

// Other threads may be updating the same cell through decideOpen or fetch_sub during the pass; the
// const_cast only serves atomic_ref, and the load writes nothing.
uint8_t relaxedLoad(const uint8_t& cell) {
  return std::atomic_ref<uint8_t>(const_cast<uint8_t&>(cell)).load(std::memory_order_relaxed);
}

// Stores pass + 1 only while the cell is still OPEN, so when several threads reach one position
// exactly one succeeds and callers count each decision once. Example: at pass 3 an open cell
// becomes 4, won in 3 plies.
bool decideOpen(uint8_t& cell, int pass) {
  uint8_t expected = OPEN;
  return std::atomic_ref<uint8_t>(cell).compare_exchange_strong(expected, uint8_t(pass + 1), std::memory_order_relaxed);
}

// Calls `found(i)` for every i in [begin, end) with bytes[i] == value.
template <typename Found>
void forEachEqual(const std::vector<uint8_t>& bytes, uint64_t begin, uint64_t end, int value, Found found) {
  const uint8_t* data = bytes.data();
  for (const uint8_t* p = data + begin; p < data + end; ++p) {
    p = static_cast<const uint8_t*>(std::memchr(p, value, size_t(data + end - p)));
    if (!p) return;
    found(uint64_t(p - data));
  }
}

// What a position is known to be, for its side to move, within a number of plies.
enum class Known { WIN, LOSS, NOT_YET };

Known within(const Outcome& outcome, int plies) {
  if (outcome.result == Outcome::DRAWN || outcome.plies > plies) return Known::NOT_YET;
  return outcome.result == Outcome::WON ? Known::WIN : Known::LOSS;
}

// OPEN, STALEMATE and NOT_A_POSITION are never known; state 1 is a mate (a loss in 0 plies) and
// state 2 a win in 1 ply.
Known stateWithin(uint8_t state, int plies) {
  if (state == OPEN || state >= STALEMATE || state - 1 > plies) return Known::NOT_YET;
  return (state - 1) % 2 ? Known::WIN : Known::LOSS;
}

Outcome outcomeOfState(uint8_t state) {
  if (state == OPEN || state >= STALEMATE) return Outcome{};
  const int plies = state - 1;
  return Outcome{plies % 2 ? Outcome::WON : Outcome::LOST, plies};
}

}  // namespace

TableGenerator::TableGenerator(int id, const TableFiles& files, int threads, ProgressReport progress)
    : id_(id),
      files_(files),
      threads_(std::max(1, threads)),
      progress_(std::move(progress)),
      layout_(tablebaseRegistry()[size_t(id)].name) {}

void TableGenerator::initialise(int side) {
  Side& s = sides_[side];
  const uint64_t size = layout_.size();
  // Placements that do not decode to a legal position keep NOT_A_POSITION and are left out of the
  // files.
  s.state.assign(size, NOT_A_POSITION);
  s.counter.assign(size, 0);
  s.exitPass.assign(size, 0);
  s.checkedEachPass.clear();
  std::mutex merge;
  std::atomic<uint64_t> examined{0};
  parallelFor(size, threads_, [&](uint64_t begin, uint64_t end) {
    std::vector<uint64_t> checked;
    int lastExit = 0;
    EndgameMove moves[MAX_ENDGAME_MOVES], captures[MAX_ENDGAME_MOVES];
    uint64_t successors[MAX_ENDGAME_MOVES];
    for (uint64_t number = begin; number < end; ++number) {
      EndgameBoard board;
      if (!layout_.decode(number, board)) continue;
      board.side = int8_t(side);
      if (kingAttacked(board, 1 - side)) continue;
      const int count = legalMoves(board, -1, moves);
      if (count == 0) {
        s.state[number] = kingAttacked(board, side) ? 1 : STALEMATE;
        continue;
      }
      s.state[number] = OPEN;
      int plain = 0, winAt = INT_MAX, lostFrom = 0;
      bool draws = false, enPassant = false;
      for (int m = 0; m < count; ++m) {
        const EndgameBoard after = afterMove(board, moves[m]);
        // A capture or promotion changes the material, so its value comes from the loaded files
        // and the move is left out of counter. Example: a capture into a position the opponent
        // loses in 4 plies makes winAt 5, which pass 5 confirms.
        if (moves[m].captured >= 0 || moves[m].promotion) {
          const Outcome reply = files_.outcomeOf(after);
          if (reply.result == Outcome::LOST)
            winAt = std::min(winAt, reply.plies + 1);
          else if (reply.result == Outcome::DRAWN)
            draws = true;
          else
            lostFrom = std::max(lostFrom, reply.plies + 1);
          // The latest pass at which any exit can still decide something; solve does not stop
          // before it.
          lastExit = std::max(lastExit, reply.plies + 1);
          continue;
        }
        // The table ignores the en-passant right, so such a position cannot be decided by
        // counting. Its en-passant replies lie two plies on and also push lastExit.
        if (doubleStepOffersEnPassant(after, moves[m])) {
          enPassant = true;
          const int n = enPassantCaptures(after, moves[m], captures);
          for (int c = 0; c < n; ++c)
            lastExit = std::max(lastExit, files_.outcomeOf(afterMove(after, captures[c])).plies + 2);
        }
        successors[plain++] = layout_.canonicalNumber(after);
      }
      // Several moves can reach one canonical successor. forEachNewlyDecided removes duplicate
      // predecessors too, so counter and the count-downs in lossPass agree.
      std::sort(successors, successors + plain);
      const int distinct = int(std::unique(successors, successors + plain) - successors);
      s.counter[number] = enPassant ? CHECKED_EACH_PASS : uint8_t(distinct);
      // A winning exit wins whatever the other moves do, so it comes first. Otherwise a drawing
      // exit rules out any loss; otherwise lostFrom is the pass by which every exit has lost.
      s.exitPass[number] = uint8_t(winAt != INT_MAX ? winAt : draws ? EXIT_DRAWS : lostFrom);
      if (enPassant) checked.push_back(number);
    }
    {
      std::lock_guard lock(merge);
      s.checkedEachPass.insert(s.checkedEachPass.end(), checked.begin(), checked.end());
      lastExitPass_ = std::max(lastExitPass_, lastExit);
    }
    const uint64_t done = examined += end - begin;
    report("side " + std::to_string(side + 1) + " of 2, " + std::to_string(done) + " of " + std::to_string(size) +
               " placements examined",
           false);
  });
}

// Calls `visit` with every distinct position of `side` to move that has a move into a position of
// the other side decided at the previous pass.
template <typename Visit>
void TableGenerator::forEachNewlyDecided(int side, int pass, Visit visit) {
  // Other-side positions with state == pass were decided at the previous pass. Decisions of this
  // pass carry pass + 1, so positions marked while side 0 runs are not picked up by side 1 in the
  // same pass.
  const Side& other = sides_[1 - side];
  parallelFor(layout_.size(), threads_, [&](uint64_t begin, uint64_t end) {
    uint64_t previous[MAX_ENDGAME_MOVES];
    forEachEqual(other.state, begin, end, pass, [&](uint64_t number) {
      EndgameBoard board;
      layout_.place(number, board);
      board.side = int8_t(1 - side);
      int count = 0;
      // Un-moves give the predecessors; after deduplication each predecessor is visited once per
      // decided successor, possibly from different threads.
      forEachUnmove(board, [&](const EndgameBoard& before) { previous[count++] = layout_.canonicalNumber(before); });
      std::sort(previous, previous + count);
      count = int(std::unique(previous, previous + count) - previous);
      for (int i = 0; i < count; ++i) visit(previous[i]);
    });
  });
}

// A position with a move into a position just lost is won in pass plies, and so is one whose best
// exit wins at this pass. decideOpen keeps any earlier, shorter win.
uint64_t TableGenerator::winPass(int side, int pass) {
  Side& s = sides_[side];
  std::atomic<uint64_t> decided{0};
  forEachNewlyDecided(side, pass, [&](uint64_t number) {
    if (decideOpen(s.state[number], pass)) decided.fetch_add(1, std::memory_order_relaxed);
  });
  parallelFor(layout_.size(), threads_, [&](uint64_t begin, uint64_t end) {
    uint64_t local = 0;
    forEachEqual(s.exitPass, begin, end, pass, [&](uint64_t number) { local += decideOpen(s.state[number], pass); });
    decided += local;
  });
  return decided;
}

// Each newly won successor takes one off its predecessor's counter. When the last one goes (left
// == 1), the position is lost in pass plies, unless an exit prevents it: there must be no exits,
// or all of them lost by this pass. The second loop decides positions whose counter is already
// zero, because every move is an exit or the counter ran out at an earlier pass, once their last
// exit loss falls due.
uint64_t TableGenerator::lossPass(int side, int pass) {
  Side& s = sides_[side];
  std::atomic<uint64_t> decided{0};
  forEachNewlyDecided(side, pass, [&](uint64_t number) {
    if (relaxedLoad(s.state[number]) != OPEN || relaxedLoad(s.counter[number]) == CHECKED_EACH_PASS) return;
    const uint8_t left = std::atomic_ref<uint8_t>(s.counter[number]).fetch_sub(1, std::memory_order_relaxed);
    // More newly won successors than counted moves means the move and un-move generators disagree.
    if (left == 0) throw TableError("move counts disagree in " + tablebaseRegistry()[size_t(id_)].name);
    const uint8_t exit = s.exitPass[number];
    if (left == 1 && (exit == 0 || (exit % 2 == 0 && exit <= pass)) && decideOpen(s.state[number], pass))
      decided.fetch_add(1, std::memory_order_relaxed);
  });
  parallelFor(layout_.size(), threads_, [&](uint64_t begin, uint64_t end) {
    uint64_t local = 0;
    forEachEqual(s.exitPass, begin, end, pass,
                 [&](uint64_t number) { local += s.counter[number] == 0 && decideOpen(s.state[number], pass); });
    decided += local;
  });
  return decided;
}

uint64_t TableGenerator::checkEnPassantPositions(int side, int pass) {
  Side& s = sides_[side];
  std::atomic<uint64_t> decided{0};
  parallelFor(s.checkedEachPass.size(), threads_, [&](uint64_t begin, uint64_t end) {
    for (uint64_t i = begin; i < end; ++i) {
      const uint64_t number = s.checkedEachPass[i];
      if (s.state[number] == OPEN && decidedAt(side, number, pass) && decideOpen(s.state[number], pass)) ++decided;
    }
  });
  return decided;
}

// Move by move: at an odd pass, does a move reach a position lost within pass - 1 plies; at an
// even pass, do all moves reach positions won within pass - 1 plies?
bool TableGenerator::decidedAt(int side, uint64_t number, int pass) const {
  EndgameBoard board;
  layout_.place(number, board);
  board.side = int8_t(side);
  EndgameMove moves[MAX_ENDGAME_MOVES], captures[MAX_ENDGAME_MOVES];
  const int count = legalMoves(board, -1, moves);
  // Replies must be decided before this pass: within pass - 1 plies, and within pass - 2 after an
  // en-passant capture, which lies one ply further on.
  const int bound = pass - 1;
  const bool seekingWin = pass % 2 == 1;
  for (int m = 0; m < count; ++m) {
    const EndgameBoard after = afterMove(board, moves[m]);
    Known reply;
    if (moves[m].captured >= 0 || moves[m].promotion) {
      reply = within(files_.outcomeOf(after), bound);
    } else {
      reply = stateWithin(sides_[1 - side].state[layout_.canonicalNumber(after)], bound);
      if (doubleStepOffersEnPassant(after, moves[m])) {
        // The reply may also capture en passant: the opponent then loses only if every capture
        // loses too, and wins if any capture wins.
        bool allLose = reply == Known::LOSS, anyWins = reply == Known::WIN;
        const int n = enPassantCaptures(after, moves[m], captures);
        for (int c = 0; c < n; ++c) {
          // The value after the capture is for this side to move again: WIN means the opponent's
          // capture loses for it, LOSS that it wins.
          const Known forUs = within(files_.outcomeOf(afterMove(after, captures[c])), bound - 1);
          allLose &= forUs == Known::WIN;
          anyWins |= forUs == Known::LOSS;
        }
        reply = anyWins ? Known::WIN : allLose ? Known::LOSS : Known::NOT_YET;
      }
    }
    if (seekingWin && reply == Known::LOSS) return true;
    if (!seekingWin && reply != Known::WIN) return false;
  }
  // A win was sought and none found, so nothing is decided; a loss was sought and every move
  // reached a won position, so the position is lost.
  return !seekingWin;
}

// Unforced lines drop at once if another thread holds the lock or under a second has passed, so
// workers never wait on reporting; forced lines wait.
void TableGenerator::report(const std::string& text, bool always) {
  if (!progress_) return;
  std::unique_lock lock(reportMutex_, std::defer_lock);
  if (always)
    lock.lock();
  else if (!lock.try_lock())
    return;
  const auto now = std::chrono::steady_clock::now();
  if (!always && now - lastReport_ < std::chrono::seconds(1)) return;
  lastReport_ = now;
  progress_(tablebaseRegistry()[size_t(id_)].name + ": " + text);
}

// Each pass runs side 0, then side 1, with the en-passant checks after each. The loop ends after
// two consecutive passes decide nothing and no exit pass lies ahead; previous starts at 1 so the
// first pass alone cannot end it.
void TableGenerator::solve() {
  const std::string& name = tablebaseRegistry()[size_t(id_)].name;
  lastReport_ = std::chrono::steady_clock::now();
  report("examining " + std::to_string(2 * layout_.size()) + " placements", true);
  initialise(0);
  initialise(1);
  uint64_t previous = 1, total = 0;
  for (int pass = 1;; ++pass) {
    uint64_t decided = 0;
    for (int side = 0; side < 2; ++side) {
      decided += pass % 2 ? winPass(side, pass) : lossPass(side, pass);
      decided += checkEnPassantPositions(side, pass);
    }
    if (decided && pass > LAST_PASS) throw TableError(name + ": a mate too long for a table byte");
    total += decided;
    report("pass " + std::to_string(pass) + ", " + std::to_string(total) + " positions decided", false);
    if (decided == 0 && previous == 0 && pass > lastExitPass_) break;
    previous = decided;
  }
}

// Indices no work position reaches keep NO_POSITION. A second store to one index is accepted only
// with the same value, since twins can share an index; a differing value throws.
std::vector<int8_t> TableGenerator::fileBytes(int side) const {
  const TablebaseDescriptor& row = tablebaseRegistry()[size_t(id_)];
  std::vector<int8_t> bytes(row.entryCount[side], NO_POSITION);
  auto store = [&](const EndgameBoard& board, int8_t value) {
    Material material;
    int32_t squares[2][SQUARE_LIST_SIZE];
    describeBoard(board, material, squares);
    const int64_t index = computeIndex(row.index[side], squares[0], squares[1], -1, false);
    if (index < 0 || index >= int64_t(bytes.size()))
      throw TableError(tableFileName(row, side) + ": a position has no place in the file");
    int8_t expected = NO_POSITION;
    if (!std::atomic_ref<int8_t>(bytes[size_t(index)]).compare_exchange_strong(expected, value) && expected != value)
      throw TableError(tableFileName(row, side) + ": two positions of one index differ");
  };
  const Side& s = sides_[side];
  parallelFor(layout_.size(), threads_, [&](uint64_t begin, uint64_t end) {
    for (uint64_t number = begin; number < end; ++number) {
      if (s.state[number] == NOT_A_POSITION) continue;
      const int8_t value = encodeOutcome(outcomeOfState(s.state[number]));
      EndgameBoard board;
      layout_.place(number, board);
      store(board, value);
      // Without pawns the file also numbers the twin reflected in a diagonal both kings stand on;
      // every other symmetric twin shares one of these two numbers.
      if (const int reflection = layout_.hasPawns() ? 0 : diagonalOfBothKings(board))
        store(symmetricImage(board, reflection), value);
    }
  });
  return bytes;
}

Outcome TableGenerator::outcome(int side, uint64_t number) const { return outcomeOfState(sides_[side].state[number]); }

// moves = (plies + 1) / 2, so a win in 5 plies counts as 3 moves; the first position reaching a
// new longest win is kept. Stalemates and open positions count as drawn.
SideSummary TableGenerator::summary(int side) const {
  SideSummary summary;
  const Side& s = sides_[side];
  for (uint64_t number = 0; number < layout_.size(); ++number) {
    const uint8_t state = s.state[number];
    if (state == NOT_A_POSITION) continue;
    const Outcome outcome = outcomeOfState(state);
    if (outcome.result == Outcome::WON) {
      ++summary.won;
      const int moves = (outcome.plies + 1) / 2;
      if (moves > summary.longestWinMoves) {
        summary.longestWinMoves = moves;
        summary.longestWinNumber = number;
      }
    } else if (outcome.result == Outcome::LOST) {
      ++summary.lost;
    } else {
      ++summary.drawn;
    }
  }
  return summary;
}

}  // namespace tarvelo::tablegen
