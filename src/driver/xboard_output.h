// The search's lines as the xboard protocol shows them, written through the one output.
#pragma once

#include <cstdint>

#include "search/pv.h"

namespace tarvelo {

// The thinking line, for setThinkingOutput.
void writeXboardThinkingLine(const ThinkingFigures& figures);
// The "stat01: ..." line that answers ".", with the search's node count.
void writeAnalysisStatus(uint32_t nodes);

}  // namespace tarvelo
