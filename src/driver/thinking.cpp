// The thinking thread and its start/stop handshake with the command loop.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "board/notation.h"
#include "driver/engine.h"
#include "driver/output.h"
#include "search/root.h"
#include "search/search_control.h"

namespace tarvelo {

// Ten pawns down: a deficit no swindle makes up.
constexpr int HOPELESS_SCORE = 10 * PAWN_VALUE;

void sleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void XboardEngine::startThinking() {
  // While a thread runs the game record is its own, so gameState is read only when it is idle.
  if (isThinking() || game.gameState != IN_PROGRESS) return;
  if (thread.joinable()) thread.join();
  forceMode = false;
  engineSide = game.sideToMove;
  abortSearch = 0;
  const TimeBudget budget = computeTimeBudget(analyzeMode.load() != 0, timeControl, game.halfMoveIndex);
  game.maxDepth = 999;
  game.targetTime = budget.targetTime;
  game.maxTime = budget.maxTime;
  // Raised before the thread exists, so that a stop arriving at once finds it up.
  thinking.store(1, std::memory_order_release);
  try {
    thread = std::thread([this] { thinkMain(true); });
  } catch (const std::system_error&) {
    // No thread: still answer with a move, searched here, without pondering.
    thinkMain(false);
  }
}

void XboardEngine::stopThinking() {
  if (isThinking()) {
    stopRequested = 1;
    abortSearch = 1;
    // The flag is raised again on every poll: the thread may have cleared it to start pondering
    // just before it saw the stop request.
    while (isThinking()) {
      sleepMs(10);
      abortSearch = 1;
    }
    stopRequested = 0;
  }
  if (thread.joinable()) thread.join();
}

void XboardEngine::thinkMain(bool mayPonder) {
  std::srand(unsigned(std::time(nullptr)));
  const ScoredMove result = backend.think(game);
  // In analysis nothing is played; a search without a usable move (the game is over, or no
  // legal move) plays nothing either.
  if (!analyzeMode.load() && isUsable(result)) {
    playEngineMove(result);
    if (mayPonder && ponderEnabled.load()) {
      sleepMs(100);
      if (!stopRequested.load()) {
        abortSearch = 0;
        backend.ponder(game);
      }
    }
  }
  thinking.store(0, std::memory_order_release);
}

void XboardEngine::playEngineMove(ScoredMove result) {
  const Move move = moveOf(result);
  const std::string logLine = formatMoveLine(game, move, backend.summary());
  int code = game.playMove(move);
  if (code == PLAY_OK || code >= PLAY_MATE) {
    log.write(logLine);
    log.flush();
  }
  const std::string text = formatCoordinateMove(move);
  if (code == PLAY_OK) {
    const int score = scoreOf(result);
    if (score != NO_SCORE && score != BOOK_MOVE_SCORE) code = resignationCheck(score);
    if (score == BOOK_MOVE_SCORE) sleepMs(300);  // a book move is not announced faster than a person could
  }
  if (code != RESIGNS) writeLine("move " + text);
  const std::string end = gameEndText(code, text, game.sideToMove);
  if (!end.empty()) {
    writeLine(end);
    log.flush();
  }
}

// Mate scores count only while the mate keeps coming closer; hopeless material counts every
// time; anything better clears the count. Both share one counter.
int XboardEngine::resignationCheck(int score) {
  int code = PLAY_OK;
  if (score < -MATE_THRESHOLD) {
    game.resignCount = score < game.lastScore ? game.resignCount + 1 : 0;
    if (game.resignCount == 7) code = RESIGNS;
  } else if (score < -HOPELESS_SCORE) {
    if (++game.resignCount == 3) code = RESIGNS;
  } else {
    game.resignCount = 0;
  }
  game.lastScore = score;
  return code;
}

}  // namespace tarvelo
