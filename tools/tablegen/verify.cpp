/*
 * Checks one side of a table against its own moves. parallelFor splits the position numbers, or
 * the sample draws, among threads. Each thread decodes legal positions through WorkLayout and
 * reads the stored value through a random symmetric image. It then rebuilds the best value over
 * all legal moves from the stored values of the positions those moves reach, and compares the two.
 * Per-thread counts and examples are merged under a mutex at the end of each chunk.
 */
#include "verify.h"

#include <mutex>
#include <random>

#include "parallel.h"
#include "work_layout.h"

namespace tarvelo::tablegen {
namespace {

std::string describe(const Outcome& outcome) {
  if (outcome.result == Outcome::DRAWN) return "draw";
  return std::string(outcome.result == Outcome::WON ? "win " : "loss ") + std::to_string(outcome.moves());
}

std::string squaresOf(const EndgameBoard& board) {
  // Indexed by the man's kind. Black's letters are turned to lower case.
  static const char Letters[] = " PNBRQK";
  std::string text;
  for (int i = 0; i < board.count; ++i) {
    const Man& man = board.men[i];
    text += man.color == 0 ? Letters[man.kind] : char(Letters[man.kind] - 'A' + 'a');
    text += char('a' + (man.square & 7));
    // Square 12, for example, is file 4 and rank 1, which prints as "e2".
    text += char('1' + (man.square >> 3));
    text += ' ';
  }
  return text + (board.side == 0 ? "White to move" : "Black to move");
}

// The value after a move for the side then to move; a double step that offers an en-passant
// capture adds the captures to that side's choices.
Outcome valueAfter(const TableFiles& files, const EndgameBoard& after, const EndgameMove& move) {
  Outcome value = files.outcomeOf(after);
  // A double step that offers no en-passant capture leaves the plain table value.
  if (!doubleStepOffersEnPassant(after, move)) return value;
  EndgameMove captures[MAX_ENDGAME_MOVES];
  const int count = enPassantCaptures(after, move, captures);
  for (int c = 0; c < count; ++c) {
    // Each capture's result is turned back to the capturer's view with beforeMove. The side to
    // move then takes whichever is better, the plain value or a capture.
    const Outcome viaCapture = beforeMove(files.outcomeOf(afterMove(after, captures[c])));
    if (better(viaCapture, value)) value = viaCapture;
  }
  return value;
}

}  // namespace

VerifyReport verifyTable(const TableFiles& files, int id, int side, uint64_t sample, uint64_t seed, int threads) {
  const WorkLayout layout(tablebaseRegistry()[size_t(id)].name);
  VerifyReport report;
  std::mutex merge;
  // When sample is 0, every number in the layout is visited; otherwise count is the number of
  // random draws.
  const uint64_t count = sample ? sample : layout.size();
  parallelFor(count, threads, [&](uint64_t begin, uint64_t end) {
    // Each chunk seeds its own generator from its first number, so a run with the same seed and
    // the same split draws the same positions.
    std::mt19937_64 random(seed ^ begin);
    uint64_t checked = 0, wrong = 0;
    std::vector<std::string> examples;
    EndgameMove moves[MAX_ENDGAME_MOVES];
    auto legalAt = [&](uint64_t number, EndgameBoard& board) {
      if (!layout.decode(number, board)) return false;
      board.side = int8_t(side);
      // A position is illegal when the side not to move is in check.
      return !kingAttacked(board, 1 - side);
    };
    for (uint64_t i = begin; i < end; ++i) {
      EndgameBoard board;
      if (sample) {
        // Sampling draws again until a number decodes to a legal position, so count legal
        // positions are checked.
        while (!legalAt(random() % layout.size(), board)) {
        }
      } else if (!legalAt(i, board)) {
        continue;
      }
      // Read through a random symmetric twin, so that the index functions' symmetry is used.
      const EndgameBoard probed = symmetricImage(board, int(random() % unsigned(layout.symmetryCount())));
      const Outcome stored = files.outcomeOf(probed);
      const int n = legalMoves(probed, -1, moves);
      // With no moves the start value stands: checkmate is lost at once, and stalemate is reset to
      // a draw below.
      Outcome best{Outcome::LOST, 0};
      if (n == 0 && !kingAttacked(probed, side)) best = Outcome{};
      for (int m = 0; m < n; ++m) {
        const Outcome reached = beforeMove(valueAfter(files, afterMove(probed, moves[m]), moves[m]));
        // The first move always replaces the starting value; later moves replace it only when
        // better.
        if (m == 0 || better(reached, best)) best = reached;
      }
      ++checked;
      // Draws carry no distance, so plies are compared only for wins and losses.
      if (best.result != stored.result || (best.result != Outcome::DRAWN && best.plies != stored.plies)) {
        ++wrong;
        if (examples.size() < 5)
          examples.push_back(squaresOf(probed) + ": file " + describe(stored) + ", moves give " + describe(best));
      }
    }
    std::lock_guard lock(merge);
    report.checked += checked;
    report.wrong += wrong;
    for (auto& example : examples)
      if (report.examples.size() < 5) report.examples.push_back(example);
  });
  return report;
}

}  // namespace tarvelo::tablegen
