#include "book/learning.h"
#include "driver/engine.h"
#include "driver/xboard_output.h"
#include "search/pv.h"
#include "search/root.h"

namespace tarvelo {

SearchBackend defaultSearchBackend(Engine& engine) {
  SearchBackend backend;
  backend.think = [&engine](Game& game) { return think(engine, game); };
  backend.ponder = [&engine](Game& game) { return ponder(engine, game); };
  backend.summary = searchSummary;
  backend.status = [&engine] { writeAnalysisStatus(engine.searchedNodes()); };
  backend.learn = learnFromResult;
  return backend;
}

}  // namespace tarvelo
