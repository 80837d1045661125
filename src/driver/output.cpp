#include "driver/output.h"

#include <cstdio>
#include <mutex>

namespace tarvelo {

namespace {

std::mutex outputMutex;
OutputCapture captureHook;
bool uciMode = false;

// Called with outputMutex held.
void emit(std::string_view text) {
  if (captureHook) {
    captureHook(std::string(text));
    return;
  }
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void writeLine(std::string_view text) {
  std::lock_guard lock(outputMutex);
  if (!uciMode) {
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
  std::lock_guard lock(outputMutex);
  uciMode = on;
}

void writeUciLine(std::string_view text) {
  std::lock_guard lock(outputMutex);
  emit(text);
}

void setOutputCapture(OutputCapture capture) {
  std::lock_guard lock(outputMutex);
  captureHook = std::move(capture);
}

}  // namespace tarvelo
