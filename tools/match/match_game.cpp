/*
 * Plays one game between two UCI engines. Each turn it builds a position line and a go line, calls
 * `search` on the side to move with a deadline, and checks the reply against the clock or the
 * fixed move time. It then hands the move to the `Referee` and appends it to the record. After
 * every legal move it checks, in order, for an end of game, draw adjudication, resign adjudication
 * and maximum length. Scores are also kept from White's view in a separate list so the
 * adjudication rules can read one sign. Every exit goes through the `end` lambda, which fills in
 * the result and termination.
 */
#include "match_game.h"

#include <algorithm>
#include <cstdlib>

namespace tarvelo::match {

namespace {

using std::chrono::milliseconds;

Result winFor(Color side) { return side == WHITE ? Result::WHITE_WINS : Result::BLACK_WINS; }

Termination endOf(GameEnd end) {
  switch (end) {
    case GameEnd::CHECKMATE: return Termination::CHECKMATE;
    case GameEnd::STALEMATE: return Termination::STALEMATE;
    case GameEnd::REPETITION: return Termination::REPETITION;
    case GameEnd::FIFTY_MOVES: return Termination::FIFTY_MOVES;
    // `playGame` handles `NONE` and `CHECKMATE` before calling this, so in its use the default
    // case is reached only for `INSUFFICIENT_MATERIAL`.
    default: return Termination::INSUFFICIENT_MATERIAL;
  }
}

// The engine gets the whole game each turn: the start FEN plus every move so far, e.g. "position
// fen <fen> moves e2e4 e7e5". The "moves" keyword is left out while no move has been played.
std::string positionLine(const Referee& referee) {
  std::string line = "position fen " + referee.startFen();
  if (!referee.moves().empty()) line += " moves";
  for (const std::string& move : referee.moves()) line += " " + move;
  return line;
}

// A clock takes precedence over the move time, then the node count, then the depth, so only the
// first limit that is set reaches the engine.
std::string goLine(const MoveLimits& limits, const GameClock* clocks, Color side) {
  if (limits.clock) {
    // Remaining time is clamped at 0 because `charge` may let a clock run up to `marginMs` below
    // zero without a flag. Both sides share one increment.
    std::string line = "go wtime " + std::to_string(std::max<int64_t>(0, clocks[WHITE].remainingMs())) + " btime " +
                       std::to_string(std::max<int64_t>(0, clocks[BLACK].remainingMs())) + " winc " +
                       std::to_string(limits.clock->incrementMs) + " binc " + std::to_string(limits.clock->incrementMs);
    // "movestogo" is sent only when the clock reports a positive count for the side to move.
    if (const int left = clocks[side].movesToGo(); left > 0) line += " movestogo " + std::to_string(left);
    return line;
  }
  if (limits.movetimeMs > 0) return "go movetime " + std::to_string(limits.movetimeMs);
  if (limits.nodes > 0) return "go nodes " + std::to_string(limits.nodes);
  return "go depth " + std::to_string(limits.depth);
}

// The last `count` scores (White's view) all pass `test`; none may be missing.
template <typename Test>
bool lastScoresAll(const std::vector<std::optional<int>>& whiteScores, size_t count, Test test) {
  // A count of 0 means the rule is off. Fewer scores than `count` means too few plies yet, so the
  // rule cannot fire.
  if (count == 0 || whiteScores.size() < count) return false;
  // A single missing score (a reply without a score) in the window fails the whole test.
  return std::all_of(whiteScores.end() - long(count), whiteScores.end(),
                     [&](const std::optional<int>& s) { return s && test(*s); });
}

}  // namespace

const char* resultText(Result result) {
  switch (result) {
    case Result::WHITE_WINS: return "1-0";
    case Result::BLACK_WINS: return "0-1";
    default: return "1/2-1/2";
  }
}

const char* terminationText(Termination termination) {
  switch (termination) {
    case Termination::CHECKMATE: return "checkmate";
    case Termination::STALEMATE: return "stalemate";
    case Termination::REPETITION: return "threefold repetition";
    case Termination::FIFTY_MOVES: return "fifty moves";
    case Termination::INSUFFICIENT_MATERIAL: return "insufficient material";
    case Termination::DRAW_ADJUDICATION: return "draw by adjudication";
    case Termination::RESIGN_ADJUDICATION: return "win by adjudication";
    case Termination::MAXIMUM_LENGTH: return "maximum length";
    case Termination::TIME_FORFEIT: return "time forfeit";
    case Termination::ILLEGAL_MOVE: return "illegal move";
    case Termination::CRASH: return "crash";
    case Termination::NO_ANSWER: return "no answer";
  }
  return "";
}

std::string reasonText(const GameRecord& record) {
  std::string text = terminationText(record.termination);
  if (record.termination == Termination::ILLEGAL_MOVE) text += " " + record.detail;
  if (record.termination == Termination::CRASH) text += ", " + record.detail;
  return text;
}

GameRecord playGame(UciPlayer& white, UciPlayer& black, const std::string& fen, const MoveLimits& limits,
                    const Adjudication& adjudication) {
  GameRecord record;
  record.fen = fen;
  UciPlayer* players[2] = {&white, &black};
  // Returns a copy of the record, so every exit can be written as `return end(...)`.
  auto end = [&record](Result result, Termination termination) {
    record.result = result;
    record.termination = termination;
    return record;
  };
  // Any failure of an engine loses the game for that side. The engine's own account of how it
  // ended is kept in `detail` only for a crash.
  auto fault = [&](Color side, UciPlayer::Status status) {
    if (status == UciPlayer::Status::CRASHED) record.detail = players[side]->howItEnded();
    return end(winFor(~side), status == UciPlayer::Status::CRASHED ? Termination::CRASH : Termination::NO_ANSWER);
  };

  Referee referee;
  referee.start(fen);
  // The start move number and first mover are kept for move numbering in the PGN.
  record.firstMoveNumber = referee.firstMoveNumber();
  record.firstMover = referee.firstMover();
  // Both engines must accept the new game before any move. The first one that fails loses without
  // a move played.
  for (Color side : {WHITE, BLACK})
    if (const UciPlayer::Status status = players[side]->newGame(); status != UciPlayer::Status::OK)
      return fault(side, status);

  const TimeControl noClock;
  // Without a clock both clocks get a default `TimeControl`. They are then never read, because
  // `goLine` and the time checks use them only when `limits.clock` is set.
  GameClock clocks[2] = {GameClock(limits.clock.value_or(noClock)), GameClock(limits.clock.value_or(noClock))};
  std::vector<std::optional<int>> whiteScores;
  for (;;) {
    const Color side = referee.sideToMove();
    // The deadline handed to `search` is the remaining clock time plus the margin, or the move
    // time plus the margin. It stays empty under a node or depth limit.
    std::optional<milliseconds> flagAfter;
    if (limits.clock)
      flagAfter = milliseconds(clocks[side].remainingMs() + limits.marginMs);
    else if (limits.movetimeMs > 0)
      flagAfter = milliseconds(limits.movetimeMs + limits.marginMs);
    const UciPlayer::Reply reply =
        players[side]->search(positionLine(referee), goLine(limits, clocks, side), flagAfter);
    if (reply.status != UciPlayer::Status::OK) return fault(side, reply.status);
    bool inTime = !reply.late;
    // `charge` comes first in the `&&` so the clock is always debited, even when the reply was
    // already late.
    if (limits.clock)
      inTime = clocks[side].charge(reply.elapsedMs, limits.marginMs) && inTime;
    else if (limits.movetimeMs > 0)
      inTime = reply.elapsedMs <= limits.movetimeMs + limits.marginMs && inTime;
    // A forfeit is decided before the move is judged, so a late move is neither played nor
    // recorded.
    if (!inTime) return end(winFor(~side), Termination::TIME_FORFEIT);

    const Referee::Judgement judgement = referee.play(reply.move);
    if (!judgement.legal) {
      // An empty move word is shown as "(none)" in the reason text.
      record.detail = reply.move.empty() ? "(none)" : reply.move;
      return end(winFor(~side), Termination::ILLEGAL_MOVE);
    }
    // The record keeps the score as the mover reported it.
    record.moves.push_back({judgement.san, reply.report.scoreCp, reply.report.depth, reply.elapsedMs});
    const std::optional<int> score = reply.report.scoreCp;
    // Black's scores are negated to White's view. For example, Black reporting +150 is stored as
    // -150, so one sign test serves both engines.
    whiteScores.push_back(score && side == BLACK ? std::optional<int>(-*score) : score);

    if (judgement.end == GameEnd::CHECKMATE) return end(winFor(side), Termination::CHECKMATE);
    if (judgement.end != GameEnd::NONE) return end(Result::DRAW, endOf(judgement.end));
    // The settings count moves of each side, so they are doubled to plies. For example, drawMoves
    // 8 covers the last 16 scores, 8 from each engine.
    const size_t drawPlies = 2 * size_t(adjudication.drawMoves), resignPlies = 2 * size_t(adjudication.resignMoves);
    // The draw rule is checked before either resign rule, so it wins when both would hold.
    if (lastScoresAll(whiteScores, drawPlies, [&](int s) { return std::abs(s) <= adjudication.drawCp; }))
      return end(Result::DRAW, Termination::DRAW_ADJUDICATION);
    // Because the window alternates between the engines, both must agree that White is ahead by at
    // least `resignCp`.
    if (lastScoresAll(whiteScores, resignPlies, [&](int s) { return s >= adjudication.resignCp; }))
      return end(Result::WHITE_WINS, Termination::RESIGN_ADJUDICATION);
    if (lastScoresAll(whiteScores, resignPlies, [&](int s) { return s <= -adjudication.resignCp; }))
      return end(Result::BLACK_WINS, Termination::RESIGN_ADJUDICATION);
    // `moves.size()` counts plies. For example, maxMoves 100 ends the game as a draw after 200
    // plies.
    if (adjudication.maxMoves > 0 && record.moves.size() >= 2 * size_t(adjudication.maxMoves))
      return end(Result::DRAW, Termination::MAXIMUM_LENGTH);
  }
}

}  // namespace tarvelo::match
