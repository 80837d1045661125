#include "book/learning.h"
#include "driver/engine.h"
#include "driver/xboard_output.h"
#include "search/pv.h"
#include "search/root.h"

namespace tarvelo {

SearchBackend defaultSearchBackend() {
  SearchBackend backend;
  backend.think = think;
  backend.ponder = ponder;
  backend.summary = searchSummary;
  backend.status = writeAnalysisStatus;
  backend.learn = learnFromResult;
  return backend;
}

}  // namespace tarvelo
