#include "driver/output.h"

#include <cstdio>
#include <mutex>

namespace tarvelo {

namespace {

std::mutex outputMutex;
OutputCapture captureHook;

}  // namespace

void writeLine(std::string_view text) {
  std::lock_guard lock(outputMutex);
  if (captureHook) {
    captureHook(std::string(text));
    return;
  }
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void setOutputCapture(OutputCapture capture) {
  std::lock_guard lock(outputMutex);
  captureHook = std::move(capture);
}

}  // namespace tarvelo
