// The options the search-running tools share: --depth N, --time <seconds>, --hash <bits>.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hash/transposition.h"

namespace tarvelo::tools {

struct SearchOptions {
  int depth = 0;
  double seconds = 0;
  int hashBits = DEFAULT_HASH_BITS;
};

// Reads option pairs from argv[first] on; false (after a message) on an unknown option.
inline bool parseSearchOptions(const char* tool, int argc, char** argv, int first, SearchOptions& options) {
  for (int i = first; i < argc; i += 2) {
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (!std::strcmp(argv[i], "--depth")) {
      options.depth = std::atoi(value);
    } else if (!std::strcmp(argv[i], "--time")) {
      options.seconds = std::atof(value);
    } else if (!std::strcmp(argv[i], "--hash")) {
      options.hashBits = std::atoi(value);
    } else {
      std::fprintf(stderr, "%s: unknown option %s\n", tool, argv[i]);
      return false;
    }
  }
  return true;
}

}  // namespace tarvelo::tools
