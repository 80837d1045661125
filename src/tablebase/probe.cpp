#include "tablebase/probe.h"

namespace tarvelo {

int32_t probeMaterial[10];
int32_t probeSquares[2][17];

// No table files are registered in this build, so no position has a table value.
int probeTablebase(int, int) { return TABLEBASE_NO_VALUE; }

}  // namespace tarvelo
