// The search's lines as the xboard protocol shows them, written through the one output.
#pragma once

#include <cstdint>

namespace tarvelo {

// The thinking line, for setThinkingOutput.
void writeXboardThinkingLine(int score, uint32_t nodeBase, int seconds, int depth);
// The "stat01: ..." line that answers ".".
void writeAnalysisStatus();

}  // namespace tarvelo
