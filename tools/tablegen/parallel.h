// Work over a range of numbers shared by a few threads, chunk by chunk.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvelo::tablegen {

// Calls work(begin, end) on consecutive chunks of [0, count) from `threads` threads; the first
// exception thrown stops the others at their next chunk and is thrown again here.
template <typename Work>
void parallelFor(uint64_t count, int threads, Work work) {
  constexpr uint64_t CHUNK = 1 << 14;
  std::atomic<uint64_t> next{0};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto worker = [&] {
    try {
      for (;;) {
        const uint64_t begin = next.fetch_add(CHUNK);
        if (begin >= count) return;
        work(begin, std::min(count, begin + CHUNK));
      }
    } catch (...) {
      std::lock_guard lock(failureMutex);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (auto& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tarvelo::tablegen
