// Subcommands of tarvelo-tools register themselves here, one source file each.
#pragma once

#include <map>
#include <string>

namespace tarvelo::tools {

using ToolMain = int (*)(int argc, char** argv);  // argv[0] is the subcommand name

struct ToolInfo {
  ToolMain run;
  const char* usage;
};

std::map<std::string, ToolInfo>& toolRegistry();

struct RegisterTool {
  RegisterTool(const char* name, ToolMain run, const char* usage) { toolRegistry()[name] = {run, usage}; }
};

}  // namespace tarvelo::tools
