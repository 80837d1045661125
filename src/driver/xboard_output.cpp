/*
 * Writes each search thinking line, as thinkingLineText formats it, through writeLine.
 */
#include "driver/xboard_output.h"

#include "driver/output.h"
#include "search/pv.h"

namespace tarvelo {

void writeXboardThinkingLine(const ThinkingFigures& figures) { writeLine(thinkingLineText(figures)); }

}  // namespace tarvelo
