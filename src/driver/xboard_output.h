// The search's thinking lines as the xboard protocol shows them, written through the one output.
#pragma once

#include "search/pv.h"

namespace tarvelo {

// The thinking line, for SearchControl::setThinkingOutput.
void writeXboardThinkingLine(const ThinkingFigures& figures);

}  // namespace tarvelo
