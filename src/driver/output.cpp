#include "driver/output.h"

#include <cstdio>
#include <mutex>

namespace tarvelo {

namespace {

// Standard output is one for the whole process: its lock, the tests' capture and the protocol's
// mode are kept with it.
struct StandardOutput {
  std::mutex mutex;
  OutputCapture capture;
  bool uciMode = false;
};
StandardOutput standardOutput;

// Called with the output's mutex held.
void emit(std::string_view text) {
  if (standardOutput.capture) {
    standardOutput.capture(std::string(text));
    return;
  }
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void writeLine(std::string_view text) {
  std::lock_guard lock(standardOutput.mutex);
  if (!standardOutput.uciMode) {
    emit(text);
    return;
  }
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    emit("info string " + std::string(text.substr(start, end - start)));
    start = end + 1;
  }
}

void setUciMode(bool on) {
  std::lock_guard lock(standardOutput.mutex);
  standardOutput.uciMode = on;
}

void writeUciLine(std::string_view text) {
  std::lock_guard lock(standardOutput.mutex);
  emit(text);
}

void setOutputCapture(OutputCapture capture) {
  std::lock_guard lock(standardOutput.mutex);
  standardOutput.capture = std::move(capture);
}

}  // namespace tarvelo
