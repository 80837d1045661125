#include "driver/xboard_output.h"

#include "driver/output.h"
#include "search/pv.h"

namespace tarvelo {

void writeXboardThinkingLine(int score, uint32_t nodeBase, int seconds, int depth) {
  writeLine(thinkingLineText(score, nodeBase, seconds, depth));
}

void writeAnalysisStatus() { writeLine(analysisStatusText()); }

}  // namespace tarvelo
