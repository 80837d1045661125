// Memory for the big hash tables.
#pragma once

#include <cstddef>

namespace tarvelo {

// Allocates `bytes` for a table that is read at random places, backed by huge pages where the
// system grants them (a probe then rarely misses the address translation cache as well as the
// data cache). Free with std::free; nullptr when there is no memory.
void* allocateTableMemory(size_t bytes);

}  // namespace tarvelo
