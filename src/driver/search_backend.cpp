/*
 * Wires the search engine into the callbacks a protocol driver calls: thinking, pondering, a
 * summary for the log, status and learning from results. Each callback holds a reference to the
 * engine, which must outlive the backend.
 */
#include "book/learning.h"
#include "driver/xboard_driver.h"
#include "driver/output.h"
#include "search/pv.h"
#include "search/root.h"

namespace tarvelo {

SearchBackend defaultSearchBackend(Engine& engine) {
  SearchBackend backend;
  backend.think = [&engine](Game& game, const SearchLimits& limits) { return think(engine, game, limits); };
  backend.ponder = [&engine](Game& game, const SearchLimits& limits) { return ponder(engine, game, limits); };
  backend.summary = [&engine] { return engine.control.logSummary(); };
  backend.status = [&engine] { writeLine(engine.control.statusText(engine.searchedNodes())); };
  backend.learn = [&engine](Game& game, int outcome, Color engineSide) {
    // The book's last book ply tells learnFromResult how far the game followed the opening book.
    learnFromResult(game, engine.play.book.lastBookPly, outcome, engineSide, engine.bookDirectory);
  };
  return backend;
}

}  // namespace tarvelo
