// Arguments shared by the endgame-table commands.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "tablegen/build_plan.h"
#include "tablegen/table_files.h"

namespace tarvelo::tools {

// Accepts the names of tables (krk, kqpkq, ...) and the groups all3, all4 and all5.
inline CLI::Validator tableNameValidator() {
  return CLI::Validator(
      [](std::string& name) {
        try {
          tablegen::tablesOfNames({name});
          return std::string();
        } catch (const tablegen::TableError& error) {
          return std::string(error.what());
        }
      },
      "TABLE");
}

}  // namespace tarvelo::tools
