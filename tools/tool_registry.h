// Subcommands of tarvelo-tools add themselves here, one source file each: a function that adds
// the subcommand, its arguments and its action to the program's command line.
#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <string>

namespace tarvelo::tools {

using ToolSetup = void (*)(CLI::App& app);

// By name, so that the usage lists the commands in alphabetical order.
std::map<std::string, ToolSetup>& toolRegistry();

struct RegisterTool {
  RegisterTool(const char* name, ToolSetup setup) { toolRegistry()[name] = setup; }
};

// The exit status the subcommand that ran leaves for the program.
int& toolExitStatus();

}  // namespace tarvelo::tools
