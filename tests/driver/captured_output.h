// Test helper: the engine's standard output captured in-process, from every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver/output.h"

namespace tarvelo {

// Lines written to standard output, collected from every thread.
class CapturedOutput {
 public:
  CapturedOutput() {
    setOutputCapture([this](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
      changed.notify_all();
    });
  }
  ~CapturedOutput() { setOutputCapture(nullptr); }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(lines, {});
  }
  // Waits until `count` lines are there, then takes them.
  std::vector<std::string> wait(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, limit, [&] { return lines.size() >= count; });
    return std::exchange(lines, {});
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> lines;
};

}  // namespace tarvelo
