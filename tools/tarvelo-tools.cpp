// Companion program of the engine: everything the engine's own command line does not offer.
#include <cstdio>
#include <cstring>

#include "tool_registry.h"

namespace tarvelo::tools {

std::map<std::string, ToolInfo>& toolRegistry() {
  static std::map<std::string, ToolInfo> registry;
  return registry;
}

}  // namespace tarvelo::tools

int main(int argc, char** argv) {
  using namespace tarvelo::tools;
  if (argc < 2 || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help")) {
    std::fprintf(stderr, "usage: tarvelo-tools <command> [arguments]\ncommands:\n");
    for (const auto& [name, info] : toolRegistry()) std::fprintf(stderr, "  %s\n", info.usage);
    return argc < 2 ? 2 : 0;
  }
  auto it = toolRegistry().find(argv[1]);
  if (it == toolRegistry().end()) {
    std::fprintf(stderr, "tarvelo-tools: unknown command '%s'\n", argv[1]);
    return 2;
  }
  return it->second.run(argc - 1, argv + 1);
}
