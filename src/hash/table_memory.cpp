/*
 * Rounds each size up to whole 2 MiB pages, since aligned_alloc needs a multiple of its alignment,
 * then asks for huge pages.
 */
#include "hash/table_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace tarvelo {

namespace {
constexpr size_t HUGE_PAGE = size_t(2) << 20;
}

void* allocateTableMemory(size_t bytes) {
  const size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
  void* memory = std::aligned_alloc(HUGE_PAGE, rounded);
  if (memory) madvise(memory, rounded, MADV_HUGEPAGE);  // only advice: a refusal changes nothing
  return memory;
}

}  // namespace tarvelo
