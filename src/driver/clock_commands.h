// The clock commands of the xboard protocol: "level", "time" and "otim".
#pragma once

#include <string_view>

#include "search/time_budget.h"

namespace tarvelo {

// The text after "LEVEL": "moves minutes increment" or "moves minutes:seconds increment".
// Returns false when too few numbers were read; the fields read before that keep their values.
bool parseLevel(std::string_view text, TimeControl& control);

// The text after "TIME"/"OTIM" in hundredths of a second; 0 leaves the clock as it was.
void setClock(std::string_view text, int& clock);

}  // namespace tarvelo
