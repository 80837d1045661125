// Companion program of the engine: everything the engine's own command line does not offer.
#include <cstdio>
#include <string>

#include "board/notation.h"
#include "tool_registry.h"

namespace tarvelo::tools {

std::map<std::string, ToolSetup>& toolRegistry() {
  static std::map<std::string, ToolSetup> registry;
  return registry;
}

int& toolExitStatus() {
  static int status = 0;
  return status;
}

}  // namespace tarvelo::tools

int main(int argc, char** argv) {
  using namespace tarvelo::tools;
  CLI::App app{"Companion program of the Tarvelo chess engine.", "tarvelo-tools"};
  app.require_subcommand(1);
  // A wrong command line gets the error and the usage (of the command, when one was named) on stderr.
  app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
    return "tarvelo-tools: " + std::string(error.what()) + "\n\n" + failed->help();
  });
  app.add_subcommand("help", "Print this usage, or a command's: help [command]");
  for (const auto& [name, setup] : toolRegistry()) setup(app);

  // The engine writes promotions with English letters; so do its tools.
  tarvelo::selectEnglishLetters();

  auto subcommand = [&app](const char* name) -> CLI::App* {
    const auto found = app.get_subcommands([name](CLI::App* c) { return c->get_name() == name; });
    return found.empty() ? nullptr : found.front();
  };
  if (argc >= 2 && std::string(argv[1]) == "help") {
    CLI::App* command = argc >= 3 ? subcommand(argv[2]) : nullptr;
    std::fputs((command ? command->help("tarvelo-tools") : app.help()).c_str(), stdout);
    return 0;
  }
  if (argc >= 2 && argv[1][0] != '-' && !subcommand(argv[1])) {
    std::fprintf(stderr, "tarvelo-tools: unknown command '%s'\n\n%s", argv[1], app.help().c_str());
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    app.exit(error);
    return 2;
  }
  return toolExitStatus();
}
