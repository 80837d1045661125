// The thinking thread and its start/stop handshake with the command loop.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "board/notation.h"
#include "driver/xboard_driver.h"
#include "driver/output.h"
#include "search/root.h"
#include "search/search_control.h"

namespace tarvelo {

// Ten pawns down: a deficit no swindle makes up.
constexpr int HOPELESS_SCORE = 10 * PAWN_VALUE;
// The pause between the engine's move and its pondering (a stop ends it early), and how often a
// stop is raised again while the loop waits for the thread.
constexpr int PONDER_PAUSE_MS = 100, STOP_POLL_MS = 10;

void sleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

SearchLimits XboardDriver::searchLimits() const {
  const bool analysing = analyzeMode.load() != 0;
  const MoveTimes times = xboardMoveTimes(analysing, timeControl, game.halfMoveIndex);
  SearchLimits next;
  next.softMs = times.softMs;
  next.hardMs = times.hardMs;
  if (fixedMoveSeconds > 0 && !analysing) next.softMs = next.hardMs = int64_t(fixedMoveSeconds * 1000 + 0.5);
  next.maxDepth = depthLimit;
  next.consultBook = !analysing;
  next.analysis = analysing;
  return next;
}

void XboardDriver::startThinking() {
  if (isThinking()) {
    // Still choosing its move: a second "GO" changes nothing.
    if (!movePlayed.load(std::memory_order_acquire)) return;
    // Its move is out and it only ponders or is ending: a "GO" sent as soon as the move was read
    // must not be lost in that moment.
    stopThinking();
  }
  // While a thread runs the game record is its own, so gameState is read only when it is idle.
  if (game.gameState != IN_PROGRESS) return;
  if (thread.joinable()) thread.join();
  forceMode = false;
  engineSide = game.sideToMove;
  engine.control.stop = 0;
  limits = searchLimits();
  movePlayed.store(false, std::memory_order_relaxed);
  // Raised before the thread exists, so that a stop arriving at once finds it up.
  thinking.store(1, std::memory_order_release);
  try {
    thread = std::thread([this] { thinkMain(true); });
  } catch (const std::system_error&) {
    // No thread: still answer with a move, searched here, without pondering.
    thinkMain(false);
  }
}

void XboardDriver::stopThinking() {
  if (isThinking()) {
    std::unique_lock lock(handshake);
    stopRequested = 1;
    engine.control.requestStop();
    handshakeChanged.notify_all();
    // The flag is raised again at every poll: the thread may have cleared it to start pondering
    // just before it saw the stop request. The thread's end wakes the wait at once.
    while (isThinking()) {
      handshakeChanged.wait_for(lock, std::chrono::milliseconds(STOP_POLL_MS));
      engine.control.requestStop();
    }
    stopRequested = 0;
  }
  if (thread.joinable()) thread.join();
}

void XboardDriver::thinkMain(bool mayPonder) {
  std::srand(unsigned(std::time(nullptr)));
  const ScoredMove result = backend.think(game, limits);
  // In analysis nothing is played; a search without a usable move (the game is over, or no
  // legal move) plays nothing either.
  if (!analyzeMode.load() && isUsable(result)) {
    playEngineMove(result);
    if (backend.moved) backend.moved();
    if (mayPonder && ponderEnabled.load()) {
      {
        std::unique_lock lock(handshake);
        handshakeChanged.wait_for(lock, std::chrono::milliseconds(PONDER_PAUSE_MS),
                                  [this] { return stopRequested.load() != 0; });
      }
      if (!stopRequested.load()) {
        engine.control.stop = 0;
        backend.ponder(game, limits);
      }
    }
  }
  {
    std::lock_guard lock(handshake);
    thinking.store(0, std::memory_order_release);
  }
  handshakeChanged.notify_all();
}

void XboardDriver::playEngineMove(ScoredMove result) {
  const Move move = moveOf(result);
  const std::string logLine = formatMoveLine(game, move, backend.summary());
  int code = game.playMove(move);
  movePlayed.store(true, std::memory_order_release);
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
int XboardDriver::resignationCheck(int score) {
  int code = PLAY_OK;
  if (score < -MATE_THRESHOLD) {
    resignCount = score < lastScore ? resignCount + 1 : 0;
    if (resignCount == 7) code = RESIGNS;
  } else if (score < -HOPELESS_SCORE) {
    if (++resignCount == 3) code = RESIGNS;
  } else {
    resignCount = 0;
  }
  lastScore = score;
  return code;
}

}  // namespace tarvelo
