// The one way to standard output: every line is written whole and flushed under one lock, so
// lines from the command loop and the thinking thread never interleave.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tarvelo {

// Writes `text` followed by a newline, then flushes.
void writeLine(std::string_view text);

// In UCI mode the protocol's own lines go out through writeUciLine, and every line that another
// part of the engine writes through writeLine goes out as an "info string" (one per text line),
// which a UCI interface shows or passes over instead of taking it for a reply.
void setUciMode(bool on);
void writeUciLine(std::string_view text);

// While a capture is set, lines go to it (without their newline) instead of standard output.
using OutputCapture = std::function<void(const std::string&)>;
void setOutputCapture(OutputCapture capture);

}  // namespace tarvelo
